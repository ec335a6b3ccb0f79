// The program against a second, independent implementation of its
// arithmetic (reference*.cpp, expression.cpp): thousands of built-in calls,
// operators and random !QUAD, !DERIV and !SOLVE problems go into one script,
// the reference predicts every line the program prints, the real binary runs
// the script once, and the printed lines are compared.
//
// A statement whose value is a finite number other than 0 is followed by its
// difference from the predicted value ("F(a) - v", "X - v" after a command),
// which prints 0 only when every bit agrees. Statements that end the run are
// each run on their own, a few per family.
//
// Options after the test framework's own: --scale F (statement counts times
// F), --seed N, --show N (differences shown per family), --timeout S (for
// one run of the program), --program PATH (another build of the program).
// With --write-script FILE it writes the script's statements into FILE, one
// a line, and runs nothing: other tests read them.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "expression.h"
#include "reference.h"
#include "reference_numeric.h"

// Draws random statements from a seed, has the reference evaluator predict the text each one
// prints, then feeds them to the spawned binary and compares line by line. The generators take
// operands from Arguments and append to a Script, which keeps statements that end the run apart
// from the rest. Output is matched to statements by position, one prompt per statement, so each
// expected text must hold exactly one line that begins with the prompt. The work is done once, on
// the first call of comparison(), and the tests only read their own families from that shared
// result. The globals below must therefore be set before that call.
extern char** environ;

namespace {

using namespace reference;
namespace fs = std::filesystem;

#ifdef TAVRIMEN_SANITIZED
// Halves the statement counts in this build; build_script still keeps each count at 1 or more.
double g_scale = 0.5;
#else
double g_scale = 1.0;
#endif
std::uint64_t g_seed = 20240612;
int g_show = 6;
int g_timeout = 600;  // seconds for one run of the program
std::string g_program = TAVRIMEN_BINARY;

// ------------------------------------------------------------ the script

struct Statement {
    // Key of the Tally that collects this statement's result, and what the tests select by.
    std::string family;
    std::string input;
    std::string expected;  // everything printed from its prompt on
};

// Two lists with different handling: statements() go through the program together, while each of
// run_endings() gets a process of its own, because nothing after such a statement would be
// executed.
class Script {
public:
    void add(const std::string& family, const std::string& input, const std::string& expected)
    {
        statements_.push_back({family, input, expected});
    }

    // The expected text is the reports gathered before the fault and then the overflow line, with
    // no value line. At most 3 per family and 40 in all are kept, since each costs a separate
    // process; the others are dropped.
    void add_run_ending(const std::string& family, const std::string& input, const Reports& r)
    {
        int& taken = run_ending_taken_[family];
        if (taken >= 3 || run_endings_.size() >= 40) return;
        ++taken;
        run_endings_.push_back({family, input, "> " + r.text() + "Floating point error: Overflow.\n"});
    }

