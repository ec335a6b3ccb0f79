// The program's parser against the grammar's tables (parser_comparison.h)
// on every input there is: lines made from the grammar and then broken at
// random, nesting on either side of the stack limit, the console inputs of
// the end-to-end cases, the statements of the differential test and the
// fuzzer's corpus.
//
//   parser_differential_tests [gtest options] [--cases DIR] [--script FILE]
//                             [--corpus DIR] [--lines N]
//
// DIR of --cases holds the cases' inputs (e2e_tests --write-seeds), FILE of
// --script the differential test's statements (differential_tests
// --write-script); a corpus folder that does not exist is skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/command_words.h"
#include "parser_comparison.h"

namespace {

namespace fs = std::filesystem;
using tav::testing_support::ParserComparison;

// Set by main() from the command line before any test runs. A path left empty makes the test that
// needs it skip instead of fail.
std::string g_cases;
std::string g_script;
std::string g_corpus;
#ifdef TAVRIMEN_SANITIZED
// At 2000 lines a session this is 30 sessions, against 200 in a plain build; --lines replaces
// either number.
long g_lines = 60000;
#else
long g_lines = 400000;
#endif

// Reads in binary, so that carriage returns and odd bytes reach the parsers as they are. A file
// that cannot be opened reads as "", which has no lines to compare.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Statements of the language, most of them then broken by a few random
// edits of their pieces, so that every token turns up in every place.
class LineMaker {
public:
    // The same seed gives the same lines on every run: the standard fixes the output of
    // mt19937_64, and below() takes a plain remainder instead of a library distribution, whose
    // results may vary.
    explicit LineMaker(std::uint64_t seed) : rng_(seed) {}

    // Lines that give the names of the others something to refer to.
    static std::vector<std::string> prelude()
    {
        // Y refers to X, and the functions cover one, two and no parameters and a trailing comma.
        // function_name() and name() pick from these names, so generated calls and definitions
        // often meet one that exists.
        return {"X = 1", "Y = X*2", "V0 = 3", "F(A) = A*A + 1", "G(A, B) = A - B", "H() = 7",
                "K(A,) = A"};
    }

    // The statement stays a list of pieces until the edits are done, so an edit drops, replaces or
    // doubles a whole piece. Six lines in ten get one to three edits; the others stay as
    // statement() made them.
    std::string line()
    {
        pieces_.clear();
        statement();
        if (below(10) < 6) {
            for (int edits = 1 + below(3); edits > 0; --edits) edit();
        }
        std::string text;
        for (const std::string& p : pieces_) {
            // Of eight draws, 0 to 2 join the pieces, 3 to 6 put one space and 7 puts two. Joined
            // pieces can run into one word: "2" followed by "E" becomes "2E".
            const int gap = below(8);
            if (!text.empty() && gap >= 3) text += gap == 7 ? "  " : " ";
            text += p;
        }
        // Added after the edits, so these endings are never broken up themselves.
        if (below(20) == 0) text += pick({" ; note", ";", " ; F(1) = 2", "\x7f", "\x7f 2", "\xc8"});
        return text;
    }

private:
    // Gives 0 to n - 1. n must be positive, since 0 would divide by zero; edit() checks for an
    // empty list before it asks for a position.
    int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    std::string pick(std::initializer_list<const char*> options)
    {
        // Each entry is equally likely, so one listed twice comes up twice as often: {"-", "+",
        // "-"} gives a minus two times in three.
        return *(options.begin() + below(static_cast<int>(options.size())));
    }
    void put(const std::string& piece) { pieces_.push_back(piece); }

