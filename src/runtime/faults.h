#pragma once
// How the program meets a failure.
//
// Every failure, wherever it is found, is met in one of four ways, by how
// much of the run it spoils; a routine that finds one uses exactly one of
// them, and no layer passes error codes up to another.
//
// 1. Reported, and the work goes on. The routine reports through its
//    MessageSink (MessageSink::report) and carries on: an evaluation with
//    a substitute value, which the statement goes on with and which is
//    printed (a division by zero gives the largest double with the sign
//    of the dividend, a domain error of a built-in its own substitute, a
//    variable or function met without a definition 0);
//    a command whose file cannot be opened or written, or whose program
//    cannot be started, with nothing more. The world outside answers the
//    session's calls with whether they worked (Host: nullptr, false, an
//    errno value), and the command that called reports it. The table of
//    messages (messages.h) says which reports are errors and which are
//    notes about a result that stands (QUAD's estimate).
//
// 2. The statement fails. A name error found while the line is parsed (a
//    variable or function that does not exist, a wrong number of
//    arguments) is reported as in 1 and fails the line
//    (LineTransaction::fail): the parse reads on, so that every such name
//    is reported and a command word is still acted on, but the statement
//    is not evaluated and the variables the line created are taken back.
//    A syntax error ("ERROR") leaves no statement to evaluate.
//
// 3. The statement is abandoned: throw StatementAbandoned. The evaluation
//    cannot go on (nesting too deep, evaluation too long), or the user
//    interrupted it. It unwinds to the statement loop, which undoes what
//    the line did and reports it; an interrupt stops the running scripts
//    as well, also while one of them is being read.
//
// 4. The run ends: throw FatalError, or std::bad_alloc from wherever
//    memory runs out. A floating-point fault that no check catches, and
//    standard output that can no longer be written, are fatal. It unwinds
//    out of the statement loop to Session::run, which prints the message
//    where results go (for lost output: on the error stream the program
//    started with) and ends the run with status 1.
//
// Only the statement loop catches 3 and 4: the frames between hold nothing
// that the unwinding does not release. The one exception tries formulas
// rather than running statements: the plan of !SHOW and !SAVE evaluates a
// variable to learn whether loading may (script/workspace_plan.h), and an
// abandonment other than an interrupt, or a floating-point fault, only
// tells it so. Requests from outside a running
// statement (Ctrl-C, a signal, the flush timer) reach it through its
// AttentionSink (attention.h), which turns them into 3 or 4, or, for a
// signal that ends the program, ends it with the signal once the output
// is out.

#include <cmath>
#include <string>

namespace tav {

struct StatementAbandoned {
    std::string message;
    bool interrupted = false;  // by the user: running scripts stop too
};

struct FatalError {
    // "Floating point error: KIND.", printed where the results go; empty
    // when standard output is what failed.
    std::string message;

    bool output_lost() const { return message.empty(); }
};

[[noreturn]] inline void interrupted()
{
    throw StatementAbandoned{"Interrupted.", true};
}

[[noreturn]] inline void floating_point_fault(const char* kind)
{
    throw FatalError{std::string("Floating point error: ") + kind + "."};
}

[[noreturn]] inline void standard_output_lost()
{
    throw FatalError{};
}

// The result of an addition or a subtraction as the arithmetic gave it.
// Where code chooses between "a - b" and "a + b", a compiler may take the
// choice as "a + (b or -b)": the same number, but a not-a-number b then
// comes out negated, and the sign of a not-a-number is printed.
inline long double as_computed(long double v)
{
#if defined(__x86_64__) || defined(__i386__)
    asm("" : "+t"(v));
#endif
    return v;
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