    const std::vector<Statement>& statements() const { return statements_; }
    const std::vector<Statement>& run_endings() const { return run_endings_; }

private:
    std::vector<Statement> statements_;
    std::vector<Statement> run_endings_;
    std::map<std::string, int> run_ending_taken_;
};

std::string value_line(double v)
{
    char text[80];
    // The width of 18 puts 16 blanks before "= ". Thirteen significant digits do not identify a
    // double, which is why a second statement printing the difference follows most values.
    std::snprintf(text, sizeof text, "%18s%.13G\n", "= ", v);
    return text;
}

std::string estimate_text(double e)
{
    char text[80];
    // There is no line end here, because add_quad may still put a warning on the same line.
    std::snprintf(text, sizeof text, "estimated error = %G", e);
    return text;
}

// A zero already shows completely in the printed line, and subtracting an infinity or NaN from
// itself gives only NaN.
bool worth_a_difference(double v) { return std::isfinite(v) && v != 0; }

// The statement `e`, and then its difference from the value it prints.
void add_expression(Script& s, const std::string& family, const Expr& e)
{
    const std::string input = text(e);
    Reports r;
    double v;
    try {
        // X is passed as 0 because these expressions do not contain it. The reports collect in r
        // even when the evaluation throws, so the handler below can still use them.
        v = store(evaluate(e, 0, r));
    } catch (const RunEnds&) {
        s.add_run_ending(family, input, r);
        return;
    } catch (const TooLong&) {
        // Without a prediction there is nothing to compare, so the statement never enters the
        // script.
        return;
    }
    s.add(family, input, "> " + r.text() + value_line(v));
    if (!worth_a_difference(v)) return;
    Reports again;
    // A second evaluation is needed because the statement prints its reports again. The
    // subtraction comes before store, so if the evaluation carries bits that v lost, the predicted
    // difference is not 0 and the program has to show the same remainder.
    const double difference = store(evaluate(e, 0, again) - static_cast<Extended>(v));
    s.add(family, input + " - " + literal(v), "> " + again.text() + value_line(difference));
}

// After a command the unknown X holds `held`.
void add_unknown_check(Script& s, const std::string& family, double held)
{
    if (!worth_a_difference(held)) {
        s.add(family, "X", "> " + value_line(held));
        return;
    }
    // X holds a stored double, so this predicted difference is exactly 0, unlike the one in
    // add_expression.
    s.add(family, "X - " + literal(held), "> " + value_line(store(held - static_cast<Extended>(held))));
}

// The expression as a function of X for the numerical commands, with a
// bound on the evaluations.
Probe probe_of(const Expr& e, Reports& r, long budget)
{
    // The counter sits behind a shared pointer so that copies of the probe draw on one budget. The
    // expression and the reports are captured by reference and must outlive the probe.
    auto count = std::make_shared<long>(0);
    return [&e, &r, budget, count](double x) {
        // Evaluation number budget + 1 throws, as does the first one made after more than 200
        // report lines have piled up. finishes() catches this and the problem is left out.
        if (++*count > budget || r.lines() > 200) throw TooLong{};
        return store(evaluate(e, x, r));
    };
}

// Runs a command in the reference; false when it does not finish: it ends
// the run (then it is kept for a run of its own) or takes too long.
template <class Command>
bool finishes(Script& s, const std::string& family, const std::string& input, const Reports& r,
              Command&& command)
{
    // The command fills the same Reports object that r refers to, so when RunEnds arrives r holds
    // the messages printed up to the fault.
    try {
        command();
        return true;
    } catch (const RunEnds&) {
        s.add_run_ending(family, input, r);
    } catch (const TooLong&) {
    }
    return false;
}

void add_quad(Script& s, double lo, double hi, const Expr& e)
{
    // The text keeps the bounds as drawn, and only the reference gets them in order. "[4, 1]" is
    // thus predicted to print exactly what "[1, 4]" does, with no change of sign.
    const std::string input = "!QUAD X, [" + literal(lo) + ", " + literal(hi) + "] : " + text(e);
    if (lo > hi) std::swap(lo, hi);
    Reports r;
    QuadOutcome q;
    if (!finishes(s, "QUAD", input, r, [&] { q = quad(lo, hi, probe_of(e, r, 6000)); })) return;
    const char* tail = q.warning ? "   WARNING: Result may be unreliable.\n" : "\n";
    // The order is fixed by what the program prints: reports made during the evaluations, the
    // estimate with its optional warning, then the value.
    s.add("QUAD", input, "> " + r.text() + estimate_text(q.err_est) + tail + value_line(q.value));
    add_unknown_check(s, "QUAD", q.value);
}

void add_deriv(Script& s, double x0, const double* h, const Expr& e)
{
    std::string input = "!DERIV X, " + literal(x0);
    if (h) input += ", " + literal(*h);
    input += " : " + text(e);
    Reports r;
    DerivOutcome d;
    // Without a step the reference uses |x0| / 16: x0 = 2 gives 0.125, and x0 = 0 gives a step of
    // 0, which add_deriv_problems produces on purpose.
    auto command = [&] { d = deriv(x0, h ? *h : store(std::fabs(x0 / 16.0L)), probe_of(e, r, 100)); };
    if (!finishes(s, "DERIV", input, r, command)) return;
    s.add("DERIV", input, "> " + r.text() + estimate_text(d.err_est) + "\n" + value_line(d.value));
    add_unknown_check(s, "DERIV", d.value);
}

// `shown` is the text after the colon; `e` the expression it stands for.
void add_solve(Script& s, double lo, double hi, const std::string& shown, const Expr& e)
{
    const std::string input = "!SOLVE X, [" + literal(lo) + ", " + literal(hi) + "] : " + shown;
    if (lo > hi) std::swap(lo, hi);
    Reports r;
    SolveOutcome o;
    if (!finishes(s, "SOLVE", input, r, [&] { o = solve(lo, hi, probe_of(e, r, 40000)); })) return;
    s.add("SOLVE", input, "> " + r.text() + o.lines + value_line(o.value));
    // A search has two results, the value it prints and the one left in X, so the check uses
    // o.unknown where the other commands use their printed value.
    add_unknown_check(s, "SOLVE", o.unknown);
}

// ------------------------------------------------------------- arguments

class Arguments {
public:
    explicit Arguments(std::mt19937_64& rng) : rng_(rng) {}

    // Gives 0 to n - 1. n must be positive, since 0 would be a division by zero.
    int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(rng_); }
    // Adding 1 before the floor gives hi the same share as the other values: whole(0, 3) floors a
    // draw between 0 and 4.
    double whole(double lo, double hi) { return std::floor(uniform(lo, hi + 1)); }
    double sign() { return below(2) ? 1 : -1; }
    // The bounds are powers of ten and the sign is random: log_uniform(5, 300) has a magnitude
    // between 1E5 and 1E300. Callers that need one sign apply fabs.
    double log_uniform(double lo_exp10, double hi_exp10)
    {
        return sign() * std::pow(10.0, uniform(lo_exp10, hi_exp10));
    }

