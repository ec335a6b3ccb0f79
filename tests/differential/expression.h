#pragma once
// Expressions of the calculator's language in one unknown X, as the
// differential test writes them into its script and as the reference
// evaluates them: sums, differences, products and negations in extended
// precision, a double at every operand of "/", "%", "^", "!" and of the
// built-ins.

#include <memory>
#include <random>
#include <string>

#include "reference.h"

namespace reference {

struct Expr {
    enum class Kind { number, unknown, add, sub, mul, div, neg, pow, mod, fact, call };
    Kind kind = Kind::number;
    double value = 0;               // number
    const Function* fn = nullptr;   // call
    std::unique_ptr<Expr> left, right;
};

using ExprPtr = std::unique_ptr<Expr>;

ExprPtr number(double v);
ExprPtr unknown();
ExprPtr binary(Expr::Kind kind, ExprPtr left, ExprPtr right);
ExprPtr unary(Expr::Kind kind, ExprPtr operand);
ExprPtr call(const Function& fn, ExprPtr a, ExprPtr b = nullptr);

// A literal that reads back as exactly `v` (negative ones in parentheses).
std::string literal(double v);

// The text of `e` in the language.
std::string text(const Expr& e);

// The value of `e` with X = x, not yet rounded to double.
Extended evaluate(const Expr& e, double x, Reports& reports);

// Random expressions in X for the numerical commands: mostly smooth
// functions, now and then one that reports or jumps.
ExprPtr random_integrand(std::mt19937_64& rng, int depth);

// Uniform in [0, 1) from the generator's bits, the same on every platform.
double unit(std::mt19937_64& rng);

}  // namespace reference
