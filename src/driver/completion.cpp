#include "driver/completion.h"

#include "runtime/text.h"

#if TAVRIMEN_HAVE_READLINE
#include <cstring>

#include "driver/readline_library.h"
#endif

namespace tav {

std::vector<std::string> completion_candidates(const CompletionNames& names,
                                               std::string_view word, bool command_word)
{
    std::string prefix(word);
    for (char& c : prefix) c = ascii_upper(c);
    std::vector<std::string> candidates;
    const CompletionNames::Offer offer = [&](std::string_view name, std::string_view suffix) {
        if (name.starts_with(prefix)) (candidates.emplace_back(name) += suffix);
    };
    if (command_word) {
        names.offer_command_words(offer);
    } else if (prefix.empty() || (prefix[0] >= 'A' && prefix[0] <= 'Z')) {
        names.offer_names(offer);
    }
    return candidates;
}

#if TAVRIMEN_HAVE_READLINE
namespace {

// Every character that cannot be part of a name ends the word being
// completed; after a leading "@" the rest of the line is one file name.
char kNameBreaks[] = " \t\n!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~";
char kFileNameBreaks[] = "@";

bool names_a_file() { return (*rl->rl_line_buffer)[0] == '@'; }

}  // namespace

ReadlineCompletion* ReadlineCompletion::active_ = nullptr;

ReadlineCompletion::ReadlineCompletion(const CompletionNames& names) : names_(names)
{
    active_ = this;
    *rl->rl_attempted_completion_function = complete;
    *rl->rl_completion_word_break_hook = word_breaks;
    rl->rl_variable_bind("completion-ignore-case", "on");  // names are case-insensitive
}

ReadlineCompletion::~ReadlineCompletion() { active_ = nullptr; }

char* ReadlineCompletion::word_breaks() { return names_a_file() ? kFileNameBreaks : kNameBreaks; }

char** ReadlineCompletion::complete(const char* text, int start, int)
{
    *rl->rl_attempted_completion_over = 1;  // no file names unless asked for below
    if (names_a_file()) {
        *rl->rl_completion_append_character = '\0';  // a blank would be part of the name
        return rl->rl_completion_matches(text, rl->rl_filename_completion_function);
    }
    const bool command_word = start > 0 && (*rl->rl_line_buffer)[start - 1] == '!';
    *rl->rl_completion_append_character = command_word ? ' ' : '\0';
    active_->candidates_ = completion_candidates(active_->names_, text, command_word);
    return rl->rl_completion_matches(text, next_candidate);
}

char* ReadlineCompletion::next_candidate(const char*, int state)
{
    ReadlineCompletion& self = *active_;
    if (state == 0) self.next_ = 0;
    if (self.next_ >= self.candidates_.size()) return nullptr;
    return strdup(self.candidates_[self.next_++].c_str());  // readline frees it
}
#endif

}  // namespace tav
