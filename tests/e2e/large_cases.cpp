// End-to-end cases whose input is too large to read as a transcript: long
// chains of definitions and lines of many thousand characters, built here;
// and those whose output depends on the build. Each belongs to the suite of
// its subject, as a case of that .cases file would.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "driver/version.h"
#include "e2e_case.h"

namespace {

// The pieces one after the other. (Appending, not `"text" + string`:
// g++ 12 at -O2 warns falsely about the copy that inserts the literal.)
std::string cat(std::initializer_list<std::string_view> pieces)
{
    std::string out;
    for (std::string_view piece : pieces) out += piece;
    return out;
}

std::string repeat(std::string_view text, int times)
{
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// A value as the program prints it, after sixteen blanks.
std::string value(std::string_view number) { return cat({"                = ", number, "\n"}); }

std::string value(long number) { return value(std::to_string(number)); }

// A sum of `terms` ones.
std::string ones(int terms) { return cat({repeat("1+", terms - 1), "1"}); }

Case make_case(std::string suite, std::string name, int line)
{
    Case c;
    c.suite = std::move(suite);
    c.file = "large_cases.cpp";
    c.line = line;
    c.name = std::move(name);
    return c;
}

Case chain_of_variables()
{
    Case c = make_case("evaluator", "a chain of ten thousand variables evaluates", __LINE__);
    const int last = 10000;
    c.input = "V0 = 1\n";
    c.output = cat({"> ", value(1)});
    for (int i = 1; i <= last; ++i) {
        c.input += cat({"V", std::to_string(i), " = V", std::to_string(i - 1), " + 1\n"});
        c.output += cat({"> ", value(i + 1)});
    }
    c.input += cat({"V", std::to_string(last), "\n"});
    c.output += cat({"> ", value(last + 1), "> "});
    return c;
}

Case deep_left_leaning_sum()
{
    Case c = make_case("evaluator", "a deep left-leaning sum evaluates", __LINE__);
    c.input = cat({ones(100000), "\n2\n"});
    c.output = cat({"> ", value(100000), "> ", value(2), "> "});
    return c;
}

// Five thousand opening parentheses or prefix signs overflow the parser's
// stack and are dropped without a word; postfix factorials reduce at once.
Case lines_of_one_character()
{
    Case c = make_case("robustness", "lines of only opening parentheses or only signs", __LINE__);
    c.input = "(\n-\n+\n";
    for (const char* each : {"(", "-", "+", ")", "!"}) c.input += cat({repeat(each, 5000), "\n"});
    c.input += cat({"1", repeat("!", 5000), "\n",
                    repeat("-", 148), "3\n",
                    "1+2\n"});
    c.output = cat({"> ERROR\n"
                    "> ERROR\n"
                    "> ERROR\n"
                    "> > > > ERROR\n"
                    "> ERROR\n",
                    "> ", value(1),
                    "> ", value(3),
                    "> ", value(3),
                    "> "});
    return c;
}

// A number too large for a double is malformed; names are cut to 32
// characters, script names to 78.
Case lines_of_many_thousand_characters()
{
    Case c = make_case("robustness", "lines of many thousand characters", __LINE__);
    c.input = cat({"X = ", ones(5000), "\n",
                   repeat("N", 5000), " = 7\n",
                   repeat("N", 32), "\n",
                   repeat("9", 5000), "\n",
                   "0.", repeat("0", 5000), "1\n",
                   "1", repeat("0", 5000), "E-5000\n",
                   "Y = 2 ; ", repeat("c", 8000), "\n",
                   repeat(" ", 8000), "Y\n",
                   "F", repeat("x", 3000), "(A) = A*2\n",
                   "F", repeat("X", 31), "(21)\n",
                   "!DEL ", repeat("Q", 3000), "\n",
                   "@", repeat("n", 3000), "\n"});
    c.output = cat({"> ", value(5000),
                    "> ", value(7),
                    "> ", value(7),
                    "> ERROR\n",
                    "> ", value(0),
                    "> ", value(1),
                    "> ", value(2),
                    "> ", value(2),
                    "> > ", value(42),
                    "> ", repeat("Q", 32), ": variable not found\n",
                    "> can't open: ", repeat("n", 78), "\n",
                    "> "});
    return c;
}

Case chain_of_functions()
{
    Case c = make_case("robustness", "a long chain of function definitions", __LINE__);
    const int count = 2000;
    c.input = "F0(A) = A + 1\n";
    for (int i = 1; i < count; ++i)
        c.input += cat({"F", std::to_string(i), "(A) = F", std::to_string(i - 1), "(A) + 1\n"});
    const std::string last = cat({"F", std::to_string(count - 1)});
    c.input += cat({last, "(0)\n", last, "(", last, "(0))\n"});
    c.output = cat({repeat("> ", count), "> ", value(count), "> ", value(2 * count), "> "});
    return c;
}

// The printer and the saver keep stacks of their own: a formula of two
// million terms prints, saves and loads. A function's body is not
// evaluated when it is defined, so this runs in every build.
Case formula_of_millions_of_terms()
{
    Case c = make_case("save", "a formula of two million terms is shown, saved and loaded", __LINE__);
    const int terms = 2000000;
    const std::string printed = cat({"F() = ", repeat("1 + ", terms - 1), "1\n"});
    c.input = cat({"F() = ", ones(terms), "\n!SHOW F\n!SAVE f.txt\n@f.txt\n!SHOW\n"});
    c.output = cat({"> > ", printed, "> > > > > ", printed, "> "});
    c.expect_files["f.txt"] = cat({"; tavrimen workspace, load with @f.txt\n", printed});
    c.timeout = 120;
    return c;
}

#ifndef TAVRIMEN_SANITIZED
// A variable of two million terms, which only the program's own large
// stack evaluates: a sanitizer's frames are too large for it.
Case variable_of_millions_of_terms()
{
    Case c = make_case("save", "a variable of two million terms is shown and saved", __LINE__);
    const int terms = 2000000;
    const std::string printed = cat({"X = ", repeat("1 + ", terms - 1), "1\n"});
    c.input = cat({"X = ", ones(terms), "\n!SHOW X\n!SAVE x.txt\n@x.txt\n"});
    c.output = cat({"> ", value(terms), "> ", printed, "> > > > ", value(terms), "> "});
    c.expect_files["x.txt"] = cat({"; tavrimen workspace, load with @x.txt\n", printed});
    c.timeout = 120;
    return c;
}
#endif

// 150000 nodes do not fit in what a 10 MiB address space leaves.
Case memory_runs_out_while_reading()
{
    Case c = make_case("robustness",
                       "memory running out while a formula is read ends the run with the message",
                       __LINE__);
    c.limit_as_mib = 10;
    c.input = cat({"X = 1", repeat("!", 150000), "\n1+1\n"});
    c.output = "> Out of memory\n";
    c.status = 1;
    return c;
}

// Standard input is a file: the command reads the line after its own, and
// the program goes on after that line, well beyond what it read ahead.
Case command_reads_the_next_line_of_a_file()
{
    Case c = make_case("statement_loop",
                       "a command reading standard input from a file reads the next line", __LINE__);
    const int count = 20000;
    c.input_from_file = true;
    c.input = "!SYS read L; echo \"read: $L\"\nthe line after the command\n";
    c.output = "> read: the line after the command\n\n";
    for (int i = 1; i <= count; ++i) {
        c.input += cat({"V", std::to_string(i), " = ", std::to_string(i), "\n"});
        c.output += cat({"> ", value(i)});
    }
    c.input += cat({"V1 + V", std::to_string(count), "\n"});
    c.output += cat({"> ", value(count + 1), "> "});
    return c;
}

// The commit is the one this runner was built with, as the program was
// (none outside a git checkout).
Case version_names_the_commit()
{
    Case c = make_case("command_line", "--version names the commit the program was built from",
                       __LINE__);
    c.args = {"--version"};
    c.has_args = true;
    const std::string_view text = tav::kVersionText;
    const std::string_view licence = text.substr(text.find('\n') + 1);
    c.output = *tav::kCommit ? cat({"tavrimen ", tav::kVersion, " (commit ", tav::kCommit, ")\n", licence})
                             : cat({"tavrimen ", tav::kVersion, "\n", licence});
    c.status = 0;
    return c;
}

}  // namespace

std::vector<Case> large_cases()
{
    return {chain_of_variables(), deep_left_leaning_sum(), lines_of_one_character(),
            lines_of_many_thousand_characters(), chain_of_functions(),
            memory_runs_out_while_reading(), command_reads_the_next_line_of_a_file(),
            version_names_the_commit(), formula_of_millions_of_terms(),
#ifndef TAVRIMEN_SANITIZED
            variable_of_millions_of_terms(),
#endif
           };
}
