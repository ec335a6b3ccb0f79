// Program entry: the session runs on a large stack of its own, so that deep
// expression trees and long chains of definitions can be evaluated; the
// evaluator stops short of the stack's end. The program switches to that
// stack instead of starting a thread for it: one thread starts and ends in
// a fraction of the time.
//
// Built as a statically linked program, it starts faster than a program
// can that loads shared libraries; GNU readline is one, so a person at a
// terminal is handed over to the companion build that loads it.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "driver/command_line.h"
#include "driver/flush_timer.h"
#include "driver/posix_host.h"
#include "driver/session.h"
#include "driver/signals.h"
#include "driver/terminal.h"
#include "driver/version.h"
#include "runtime/sanitizer.h"
#include "runtime/text.h"

#if TAVRIMEN_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

struct Run {
    const tav::CommandLine* command_line = nullptr;
    size_t stack_bytes = 0;
    int status = 255;
    int error_fd = -1;  // the error stream the program started with
};

// What the signal handlers request of the running session.
tav::Requests g_requests;

std::unique_ptr<tav::LineSource> console([[maybe_unused]] const tav::Session& session)
{
#if TAVRIMEN_COMPANION
    return std::make_unique<tav::FdLineSource>(STDIN_FILENO, false);
#else
    return tav::open_console(session.completion_names(), g_requests.interrupt);
#endif
}

void start_session(Run& run)
{
    char stack_top;
    const tav::CommandLine& command_line = *run.command_line;
    tav::PosixHost host(run.error_fd);
    tav::SessionOptions options;
    options.plain = command_line.plain;
    options.sandbox = command_line.sandbox;
    options.console_is_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    tav::Session session(host, g_requests, options);
    if (command_line.reads_console()) session.set_console(console(session));
    tav::queue_operands(session, command_line, host);
    session.out().set_flush_every_line(isatty(STDOUT_FILENO) ||
                                       (options.plain && isatty(run.error_fd)));
    session.evaluator().set_stack_limit(&stack_top, run.stack_bytes);
    tav::FlushTimer flush_timer(session.activity());
    run.status = session.run();
}

// Memory can also run out before the session's own handler is in place.
void run_session(Run& run)
{
    try {
        start_session(run);
    } catch (const std::bad_alloc&) {
        constexpr char kMessage[] = "Out of memory\n";
        const int fd = run.command_line->plain ? run.error_fd : STDOUT_FILENO;
        [[maybe_unused]] ssize_t n = write(fd, kMessage, sizeof kMessage - 1);
        run.status = 1;
    }
}

#if TAVRIMEN_ASAN
// The address sanitizer cannot unwind an exception through a larger stack.
constexpr size_t kStackSizesMiB[] = {60};
#else
// Largest first; a small address-space limit refuses the large ones. The
// stack is reserved whole at once, so even a small one serves better than
// the main thread's, which grows on demand and can find the address space
// used up by then.
constexpr size_t kStackSizesMiB[] = {256, 64, 16, 4, 1};
#endif

// The address sanitizer is told of every switch from one stack to the
// other, so that it knows which one an exception unwinds.
struct StackSwitch {
    void* main_fake_stack = nullptr;
    const void* main_bottom = nullptr;
    size_t main_size = 0;

    void leave_main([[maybe_unused]] const void* bottom, [[maybe_unused]] size_t size)
    {
#if TAVRIMEN_ASAN
        __sanitizer_start_switch_fiber(&main_fake_stack, bottom, size);
#endif
    }
    void arrive_on_own()
    {
#if TAVRIMEN_ASAN
        __sanitizer_finish_switch_fiber(nullptr, &main_bottom, &main_size);
#endif
    }
    void leave_own()
    {
#if TAVRIMEN_ASAN
        __sanitizer_start_switch_fiber(nullptr, main_bottom, main_size);
#endif
    }
    void arrive_on_main()
    {
#if TAVRIMEN_ASAN
        __sanitizer_finish_switch_fiber(main_fake_stack, nullptr, nullptr);
#endif
    }
};

// What the session's stack starts with: it can take no arguments.
Run* g_run = nullptr;
StackSwitch g_switch;

void session_on_own_stack()
{
    g_switch.arrive_on_own();
    run_session(*g_run);
    g_switch.leave_own();
}  // back to where run_on_own_stack left off

