#pragma once
#include <span>
#include <string_view>

#include "frontend/grammar.h"

namespace tav {

// Where a command is recognised. The words added after the first ten
// stand only at the start of a statement, so that a factorial followed by
// one of them (`5!SHOW`) keeps its old meaning.
enum class CommandPlace {
    kAnywhere,        // after any "!"
    kStatementStart,  // after a "!" that starts the statement
    kLineStart,       // "@": the line's first character, seen by the statement loop
};

// What follows the word on its line. The lexer takes each kind but the
// last into the command's argument text itself.
enum class CommandArgument {
    kNone,        // nothing: what follows is read on as tokens ("!EXIT junk" is an error)
    kName,        // one name, upper case, possibly empty; the rest of the line is skipped
    kTopic,       // one word up to a blank, upper case, "!" and "@" included; the rest skipped
    kRestOfLine,  // the rest of the line as typed, blanks, ";" and all
    kGrammar,     // an interval form, after the command's own token: the grammar parses it
};

// What a command does outside the program: the sandbox refuses it.
enum class CommandEffect {
    kNone,
    kRunsProgram,      // hands its argument to the command interpreter
    kWritesNamedFile,  // writes the file that its argument names, when it names one
};

// One command of the language. The table also holds "@", the script
// statement, which is no command word but has help like the commands.
// A command that the grammar does not parse is run by the driver, which
// holds its handler under its word (driver/commands.cpp).
struct CommandWord {
    std::string_view word;  // as typed after "!", upper case
    CommandPlace place = CommandPlace::kAnywhere;
    CommandArgument argument = CommandArgument::kNone;
    int grammar_token = 0;  // the token of a kGrammar command
    CommandEffect effect = CommandEffect::kNone;
    std::string_view synopsis;     // the command as written, for !HELP NAME
    std::string_view summary;      // one line for the !HELP list
    std::string_view description;  // for !HELP NAME: lines ending in "\n", an example last