    // Any finite double, every exponent as likely as every other.
    double any()
    {
        for (;;) {
            // Random bits reinterpreted as a double. Only patterns with all exponent bits set are
            // infinite or NaN, 1 in 2048, so a redraw is rare.
            const double v = std::bit_cast<double>(rng_());
            if (std::isfinite(v)) return v;
        }
    }

    // A few units in the last place either side of `edge`.
    double near(double edge)
    {
        double v = edge;
        // From -4 to 4 steps, so the edge itself comes up in one draw of nine. Around 0 the steps
        // are the smallest subnormal numbers of either sign.
        const int steps = below(9) - 4;
        for (int i = 0; i < std::abs(steps); ++i)
            v = std::nextafter(v, steps < 0 ? -INFINITY : INFINITY);
        return v;
    }

    // Typical magnitude `typical`, with the points where the function
    // changes its branch or its report.
    double around(double typical, const std::vector<double>& edges)
    {
        // One percentage draw picks the kind: 30% uniform, 15% multiples of 1/8, 13% spread over
        // magnitudes, 6% any double, and the remaining 36% at an edge.
        const int r = below(100);
        if (r < 30) return uniform(-typical, typical);
        if (r < 45) return std::round(uniform(-typical, typical) * 8) / 8;
        if (r < 58) return log_uniform(-20, 20);
        if (r < 64) return any();
        // Has to come before the edge is picked, because below(0) is not allowed.
        if (edges.empty()) return uniform(-typical, typical);
        const double edge = edges[below(static_cast<int>(edges.size()))];
        // A quarter of the edge draws are mirrored, so the tables need to list only one sign of a
        // symmetric edge.
        return below(4) == 0 ? -near(edge) : near(edge);
    }

private:
    std::mt19937_64& rng_;
};

struct Shape {
    double typical;
    std::vector<double> edges;
};

const double kQuarterTurn = 1.5707963267948966;
// This is 2^52, from where on neighbouring doubles are at least 1 apart and no double has a
// fractional part.
const double kTrigLimit = 4503599627370496.0;

// Each function of one argument needs an entry under its exact name: add_one_argument_calls looks
// it up with at(), which throws when it is absent.
const std::map<std::string, Shape>& shapes()
{
    static const std::map<std::string, Shape> table = {
        {"SIN", {10, {0, kQuarterTurn, 3.141592653589793, 1e15, kTrigLimit, 1e22}}},
        {"COS", {10, {0, kQuarterTurn, 3.141592653589793, 1e15, kTrigLimit}}},
        {"TAN", {10, {0, kQuarterTurn, 1e15, kTrigLimit}}},
        {"ASIN", {1.2, {1, 0.5, 0}}},
        {"ACOS", {1.2, {1, 0.5, 0}}},
        {"ATAN", {10, {0, 1, 1e16}}},
        {"SIND", {720, {0, 90, 180, 270, 360, 45, 2.5806e17, 2.58e17}}},
        {"COSD", {720, {0, 90, 180, 270, 360, 45, 2.5806e17}}},
        {"TAND", {720, {0, 90, 45, 180, 2.5806e17}}},
        {"ASIND", {1.2, {1, 0.5, 0}}},
        {"ACOSD", {1.2, {1, 0.5, 0}}},
        {"ATAND", {10, {0, 1, 1e16}}},
        {"SINH", {20, {709.7822265625, 710.4755859375, 710, 0}}},
        {"COSH", {20, {709.7822265625, 710.4755859375, 710, 0}}},
        {"TANH", {20, {0, 19, 20}}},
        {"ASINH", {10, {0, 1e-17, 2.4079039767290904e-12, 1.34e154, 1e300}}},
        {"ACOSH", {10, {1, 0.5, 1.34e154, 1e300}}},
        {"ATANH", {1.1, {1, 0, 1e-17, 0.5}}},
        {"ABS", {1e5, {0}}},
        {"EXP", {50, {709.7822265625, -708.39599609375, 0, -745}}},
        {"LN", {100, {0, 1, 2, 10, 4.9e-324, 1e308}}},
        {"LOG", {100, {0, 1, 10, 100, 4.9e-324, 1e308}}},
        {"LOG2", {100, {0, 1, 2, 1024, 4.9e-324, 1e308}}},
        {"SQRT", {100, {0, 2, 4, 1e308}}},
        {"CBRT", {100, {0, 8, 27, 1e300}}},
        {"CEIL", {10, {0, 0.5, 2.5, 0.49999999999999994, kTrigLimit, 2 * kTrigLimit}}},
        {"FLOOR", {10, {0, 0.5, 2.5, 0.49999999999999994, kTrigLimit, 2 * kTrigLimit}}},
        {"INT", {10, {0, 0.5, 2.7, kTrigLimit}}},
        {"ROUND", {10, {0, 0.5, 2.5, 0.49999999999999994, kTrigLimit, 2 * kTrigLimit}}},
        {"ERF", {6, {0, 2, 26.6157, 1e154, 1e-10, 1, 6}}},
        {"ERFC", {6, {0, 2, 26.6157, 26.615717509251258, 1e154, 1e-10, 1, 10}}},
        {"GAMMA", {20, {0, 1, 2, 3, 8, 171.62429, 171.6242, 171.62428, 170.62, 0.5, 1e-300, 1e-307,
                        171.5, 1e15 + 0.5}}},
        {"SGN", {10, {0}}},
        {"RTOD", {1000, {0, 180, 3.141592653589793, 3e306}}},
        {"DTOR", {1000, {0, 180, 360, 1e308}}},
    };
    return table;
}

