#if TAVRIMEN_HAVE_READLINE
#include "driver/prompt_reader.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "driver/readline_library.h"
#include "driver/signals.h"

namespace tav {

PromptReader* PromptReader::active_ = nullptr;

PromptReader::PromptReader(Interrupt& interrupt) : interrupt_(interrupt), interrupt_signal_(interrupt)
{
    active_ = this;
}

PromptReader::~PromptReader() { active_ = nullptr; }

bool PromptReader::read(const std::string& prompt, std::string& typed)
{
    interrupt_.take();  // a Ctrl-C after the last statement is spent
    prompt_ = &prompt;
    typed_ = &typed;
    state_ = State::kWaiting;
    {
        PromptSignals noted;
        // The window may have changed while a statement ran, when readline
        // was not listening (it reads the size itself when it starts up).
        if (*rl->rl_instream) rl->rl_reset_screen_size();
        rl->rl_callback_handler_install(prompt.c_str(), on_line);
        while (state_ == State::kWaiting) wait_for_input();
    }
    prompt_ = nullptr;
    typed_ = nullptr;
    return state_ == State::kGotLine;
}

void PromptReader::on_line(char* line)
{
    PromptReader& self = *active_;
    // Removed at once, so that readline leaves the terminal as it found it
    // while the statement runs.
    rl->rl_callback_handler_remove();
    if (!line) {  // end of input (Ctrl-D): the screen line ends, as after Return
        rl->rl_crlf();
        std::fflush(*rl->rl_outstream);
        self.state_ = State::kEnded;
        return;
    }
    *self.typed_ = line;
    std::free(line);
    self.state_ = State::kGotLine;
}

void PromptReader::wait_for_input()
{
    const bool key =
        wait_readable(STDIN_FILENO, [] { return rl->rl_pending_signal() != 0 || signal_noted(); });
    // Readline hands the terminal back and removes its signal handlers
    // before it passes on a finished line. A Ctrl-C that came in between
    // would be taken by readline's handler, which would set its own terminal
    // mode again for the statement; held back, it reaches the program's
    // handler once readline's are gone.
    if (key) {
        SignalsHeld held;
        rl->rl_callback_read_char();
    }
    if (state_ != State::kWaiting) return;
    // Readline's handlers only note a signal; this acts on it (restoring
    // the terminal for one that ends the program), and passes it on to the
    // program's own handler.
    rl->rl_check_signals();
    if (pending_ending_signal()) return end_input();  // the session ends the program
    if (interrupt_.pending()) discard_typed_line();
}

void PromptReader::discard_typed_line()
{
    interrupt_.take();
    rl->rl_replace_line("", 1);
    rl->rl_crlf();
    rl->rl_callback_handler_remove();
    rl->rl_callback_handler_install(prompt_->c_str(), on_line);
}

void PromptReader::end_input()
{
    rl->rl_callback_handler_remove();
    state_ = State::kEnded;
}

}  // namespace tav
#endif
