// libFuzzer target: arbitrary bytes as the console input of one session,
// run in process against a sandbox host. Every input must end with one of
// the statuses the program may return: 0 (EXIT), 255 (end of input) or 1
// after "Out of memory", a floating-point fault or a failed standard
// output; with plain output 0 or 1; 2 for a usage error.
//
// An input may start with an argument vector, which the program's own
// option parser takes as it takes a command line (see read_arguments);
// its FILE operands name the sandbox's files, and "-" and the console
// both read the rest of the input.
//
// The start of an input may choose a fault for the host to inject (see
// FaultPlan); a quarter of the other inputs get one drawn from their
// bytes. The session must report every failure the host caused: standard
// output with one message on the error stream, status 1 and no write
// after it; a LIST file with "can't write"; a script with "can't open"; a
// command with "can't run".
//
// Work per input is bounded in two ways. Each statement has an evaluation
// budget, since call by name may re-evaluate exponentially. And a watchdog
// interrupts, as Ctrl-C would, whatever still runs 0.3 s after the
// input started: loops the language defines inside one built-in (COMB of a
// huge count) end that way too, and no further line is read. A loop that
// the interrupt cannot end is what the fuzzer's own per-input timeout then
// reports.
//
// The lines of every input also go through both parsers, the program's and
// the tables made from the grammar: any difference between them is a
// finding.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/command_line.h"
#include "driver/session.h"
#include "parser_comparison.h"
#include "runtime/attention.h"
#include "sandbox_host.h"

namespace {

// Evaluation steps per statement. The language allows call-by-name
// re-evaluation that grows exponentially; this keeps every statement to a
// few milliseconds, and the fuzzer's per-input timeout catches any loop
// outside evaluation.
constexpr std::uint64_t kStepBudget = 50000;
constexpr auto kInterruptAfter = std::chrono::milliseconds(300);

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

// Once the running input is older than kInterruptAfter: sets `time_up`,
// which ends its line sources, and interrupts the statement that runs,
// again on every tick until the input has ended.
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) { thread_.detach(); }

    const std::atomic<bool>* time_up() const { return &time_up_; }
    void input_started()
    {
        std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + kInterruptAfter;
        running_ = true;
        time_up_ = false;
        wake_.notify_one();
    }
    void input_ended()
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        time_up_ = false;
        g_requests.interrupt.take();
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait_for(lock, std::chrono::milliseconds(50));
            if (running_ && std::chrono::steady_clock::now() >= deadline_) {
                time_up_ = true;
                g_requests.interrupt.request();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point deadline_;
    bool running_ = false;
    std::atomic<bool> time_up_ = false;
    std::thread thread_;
};

Watchdog* g_watchdog = nullptr;

void seed_files(tav::fuzz::SandboxHost& host)
{
    host.add_file("demo.txt", "X = 2\nX*3\n");
    host.add_file("s.txt", "1+1\n!ECHO\nF(A) = A*A\nF(3)\n");
    host.add_file("self.txt", "N = N + 1\n@self.txt\n");
    host.add_file("outer.txt", "1\n@inner.txt\n3\n");
    host.add_file("inner.txt", "2\n");
    host.add_file("noeol.txt", "1+");
    host.add_file("empty.txt", "");
    host.add_file("quit.txt", "1\n!EXIT\n2\n");
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_fatal_report(const std::string& tail)
{
    return ends_with(tail, "Out of memory\n") || ends_with(tail, "Floating point error: Overflow.\n") ||
           ends_with(tail, "Floating point error: Domain.\n") ||
           ends_with(tail, "Floating point error: Divide by 0.\n");
}

[[noreturn]] void finding(const char* what, int status, const std::string& tail)
{
    std::fprintf(stderr, "session_fuzzer: %s (status %d), output ends with:\n%s\n", what, status,
                 tail.c_str());
    std::abort();
}

void check_lost_output(int status, const tav::fuzz::SandboxHost& host)
{
    const auto& reports = host.lost_output_reports();
    if (status != 1) finding("the run went on after standard output failed", status, "");
    if (reports.size() != 1 || reports[0].rfind("can't write: standard output (", 0) != 0)
        finding("standard output failed without one message", status, reports.empty() ? "" : reports[0]);
    if (host.writes_after_failure() != 0)
        finding("output was written after standard output failed", status, "");
}

void check_end(int status, const tav::fuzz::SandboxHost& host, bool plain)
{
    if (host.output_failed()) return check_lost_output(status, host);
    if (!host.lost_output_reports().empty())
        finding("standard output reported lost, yet it never failed", status, host.lost_output_reports()[0]);
    if (!host.owed_messages().empty())
        finding("a failure was not reported", status, "missing: " + host.owed_messages().front());
    if (plain ? status == 0 || status == 1 : status == 0 || status == 255) return;
    if (status == 1 && is_fatal_report(host.output_tail())) return;
    finding("unexpected end of the run", status, host.output_tail());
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tav::fuzz::FaultPlan plan;
    std::size_t skip = tav::fuzz::FaultPlan::read(data, size, plan);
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
    tav::fuzz::SandboxHost host;
    seed_files(host);
    host.set_stop(g_watchdog->time_up());
    host.set_fault_plan(plan);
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
        std::unique_ptr<tav::LineSource> console = host.console(input);  // what "-" reads too
        tav::Session session(host, g_requests, options);
        if (command_line.reads_console()) session.set_console(std::move(console));
        tav::queue_operands(session, command_line, host);
        const char* here = static_cast<const char*>(__builtin_frame_address(0));
        session.evaluator().set_step_budget(kStepBudget);
        session.evaluator().set_stack_limit(here, static_cast<std::size_t>(here - g_stack_low));
        if (plan.kind == tav::fuzz::FaultPlan::kShortLines) session.set_line_limit(16 * plan.nth);
        g_watchdog->input_started();
        status = session.run();
        g_watchdog->input_ended();
    }
    check_end(status, host, command_line.plain);
    return 0;
}