// ------------------------------------------------------- the generators

void add_one_argument_calls(Script& s, Arguments& args, const Function& f, int count)
{
    const Shape& shape = shapes().at(f.name);
    for (int i = 0; i < count; ++i)
        add_expression(s, f.name, *call(f, number(args.around(shape.typical, shape.edges))));
}

void add_angle_pairs(Script& s, Arguments& args, const Function& f, int count)
{
    const std::vector<double> edges = {0, 1, 1e-300, 1e300};
    for (int i = 0; i < count; ++i) {
        // One draw in six is a zero of random sign, since 0.0 * -1 is -0.0. The sign of a zero can
        // decide the result of a two-argument angle function, and around() seldom produces one.
        const double a = args.below(6) == 0 ? 0.0 * args.sign() : args.around(10, edges);
        const double b = args.below(6) == 0 ? 0.0 * args.sign() : args.around(10, edges);
        add_expression(s, f.name, *call(f, number(a), number(b)));
    }
}

void add_hypot_and_step(Script& s, Arguments& args, const Function& f, int count)
{
    for (int i = 0; i < count; ++i) {
        const double a = args.around(1e3, {0, 3, 1e200});
        // One pair in five has equal operands, which two separate draws would rarely give.
        const double b = args.below(5) == 0 ? a : args.around(1e3, {0, 4, 1e200});
        add_expression(s, f.name, *call(f, number(a), number(b)));
    }
}

// COMB(n, k): whole and non-whole n, the sizes where the product overflows,
// zeros, and counts far beyond any loop.
std::pair<double, double> comb_arguments(Arguments& args)
{
    switch (args.below(10)) {
    case 0: return {args.whole(-60, 1100), args.whole(-2, 1100)};
    case 1: return {args.whole(-200, 200), args.whole(0, 300)};
    case 2: return {std::round(args.log_uniform(15, 300)), args.whole(0, 40)};
    case 3: return {-std::fabs(std::round(args.log_uniform(5, 300))), args.whole(0, 30)};
    case 4: return {args.whole(-5, -1), std::round(std::fabs(args.log_uniform(3, 300)))};
    case 5: return {args.uniform(-20, 60), args.whole(-1, 80) + (args.below(3) == 0 ? 0.5 : 0)};
    // Sizes around the limit of the double range: COMB(1029, 514) is about 1.43E308 and still
    // fits, while COMB(1030, 515) is about 2.86E308 and does not.
    case 6: return {args.whole(1020, 1100), args.whole(470, 560)};
    // For a negative n the magnitude is that of COMB(k - n - 1, k). With n = -100 and k = 50000 it
    // is about 1E309, so this range lies on both sides of overflow, reached only after tens of
    // thousands of steps.
    case 7: return {args.whole(-130, -90), args.whole(40000, 60000)};
    case 8: return {args.whole(0, 60), args.uniform(-1, 70)};
    default: {
        const std::pair<double, double> known[] = {{11, 5}, {51, 19}, {5, 7}, {0.5, 2}, {-100, 1e16},
                                                   {-1, 1e16}, {-2, 1e16}, {52, 5}, {1e300, 1},
                                                   {-1e300, 1}, {1029, 514}, {1030, 515}};
        // The bound must equal the number of pairs in the table above.
        return known[args.below(12)];
    }
    }
}

std::pair<double, double> perm_arguments(Arguments& args)
{
    switch (args.below(5)) {
    case 0: {
        // n is drawn first because the range of k depends on it. Counts up to n + 2 go past the
        // point where the product meets a zero factor: for n = 5 the sixth factor is 0.
        const double n = args.whole(-3, 200);
        return {n, args.whole(-2, n + 2)};
    }
    case 1: return {args.uniform(-3, 200), args.uniform(-2, 40)};
    case 2: return {std::round(args.log_uniform(5, 300)), args.whole(0, 12)};
    case 3: {
        // These products run from far inside the double range to far outside: 150 with 60 factors
        // is about 1E124, and 1000 with 200 factors overflows.
        const double n = args.whole(150, 1000);
        return {n, args.whole(60, 200)};
    }
    default: return {args.whole(0, 30), args.whole(0, 30)};
    }
}

