// libFuzzer target: arbitrary bytes as the console input of one session,
// run in process against a sandbox host. Every input must end with one of
// the statuses the program may return: 0 (EXIT), 255 (end of input) or 1
// after "Out of memory", a floating-point fault, a failed standard output
// or standard input; with plain output 0 or 1; 2 for a usage error.
//
// An input may start with an argument vector, which the program's own
// option parser takes as it takes a command line (see read_arguments);
// its FILE operands name the sandbox's files, and "-" and the console
// both read the rest of the input.
//
// The start of an input may choose a fault for the host to inject (see
// read_fault_plan); a quarter of the other inputs get one drawn from their
// bytes. The session must report every failure the host caused: standard
// output with one message on the error stream, status 1 and no write
// after it; standard input with "can't read" and status 1; a LIST or SAVE
// file with "can't write"; a script with "can't open"; a command with
// "can't run".
//
// Work per input is bounded in three ways, tight enough that the fuzzer
// runs thousands of inputs a second: what runs with every input is made
// once for the process (the sandbox's files and devices, the watchdog),
// and an input pays only for what it asks for. Each statement has an
// evaluation budget, since call by name may re-evaluate exponentially and
// a chain of references may lead round in a circle. The evaluation may go
// only so deep into the stack: a nesting too deep unwinds every frame it
// built, so the depth is what it costs; every frame of a deeper one runs
// the same code. And a watchdog interrupts, as Ctrl-C would, a statement
// that runs for more than a hundredth of a second or two (loops the
// language defines inside one built-in, such as COMB of a huge count, end
// that way) and whatever still runs 0.3 s after the input started, after
// which no further line is read. A loop that the interrupt cannot end is
// what the fuzzer's own per-input timeout then reports.
//
// The lines of every input also go through both parsers, the program's and
// the tables made from the grammar: any difference between them is a
// finding.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/command_line.h"
#include "driver/session.h"
#include "parser_comparison.h"
#include "runtime/attention.h"
#include "sandbox/sandbox_host.h"

namespace {

using tav::sandbox::FaultPlan;
using tav::sandbox::SandboxHost;

// Evaluation steps per statement: a statement that reaches it costs well
// under a millisecond, and still leaves room for every path of the
// numeric commands (QUAD gives up after 5000 evaluations).
constexpr std::uint64_t kStepBudget = 10000;
// The stack an evaluation may use: some hundred frames.
constexpr std::size_t kEvaluationStack = 512 * 1024;
constexpr auto kInterruptAfter = std::chrono::milliseconds(300);
constexpr auto kWatchdogTick = std::chrono::milliseconds(10);

// The lowest address of the main thread's stack, where libFuzzer runs
// every input.
const char* g_stack_low = nullptr;

// What the watchdog requests of the session that runs.
tav::Requests g_requests;

void find_stack()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) std::abort();
    void* low = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    g_stack_low = static_cast<const char*>(low);
}

// Interrupts, as Ctrl-C would, a statement that is still running a tick
// after the tick that saw it start: loops inside one built-in (COMB of a
// huge count) end that way. Once the running input is older than
// kInterruptAfter, it also sets `time_up`, which ends its line sources,
// and interrupts on every tick until the input has ended. An input only
// notes its start and its end, which wakes nothing.
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) { thread_.detach(); }

    const std::atomic<bool>* time_up() const { return &time_up_; }
    void input_started(const tav::Activity& activity)
    {
        std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + kInterruptAfter;
        activity_ = &activity;
        line_seen_ = activity.lines.load();
        time_up_ = false;
    }
    void input_ended()
    {
        std::lock_guard lock(mutex_);
        activity_ = nullptr;
        time_up_ = false;
        g_requests.interrupt.take();
    }