// The lowest page stays inaccessible: a stack that overflows it faults
// instead of writing over whatever lies below.
void* map_stack(size_t bytes)
{
    void* stack = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE |
                       MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return nullptr;
    const size_t guard = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (mprotect(static_cast<char*>(stack) + guard, bytes - guard, PROT_READ | PROT_WRITE) != 0) {
        munmap(stack, bytes);
        return nullptr;
    }
    return stack;
}

// Through getcontext and setcontext rather than swapcontext, which the
// address sanitizer reports on.
void switch_to(void* stack, size_t bytes, Run& run)
{
    ucontext_t main_context{}, session_context{};
    getcontext(&session_context);
    session_context.uc_stack.ss_sp = stack;
    session_context.uc_stack.ss_size = bytes;
    session_context.uc_link = &main_context;
    makecontext(&session_context, session_on_own_stack, 0);
    g_run = &run;
    volatile bool started = false;
    getcontext(&main_context);  // returns a second time when the session has ended
    if (!started) {
        started = true;
        g_switch.leave_main(stack, bytes);
        setcontext(&session_context);
    }
    g_switch.arrive_on_main();
}

bool run_on_own_stack(Run& run)
{
    for (size_t mib : kStackSizesMiB) {
        const size_t bytes = mib << 20;
        void* stack = map_stack(bytes);
        if (!stack) continue;
        run.stack_bytes = bytes;
        switch_to(stack, bytes, run);
        munmap(stack, bytes);
        return true;
    }
    return false;
}

#if TAVRIMEN_COMPANION
// The companion lies beside the program in the build folder, and in its
// own folder under the installation's libexec. Where it cannot be started
// the terminal is read plainly.
void hand_over_a_terminal(char** argv)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof self)) return;
    const std::string program(self, static_cast<size_t>(n));
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    for (const char* place : {"", TAVRIMEN_COMPANION_FOLDER "/"}) {
        const std::string companion = folder + place + TAVRIMEN_COMPANION_NAME;
        execv(companion.c_str(), argv);
    }
}
#endif

// What a message echoes of the command line: at a terminal its control
// bytes are escaped, as in the session's messages; the message's own line
// ends stay as they are where they are asked to.
std::string shown_on_error_stream(const std::string& text, bool keep_line_feeds = false)
{
    return isatty(STDERR_FILENO) ? tav::escape_control_bytes(text, keep_line_feeds) : text;
}

// Help, the version or a usage error: printed, and the program ends.
int answer(const tav::CommandLine& command_line)
{
    using Action = tav::CommandLine::Action;
    if (command_line.action == Action::kUsageError) {
        tav::write_all(STDERR_FILENO, shown_on_error_stream(tav::usage_error_text(command_line), true));
        return 2;
    }
    const std::string text = command_line.action == Action::kHelp ? tav::help_text()
                                                                  : std::string(tav::kVersionText);
    if (const int error = tav::write_all(STDOUT_FILENO, text)) {
        tav::write_all(STDERR_FILENO, std::string(tav::kProgramName) +
                                          ": can't write: standard output (" +
                                          std::strerror(error) + ")\n");
        return 1;
    }
    return 0;
}

// Every FILE must open before anything runs.
bool files_open(const tav::CommandLine& command_line)
{
    tav::PosixHost host(STDERR_FILENO);
    const std::string* missing = tav::first_unopenable_file(command_line, host);
    if (!missing) return true;
    host.write_error(std::string(tav::kProgramName) + ": can't open: " +
                     shown_on_error_stream(*missing) + "\n");
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const tav::CommandLine command_line = tav::parse_command_line(argc, argv);
    if (command_line.action != tav::CommandLine::Action::kRun) return answer(command_line);
    if (!files_open(command_line)) return 2;
#if TAVRIMEN_COMPANION
    if (command_line.reads_console()) hand_over_a_terminal(argv);
#endif
    Run run;
    run.command_line = &command_line;
    if (command_line.plain) {
        run.error_fd = STDERR_FILENO;
    } else {
        // The error stream writes where standard output goes; the one the
        // program was given is kept for the news that standard output
        // fails.
        run.error_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        dup2(STDOUT_FILENO, STDERR_FILENO);
    }
    tav::catch_ending_signals(g_requests.attention);
    tav::ignore_file_size_signal();
    if (!run_on_own_stack(run)) {
        rlimit limit{};
        getrlimit(RLIMIT_STACK, &limit);
        run.stack_bytes = limit.rlim_cur == RLIM_INFINITY ? (8u << 20) : limit.rlim_cur / 2;
        run_session(run);
    }
    return run.status;
}
