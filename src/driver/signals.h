#pragma once
#include <poll.h>
#include <signal.h>

#include "runtime/attention.h"

namespace tav {

// SIGTERM, SIGHUP and SIGINT end the program only once its output is out:
// a handler notes the signal and raises `attention`, and the session puts
// the output out and then ends with the signal.
// A signal ignored at start-up (nohup, a background job) stays ignored. A
// second signal of the same kind ends the program at once.
void catch_ending_signals(AttentionFlag& attention);

// SIGXFSZ is ignored: a file that reaches the size limit is a write that
// fails with its reason, not the end of the run. Commands that !SYS runs get
// it back as they would have had it.
void ignore_file_size_signal();
bool file_size_signal_was_ignored();

// The first ending signal that has arrived, or 0.
int pending_ending_signal();

// Ends the program with `sig`, as its default action would have.
[[noreturn]] void end_with_signal(int sig);

// While one of these exists, Ctrl-C (SIGINT) requests `interrupt` instead
// of ending the program, unless the program started with it ignored.
class InterruptSignal {
public:
    explicit InterruptSignal(Interrupt& interrupt);
    ~InterruptSignal();
    InterruptSignal(const InterruptSignal&) = delete;
    InterruptSignal& operator=(const InterruptSignal&) = delete;

private:
    struct sigaction previous_ {};
};

// Whether a signal has come that the program acts on before it waits any
// longer: one that ends the program, or Ctrl-C as the interrupt.
bool signal_noted();

// While the console waits at the prompt: the other signals whose default
// action ends the program are noted in the same way, so that the console
// can restore the terminal before the program ends.
class PromptSignals {
public:
    PromptSignals();
    ~PromptSignals();
    PromptSignals(const PromptSignals&) = delete;
    PromptSignals& operator=(const PromptSignals&) = delete;

    static constexpr int kCount = 9;

private:
    struct sigaction saved_[kCount];
};

// Holds back, for its lifetime, every signal that does not come from a
// fault of the program itself; one that arrives meanwhile is delivered when
// it ends, to the handler in place then.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    // The mask the signals are let through with (for a wait such as ppoll).
    const sigset_t& usual() const { return usual_; }

private:
    sigset_t usual_;
};

// The one place where the program blocks until something happens outside
// it: until `fd` is ready for `events` (POLLIN, POLLOUT), or until a
// signal has arrived; false for a signal. `signal_noted` says whether a
// handler has already noted one: it is asked with the signals blocked, and
// they are unblocked only inside the wait itself, so that a signal arriving
// just before the wait cannot leave the program waiting instead of acting
// on it. With a `timeout` in milliseconds, it is also true once that has
// passed; with `fd` -1 it is a pause that a signal cuts short.
bool wait_ready(int fd, short events, bool (*signal_noted)(), int timeout = -1);

inline bool wait_readable(int fd, bool (*signal_noted)())
{
    return wait_ready(fd, POLLIN, signal_noted);
}

}  // namespace tav
