/*
 * Builds, prints and evaluates expression trees, and grows random ones. The small constructors
 * make nodes that own their operands; text() and evaluate() then walk the same tree, one giving
 * its wording and the other its value. Evaluation passes a single Reports object down the
 * recursion, so the order in which operands are visited is also the order of the report lines.
 * Operands that have to be doubles go through operand(), where store() ends the run with RunEnds
 * if the value leaves the double range.
 */
#include "expression.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

ExprPtr number(double v)
{
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::number;
    e->value = v;
    return e;
}

ExprPtr unknown()
{
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::unknown;
    return e;
}

ExprPtr binary(Expr::Kind kind, ExprPtr left, ExprPtr right)
{
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->left = std::move(left);
    e->right = std::move(right);
    return e;
}

// The one operand goes into left and right stays null; text() and evaluate() rely on that.
ExprPtr unary(Expr::Kind kind, ExprPtr operand)
{
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->left = std::move(operand);
    return e;
}

// Only the address of fn is kept, so it must outlive the tree. Entries from function() do, since
// they sit in a constant table.
ExprPtr call(const Function& fn, ExprPtr a, ExprPtr b)
{
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::call;
    e->fn = &fn;
    e->left = std::move(a);
    e->right = std::move(b);
    return e;
}

std::string literal(double v)
{
    char text[40];
    // Seventeen significant digits identify a double uniquely. The sign comes from signbit rather
    // than a comparison, so -0.0 is written as (-0) and keeps its sign.
    std::snprintf(text, sizeof text, "%.17G", std::fabs(v));
    if (std::signbit(v)) return std::string("(-") + text + ")";
    return text;
}

std::string text(const Expr& e)
{
    using K = Expr::Kind;
    // Appended piece by piece: "(" + a temporary trips g++ 12's false
    // restrict warning in optimised builds.
    auto parenthesised = [](std::initializer_list<std::string_view> parts) {
        std::string s = "(";
        for (std::string_view p : parts) s += p;
        return s += ")";
    };
    // Being a lambda, this touches the children only when an operator calls it; a number or X has
    // none to dereference. The parentheses make the text independent of precedence: a sum gives
    // "(X + 2.5)".
    auto both = [&](const char* op) { return parenthesised({text(*e.left), op, text(*e.right)}); };
    switch (e.kind) {
    case K::number: return literal(e.value);
    case K::unknown: return "X";
    case K::add: return both(" + ");
    case K::sub: return both(" - ");
    case K::mul: return both(" * ");
    case K::div: return both(" / ");
    case K::mod: return both(" % ");
    case K::pow: return both("^");
    case K::neg: return parenthesised({"-", text(*e.left)});
    case K::fact: return parenthesised({text(*e.left)}) += "!";
    case K::call:
        if (e.fn->arity == 0) return std::string(e.fn->name) + "()";
        if (e.fn->arity == 1) return std::string(e.fn->name) + "(" + text(*e.left) + ")";
        return std::string(e.fn->name) + "(" + text(*e.left) + ", " + text(*e.right) + ")";
    }
    return "";
}

namespace {

double operand(const Expr& e, double x, Reports& r) { return store(evaluate(e, x, r)); }

Extended divide(const Expr& e, double x, Reports& r)
{
    // The divisor is evaluated first, so its reports precede those of the dividend. It is tested
    // after rounding, so one too small for a double counts as zero.
    const double d = operand(*e.right, x, r);
    if (d == 0) {
        r.add("floating point error: div by zero");
        // The dividend is still needed for its sign and its own reports. Zero and NaN are not
        // below zero and give +largest().
        const Extended dividend = evaluate(*e.left, x, r);
        return dividend < 0 ? -largest() : largest();
    }
    return evaluate(*e.left, x, r) / d;
}

double call_function(const Expr& e, double x, Reports& r)
{
    // The arguments are computed in separate statements because C++ leaves the evaluation order of
    // call arguments open. second_first decides which one reports first; unused arguments stay 0.
    const Function& f = *e.fn;
    double a = 0, b = 0;
    if (f.arity == 1) {
        a = operand(*e.left, x, r);
    } else if (f.arity == 2 && f.second_first) {
        b = operand(*e.right, x, r);
        a = operand(*e.left, x, r);
    } else if (f.arity == 2) {
        a = operand(*e.left, x, r);
        b = operand(*e.right, x, r);
    }
    return f.apply(a, b, r);
}

}  // namespace

