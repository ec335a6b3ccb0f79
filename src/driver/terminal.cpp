#include "driver/terminal.h"

#include <unistd.h>

#include "driver/posix_host.h"

#if TAVRIMEN_HAVE_READLINE
#include <dlfcn.h>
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
#include "runtime/text.h"
#endif

namespace tav {

#if TAVRIMEN_HAVE_READLINE
namespace {

// The functions and variables of GNU readline that the console uses.
#define TAVRIMEN_READLINE_NAMES(X)                                                          \
    X(rl_readline_name) X(rl_persistent_signal_handlers) X(rl_attempted_completion_function) \
    X(rl_completion_word_break_hook) X(rl_attempted_completion_over)                         \
    X(rl_completion_append_character) X(rl_instream) X(rl_outstream) X(rl_line_buffer)       \
    X(rl_variable_bind) X(rl_reset_screen_size) X(rl_callback_handler_install)               \
    X(rl_callback_handler_remove) X(rl_callback_read_char) X(rl_pending_signal)              \
    X(rl_check_signals) X(rl_crlf) X(rl_replace_line) X(rl_completion_matches)               \
    X(rl_filename_completion_function) X(using_history) X(stifle_history) X(add_history)     \
    X(history_get) X(history_base) X(history_length)

// GNU readline is loaded when a person sits at the terminal, rather than
// linked with the program: a run that reads a file or a pipe does not
// spend its start-up on loading it, and the program still runs, reading
// plainly, where it is not installed. Each member points to the function
// or variable of its name.
struct ReadlineLibrary {
#define TAVRIMEN_READLINE_POINTER(name) decltype(&::name) name = nullptr;
    TAVRIMEN_READLINE_NAMES(TAVRIMEN_READLINE_POINTER)
#undef TAVRIMEN_READLINE_POINTER
};

#define TAVRIMEN_TEXT(x) #x
#define TAVRIMEN_VALUE_TEXT(x) TAVRIMEN_TEXT(x)
// The shared library is named for its major version: the one whose
// headers the program was built with.
constexpr char kReadlineLibraryName[] = "libreadline.so." TAVRIMEN_VALUE_TEXT(RL_VERSION_MAJOR);

// The library, or nullptr when it cannot be loaded whole.
const ReadlineLibrary* load_readline()
{
    void* handle = dlopen(kReadlineLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static ReadlineLibrary library;
    bool whole = true;
#define TAVRIMEN_READLINE_LOAD(name)                                              \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
    whole = whole && library.name;
    TAVRIMEN_READLINE_NAMES(TAVRIMEN_READLINE_LOAD)
#undef TAVRIMEN_READLINE_LOAD
    if (whole) return &library;
    dlclose(handle);
    return nullptr;
}

// Readline's state is global; so is the way to it, once loaded.
const ReadlineLibrary* rl = nullptr;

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
    for (char& c : folded) c = ascii_upper(c);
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
    *rl->rl_readline_name = "tavrimen";
    // Readline keeps its signal handlers (terminal restored on Ctrl-Z and
    // hang-up, Ctrl-C passed on to ours) for the whole wait at the prompt.
    *rl->rl_persistent_signal_handlers = 1;
    *rl->rl_attempted_completion_function = complete;
    *rl->rl_completion_word_break_hook = word_breaks;
    rl->rl_variable_bind("completion-ignore-case", "on");  // names are case-insensitive
    // Pasted lines run one by one, as if typed, not as one line.
    rl->rl_variable_bind("enable-bracketed-paste", "off");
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
    rl->using_history();
    rl->stifle_history(HistoryFile::kMaxLines);
    for (const std::string& line : history_.load()) rl->add_history(line.c_str());
}

void ReadlineSource::remember(const std::string& line)
{
    if (!is_remembered(line)) return;
    HIST_ENTRY* last = rl->history_get(*rl->history_base + *rl->history_length - 1);
    if (last && line == last->line) return;
    rl->add_history(line.c_str());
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
        if (*rl->rl_instream) rl->rl_reset_screen_size();
        rl->rl_callback_handler_install(prompt_.c_str(), on_line);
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
    rl->rl_callback_handler_remove();
    if (!line) {  // end of input (Ctrl-D): the screen line ends, as after Return
        rl->rl_crlf();
        std::fflush(*rl->rl_outstream);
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
        return rl->rl_pending_signal() != 0 || pending_ending_signal() != 0 ||
               g_interrupt_requested.load();
    });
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
    if (g_interrupt_requested.load()) discard_typed_line();
}

void ReadlineSource::discard_typed_line()
{
    g_interrupt_requested.store(0);
    rl->rl_replace_line("", 1);
    rl->rl_crlf();
    rl->rl_callback_handler_remove();
    rl->rl_callback_handler_install(prompt_.c_str(), on_line);
}

void ReadlineSource::end_input()
{
    rl->rl_callback_handler_remove();
    state_ = State::kEnded;
}

char* ReadlineSource::word_breaks()
{
    return (*rl->rl_line_buffer)[0] == '@' ? kFileNameBreaks : kNameBreaks;
}

char** ReadlineSource::complete(const char* text, int start, int)
{
    *rl->rl_attempted_completion_over = 1;  // no file names unless asked for below
    if ((*rl->rl_line_buffer)[0] == '@') {
        *rl->rl_completion_append_character = '\0';  // a blank would be part of the name
        return rl->rl_completion_matches(text, rl->rl_filename_completion_function);
    }
    bool command = start > 0 && (*rl->rl_line_buffer)[start - 1] == '!';
    *rl->rl_completion_append_character = command ? ' ' : '\0';
    active_->collect_candidates(text, command);
    return rl->rl_completion_matches(text, next_candidate);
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
        if (s->def) offer(s->name_view(), s->kind == K_FUNCTION ? "(" : "");
    });
}

}  // namespace
#endif

std::unique_ptr<LineSource> open_console([[maybe_unused]] const ConsoleHooks& hooks)
{
#if TAVRIMEN_HAVE_READLINE
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && (rl = load_readline()))
        return std::make_unique<ReadlineSource>(hooks);
#endif
    return std::make_unique<FdLineSource>(STDIN_FILENO, false);
}

}  // namespace tav
