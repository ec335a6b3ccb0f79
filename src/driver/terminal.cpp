#include "driver/terminal.h"

#include <unistd.h>

#include "driver/posix_host.h"

#if TAVRIMEN_HAVE_READLINE
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

#include "driver/console_history.h"
#include "driver/prompt_reader.h"
#include "driver/readline_library.h"
#endif

namespace tav {

#if TAVRIMEN_HAVE_READLINE
namespace {

// The console at a terminal: readline's line editing, with its history and
// completion, and the program's own wait at the prompt.
class ReadlineSource final : public LineSource {
public:
    ReadlineSource(const CompletionNames& names, Interrupt& interrupt)
        : history_(default_history_path()), completion_(names), prompt_reader_(interrupt)
    {
        *rl->rl_readline_name = "tavrimen";
        // Readline keeps its signal handlers (terminal restored on Ctrl-Z and
        // hang-up, Ctrl-C passed on to ours) for the whole wait at the prompt.
        *rl->rl_persistent_signal_handlers = 1;
        // Pasted lines run one by one, as if typed, not as one line.
        rl->rl_variable_bind("enable-bracketed-paste", "off");
    }

    Read read_line(std::string& line, std::size_t limit) override;
    void set_before_wait(std::function<void()> hook) override { before_wait_ = std::move(hook); }
    bool takes_prompt() const override { return true; }
    void set_prompt(std::string_view prompt) override { prompt_ = prompt; }
    bool echoed_interrupt() const override;

private:
    ConsoleHistory history_;
    ReadlineCompletion completion_;
    PromptReader prompt_reader_;
    std::function<void()> before_wait_;
    std::string prompt_;
    std::string typed_;
    bool ended_ = false;
};

LineSource::Read ReadlineSource::read_line(std::string& line, std::size_t limit)
{
    if (ended_) return Read::kEnd;
    if (before_wait_) before_wait_();
    ended_ = !prompt_reader_.read(prompt_, typed_);
    prompt_.clear();
    if (ended_) return Read::kEnd;
    if (typed_.size() > limit) return Read::kTooLong;
    history_.remember(typed_);
    line.append(typed_);
    return Read::kLine;
}

// As the terminal's own settings say; readline is not active while a
// statement runs.
bool ReadlineSource::echoed_interrupt() const
{
    termios mode {};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return false;
    return (mode.c_lflag & ECHO) && (mode.c_lflag & ECHOCTL) && (mode.c_lflag & ISIG);
}

}  // namespace
#endif

std::unique_ptr<LineSource> open_console([[maybe_unused]] const CompletionNames& names,
                                         [[maybe_unused]] Interrupt& interrupt)
{
#if TAVRIMEN_HAVE_READLINE
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && load_readline())
        return std::make_unique<ReadlineSource>(names, interrupt);
#endif
    return std::make_unique<FdLineSource>(STDIN_FILENO, false);
}

}  // namespace tav
