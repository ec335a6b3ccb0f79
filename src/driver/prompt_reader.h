#pragma once
#include <string>

#include "driver/signals.h"
#include "runtime/attention.h"

namespace tav {

// The wait at the prompt of the console, through GNU readline's callback
// interface, so that the waiting is the program's own and a signal can cut
// it short: a Ctrl-C discards the line being typed, and a signal that ends
// the program ends the input, with the terminal as readline found it.
// While one of these exists (at most one at a time, readline's state being
// global), Ctrl-C is the interrupt, also while a statement runs, unless
// the program started with it ignored. Needs readline loaded.
class PromptReader {
public:
    explicit PromptReader(Interrupt& interrupt);
    ~PromptReader();
    PromptReader(const PromptReader&) = delete;
    PromptReader& operator=(const PromptReader&) = delete;

    // Shows `prompt` and collects the line typed after it into `typed`;
    // false at the end of the input (Ctrl-D) or when a signal that ends
    // the program has come. A Ctrl-C made before the call is spent.
    bool read(const std::string& prompt, std::string& typed);

private:
    enum class State { kWaiting, kGotLine, kEnded };

    static void on_line(char* line);
    void wait_for_input();
    void discard_typed_line();
    void end_input();

    static PromptReader* active_;
    Interrupt& interrupt_;
    const std::string* prompt_ = nullptr;  // of the read under way
    std::string* typed_ = nullptr;
    State state_ = State::kWaiting;
    InterruptSignal interrupt_signal_;
};

}  // namespace tav