// A count at or beyond 2^53, where the loops' double counter stops
// advancing: written out, or the largest double as the substitute value of
// an error in the count's own expression (x/0 gives either sign).
ExprPtr huge_count(Arguments& args)
{
    using K = Expr::Kind;
    const double written[] = {0x1p53, 0x1p53 + 2, 0x1p54, largest()};
    // Half of the draws reach the count through an error, which also puts a report before the
    // value; the other half write the number out.
    switch (args.below(8)) {
    case 0: return call(function("ACOSH"), number(args.uniform(-3, 0.99)));
    case 1: return call(function("ATANH"), number(args.sign() * args.uniform(1, 3)));
    case 2: return binary(K::pow, number(0), number(-args.whole(1, 3)));
    case 3: return binary(K::div, number(args.uniform(-9, 9)), number(0));
    default: return number(written[args.below(4)]);
    }
}

// The upper argument beside such a count: whole of both signs, non-whole
// with loops that end in a zero, overflow or neither, and counts as large.
double beside_a_huge_count(Arguments& args)
{
    const double huge[] = {0x1p53, 0x1p54, largest()};
    switch (args.below(6)) {
    // A whole n from 0 to 60 meets the factor 0 after n + 1 steps, however large the count is. The
    // negative whole numbers of the next case never meet one.
    case 0: return args.whole(0, 60);
    case 1: return args.whole(-60, -1);
    case 2: return args.uniform(-40, 1100);
    case 3: return args.uniform(-30, -10);
    case 4: return args.uniform(-200, -30);
    default: return huge[args.below(3)];
    }
}

void add_counting_calls(Script& s, Arguments& args, const Function& f, int count)
{
    const bool is_comb = std::strcmp(f.name, "COMB") == 0;
    for (int i = 0; i < count; ++i) {
        // One call in eight gets a huge count; the others use the argument ranges made for the
        // function.
        if (args.below(8) == 0) {
            add_expression(s, f.name, *call(f, number(beside_a_huge_count(args)), huge_count(args)));
            continue;
        }
        const auto [n, k] = is_comb ? comb_arguments(args) : perm_arguments(args);
        add_expression(s, f.name, *call(f, number(n), number(k)));
    }
}

void add_builtin_calls(Script& s, Arguments& args, int count)
{
    // Dispatch is by arity and then by name. A new function of two arguments lands in the last
    // branch unless it is named here, and gets the operands meant for angles.
    for (const Function& f : functions()) {
        const std::string name = f.name;
        if (f.arity == 0) {
            // Nothing varies in a call without arguments, so it is made once and not `count`
            // times.
            add_expression(s, name, *call(f, nullptr));
        } else if (f.arity == 1) {
            add_one_argument_calls(s, args, f, count);
        } else if (name == "COMB" || name == "PERM") {
            add_counting_calls(s, args, f, count);
        } else if (name == "HYPOT" || name == "STEP") {
            add_hypot_and_step(s, args, f, count);
        } else {
            add_angle_pairs(s, args, f, count);
        }
    }
}

void add_operators(Script& s, Arguments& args, int count)
{
    using K = Expr::Kind;
    for (int i = 0; i < count; ++i) {
        const double base = args.below(8) == 0 ? 0.0 : args.around(10, {0, 1, 2, 0.5});
        // Half of the exponents are whole numbers up to 1100 in size, or halves of them in one
        // case of three. With base 2 that passes both ends of the range: 2^1024 overflows and
        // 2^-1100 underflows to 0.
        const double exponent = args.below(2) ? args.whole(-1100, 1100) / (args.below(3) ? 1 : 2)
                                              : args.around(50, {0, 0.5, 1.0 / 3});
        add_expression(s, "^", *binary(K::pow, number(base), number(exponent)));

        const double l = args.around(100, {0, 7, 1e300});
        // The same operands serve % and /, so one zero divisor in eight draws covers both
        // operators' error cases.
        const double r = args.below(8) == 0 ? 0.0 : args.around(10, {2, 0.5, 1e-300});
        add_expression(s, "%", *binary(K::mod, number(l), number(r)));
        add_expression(s, "/", *binary(K::div, number(l), number(r)));

        // Dividing a whole number by 2 often gives a tie such as 2.5, where the rounding before
        // the factorial matters. The edge 170.5 is such a tie between 170!, which fits a double,
        // and 171!, which does not.
        const double x = args.below(3) == 0 ? args.whole(-200, 200) / 2 : args.around(100, {170.5, 0, 0.5});
        add_expression(s, "!", *unary(K::fact, number(x)));
    }
}

// A short interval: mostly a few units wide, now and then a wide, a narrow
// or an empty one.
std::pair<double, double> random_interval(Arguments& args)
{
    const double lo = std::round(args.uniform(-5, 5) * 100) / 100;
    switch (args.below(10)) {
    case 0: return {lo, lo + args.uniform(50, 200)};
    case 1: return {lo, lo + args.uniform(1e-9, 1e-3)};
    case 2: return {lo, lo};
    // Reversed bounds, which exercise the swap in add_quad and add_solve.
    case 3: return {lo + 3, lo};
    default: return {lo, lo + std::round(args.uniform(0.5, 6) * 100) / 100};
    }
}

void add_quad_problems(Script& s, Arguments& args, std::mt19937_64& rng, int count)
{
    for (int i = 0; i < count; ++i) {
        const auto [lo, hi] = random_interval(args);
        add_quad(s, lo, hi, *random_integrand(rng, 1 + args.below(3)));
    }
}

