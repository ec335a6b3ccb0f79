/*
 * Builds the answer to !HELP from the tables of command words and built-in functions. An empty
 * topic gives the list of both; otherwise commands are tried before functions, and a topic that
 * matches neither gets a one-line message.
 */
#include "driver/help.h"

#include <algorithm>

#include "frontend/command_words.h"
#include "model/builtins.h"
#include "runtime/text.h"

namespace tav {

namespace {

constexpr size_t kCommandColumn = 10;
constexpr size_t kBuiltinColumn = 14;

std::string padded(std::string text, size_t width)
{
    // At least two spaces follow the text: six characters are filled up to a column of 10, while
    // nine make it 11.
    text.resize(std::max(text.size() + 2, width), ' ');
    return text;
}

// "!SOLVE", "@file": the entry as the !HELP list names it.
std::string listed_name(const CommandWord& cw)
{
    if (!cw.token) return std::string(cw.synopsis);
    std::string name = "!";
    return name.append(cw.word);
}

std::string builtin_synopsis(const Builtin& b)
{
    return std::string(b.name) + "(" + std::string(b.args) + ")";
}

std::string indented(std::string_view lines)
{
    std::string text;
    while (!lines.empty()) {
        // The newline is taken with its line, so an empty line also shortens the rest and the loop
        // ends.
        size_t end = lines.find('\n');
        text += "  ";
        text += lines.substr(0, end == std::string_view::npos ? lines.size() : end + 1);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
    return text;
}

std::string overview()
{
    std::string text = "Commands (!HELP NAME tells more):\n";
    for (const CommandWord& cw : all_command_words())
        text.append("  ").append(padded(listed_name(cw), kCommandColumn)).append(cw.summary) += '\n';
    text += "Built-in functions:\n";
    for (const Builtin& b : all_builtins())
        text.append("  ").append(padded(builtin_synopsis(b), kBuiltinColumn)).append(b.help) += '\n';
    return text;
}

}  // namespace

std::string help_text(std::string_view topic)
{
    if (topic.empty()) return overview();
    std::string_view word = topic;
    // A lone "!" stays as it is. Only the command search drops the mark; a function is looked up
    // by the topic as passed.
    if (word.size() > 1 && word.front() == '!') word.remove_prefix(1);
    for (const CommandWord& cw : all_command_words())
        if (cw.word == word) return std::string(cw.synopsis) + "\n" + indented(cw.description);
    if (const Builtin* b = find_builtin(topic)) {
        // The list prints the same text as it stands, so the capital and the full stop are added
        // here.
        std::string sentence(b->help);
        sentence[0] = ascii_upper(sentence[0]);
        return builtin_synopsis(*b) + "\n  " + sentence + ".\n  Example: " +
               std::string(b->example) + " gives " + std::string(b->example_result) + "\n";
    }
    return std::string(topic) + ": no such command or function\n";
}

}  // namespace tav
