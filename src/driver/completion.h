#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// The names that Tab completes at the console, from whoever knows them;
// asked afresh at every Tab.
class CompletionNames {
public:
    using Offer = std::function<void(std::string_view name, std::string_view suffix)>;

    // The command words, typed after "!".
    virtual void offer_command_words(const Offer& offer) const = 0;
    // The names an expression may use: functions, with their "(", and
    // variables.
    virtual void offer_names(const Offer& offer) const = 0;

protected:
    ~CompletionNames() = default;
};

// What `word` may be completed to: each name offered that begins with it
// (names are case-insensitive), with its suffix; command words where a
// command word is typed. A word that begins with no letter is a number,
// which completes to nothing.
std::vector<std::string> completion_candidates(const CompletionNames& names,
                                               std::string_view word, bool command_word);

// Tab completion in GNU readline, while one of these exists (at most one
// at a time, readline's state being global): command words after "!",
// other names in expressions, and after a leading "@" the rest of the line
// as a file name. Needs readline loaded.
class ReadlineCompletion {
public:
    explicit ReadlineCompletion(const CompletionNames& names);
    ~ReadlineCompletion();
    ReadlineCompletion(const ReadlineCompletion&) = delete;
    ReadlineCompletion& operator=(const ReadlineCompletion&) = delete;

private:
    static char** complete(const char* text, int start, int end);
    static char* next_candidate(const char* text, int state);
    static char* word_breaks();

    static ReadlineCompletion* active_;
    const CompletionNames& names_;
    std::vector<std::string> candidates_;
    std::size_t next_ = 0;
};

}  // namespace tav