private:
    void watch()
    {
        for (;;) {
            std::this_thread::sleep_for(kWatchdogTick);
            std::lock_guard lock(mutex_);
            if (!activity_) continue;
            if (std::chrono::steady_clock::now() >= deadline_) time_up_ = true;
            const std::uint64_t line = activity_->lines.load();
            if (time_up_ || line == line_seen_) g_requests.interrupt.request();
            line_seen_ = line;
        }
    }

    std::mutex mutex_;
    std::chrono::steady_clock::time_point deadline_;
    const tav::Activity* activity_ = nullptr;  // of the running input
    std::uint64_t line_seen_ = 0;
    std::atomic<bool> time_up_ = false;
    std::thread thread_;
};

Watchdog* g_watchdog = nullptr;

// The files every input finds; made once, never changed (what an input
// writes lives in its own host).
const tav::sandbox::Files* g_seed_files = nullptr;

const tav::sandbox::Files* make_seed_files()
{
    return new tav::sandbox::Files{  // lives as long as the process
        {"demo.txt", "X = 2\nX*3\n"},
        {"s.txt", "1+1\n!ECHO\nF(A) = A*A\nF(3)\n"},
        {"self.txt", "N = N + 1\n@self.txt\n"},
        {"outer.txt", "1\n@inner.txt\n3\n"},
        {"inner.txt", "2\n"},
        {"noeol.txt", "1+"},
        {"empty.txt", ""},
        {"quit.txt", "1\n!EXIT\n2\n"},
    };
}

// The kinds a fuzz input can name: the first eight.
constexpr unsigned kFuzzKinds = 8;
static_assert(FaultPlan::kCommand == kFuzzKinds - 1);

// A plan written at the start of a fuzz input: a byte from 0xF0 on (kind
// in its low three bits, persistence in the fourth), then N. Without one,
// a quarter of the inputs get a plan drawn from their bytes, so that every
// input meets faults too. Returns the number of bytes the plan took from
// the start of the input.
std::size_t read_fault_plan(const std::uint8_t* data, std::size_t size, FaultPlan& plan)
{
    plan = FaultPlan{};
    if (size >= 2 && data[0] >= 0xF0) {
        plan.kind = static_cast<FaultPlan::Kind>(data[0] & 7u);
        plan.persistent = (data[0] & 8u) != 0;
        plan.nth = data[1] ? data[1] : 1;
        return 2;
    }
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    if ((hash & 3u) == 0) {
        plan.kind = static_cast<FaultPlan::Kind>(1 + (hash >> 2) % (kFuzzKinds - 1));
        plan.nth = 1 + (hash >> 8) % 8;
        plan.persistent = ((hash >> 12) & 1u) != 0;
    }
    return 0;
}

bool is_fatal_report(const std::string& tail)
{
    return tail.ends_with("Out of memory\n") || tail.ends_with("Floating point error: Overflow.\n") ||
           tail.ends_with("Floating point error: Domain.\n") ||
           tail.ends_with("Floating point error: Divide by 0.\n");
}

[[noreturn]] void finding(const char* what, int status, const std::string& tail)
{
    std::fprintf(stderr, "session_fuzzer: %s (status %d), output ends with:\n%s\n", what, status,
                 tail.c_str());
    std::abort();
}

void check_lost_output(int status, const SandboxHost& host)
{
    const auto& reports = host.lost_output_reports();
    if (status != 1) finding("the run went on after standard output failed", status, "");
    if (reports.size() != 1 || reports[0].rfind("can't write: standard output (", 0) != 0)
        finding("standard output failed without one message", status, reports.empty() ? "" : reports[0]);
    if (host.writes_after_failure() != 0)
        finding("output was written after standard output failed", status, "");
}

void check_end(int status, const SandboxHost& host, bool plain)
{
    if (host.output_failed()) return check_lost_output(status, host);
    if (!host.lost_output_reports().empty())
        finding("standard output reported lost, yet it never failed", status, host.lost_output_reports()[0]);
    if (!host.owed_messages().empty())
        finding("a failure was not reported", status, "missing: " + host.owed_messages().front());
    if (host.console_failed()) {
        if (status != 1) finding("the run ended as if its input had ended", status, host.output());
        return;
    }
    if (plain ? status == 0 || status == 1 : status == 0 || status == 255) return;
    if (status == 1 && is_fatal_report(host.output())) return;
    finding("unexpected end of the run", status, host.output());
}

