#include "driver/terminal.h"

#include <unistd.h>

#include "driver/posix_host.h"

#if TAVRIMEN_HAVE_READLINE
#include <poll.h>
#include <signal.h>
#include <termios.h>
// clang-format off
#include <cstdio>  // readline's headers need FILE first
#include <readline/readline.h>
#include <readline/history.h>
// clang-format on

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/history_file.h"
#include "driver/signals.h"
#include "frontend/command_words.h"
#include "model/builtins.h"
#include "model/kinds.h"
#include "model/symbol_table.h"
#include "runtime/faults.h"
#endif

namespace tav {

#if TAVRIMEN_HAVE_READLINE
namespace {

// Every character that cannot be part of a name ends the word being
// completed; after a leading "@" the rest of the line is one file name.
char kNameBreaks[] = " \t\n!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~";
char kFileNameBreaks[] = "@";

void note_interrupt(int) { request_interrupt(); }

// Empty lines, and lines that begin with a blank (typed so, to be kept
// out of the history), are not remembered.
bool is_remembered(const std::string& line)
{
    return !line.empty() && line[0] != ' ' && line[0] != '\t';
}

std::string upper(std::string_view word)
{
    std::string folded(word);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

// The console at a terminal, read through GNU readline's callback
// interface so that a Ctrl-C at the prompt can discard the line being
// typed. Readline's state is global, so there is at most one of these.
class ReadlineSource final : public LineSource {
public:
    explicit ReadlineSource(const ConsoleHooks& hooks);
    ~ReadlineSource() override;
    ReadlineSource(const ReadlineSource&) = delete;
    ReadlineSource& operator=(const ReadlineSource&) = delete;

    Read read_line(std::string& line, std::size_t limit) override;
    void set_before_wait(std::function<void()> hook) override { before_wait_ = std::move(hook); }
    bool takes_prompt() const override { return true; }
    void set_prompt(std::string_view prompt) override { prompt_ = prompt; }
    bool echoed_interrupt() const override;

private:
    enum class State { kWaiting, kGotLine, kEnded };

    static void on_line(char* line);
    static char** complete(const char* text, int start, int end);
    static char* next_candidate(const char* text, int state);
    static char* word_breaks();

    void load_history();
    void remember(const std::string& line);
    void wait_for_input();
    void discard_typed_line();
    void end_input();
    void collect_candidates(std::string_view word, bool command);

    static ReadlineSource* active_;
    const ConsoleHooks& hooks_;
    std::function<void()> before_wait_;
    std::string prompt_;
    HistoryFile history_;
    State state_ = State::kWaiting;
    std::string typed_;
    std::vector<std::string> candidates_;
    size_t next_candidate_ = 0;
    struct sigaction previous_sigint_ {};
};

ReadlineSource* ReadlineSource::active_ = nullptr;

ReadlineSource::ReadlineSource(const ConsoleHooks& hooks)
    : hooks_(hooks), history_(default_history_path())
{
    active_ = this;
    rl_readline_name = "tavrimen";
    // Readline keeps its signal handlers (terminal restored on Ctrl-Z and
    // hang-up, Ctrl-C passed on to ours) for the whole wait at the prompt.
    rl_persistent_signal_handlers = 1;
    rl_attempted_completion_function = complete;
    rl_completion_word_break_hook = word_breaks;
    rl_variable_bind("completion-ignore-case", "on");  // names are case-insensitive
    // Pasted lines run one by one, as if typed, not as one line.
    rl_variable_bind("enable-bracketed-paste", "off");
    load_history();

    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait for input returns at once
    sigaction(SIGINT, &action, &previous_sigint_);
    // Started with Ctrl-C ignored (as a background job): it stays ignored.
    if (previous_sigint_.sa_handler == SIG_IGN) sigaction(SIGINT, &previous_sigint_, nullptr);
}

ReadlineSource::~ReadlineSource()
{
    history_.trim();
    sigaction(SIGINT, &previous_sigint_, nullptr);
    active_ = nullptr;
}

// Reading or writing the file may fail in any way; the session never
// notices, it just has no history from earlier runs or for later ones.
void ReadlineSource::load_history()
{
    using_history();
    stifle_history(HistoryFile::kMaxLines);
    for (const std::string& line : history_.load()) add_history(line.c_str());
}

void ReadlineSource::remember(const std::string& line)
{
    if (!is_remembered(line)) return;
    HIST_ENTRY* last = history_get(history_base + history_length - 1);
    if (last && line == last->line) return;
    add_history(line.c_str());
    history_.append(line);
}

LineSource::Read ReadlineSource::read_line(std::string& line, std::size_t limit)
{
    if (state_ == State::kEnded) return Read::kEnd;
    if (before_wait_) before_wait_();
    g_interrupt_requested.store(0);  // a Ctrl-C after the last statement is spent
    state_ = State::kWaiting;
    {
        PromptSignals noted;
        // The window may have changed while a statement ran, when readline
        // was not listening (it reads the size itself when it starts up).
        if (rl_instream) rl_reset_screen_size();
        rl_callback_handler_install(prompt_.c_str(), on_line);
        while (state_ == State::kWaiting) wait_for_input();
    }
    prompt_.clear();
    if (state_ == State::kEnded) return Read::kEnd;
    if (typed_.size() > limit) return Read::kTooLong;
    remember(typed_);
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

void ReadlineSource::on_line(char* line)
{
    ReadlineSource& self = *active_;
    // Removed at once, so that readline leaves the terminal as it found it
    // while the statement runs.
    rl_callback_handler_remove();
    if (!line) {  // end of input (Ctrl-D): the screen line ends, as after Return
        rl_crlf();
        std::fflush(rl_outstream);
        self.state_ = State::kEnded;
        return;
    }
    self.typed_ = line;
    std::free(line);
    self.state_ = State::kGotLine;
}

void ReadlineSource::wait_for_input()
{
    const bool key = wait_readable(STDIN_FILENO, [] {
        return rl_pending_signal() != 0 || pending_ending_signal() != 0 ||
               g_interrupt_requested.load();
    });
    if (key) rl_callback_read_char();
    if (state_ != State::kWaiting) return;
    // Readline's handlers only note a signal; this acts on it (restoring
    // the terminal for one that ends the program), and passes it on to the
    // program's own handler.
    rl_check_signals();
    if (pending_ending_signal()) return end_input();  // the session ends the program
    if (g_interrupt_requested.load()) discard_typed_line();
}

void ReadlineSource::discard_typed_line()
{
    g_interrupt_requested.store(0);
    rl_replace_line("", 1);
    rl_crlf();
    rl_callback_handler_remove();
    rl_callback_handler_install(prompt_.c_str(), on_line);
}

void ReadlineSource::end_input()
{
    rl_callback_handler_remove();
    state_ = State::kEnded;
}

char* ReadlineSource::word_breaks()
{
    return rl_line_buffer[0] == '@' ? kFileNameBreaks : kNameBreaks;
}

char** ReadlineSource::complete(const char* text, int start, int)
{
    rl_attempted_completion_over = 1;  // no file names unless asked for below
    if (rl_line_buffer[0] == '@') {
        rl_completion_append_character = '\0';  // a blank would be part of the name
        return rl_completion_matches(text, rl_filename_completion_function);
    }
    bool command = start > 0 && rl_line_buffer[start - 1] == '!';
    rl_completion_append_character = command ? ' ' : '\0';
    active_->collect_candidates(text, command);
    return rl_completion_matches(text, next_candidate);
}

char* ReadlineSource::next_candidate(const char*, int state)
{
    ReadlineSource& self = *active_;
    if (state == 0) self.next_candidate_ = 0;
    if (self.next_candidate_ >= self.candidates_.size()) return nullptr;
    return strdup(self.candidates_[self.next_candidate_++].c_str());  // readline frees it
}

// Command words after "!"; otherwise built-in functions and user functions
// with their "(", and variables. Parameter symbols ("$1", ...) cannot be
// typed and are never offered.
void ReadlineSource::collect_candidates(std::string_view word, bool command)
{
    const std::string prefix = upper(word);
    candidates_.clear();
    auto offer = [&](std::string_view name, const char* suffix) {
        if (name.starts_with(prefix)) candidates_.push_back(std::string(name) + suffix);
    };
    if (command) {
        for (const CommandWord& cw : all_command_words())
            if (cw.token != 0) offer(cw.word, "");
        return;
    }
    if (!prefix.empty() && !(prefix[0] >= 'A' && prefix[0] <= 'Z')) return;  // a number
    for (const Builtin& b : all_builtins()) offer(b.name, "(");
    if (!hooks_.symbols) return;
    hooks_.symbols->for_each_symbol([&](const Symbol* s) {
        if (!s->is_parameter() && s->def) offer(s->name, s->kind == K_FUNCTION ? "(" : "");
    });
}

}  // namespace
#endif

std::unique_ptr<LineSource> open_console([[maybe_unused]] const ConsoleHooks& hooks)
{
#if TAVRIMEN_HAVE_READLINE
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
        return std::make_unique<ReadlineSource>(hooks);
#endif
    return std::make_unique<FdLineSource>(STDIN_FILENO, false);
}

}  // namespace tav
