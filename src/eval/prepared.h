#pragma once
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "model/builtins.h"
#include "model/node.h"

namespace tav {

class Evaluator;

// Expressions laid out for evaluation: each operation a step that knows
// where its operands come from, so that a number, or a variable holding a
// number, is read in place and nothing is looked up again at every
// evaluation. The values are those of the tree walk with no target, digit
// for digit and message for message: the same operations in the same
// order, rounded to double at the same points.
//
// A call binds its parameters by name, as the tree walk does, and runs the
// function's body laid out; a parameter is followed to its binding at
// every use. Variables that are removed or undefined, functions without a
// body, bindings to anything but a number, and whatever lies too deep or
// too far are left to the tree walk.
namespace layout {

struct Step;
// Where an operand's value comes from: a number written in the tree, a
// variable whose definition is a number (the unknown of a numerical
// command is one), a parameter of a function (followed to its binding at
// every use), or a step of its own.
enum class Leaf : std::uint8_t { kNumber, kCell, kParameter, kStep };
struct Operand {
    Leaf leaf = Leaf::kNumber;
    const void* source = nullptr;  // the double, the parameter's Node, or the Step
};
using Run = long double (*)(const Step&, Evaluator&);
// One term of a row of "+" and "-": a number or a cell, the product of
// two of them, or a step; and whether it is taken away.
struct Term {
    enum class Kind : std::uint8_t { kLeaf, kProduct, kStep };
    Kind kind = Kind::kLeaf;
    bool subtract = false;
    Operand a, b;
};
struct Step {
    Run run = nullptr;
    Operand left, right;
    Node* node = nullptr;  // the node it stands for
    const Builtin* builtin = nullptr;
    // An operation at the top of a definition takes the definition's
    // place: this run of it also counts the steps and rounds the value.
    Run as_definition = nullptr;
    // At the top of an expression or a definition: the steps of evaluation
    // it stands for, counted when it starts.
    std::uint32_t steps = 0;
    // The terms of a row, the first taken as it is.
    std::uint32_t term_count = 0;
    const Term* terms = nullptr;
};

// Where the steps of a layout are kept: in deques, since the steps point
// at each other.
struct Store {
    std::deque<Step> steps;
    std::deque<std::vector<Term>> rows;
    void clear()
    {
        steps.clear();
        rows.clear();
    }
};

// The definitions of variables, each laid out once when an expression
// first reaches it, for as long as no definition changes.
class Definitions {
public:
    // Forgets everything laid out if a definition has changed since.
    void hold_for(std::uint64_t generation)
    {
        if (generation == generation_) return;
        store_.clear();
        laid_out_.clear();
        size_ = 0;
        generation_ = generation;
    }

private:
    friend class Builder;
    Store store_;
    std::unordered_map<const Symbol*, Operand> laid_out_;
    std::size_t size_ = 0;  // nodes laid out
    std::uint64_t generation_ = ~std::uint64_t{0};
};

}  // namespace layout

// One expression laid out, with the definitions it reaches; it holds while
// no definition changes (for a numerical command, all of its evaluations,
// which change nothing but the unknown's value and the bindings of
// parameters).
class PreparedExpression {
public:
    PreparedExpression(Evaluator& ev, Node* expression);
    PreparedExpression(const PreparedExpression&) = delete;
    PreparedExpression& operator=(const PreparedExpression&) = delete;

    // The expression's value, as Evaluator::evaluate(expression, nullptr).
    long double evaluate();

private:
    Evaluator& ev_;
    layout::Store store_;  // the expression's own steps
    const layout::Step* head_ = nullptr;
};

}  // namespace tav
