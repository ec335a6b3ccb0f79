#pragma once
#include <span>
#include <string_view>

namespace tav {

// Where the lexer recognises a command word after "!". The words added
// after the first ten stand only at the start of a statement, so that a
// factorial followed by one of them (`5!SHOW`) keeps its old meaning.
enum class CommandPlace { kAnywhere, kStatementStart };

// One command of the language, with its help. The table also holds "@",
// the script statement, which is no command word (its token is 0) but has
// help like the commands.
struct CommandWord {
    std::string_view word;         // as typed after "!", upper case
    int token;                     // the lexer's token code
    CommandPlace place;
    std::string_view synopsis;     // the command as written, for !HELP NAME
    std::string_view summary;      // one line for the !HELP list
    std::string_view description;  // for !HELP NAME: lines ending in "\n", an example last
};

// Every entry, in the order !HELP lists them.
std::span<const CommandWord> all_command_words();

// The command word `word` (upper case) recognised at that place, or nullptr.
const CommandWord* find_command_word(std::string_view word, bool at_statement_start);

}  // namespace tav
