// Printing trees as formulas: numbers, the fewest parentheses, and the
// property that a printed formula reads back as the same tree.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "frontend/formula.h"
#include "frontend/parser.h"
#include "model/builtins.h"
#include "model/kinds.h"
#include "session_harness.h"

namespace tav {
namespace {

using testing_support::MemoryHost;

// The text has only the digits needed to get the same double back: 16 for a third, a single one
// for the smallest subnormal. Exponents have at least two digits, and a negative zero keeps its
// sign.
TEST(FormatNumber, ShortestTextThatReadsBack)
{
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {100, "100"},
        {1e300, "1E+300"},
        {1e-7, "1E-07"},
        {5e-324, "5E-324"},
        {-2, "-2"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const Row& r : rows) EXPECT_EQ(format_number(r.value), r.text) << r.value;
}

// A session with a few names defined, whose parser reads single lines.
class Reader {
public:
    Reader() : session_(host_, requests_)
    {
        session_.set_console(std::make_unique<TextLineSource>(kSetUp));
        // The limit is set before the run so that it already holds for the definitions.
        testing_support::limit_stack(session_);
        session_.run();
    }
    // The tree belongs to the session's workspace, so it is freed here, while session_ still
    // exists.
    ~Reader() { forget(); }

    // The tree of an expression line, or nullptr when it does not parse
    // cleanly.
    Node* read(const std::string& text)
    {
        // Frees the tree of the previous call, so a tree returned by read() is good only until the
        // next one.
        forget();
        // Emptied first, because any output after this counts as a complaint of the parser and
        // makes the read fail.
        host_.output.clear();
        lexer_.start_line(text);
        statement_ = parse_statement(lexer_, ws(), session_.out());
        if (statement_.failed || !host_.output.empty()) return nullptr;
        return statement_.tree;
    }
    Workspace& ws() { return session_.ws(); }
    Symbol* variable(const char* name) { return ws().table().lookup(name, K_VARIABLE); }

private:
    // SIN and E become variables although SIN(...) and E() are functions too, so that formulas can
    // mix both uses of a name. F, G and H take one, two and no arguments, as the trees made below
    // need.
    static constexpr const char* kSetUp =
        "A = 1\nB = 2\nSIN = 3\nE = 4\nF(X) = X\nG(X, Y) = X + Y\nH() = 1\n";

    void forget()
    {
        ws().trees().free_tree(statement_.tree);
        // Without this reset the next call, or the destructor, would free the same tree again.
        statement_ = {};
        ws().line().end();
    }

    MemoryHost host_;
    Requests requests_;
    // Declared after the host and the requests it is built on, so it is made after them and
    // destroyed before them.
    Session session_;
    Lexer lexer_;
    Statement statement_;
};

// Parentheses stay only where the tree would change without them. Powers group to the right, so
// (2^3)^2 keeps its pair and 2^3^2 needs none. A minus sign binds tighter than a power and looser
// than a factorial: -(2^2) and (-3)! keep theirs. A plus sign leaves nothing in the tree.
TEST(FormatExpression, FewestParentheses)
{
    struct Row {
        const char* input;
        const char* printed;
    };
    const Row rows[] = {
        {"((1+2))*3", "(1 + 2)*3"},
        {"(1 - 2) + 3", "1 - 2 + 3"},
        {"1 - (2 + 3)", "1 - (2 + 3)"},
        {"8/4/2", "8/4/2"},
        {"8/(4/2)", "8/(4/2)"},
        {"8%3*2", "8%3*2"},
        {"2^3^2", "2^3^2"},
        {"(2^3)^2", "(2^3)^2"},
        {"-2^2", "-2^2"},
        {"-(2^2)", "-(2^2)"},
        {"2^-3", "2^-3"},
        {"-3!", "-3!"},
        {"(-3)!", "(-3)!"},
        {"2^3!", "2^3!"},
        {"(2^3)!", "(2^3)!"},
        {"A - -B", "A - -B"},
        {"A*-(B + 1)", "A*-(B + 1)"},
        {"+A", "A"},
        {"--A", "--A"},
        {"SIN((A))", "SIN(A)"},
        {"SIN + SIN(SIN)", "SIN + SIN(SIN)"},
        {"ATAN2(A,(B))", "ATAN2(A, B)"},
        {"G(A+1,-B)*H()", "G(A + 1, -B)*H()"},
        {"E()*E", "E()*E"},
    };
    Reader reader;
    for (const Row& r : rows) {
        Node* tree = reader.read(r.input);
        ASSERT_NE(tree, nullptr) << r.input;
        EXPECT_EQ(format_expression(tree), r.printed) << r.input;
    }
}

// Builds random trees of every kind an expression can hold.
class TreeMaker {
public:
    TreeMaker(Workspace& ws, unsigned seed) : ws_(ws), rng_(seed) {}

