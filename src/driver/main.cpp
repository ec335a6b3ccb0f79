// Program entry: the session runs on a thread of its own with a large
// stack, so that deep expression trees and long chains of definitions can
// be evaluated; the evaluator stops short of the stack's end.

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <new>

#include "driver/flush_timer.h"
#include "driver/posix_host.h"
#include "driver/session.h"
#include "driver/signals.h"
#include "driver/terminal.h"

namespace {

struct Run {
    size_t stack_bytes = 0;
    int status = 255;
    int error_fd = -1;  // the error stream the program started with
};

void start_session(Run& run)
{
    char stack_top;
    tav::PosixHost host(run.error_fd);
    tav::ConsoleHooks console_hooks;
    tav::Session session(host, tav::open_console(console_hooks));
    console_hooks.symbols = &session.ws().table();
    session.out().set_flush_every_line(isatty(STDOUT_FILENO));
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
        [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, kMessage, sizeof kMessage - 1);
        run.status = 1;
    }
}

void* session_thread(void* arg)
{
    run_session(*static_cast<Run*>(arg));
    return nullptr;
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer cannot unwind an exception through a larger stack.
constexpr size_t kStackSizesMiB[] = {60};
#else
// Largest first; a small address-space limit refuses the large ones. A
// thread's stack is reserved whole when it starts, so even a small one
// serves better than the main thread's, which grows on demand and can
// find the address space used up by then.
constexpr size_t kStackSizesMiB[] = {256, 64, 16, 4, 1};
#endif

bool run_on_own_stack(Run& run)
{
    for (size_t mib : kStackSizesMiB) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        run.stack_bytes = mib << 20;
        pthread_t thread;
        bool started = pthread_attr_setstacksize(&attr, run.stack_bytes) == 0 &&
                       pthread_create(&thread, &attr, session_thread, &run) == 0;
        pthread_attr_destroy(&attr);
        if (started) {
            tav::leave_asynchronous_signals_to_other_threads();
            pthread_join(thread, nullptr);
            return true;
        }
    }
    return false;
}

}  // namespace

int main()
{
    Run run;
    // The error stream writes where standard output goes; the one the
    // program was given is kept for the news that standard output fails.
    run.error_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    dup2(STDOUT_FILENO, STDERR_FILENO);
    tav::catch_ending_signals();
    // One thread allocates: one arena, so that a small address-space limit
    // is not spent on reserving a second one.
    mallopt(M_ARENA_MAX, 1);
    if (!run_on_own_stack(run)) {
        rlimit limit{};
        getrlimit(RLIMIT_STACK, &limit);
        run.stack_bytes = limit.rlim_cur == RLIM_INFINITY ? (8u << 20) : limit.rlim_cur / 2;
        run_session(run);
    }
    return run.status;
}