void add_deriv_problems(Script& s, Arguments& args, std::mt19937_64& rng, int count)
{
    for (int i = 0; i < count; ++i) {
        const double x0 = args.below(8) == 0 ? 0.0 : std::round(args.uniform(-5, 5) * 1000) / 1000;
        const ExprPtr e = random_integrand(rng, 1 + args.below(3));
        if (args.below(3) == 0) {
            // An explicit step may be 0 or negative; otherwise its size lies between 1E-6 and 1.
            const double h = args.below(5) == 0 ? 0.0 : args.log_uniform(-6, 0);
            add_deriv(s, x0, &h, *e);
        } else {
            add_deriv(s, x0, nullptr, *e);
        }
    }
}

// Mostly problems with a zero inside: the expression less its own value at
// a point of the interval, written as an equation half of the time.
void add_solve_problems(Script& s, Arguments& args, std::mt19937_64& rng, int count)
{
    using K = Expr::Kind;
    for (int i = 0; i < count; ++i) {
        auto [lo, hi] = random_interval(args);
        ExprPtr e = random_integrand(rng, 1 + args.below(3));
        // A quarter of the problems keep the expression as it is, so there may be no zero in the
        // interval and the search has to report that in its own way.
        if (args.below(4) == 0) {
            add_solve(s, lo, hi, text(*e), *e);
            continue;
        }
        Reports ignored;
        double level;
        try {
            // Subtracting the value at a point p makes p a zero: for the expression X and p = 1.5
            // the problem becomes X - 1.5. The bounds are ordered here because the interval may be
            // reversed.
            level = store(evaluate(*e, args.uniform(std::min(lo, hi), std::max(lo, hi)), ignored));
        } catch (const RunEnds&) {
            continue;
        } catch (const TooLong&) {
            continue;
        }
        // A level computed with a report may rest on an error's substitute value, so it is not
        // used.
        if (!std::isfinite(level) || ignored.lines() > 0) continue;
        const bool as_equation = args.below(2) == 1;
        // The text must be taken before e is moved into the difference on the next line.
        const std::string left = text(*e);
        const ExprPtr difference = binary(K::sub, std::move(e), number(level));
        // Both spellings are predicted from the same difference, so "left = level" has to be
        // solved exactly like "left - level".
        add_solve(s, lo, hi, as_equation ? left + " = " + literal(level) : text(*difference), *difference);
    }
}

// The cases the reference arithmetic was built for, always in the script.
void add_known_cases(Script& s)
{
    using K = Expr::Kind;
    // A constant so large that the sum of two samples already exceeds the largest double, although
    // the integral itself fits.
    add_quad(s, 0, 1, *number(1.5e308));
    // The pole at X = -0.5 lies inside the interval.
    add_quad(s, -1, 1, *binary(K::div, number(1), binary(K::add, unknown(), number(0.5))));
    add_quad(s, -2, 2, *call(function("ATAN"), binary(K::mul, number(3.713), unknown())));
    add_quad(s, 0, 1, *call(function("SQRT"), unknown()));
    add_deriv(s, 2, nullptr, *call(function("EXP"), unknown()));
    add_expression(s, "ASINH", *call(function("ASINH"), number(2.4079039767290904e-12)));
    const Function& comb = function("COMB");
    add_expression(s, "COMB", *call(comb, number(10), call(function("ACOSH"), number(0))));
    for (const auto& [n, k] : {std::pair{0.0, 0x1p54}, {11.0, largest()}, {576.3, 0x1p53}, {0.5, 0x1p53},
                               {-83.5, 0x1p53}})
        add_expression(s, "COMB", *call(comb, number(n), number(k)));
}

Script build_script(std::uint64_t seed, double scale)
{
    // One generator feeds Arguments and random_integrand alike. Adding, removing or reordering a
    // draw changes all statements generated after it, even with the same seed.
    std::mt19937_64 rng(seed);
    Arguments args(rng);
    auto scaled = [scale](int n) { return std::max(1, static_cast<int>(n * scale)); };
    Script s;
    add_known_cases(s);
    // Scaled counts apply per function here, but to the whole family or operator in the calls that
    // follow.
    add_builtin_calls(s, args, scaled(1200));
    add_operators(s, args, scaled(1500));
    add_quad_problems(s, args, rng, scaled(1500));
    add_deriv_problems(s, args, rng, scaled(2500));
    add_solve_problems(s, args, rng, scaled(1500));
    return s;
}

// ---------------------------------------------------------- running it

struct Run {
    std::string output;
    // The exit code, or the negated signal number if a signal ended the process; it stays -1 when
    // the process could not be started.
    int status = -1;
};