// An argument vector at the start of an input (after its fault plan): the
// bytes between two bytes 0x01, each argument ended by a NUL byte, as the
// end-to-end seeds of cases with arguments come. Returns the number of
// bytes it took; none without one.
std::size_t read_arguments(const std::uint8_t* data, std::size_t size, std::vector<std::string>& args)
{
    if (size < 2 || data[0] != 0x01) return 0;
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data + 1, 0x01, size - 1));
    if (!end) return 0;
    std::string argument;
    for (const std::uint8_t* p = data + 1; p < end; ++p) {
        if (*p != 0) {
            argument += static_cast<char>(*p);
            continue;
        }
        args.push_back(argument);
        argument.clear();
    }
    if (!argument.empty()) args.push_back(argument);
    return static_cast<std::size_t>(end - data) + 1;
}

// What the program does for a command line that runs nothing: the help
// and the version are printed (here: dropped), a usage error has its form.
void check_answer(const tav::CommandLine& command_line)
{
    if (command_line.action != tav::CommandLine::Action::kUsageError) return;
    const std::string text = tav::usage_error_text(command_line);
    if (text.rfind("tavrimen: ", 0) != 0 || !text.ends_with("\nTry 'tavrimen --help'.\n"))
        finding("a usage error of another form", 2, text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    find_stack();
    g_watchdog = new Watchdog;  // lives as long as the process
    g_seed_files = make_seed_files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FaultPlan plan;
    std::size_t skip = read_fault_plan(data, size, plan);
    std::vector<std::string> args{"tavrimen"};
    const bool has_args = size > skip && data[skip] == 0x01;
    skip += read_arguments(data + skip, size - skip, args);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const tav::CommandLine command_line =
        has_args ? tav::parse_command_line(static_cast<int>(args.size()), argv.data()) : tav::CommandLine{};
    if (command_line.action != tav::CommandLine::Action::kRun) {
        check_answer(command_line);
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data) + skip, size - skip);
    if (const std::string d = tav::testing_support::ParserComparison().compare_input(input);
        !d.empty())
        finding("the parsers differ", 0, d);
    SandboxHost host(g_seed_files);
    host.set_stop(g_watchdog->time_up());
    host.set_fault_plan(plan);
    if (plan.kind == FaultPlan::kShortLines) host.set_read_size(plan.nth);
    if (const std::string* missing = tav::first_unopenable_file(command_line, host)) {
        host.write_error("tavrimen: can't open: " + *missing + "\n");  // and status 2
        if (!host.owed_messages().empty()) finding("a failure was not reported", 2, *missing);
        return 0;
    }
    int status = 0;
    {
        tav::SessionOptions options;
        options.plain = command_line.plain;
        options.sandbox = command_line.sandbox;
        // What "-" reads too.
        std::unique_ptr<tav::LineSource> console = host.console(input);
        tav::Session session(host, g_requests, options);
        if (command_line.reads_console()) session.set_console(std::move(console));
        tav::queue_operands(session, command_line, host);
        const char* here = static_cast<const char*>(__builtin_frame_address(0));
        const auto stack = std::min(kEvaluationStack, static_cast<std::size_t>(here - g_stack_low));
        session.evaluator().set_step_budget(kStepBudget);
        session.evaluator().set_stack_limit(here, stack);
        if (plan.kind == FaultPlan::kShortLines) session.set_line_limit(16 * plan.nth);
        g_watchdog->input_started(session.activity());
        status = session.run();
        g_watchdog->input_ended();
    }
    check_end(status, host, command_line.plain);
    return 0;
}