    std::string name()
    {
        switch (below(12)) {
        case 0: return "UNDEF";
        case 1: return "x";
        case 2: return "v0";
        case 3: return std::string(40, 'N');
        case 4: return "W_2";
        case 5: return pick({"SIN", "PI", "E", "LIST", "SOLVE"});
        default: return pick({"X", "Y", "V0", "A", "B", "Z"});
        }
    }
    std::string function_name() { return pick({"F", "G", "H", "K", "UNDEFINED", "f", "X"}); }
    std::string number()
    {
        // Mixes good numbers with broken ones, such as an exponent without digits or a second
        // point, and 1e400, which is beyond the range of a double.
        return pick({"1", "2.5", ".5", "5.", "1e3", "2E", "2e+", "1.2.3", ".", ".E5", "1e400",
                     "0", "12345678901234567890123", "7", "3.25", "1E-5", "0.1"});
    }

    void arguments(int depth, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (i > 0) put(",");
            expression(depth + 1);
        }
        // Drawn even when count is 0, so a call can also come out as "F(,)".
        if (below(12) == 0) put(",");
    }

    void expression(int depth)
    {
        // Beyond depth 5 only the first three choices remain, none of which calls expression()
        // again; this is what ends the recursion.
        const int choice = depth > 5 ? below(3) : below(13);
        switch (choice) {
        case 0: put(number()); break;
        case 1: put(name()); break;
        case 2: put(pick({"PI", "E"})); put("("); put(")"); break;
        case 3:
        case 4:
        case 5:
            expression(depth + 1);
            put(pick({"+", "-", "*", "/", "%", "^", "^"}));
            expression(depth + 1);
            break;
        case 6: put(pick({"-", "+", "-"})); expression(depth + 1); break;
        case 7: expression(depth + 1); put("!"); break;
        case 8: put("("); expression(depth + 1); put(")"); break;
        case 9:
            put(function_name());
            put("(");
            // Zero to three arguments whatever the function takes, so wrong counts are common: G
            // has two parameters and may get none or three.
            arguments(depth, below(4));
            put(")");
            break;
        case 10:
            put(pick({"SIN", "sqrt", "ABS", "LN", "GAMMA"}));
            put("(");
            // One call in ten gets an argument too many; the two-argument functions below get one
            // too few as often.
            arguments(depth, below(10) == 0 ? 2 : 1);
            put(")");
            break;
        case 11:
            put(pick({"ATAN2", "HYPOT", "COMB"}));
            put("(");
            arguments(depth, below(10) == 0 ? 1 : 2);
            put(")");
            break;
        default:
            put(pick({"ATAN2", "PI", "SIN", "F"}));
            put("(");
            put(")");
            break;
        }
    }

    void numeric_command()
    {
        const std::string word = pick({"!SOLVE", "!QUAD", "!DERIV", "!PLOT", "!solve"});
        put(word);
        put(name());
        put(",");
        // !DERIV goes without brackets except one time in eight; the other words always have them,
        // and only an edit can take them away.
        const bool brackets = word != "!DERIV" || below(8) == 0;
        if (brackets) put("[");
        arguments(2, below(4));
        if (brackets) put("]");
        put(":");
        expression(1);
        if (below(3) == 0) {
            put("=");
            expression(1);
        }
    }

    // Every command of the table that the grammar does not parse, with
    // what its row takes after it, or a word that is none.
    void command()
    {
        // Built on the first call and kept for the run. It holds pointers to the table's rows, so
        // the table has to outlive it.
        static const std::vector<const tav::CommandWord*> rows = [] {
            std::vector<const tav::CommandWord*> handled;
            for (const tav::CommandWord& cw : tav::all_command_words())
                if (cw.has_handler()) handled.push_back(&cw);
            return handled;
        }();
        // Two values more than there are rows: with 10 rows, 0 to 9 choose a row, 10 a word that
        // is no command and 11 a ready-made spelling. Both extras return before rows is indexed,
        // so an empty list would do no harm either.
        const int row = below(static_cast<int>(rows.size()) + 2);
        if (row == static_cast<int>(rows.size())) return put(pick({"!FOO", "! LIST", "!"}));
        if (row > static_cast<int>(rows.size())) return put(pick({"!list", "!Del x", "!help !solve"}));
        const tav::CommandWord& cw = *rows[static_cast<size_t>(row)];
        put("!" + std::string(cw.word));
        // Half the commands go without their argument, whether the row asks for one or not.
        if (below(2) == 0) return;
        switch (cw.argument) {
        case tav::CommandArgument::kName: put(pick({"X", "F", "undef", "1"})); break;
        case tav::CommandArgument::kTopic: put(pick({"SOLVE", "@", "!del", "SIN"})); break;
        case tav::CommandArgument::kRestOfLine: put(pick({"out.txt", "date", "a b ; c"})); break;
        default: put(pick({"X", "1", ","})); break;
        }
    }

