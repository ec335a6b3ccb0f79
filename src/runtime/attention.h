#pragma once
#include <atomic>

namespace tav {

// Requests made to a running statement from outside the code that runs
// it: by a signal handler (Ctrl-C, a signal that ends the run), by the
// flush timer, by another thread, by the output once it has failed. Each
// raises one flag, the attention, so that a long computation polls a
// single flag for all of them; what a request was for, whoever attends to
// it knows. The flags are lock-free, so that a signal handler may set them.
class AttentionFlag {
public:
    void raise() { raised_.store(true); }
    bool raised() const { return raised_.load(std::memory_order_relaxed); }
    // Lowers the flag; whether it was up. A request made from here on
    // raises it again.
    bool take() { return raised_.exchange(false); }

private:
    std::atomic<bool> raised_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

// The user's interrupt (Ctrl-C): it abandons the statement being
// evaluated, and a wait at the prompt discards the line being typed.
class Interrupt {
public:
    explicit Interrupt(AttentionFlag& attention) : attention_(attention) {}
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    void request()
    {
        requested_.store(true);
        attention_.raise();
    }
    // Whether one was requested; each request is taken once.
    bool take() { return requested_.exchange(false); }
    bool pending() const { return requested_.load(); }

private:
    AttentionFlag& attention_;
    std::atomic<bool> requested_{false};
};

// The requests of one program. Signals are the process's, so one of these
// serves every session the program runs.
struct Requests {
    AttentionFlag attention;
    Interrupt interrupt{attention};
};

// Whoever runs a statement gives the evaluator one of these, as it gives
// it a MessageSink for the reports. The evaluator polls it every so many
// steps, and so does a loop inside a built-in that may run for long; once
// a request has raised the flag, attend() acts on it: it may put out
// waiting output, or throw to abandon the statement or end the run
// (faults.h).
class AttentionSink {
public:
    void poll()
    {
        if (attention_.raised()) [[unlikely]] attend();
    }

protected:
    explicit AttentionSink(AttentionFlag& attention) : attention_(attention) {}
    ~AttentionSink() = default;

    // The flag is up; it is lowered here.
    virtual void attend() = 0;

    AttentionFlag& attention_;
};

}  // namespace tav