Run run_program(const std::string& input)
{
    // Together with the process id this gives each run its own directory, also when several test
    // processes work at once.
    static int runs = 0;
    const fs::path dir = fs::temp_directory_path() /
                         ("tavrimen-differential-" + std::to_string(::getpid()) + "-" +
                          std::to_string(++runs));
    fs::create_directories(dir);
    const fs::path in = dir / "input", out = dir / "output";
    // The temporary stream is destroyed at the end of this statement, so the input is written and
    // closed before the program starts.
    std::ofstream(in, std::ios::binary) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in order, so descriptor 1 already points at the output file when it is
    // copied to 2. Error output thus lands in the same file, in sequence with the rest.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string program = g_program;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    Run run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(g_timeout);
        // Polling instead of a blocking wait allows the deadline. Output goes to a file, so the
        // program cannot stall on a full pipe while nobody reads.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                // Collects the killed process and its status, which becomes -SIGKILL;
                // printed_by_statement takes that as the sign of a timeout.
                waitpid(pid, &status, 0);
                break;
            }
            usleep(2000);
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream result(out, std::ios::binary);
    std::ostringstream text;
    text << result.rdbuf();
    run.output = text.str();
    fs::remove_all(dir);
    return run;
}

// The printed lines of each input line: a group starts at every line that
// begins with the prompt. What comes before the first prompt (the banner)
// is dropped.
std::vector<std::vector<std::string>> groups_of(const std::string& output)
{
    std::vector<std::vector<std::string>> groups;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("> ", 0) == 0) groups.emplace_back();
        if (!groups.empty()) groups.back().push_back(line);
    }
    return groups;
}

struct Tally {
    long statements = 0;
    long lines = 0;
    long differing_lines = 0;
    long differing_statements = 0;
    std::vector<std::string> examples;
};

struct Comparison {
    std::map<std::string, Tally> by_family;
    int status = -1;
    bool ran = false;
};

std::string show_lines(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) s += "    | " + l + "\n";
    return s;
}

// Compares by position, and a line present on one side only counts as one difference. There is no
// realignment: against a, b, c the output x, a, b, c counts 4.
long differing(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    long count = 0;
    for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        const bool both = i < expected.size() && i < actual.size();
        if (!both || expected[i] != actual[i]) ++count;
    }
    return count;
}

void compare_one(Tally& t, const std::string& input, const std::vector<std::string>& expected,
                 const std::vector<std::string>& actual)
{
    ++t.statements;
    t.lines += static_cast<long>(expected.size());
    const long d = differing(expected, actual);
    if (d == 0) return;
    t.differing_lines += d;
    ++t.differing_statements;
    if (static_cast<int>(t.examples.size()) < g_show)
        t.examples.push_back("  " + input + "\n  expected:\n" + show_lines(expected) +
                             "  printed:\n" + show_lines(actual));
}

// Each statement's printed lines. Normally one run does it all. After a run
// that ends early (the program faults where the reference does not) the
// rest goes in pieces of a few thousand statements, each taken up again
// after the statement it ended on; a piece that takes too long is retried
// in smaller pieces down to the one statement that hangs. So one fault does
// not hide everything behind it.
std::vector<std::vector<std::string>> printed_by_statement(const Script& s, int& status)
{
    constexpr std::size_t kPiece = 2000;
    const auto& all = s.statements();
    std::vector<std::vector<std::string>> printed;
    // 255 is the status of a run that reached the end of its input. Any other status seen replaces
    // it for good, which is what the first test checks.
    status = 255;
    std::size_t piece = all.size();
    while (printed.size() < all.size()) {
        const std::size_t first = printed.size(), count = std::min(piece, all.size() - first);
        std::string input;
        for (std::size_t i = first; i < first + count; ++i) input += all[i].input + "\n";
        const Run run = run_program(input);
        if (run.status != 255) status = run.status;
        // The output of a run that timed out is thrown away and the same statements are sent again
        // in an eighth of the number: 2000, 250, 31, 3, 1. A single statement that still hangs
        // falls through and keeps what it printed.
        if (run.status == -SIGKILL && count > 1) {
            piece = std::max<std::size_t>(1, count / 8);
            continue;
        }
        auto groups = groups_of(run.output);
        // Keeps `printed` parallel to the statements, should a further prompt appear after the
        // last one sent.
        if (groups.size() > count) groups.resize(count);
        // A run without any prompt still has to account for one statement; otherwise the loop
        // would send the same piece forever.
        if (groups.empty()) groups.push_back({"(nothing printed, exit status " + std::to_string(run.status) + ")"});
        for (auto& g : groups) printed.push_back(std::move(g));
        // Once a run has ended early, pieces return to full size after each success, so one
        // hanging statement does not leave the rest running singly.
        if (status != 255) piece = kPiece;
    }
    return printed;
}