    void statement()
    {
        // Half the draws are bare expressions. Case 7 leaves the line empty, unless an edit or an
        // ending adds something.
        switch (below(16)) {
        case 0:
        case 1:
            put(name());
            put("=");
            expression(0);
            break;
        case 2:
        case 3:
            put(function_name());
            put("(");
            // The count is drawn once, before the loop. The names are drawn independently, so a
            // parameter may appear twice or bear a built-in name such as SIN.
            for (int i = 0, n = below(4); i < n; ++i) {
                if (i > 0) put(",");
                put(name());
            }
            if (below(8) == 0) put(",");
            put(")");
            put("=");
            expression(0);
            break;
        case 4:
        case 5: numeric_command(); break;
        case 6: command(); break;
        case 7: break;
        default: expression(0); break;
        }
    }

    std::string random_piece()
    {
        switch (below(6)) {
        case 0: return number();
        // One piece with an open parenthesis, so putting it in usually leaves the line unbalanced.
        case 1: return name();
        case 2: return function_name() + "(";
        case 3: return pick({"!SOLVE", "!DERIV", "!ECHO", "!EXIT", "!SHOW", "!LIST x"});
        default:
            return pick({"+", "-", "*", "/", "%", "^", "!", "=", "(", ")", ",", "[", "]", ":", ";",
                         "&", "#", "?", "@", "\x7f", "\xc8", "$1", "_"});
        }
    }

    void edit()
    {
        // Happens after an empty statement, or when an earlier edit erased the last piece.
        if (pieces_.empty()) {
            put(random_piece());
            return;
        }
        const size_t at = static_cast<size_t>(below(static_cast<int>(pieces_.size())));
        switch (below(4)) {
        case 0: pieces_.erase(pieces_.begin() + static_cast<long>(at)); break;
        case 1: pieces_[at] = random_piece(); break;
        case 2: pieces_.insert(pieces_.begin() + static_cast<long>(at), random_piece()); break;
        // Doubles the piece. Inserting an element of the vector into itself is allowed here:
        // insert() by const reference has to cope with that.
        default: pieces_.insert(pieces_.begin() + static_cast<long>(at), pieces_[at]); break;
        }
    }

    std::mt19937_64 rng_;
    std::vector<std::string> pieces_;
};

