#pragma once
#include <atomic>
#include <cmath>
#include <string>

namespace tav {

// Ends the whole run: the statement loop prints `message` and the process
// exits with `status` (1 for "Out of memory" and floating-point faults).
struct FatalError {
    std::string message;
    int status = 1;
};

// Abandons the statement being evaluated (depth limit, interrupt, budget);
// the statement loop prints `message` and carries on with the next line.
struct StatementAbandoned {
    std::string message;
    bool interrupted = false;  // by the user: running scripts stop too
};

// Requests to the thread that evaluates, made from signal handlers and
// from other threads; both flags are lock-free, so a handler may set them.
// `g_interrupt_requested` abandons the statement being evaluated (Ctrl-C).
// `g_attention` is raised with every request, so that the evaluator polls
// one flag for all of them.
extern std::atomic<int> g_interrupt_requested;
extern std::atomic<bool> g_attention;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

inline void request_interrupt()
{
    g_interrupt_requested.store(1);
    g_attention.store(true);
}

// What the program does for the requests other than an interrupt (putting
// out waiting output, ending after a signal); may throw or not return.
using AttentionHandler = void (*)(void* context);
void set_attention_handler(AttentionHandler handler, void* context);

// Lowers `g_attention`, runs the handler, then abandons the statement if an
// interrupt was requested.
void attend();

// Polled by the evaluator and by long loops inside one call of a built-in.
inline void poll_interrupt()
{
    if (g_attention.load(std::memory_order_relaxed)) attend();
}

[[noreturn]] inline void floating_point_fault(const char* kind)
{
    throw FatalError{std::string("Floating point error: ") + kind + ".", 1};
}

[[noreturn]] inline void out_of_memory()
{
    throw FatalError{"Out of memory", 1};
}

// Rounds an extended-precision value to double. A value beyond the double
// range at this point is the uncaught overflow that ends the run; a
// not-a-number passes through quietly.
inline double to_double(long double v)
{
    double d = static_cast<double>(v);
    if (std::isinf(d)) floating_point_fault("Overflow");
    return d;
}

}  // namespace tav
