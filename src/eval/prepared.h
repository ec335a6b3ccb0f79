#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>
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
// every use), a call of a function (its step: the parameters are bound and
// the body run without a call of its own), or a step of its own.
enum class Leaf : std::uint8_t { kNumber, kCell, kParameter, kCall, kStep };
struct Operand {
    Leaf leaf = Leaf::kNumber;
    const void* source = nullptr;  // the double, the parameter's Node, or a Step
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
struct Step {  // trivially destructible: a Store never destroys one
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

static_assert(std::is_trivially_destructible_v<Step>);

// Where the steps of a layout are kept: in blocks that stay where they
// are, since the steps point at each other, and that are kept for the next
// layout when the store is cleared.
class Store {
public:
    Step* add(const Step& s)
    {
        if (used_ == kBlock) [[unlikely]] next_block();
        Step* placed = new (blocks_[current_].get() + used_++) Step(s);
        last_ = placed;
        return placed;
    }
    // The step added last, or none.
    Step* last() const { return last_; }
    const Term* add_row(std::vector<Term> terms)
    {
        rows_.push_back(std::move(terms));
        return rows_.back().data();
    }
    void clear()
    {
        current_ = 0;
        used_ = blocks_.empty() ? kBlock : 0;
        last_ = nullptr;
        rows_.clear();
    }

private:
    static constexpr std::size_t kBlock = 32;
    void next_block()
    {
        if (!blocks_.empty() && current_ + 1 < blocks_.size())
            ++current_;
        else {
            // Owned before the list of blocks grows, which may run out of
            // memory.
            std::unique_ptr<Step, Release> block(static_cast<Step*>(::operator new(kBlock * sizeof(Step))));
            blocks_.push_back(std::move(block));
            current_ = blocks_.size() - 1;
        }
        used_ = 0;
    }

    // Raw room for steps, which are made as they are added and need no
    // destruction.
    struct Release {
        void operator()(Step* block) const { ::operator delete(block); }
    };
    std::vector<std::unique_ptr<Step, Release>> blocks_;
    std::size_t current_ = 0;
    std::size_t used_ = kBlock;  // of the current block; a full one for none
    Step* last_ = nullptr;
    std::deque<std::vector<Term>> rows_;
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