Comparison compare_with_program(const Script& s)
{
    Comparison c;
    std::string expected;
    for (const Statement& st : s.statements()) expected += st.expected;
    // The predictions go through the same splitting as the output, so want[i] and got[i] belong to
    // statement i.
    const auto want = groups_of(expected);
    const auto got = printed_by_statement(s, c.status);
    c.ran = true;
    for (std::size_t i = 0; i < s.statements().size(); ++i)
        compare_one(c.by_family[s.statements()[i].family], s.statements()[i].input, want[i], got[i]);
    for (const Statement& r : s.run_endings()) {
        // The extra statement 1 gives a program that wrongly survives something to go on with;
        // only the first group is compared.
        const Run one = run_program(r.input + "\n1\n");
        Tally& t = c.by_family["run ends: " + r.family];
        std::vector<std::string> printed = groups_of(one.output).empty() ? std::vector<std::string>{}
                                                                         : groups_of(one.output)[0];
        // Such a run must exit with status 1. Any other status is added as a line, which the
        // comparison then counts as a difference.
        if (one.status != 1) printed.push_back("(exit status " + std::to_string(one.status) + ")");
        compare_one(t, r.input, groups_of(r.expected)[0], printed);
    }
    return c;
}

const Comparison& comparison()
{
    // Initialised on the first call and shared by the tests, so the script runs once however many
    // of them are selected.
    static const Comparison c = compare_with_program(build_script(g_seed, g_scale));
    return c;
}

void print_table(const Comparison& c)
{
    long statements = 0, lines = 0, differing_lines = 0;
    std::printf("%-22s %10s %10s %10s\n", "family", "statements", "lines", "differing");
    for (const auto& [family, t] : c.by_family) {
        std::printf("%-22s %10ld %10ld %10ld\n", family.c_str(), t.statements, t.lines, t.differing_lines);
        statements += t.statements;
        lines += t.lines;
        differing_lines += t.differing_lines;
    }
    std::printf("%-22s %10ld %10ld %10ld\n", "all", statements, lines, differing_lines);
}

// Every family for which `belongs` holds prints what the reference predicts.
void expect_agreement(const std::function<bool(const std::string&)>& belongs)
{
    const Comparison& c = comparison();
    long checked = 0;
    for (const auto& [family, t] : c.by_family) {
        if (!belongs(family)) continue;
        checked += t.statements;
        std::string examples;
        for (const std::string& e : t.examples) examples += e;
        EXPECT_EQ(t.differing_lines, 0)
            << family << ": " << t.differing_lines << " of " << t.lines << " lines differ in "
            << t.differing_statements << " of " << t.statements << " statements, for example\n"
            << examples;
    }
    // Without this a family name that matches nothing would pass with no comparison made.
    EXPECT_GT(checked, 0);
}

bool is_command(const std::string& f) { return f == "QUAD" || f == "DERIV" || f == "SOLVE"; }
bool is_operator(const std::string& f) { return f == "^" || f == "%" || f == "/" || f == "!"; }
// The prefix must stay the same as the one compare_with_program puts before the family.
bool ends_the_run(const std::string& f) { return f.rfind("run ends: ", 0) == 0; }

TEST(Differential, TheScriptRunsToTheEndOfItsInput)
{
    EXPECT_EQ(comparison().status, 255);
}

TEST(Differential, BuiltinFunctions)
{
    // Selects by exclusion, so a newly added function is covered without a change here.
    expect_agreement([](const std::string& f) { return !is_command(f) && !is_operator(f) && !ends_the_run(f); });
}

TEST(Differential, Operators)
{
    expect_agreement(is_operator);
}

TEST(Differential, Quadrature)
{
    expect_agreement([](const std::string& f) { return f == "QUAD"; });
}

TEST(Differential, Derivatives)
{
    expect_agreement([](const std::string& f) { return f == "DERIV"; });
}

TEST(Differential, RootSearches)
{
    expect_agreement([](const std::string& f) { return f == "SOLVE"; });
}

TEST(Differential, StatementsThatEndTheRun)
{
    // Fails also when the generated script contains no statement that ends the run, since at least
    // one must be checked.
    expect_agreement(ends_the_run);
}

int write_script(const std::string& path)
{
    const Script s = build_script(g_seed, g_scale);
    std::ofstream out(path, std::ios::binary);
    // Statements that end the run come last, so a reader that executes the file in order gets
    // through all the others first.
    for (const auto* statements : {&s.statements(), &s.run_endings()})
        for (const Statement& st : *statements) out << st.input << '\n';
    // Flushing before the test catches write errors as well as a file that could not be opened.
    if (out.flush()) return 0;
    std::fprintf(stderr, "cannot write the script into %s\n", path.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string script_file;
    // The test framework has already removed its own options. The rest are read as name and value
    // pairs: an unknown name is skipped with its value, and a last argument without a value is
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--scale") g_scale = std::atof(argv[i + 1]);
        else if (option == "--seed") g_seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--show") g_show = std::atoi(argv[i + 1]);
        else if (option == "--timeout") g_timeout = std::atoi(argv[i + 1]);
        else if (option == "--program") g_program = argv[i + 1];
        else if (option == "--write-script") script_file = argv[i + 1];
    }
    // Returns before any test is run, so writing the script never starts the program.
    if (!script_file.empty()) return write_script(script_file);
    const int result = RUN_ALL_TESTS();
    // Calling comparison() here performs the run if no selected test has done so.
    if (comparison().ran) print_table(comparison());
    return result;
}