    // The lexer delivers it after "!" (every entry but "@").
    constexpr bool is_command_word() const { return place != CommandPlace::kLineStart; }
    // The driver runs it (every command word that the grammar does not parse).
    constexpr bool has_handler() const { return is_command_word() && argument != CommandArgument::kGrammar; }
};

// Every entry, in the order !HELP lists them.
inline constexpr CommandWord kCommandWords[] = {
    {.word = "SOLVE", .argument = CommandArgument::kGrammar, .grammar_token = TOK_SOLVE,
     .synopsis = "!SOLVE X, [lo, hi] : expr [= expr]",
     .summary = "a zero of an expression, or where two are equal, in an interval",
     .description = "Looks for a value of X between lo and hi at which expr is 0, or at which\n"
                    "both sides are equal; prints it and leaves it in X.\n"
                    "Example: !SOLVE X, [0, 2] : X^2 = 2 gives 1.414213562373\n"},
    {.word = "QUAD", .argument = CommandArgument::kGrammar, .grammar_token = TOK_QUAD,
     .synopsis = "!QUAD X, [lo, hi] : expr",
     .summary = "the integral of an expression over an interval",
     .description = "Integrates expr over X from lo to hi, prints an estimate of the error and\n"
                    "leaves the integral in X.\n"
                    "Example: !QUAD X, [0, 1] : X^2 gives 0.3333333333333\n"},
    {.word = "DERIV", .argument = CommandArgument::kGrammar, .grammar_token = TOK_DERIV,
     .synopsis = "!DERIV X, x0 [, h] : expr",
     .summary = "the derivative of an expression at a point",
     .description = "Differentiates expr by X at x0, starting with the step h, prints an\n"
                    "estimate of the error and leaves the derivative in X.\n"
                    "Example: !DERIV X, 1 : X^3 gives 3\n"},
    {.word = "LIST", .argument = CommandArgument::kRestOfLine,
     .effect = CommandEffect::kWritesNamedFile,
     .synopsis = "!LIST [file]", .summary = "every variable with its value",
     .description = "Prints every variable with its value, one line each, or writes them into\n"
                    "the file, which is made or replaced whole.\n"
                    "Example: after X = 3, !LIST prints X               = 3\n"},
    {.word = "DEL", .argument = CommandArgument::kName,
     .synopsis = "!DEL name", .summary = "delete a variable",
     .description = "Deletes the variable; the formulas that use it keep its last value.\n"
                    "Example: after X = 2 and Y = X*3, !DEL X leaves Y at 6\n"},
    {.word = "SYS", .argument = CommandArgument::kRestOfLine, .effect = CommandEffect::kRunsProgram,
     .synopsis = "!SYS command", .summary = "run a command of the operating system",
     .description = "Hands the rest of the line to the command interpreter, waits for it and\n"
                    "prints an empty line.\n"
                    "Example: !SYS date\n"},
    {.word = "ECHO",
     .synopsis = "!ECHO", .summary = "print every line read, from now on",
     .description = "Prints every line read after its prompt, this one included; useful with\n"
                    "scripts.\n"
                    "Example: !ECHO, then @demo.txt shows the script's lines\n"},
    {.word = "NOECHO",
     .synopsis = "!NOECHO", .summary = "stop printing the lines read",
     .description = "Stops the printing of the lines read, from the next line on.\n"
                    "Example: !NOECHO\n"},
    {.word = "EXIT",
     .synopsis = "!EXIT", .summary = "end the run",
     .description = "Ends the run with exit status 0 once this line is done, also from inside\n"
                    "a script.\n"
                    "Example: !EXIT\n"},
    {.word = "QUIT",
     .synopsis = "!QUIT", .summary = "end the run, as !EXIT does",
     .description = "The same as !EXIT.\n"
                    "Example: !QUIT\n"},
    {.word = "SHOW", .place = CommandPlace::kStatementStart, .argument = CommandArgument::kName,
     .synopsis = "!SHOW [name]", .summary = "definitions as formulas",
     .description = "Prints the definition of a variable or user function as the statement\n"
                    "that re-creates it; without a name, the script that re-creates them all,\n"
                    "as !SAVE writes it: typed back, it gives the same workspace.\n"
                    "Example: after Y = X*2 + 1, !SHOW Y prints Y = X*2 + 1\n"},
    {.word = "SAVE", .place = CommandPlace::kStatementStart,
     .argument = CommandArgument::kRestOfLine, .effect = CommandEffect::kWritesNamedFile,
     .synopsis = "!SAVE [file]",
     .summary = "write a script that re-creates the variables and functions",
     .description = "Writes a script whose @ line re-creates every variable's formula and every\n"
                    "user function, oldest first, each after what it names; the file is\n"
                    "replaced whole or not at all. Without a file name the script is printed.\n"
                    "Example: !SAVE work.txt, and in a later run @work.txt\n"},
    {.word = "PLOT", .place = CommandPlace::kStatementStart,
     .argument = CommandArgument::kGrammar, .grammar_token = TOK_PLOT,
     .synopsis = "!PLOT X, [lo, hi] : expr [= expr]",
     .summary = "draw an expression, or both sides of an equation, over an interval",
     .description = "Draws expr, or both sides, for X from lo to hi, as characters; X keeps its\n"
                    "definition. Points whose evaluation reports an error are left out.\n"
                    "Example: !PLOT X, [0, 10] : SIN(X) = X/5\n"},
    {.word = "HELP", .place = CommandPlace::kStatementStart, .argument = CommandArgument::kTopic,
     .synopsis = "!HELP [name]", .summary = "this list, or more about one entry",
     .description = "Lists the commands, the built-in functions and the operators, or tells\n"
                    "more about one; the name of a user function gives its definition.\n"
                    "Example: !HELP SOLVE, !HELP SIN, !HELP @ or !HELP OPERATORS\n"},
    {.word = "@", .place = CommandPlace::kLineStart, .argument = CommandArgument::kRestOfLine,
     .synopsis = "@file", .summary = "run the statements of a script file",
     .description = "Reads the following lines from the file, then goes on after the @ line.\n"
                    "The name is the whole rest of the line; scripts may run further scripts.\n"
                    "Example: @demo.txt\n"},
};

// A command that the grammar parses, and only such a command, has its own
// token.
static_assert([] {
    for (const CommandWord& cw : kCommandWords)
        if ((cw.argument == CommandArgument::kGrammar) != (cw.grammar_token != 0)) return false;
    return true;
}());

inline std::span<const CommandWord> all_command_words() { return kCommandWords; }

// The command word `word` (upper case) recognised at that place, or nullptr.
const CommandWord* find_command_word(std::string_view word, bool at_statement_start);

}  // namespace tav
