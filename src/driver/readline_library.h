#pragma once
// GNU readline, loaded at run time. Only the console's own files, built
// where readline's headers are found, include this.

// clang-format off
#include <cstdio>  // readline's headers need FILE first
#include <readline/readline.h>
#include <readline/history.h>
// clang-format on

namespace tav {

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

// Each member points to the function or variable of its name.
struct ReadlineLibrary {
#define TAVRIMEN_READLINE_POINTER(name) decltype(&::name) name = nullptr;
    TAVRIMEN_READLINE_NAMES(TAVRIMEN_READLINE_POINTER)
#undef TAVRIMEN_READLINE_POINTER
};

// GNU readline is loaded when a person sits at the terminal, rather than
// linked with the program: a run that reads a file or a pipe does not
// spend its start-up on loading it, and the program still runs, reading
// plainly, where it is not installed. Returns false when the library
// cannot be loaded whole; otherwise `rl` leads to it from then on.
bool load_readline();

// Readline's state is global; so is the way to it, once loaded.
extern const ReadlineLibrary* rl;

}  // namespace tav