    // Each level passes on depth - 1 and depth 0 gives a leaf, so the recursion ends. A quarter of
    // the trees stop earlier.
    Node* make(int depth)
    {
        if (depth == 0 || pick(4) == 0) return leaf();
        switch (pick(6)) {
        case 0: return ws_.trees().make_node(K_UMINUS, make(depth - 1), nullptr);
        case 1: return ws_.trees().make_node(K_FACT, make(depth - 1), nullptr);
        case 2: {
            static constexpr Kind kOps[] = {K_ADD, K_SUB, K_MUL, K_DIV, K_MOD, K_POW};
            // Made in a statement of its own: the order in which arguments are evaluated is
            // unspecified, and both operands draw from the same generator, so a seed could
            // otherwise give different trees.
            Node* l = make(depth - 1);
            return ws_.trees().make_node(kOps[pick(6)], l, make(depth - 1));
        }
        case 3: return builtin(depth);
        case 4: return call("F", 1, depth);
        default: return call("G", 2, depth);
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    Node* leaf()
    {
        static constexpr const char* kNames[] = {"A", "B", "SIN", "E"};
        switch (pick(4)) {
        case 0: return ws_.make_variable(kNames[pick(4)], true);
        // With no arguments the loop in call() does not run, so make() is never reached with a
        // negative depth.
        case 1: return call("H", 0, 0);
        default: return ws_.trees().make_number(number());
        }
    }

    double number()
    {
        static constexpr double kValues[] = {0, -0.0, 1, -1, 0.1, 1.0 / 3, -2.5, 1e300, -1e-300,
                                             5e-324, 1.7976931348623157e308, 123456789012345678.0};
        // Two times in three a value from the list, which holds zeros of both signs and the ends
        // of the double range.
        if (pick(3)) return kValues[pick(std::size(kValues))];
        // Any finite double, from its bits.
        for (;;) {
            std::uint64_t bits = std::uniform_int_distribution<std::uint64_t>()(rng_);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            // Infinities and values that are not a number are drawn again, since they have no
            // digits to read back.
            if (std::isfinite(v)) return v;
        }
    }

    Node* builtin(int depth)
    {
        const auto table = all_builtins();
        const Builtin& b = table[pick(static_cast<int>(table.size()))];
        Node* n = ws_.trees().make_node(b.code(), nullptr, nullptr);
        // Built-in functions hold their arguments directly in left and right, without the
        // K_ARGLIST nodes that call() makes.
        if (b.arity >= 1) n->left = make(depth - 1);
        if (b.arity == 2) n->right = make(depth - 1);
        return n;
    }

    Node* call(const char* name, int arity, int depth)
    {
        Node* n = ws_.make_function_ref(name);
        // Points at the link to fill next. For G the first K_ARGLIST hangs on the right of the
        // reference and the second on the right of the first, each with its argument on the left,
        // in the order written.
        Node** tail = &n->right;
        for (int i = 0; i < arity; ++i) {
            *tail = ws_.trees().make_node(K_ARGLIST, make(depth - 1), nullptr);
            tail = &(*tail)->right;
        }
        return n;
    }

    Workspace& ws_;
    std::mt19937 rng_;
};

// Equal trees, where a number with a minus sign matches a unary minus of
// the same number without it: that is how such a number reads back.
bool same_tree(const Node* printed, const Node* read)
{
    if (!printed || !read) return printed == read;
    // The sign bit also catches -0.0, which is not less than zero but prints as "-0" and reads
    // back as a minus applied to 0.
    if (printed->kind == K_NUMBER && std::signbit(printed->value)) {
        return read->kind == K_UMINUS && read->left->kind == K_NUMBER &&
               read->left->value == -printed->value && !std::signbit(read->left->value);
    }
    if (printed->kind != read->kind || printed->sym != read->sym) return false;
    // Compares the bits, so a digit lost in printing shows up even in the last place.
    if (printed->kind == K_NUMBER) return std::memcmp(&printed->value, &read->value, sizeof(double)) == 0;
    return same_tree(printed->left, read->left) && same_tree(printed->right, read->right);
}

// Two million terms, as the evaluator takes them: far deeper than a
// recursive printer's stack would reach.
TEST(FormatExpression, TreesMillionsDeepPrint)
{
    Reader reader;
    Trees& trees = reader.ws().trees();
    constexpr int kTerms = 2000000;
    Node* sum = trees.make_number(1);
    for (int i = 1; i < kTerms; ++i) sum = trees.make_node(K_ADD, sum, trees.make_number(1));
    const std::string text = format_expression(sum);
    // That many ones of one character and one fewer " + " of three: 4 * 2000000 - 3. The sum leans
    // to the left, so it has no parentheses.
    EXPECT_EQ(text.size(), 4u * kTerms - 3);
    EXPECT_EQ(text.substr(0, 9), "1 + 1 + 1");
    trees.free_tree(sum);

    Node* nested = trees.make_number(1);  // 1 - (1 - (1 - ...))
    // Leans to the right, so each level inside the first needs its own pair of parentheses.
    for (int i = 1; i < kTerms; ++i) nested = trees.make_node(K_SUB, trees.make_number(1), nested);
    const std::string parenthesised = format_expression(nested);
    EXPECT_EQ(parenthesised.substr(0, 11), "1 - (1 - (1");
    EXPECT_EQ(parenthesised.substr(parenthesised.size() - 3), ")))");
    trees.free_tree(nested);
}

TEST(FormatExpression, RandomTreesReadBackAsTheSameTree)
{
    Reader reader;
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        TreeMaker maker(reader.ws(), seed);
        // Depths run from 1 to 6, shallow enough for the recursion in same_tree().
        Node* tree = maker.make(1 + seed % 6);
        const std::string text = format_expression(tree);
        Node* read = reader.read(text);
        ASSERT_NE(read, nullptr) << "seed " << seed << ": " << text;
        EXPECT_TRUE(same_tree(tree, read)) << "seed " << seed << ": " << text << " reads back as "
                                           << format_expression(read);
        // The reader frees only what it has read, so the tree made here is freed by hand.
        reader.ws().trees().free_tree(tree);
    }
}

}  // namespace
}  // namespace tav
