#include "frontend/command_words.h"

#include "frontend/lexer.h"

namespace tav {

namespace {

constexpr CommandPlace kAnywhere = CommandPlace::kAnywhere;
constexpr CommandPlace kStart = CommandPlace::kStatementStart;

constexpr CommandWord kCommandWords[] = {
    {"SOLVE", TOK_SOLVE, kAnywhere, "!SOLVE X, [lo, hi] : expr [= expr]",
     "a zero of an expression, or where two are equal, in an interval",
     "Looks for a value of X between lo and hi at which expr is 0, or at which\n"
     "both sides are equal; prints it and leaves it in X.\n"
     "Example: !SOLVE X, [0, 2] : X^2 = 2 gives 1.414213562373\n"},
    {"QUAD", TOK_QUAD, kAnywhere, "!QUAD X, [lo, hi] : expr",
     "the integral of an expression over an interval",
     "Integrates expr over X from lo to hi, prints an estimate of the error and\n"
     "leaves the integral in X.\n"
     "Example: !QUAD X, [0, 1] : X^2 gives 0.3333333333333\n"},
    {"DERIV", TOK_DERIV, kAnywhere, "!DERIV X, x0 [, h] : expr",
     "the derivative of an expression at a point",
     "Differentiates expr by X at x0, starting with the step h, prints an\n"
     "estimate of the error and leaves the derivative in X.\n"
     "Example: !DERIV X, 1 : X^3 gives 3\n"},
    {"LIST", TOK_LIST, kAnywhere, "!LIST [file]", "every variable with its value",
     "Prints every variable with its value, one line each, or writes them into\n"
     "the file, which is made or replaced whole.\n"
     "Example: after X = 3, !LIST prints X               = 3\n"},
    {"DEL", TOK_DEL, kAnywhere, "!DEL name", "delete a variable",
     "Deletes the variable; the formulas that use it keep its last value.\n"
     "Example: after X = 2 and Y = X*3, !DEL X leaves Y at 6\n"},
    {"SYS", TOK_SYS, kAnywhere, "!SYS command", "run a command of the operating system",
     "Hands the rest of the line to the command interpreter, waits for it and\n"
     "prints an empty line.\n"
     "Example: !SYS date\n"},
    {"ECHO", TOK_ECHO, kAnywhere, "!ECHO", "print every line read, from now on",
     "Prints every line read after its prompt, this one included; useful with\n"
     "scripts.\n"
     "Example: !ECHO, then @demo.txt shows the script's lines\n"},
    {"NOECHO", TOK_NOECHO, kAnywhere, "!NOECHO", "stop printing the lines read",
     "Stops the printing of the lines read, from the next line on.\n"
     "Example: !NOECHO\n"},
    {"EXIT", TOK_EXIT, kAnywhere, "!EXIT", "end the run",
     "Ends the run with exit status 0 once this line is done, also from inside\n"
     "a script.\n"
     "Example: !EXIT\n"},
    {"QUIT", TOK_EXIT, kAnywhere, "!QUIT", "end the run, as !EXIT does",
     "The same as !EXIT.\n"
     "Example: !QUIT\n"},
    {"SHOW", TOK_SHOW, kStart, "!SHOW [name]", "definitions as formulas",
     "Prints the definition of a variable or user function as the statement\n"
     "that re-creates it; without a name, the script that re-creates them all,\n"
     "as !SAVE writes it: typed back, it gives the same workspace.\n"
     "Example: after Y = X*2 + 1, !SHOW Y prints Y = X*2 + 1\n"},
    {"SAVE", TOK_SAVE, kStart, "!SAVE [file]",
     "write a script that re-creates the variables and functions",
     "Writes a script whose @ line re-creates every variable's formula and every\n"
     "user function, oldest first, each after what it names; the file is\n"
     "replaced whole or not at all. Without a file name the script is printed.\n"
     "Example: !SAVE work.txt, and in a later run @work.txt\n"},
    {"PLOT", TOK_PLOT, kStart, "!PLOT X, [lo, hi] : expr [= expr]",
     "draw an expression, or both sides of an equation, over an interval",
     "Draws expr, or both sides, for X from lo to hi, as characters; X keeps its\n"
     "definition. Points whose evaluation reports an error are left out.\n"
     "Example: !PLOT X, [0, 10] : SIN(X) = X/5\n"},
    {"HELP", TOK_HELP, kStart, "!HELP [name]", "this list, or more about one entry",
     "Lists the commands, the built-in functions and the operators, or tells\n"
     "more about one; the name of a user function gives its definition.\n"
     "Example: !HELP SOLVE, !HELP SIN, !HELP @ or !HELP OPERATORS\n"},
    {"@", 0, kStart, "@file", "run the statements of a script file",
     "Reads the following lines from the file, then goes on after the @ line.\n"
     "The name is the whole rest of the line; scripts may run further scripts.\n"
     "Example: @demo.txt\n"},
};

}  // namespace

std::span<const CommandWord> all_command_words() { return kCommandWords; }

const CommandWord* find_command_word(std::string_view word, bool at_statement_start)
{
    for (const CommandWord& cw : kCommandWords) {
        if (cw.token == 0 || cw.word != word) continue;
        if (cw.place == CommandPlace::kAnywhere || at_statement_start) return &cw;
        return nullptr;
    }
    return nullptr;
}

}  // namespace tav