Extended evaluate(const Expr& e, double x, Reports& r)
{
    using K = Expr::Kind;
    switch (e.kind) {
    case K::number: return e.value;
    case K::unknown: return x;
    case K::add: {
        // The left value is held in a local to force left before right, which C++ does not promise
        // for the operands of +.
        const Extended l = evaluate(*e.left, x, r);
        return l + evaluate(*e.right, x, r);
    }
    case K::sub: {
        const Extended l = evaluate(*e.left, x, r);
        return l - evaluate(*e.right, x, r);
    }
    case K::mul: {
        const Extended l = evaluate(*e.left, x, r);
        return l * evaluate(*e.right, x, r);
    }
    case K::div: return divide(e, x, r);
    case K::neg: return -evaluate(*e.left, x, r);
    case K::pow: {
        // The exponent is evaluated before the base, and likewise the right side of % before the
        // left.
        const double exponent = operand(*e.right, x, r);
        return power(operand(*e.left, x, r), exponent, r);
    }
    case K::mod: {
        const double right = operand(*e.right, x, r);
        return remainder_of(operand(*e.left, x, r), right);
    }
    case K::fact: return factorial(operand(*e.left, x, r), r);
    case K::call: return call_function(e, x, r);
    }
    return 0;
}

// Keeps the top 53 bits, which a double holds exactly; the largest result is 1 - 2^-53, so 1 is
// never reached.
double unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1p-53; }

namespace {

int below(std::mt19937_64& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// A short constant such as 2.5 or -0.37, or now and then one with all digits.
double constant(std::mt19937_64& rng)
{
    if (below(rng, 4) == 0) return (unit(rng) - 0.5) * 8;
    // Hundredths from -4 to 4: a draw of 650 gives 250 / 100 = 2.5. Zero is replaced by 1.
    const double v = static_cast<double>(below(rng, 801) - 400) / 100;
    return v == 0 ? 1 : v;
}

const char* const kSmooth[] = {"SIN", "COS", "ATAN", "TANH", "EXP", "ERF", "ERFC", "ABS", "SINH",
                               "COSH", "ASINH", "SIND", "COSD", "ATAND", "CBRT", "DTOR", "RTOD"};
const char* const kRough[] = {"SQRT", "LN", "LOG", "LOG2", "ASIN", "ACOS", "ACOSH", "ATANH", "TAN",
                              "GAMMA", "FLOOR", "CEIL", "INT", "ROUND", "SGN", "ASIND", "ACOSD",
                              "TAND"};
const char* const kTwo[] = {"ATAN2", "ANGL", "HYPOT", "STEP", "ATAN2D", "ANGLD", "COMB", "PERM"};

// N is deduced from the array, so a list can grow freely, but a name that is not in the function
// table makes function() throw.
template <std::size_t N>
const Function& pick(std::mt19937_64& rng, const char* const (&names)[N])
{
    return function(names[below(rng, static_cast<int>(N))]);
}

}  // namespace

ExprPtr random_integrand(std::mt19937_64& rng, int depth)
{
    using K = Expr::Kind;
    if (depth <= 0) return below(rng, 3) == 0 ? number(constant(rng)) : unknown();
    // The thresholds are cumulative percentages: 12 for sums, 8 for differences, 14 for products
    // and so on, leaving 3 for factorials. Changing one band shifts the share of its neighbour.
    const int choice = below(rng, 100);
    if (choice < 12) return binary(K::add, random_integrand(rng, depth - 1), random_integrand(rng, depth - 1));
    if (choice < 20) return binary(K::sub, random_integrand(rng, depth - 1), random_integrand(rng, depth - 1));
    if (choice < 34) return binary(K::mul, random_integrand(rng, depth - 1), random_integrand(rng, depth - 1));
    // The usual divisor is c + X * X with c in [1, 2), so it is at least 1.
    if (choice < 40) {
        // Mostly a divisor that keeps away from zero.
        ExprPtr divisor = below(rng, 3) == 0
                              ? random_integrand(rng, depth - 1)
                              : binary(K::add, number(1 + unit(rng)),
                                       binary(K::mul, unknown(), unknown()));
        return binary(K::div, random_integrand(rng, depth - 1), std::move(divisor));
    }
    if (choice < 46) {
        // Fractional exponents on a negative base and -1 on a zero base lead into the reporting
        // branches of power().
        const double exponents[] = {2, 3, 0.5, -1, 1.5, 4};
        return binary(K::pow, random_integrand(rng, depth - 1), number(exponents[below(rng, 6)]));
    }
    if (choice < 48) return unary(K::neg, random_integrand(rng, depth - 1));
    if (choice < 49) return binary(K::mod, random_integrand(rng, depth - 1), number(constant(rng)));
    if (choice < 80) return call(pick(rng, kSmooth), random_integrand(rng, depth - 1));
    if (choice < 90) return call(pick(rng, kRough), random_integrand(rng, depth - 1));
    if (choice < 97) return call(pick(rng, kTwo), random_integrand(rng, depth - 1), random_integrand(rng, depth - 1));
    return unary(K::fact, random_integrand(rng, depth - 1));
}

}  // namespace reference
