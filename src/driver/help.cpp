/*
 * Answers a help request with text: for an empty topic a list of commands, built-in functions and
 * operators, otherwise a single entry. The topic is first cut down to a bare word, which is looked
 * for among the command words, the built-ins, the operators topic and last the symbol table's
 * functions; the first match wins. The text is returned to the caller, not printed here.
 */
#include "driver/help.h"

#include <algorithm>

#include "frontend/command_words.h"
#include "frontend/formula.h"
#include "model/builtins.h"
#include "model/kinds.h"
#include "runtime/text.h"
#include "script/workspace_plan.h"

namespace tav {

namespace {

constexpr size_t kCommandColumn = 10;
constexpr size_t kBuiltinColumn = 14;

constexpr std::string_view kOperatorsTopic = "OPERATORS";
constexpr std::string_view kOperatorsSummary = "+ - * / % ^ ! and the sign: !HELP OPERATORS";
// As the grammar binds them.
constexpr std::string_view kOperators =
    "Operators, from the loosest binding to the tightest:\n"
    "  + -      sum and difference, left to right: 1 - 2 + 3 is (1 - 2) + 3\n"
    "  * / %    product, quotient and remainder, left to right\n"
    "  ^        power, right to left: 2^3^2 is 2^(3^2)\n"
    "  - +      the sign of what follows, tighter than ^: -2^2 is (-2)^2\n"
    "  !        the factorial of what comes before, tightest: -3! is -(3!)\n"
    "  Example: -2^2 gives 4; -(2^2) gives -4\n";

std::string padded(std::string text, size_t width)
{
    // At least two blanks follow the text, so a long entry pushes its summary to the right instead
    // of touching it: with width 10, 4 characters become 10, but 9 become 11.
    text.resize(std::max(text.size() + 2, width), ' ');
    return text;
}

// "!SOLVE", "@file": the entry as the !HELP list names it.
std::string listed_name(const CommandWord& cw)
{
    if (!cw.is_command_word()) return std::string(cw.synopsis);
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
        // The line end is taken along with its line; a last line without one is kept as it is.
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
    text.append("Operators: ").append(kOperatorsSummary) += '\n';
    return text;
}

// The topic as the list names it: "!SOLVE", "@file", "SIN(x)" and "PI()"
// stand for SOLVE, @, SIN and PI.
std::string_view topic_word(std::string_view topic)
{
    // The topic must not be empty, which help_text sees to; a lone "!" is left whole, so front()
    // below still has a character to read.
    if (topic.size() > 1 && topic.front() == '!') topic.remove_prefix(1);
    if (topic.front() == '@') return topic.substr(0, 1);
    const size_t bracket = topic.find('(');
    // Without a bracket, find gives npos and substr keeps everything; a topic that begins with "("
    // stays whole instead of becoming empty.
    return bracket == 0 ? topic : topic.substr(0, bracket);
}

}  // namespace

std::string help_text(std::string_view topic, const SymbolTable& table)
{
    if (topic.empty()) return overview();
    const std::string_view word = topic_word(topic);
    for (const CommandWord& cw : all_command_words())
        if (cw.word == word) return std::string(cw.synopsis) + "\n" + indented(cw.description);
    if (const Builtin* b = find_builtin(word)) {
        std::string sentence(b->help);
        sentence[0] = ascii_upper(sentence[0]);
        return builtin_synopsis(*b) + "\n  " + sentence + ".\n  Example: " +
               std::string(b->example) + " gives " + std::string(b->example_result) + "\n";
    }
    if (word == kOperatorsTopic) return std::string(kOperators);
    const Symbol* function = table.lookup(word, K_FUNCTION);
    // A symbol that is_defined_function turns down gets the same answer as an unknown name.
    if (function && script::is_defined_function(function)) return format_function_definition(function) + "\n";
    return std::string(topic) + ": no such command or function\n";
}

}  // namespace tav
