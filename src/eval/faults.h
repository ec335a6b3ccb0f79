#pragma once
#include <cmath>
#include <csignal>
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

// Set from a signal handler to abandon the statement being evaluated.
extern volatile std::sig_atomic_t g_interrupt_requested;

// Polled by the evaluator and by long loops inside one call of a built-in.
inline void poll_interrupt()
{
    if (g_interrupt_requested) {
        g_interrupt_requested = 0;
        throw StatementAbandoned{"Interrupted.", true};
    }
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