std::string repeated(const std::string& piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

TEST(ParserDifferential, GeneratedLines)
{
    // Made once, outside the loop, so each session goes on with new lines instead of repeating the
    // first session's.
    LineMaker maker(20240701);
    const long per_session = 2000;
    for (long done = 0; done < g_lines; done += per_session) {
        ParserComparison c;
        for (const std::string& line : LineMaker::prelude()) ASSERT_EQ(c.compare_line(line), "");
        for (long i = 0; i < per_session; ++i) {
            const std::string line = maker.line();
            const std::string d = c.compare_line(line);
            // Stops at the first difference, since from then on the two workspaces may no longer
            // match and later lines could differ merely because of that.
            ASSERT_EQ(d, "");
        }
    }
}

// Either side of the 150 entries of the stack, in every construct that
// nests, and with an error right after the deepest point.
TEST(ParserDifferential, StackLimit)
{
    ParserComparison c;
    for (const std::string& line : LineMaker::prelude()) ASSERT_EQ(c.compare_line(line), "");
    std::vector<std::string> lines;
    // Where a piece is repeated to nest, n is mostly divided by the tokens in it, so that n
    // roughly counts the tokens up to the deepest point: at 160, "(" comes 160 times, "1^" 80
    // times and "ATAN2(1," 40 times.
    for (int n = 60; n <= 160; ++n) {
        for (const std::string tail : {"", " 1", ")", " ="}) {
            lines.push_back(repeated("(", n) + "1" + repeated(")", n) + tail);
            lines.push_back(repeated("-", n) + "X" + tail);
            lines.push_back(repeated("+-", n / 2) + "2!" + tail);
            lines.push_back(repeated("1^", n / 2) + "1" + tail);
            lines.push_back("Y = " + repeated("2^-", n / 3) + "1" + tail);
            lines.push_back(repeated("F(", n / 2) + "1" + repeated(")", n / 2) + tail);
            lines.push_back(repeated("SIN(", n / 2) + "1" + repeated(")", n / 2) + tail);
            lines.push_back(repeated("ATAN2(1,", n / 4) + "1" + repeated(")", n / 4) + tail);
            lines.push_back("G(" + repeated("1,", n / 2) + ")" + tail);
            lines.push_back("UNDEF(" + repeated("Q,", n / 2) + "Q)" + tail);
            lines.push_back("P(" + repeated("A,", n / 2) + ") = A" + tail);
            lines.push_back("!SOLVE X, [" + repeated("1,", n / 2) + "] : X" + tail);
            lines.push_back("!DERIV X, " + repeated("1,", n / 2) + " : " + repeated("(", n / 3) +
                            "X" + tail);
            lines.push_back("1 + 2*" + repeated("(3-", n / 3) + "4" + repeated(")", n / 3) + tail);
        }
    }
    // All lines share one pair of workspaces, so whatever a refused line leaves behind would show
    // in the comparison too.
    for (const std::string& line : lines) ASSERT_EQ(c.compare_line(line), "");
}

TEST(ParserDifferential, EndToEndInputs)
{
    if (g_cases.empty()) GTEST_SKIP() << "no --cases folder";
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(g_cases)) {
        ParserComparison c;
        ASSERT_EQ(c.compare_input(read_file(entry.path())), "") << entry.path();
        ++inputs;
    }
    // Keeps a wrong or nearly empty folder from passing with hardly anything compared.
    EXPECT_GT(inputs, 100);
}

TEST(ParserDifferential, StatementsOfTheDifferentialTest)
{
    if (g_script.empty()) GTEST_SKIP() << "no --script file";
    ParserComparison c;
    ASSERT_EQ(c.compare_input(read_file(g_script)), "");
    // An unreadable script reads as empty and would compare equal; this count makes it fail.
    EXPECT_GT(c.lines(), 1000);
}

TEST(ParserDifferential, FuzzCorpus)
{
    // Checked first because directory_iterator throws on a folder that does not exist.
    if (g_corpus.empty() || !fs::is_directory(g_corpus)) GTEST_SKIP() << "no fuzz corpus";
    for (const auto& entry : fs::directory_iterator(g_corpus)) {
        ParserComparison c;
        ASSERT_EQ(c.compare_input(read_file(entry.path())), "") << entry.path();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own options out of argv, so pairs of option and value
    // remain. An unknown option is passed over with its value, and a last one without a value is
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--cases") g_cases = argv[i + 1];
        else if (option == "--script") g_script = argv[i + 1];
        else if (option == "--corpus") g_corpus = argv[i + 1];
        else if (option == "--lines") g_lines = std::atol(argv[i + 1]);
    }
    // Has to follow the loop, since the tests read the globals it sets.
    return RUN_ALL_TESTS();
}
