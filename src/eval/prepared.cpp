#include "eval/prepared.h"

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "eval/evaluator.h"
#include "model/kinds.h"
#include "runtime/constants.h"
#include "runtime/faults.h"
#include "runtime/mathlib.h"
#include "special/factorial.h"

namespace tav {

namespace layout {

namespace {

// Past this depth of nesting, this close to the stack's limit, or this
// many nodes, the rest is left to the tree walk: laying it out would cost
// more stack, or more memory, than it is likely to win back.
constexpr int kDeepestLayout = 1 << 14;
constexpr std::size_t kLayoutStackReserve = 512 * 1024;
constexpr std::size_t kLargestLayout = std::size_t{1} << 15;

}  // namespace

// Lays out one expression into its own steps, and the definitions it
// reaches into the evaluator's Definitions; and runs the steps.
//
// Each operation has a run of its own for every kind of operand it may
// have, so that a number or a cell is read without a call, and the values
// stay in the processor's registers as far as they can.
class Builder {
public:
    Builder(Evaluator& ev, Store& expression_store)
        : ev_(ev), defs_(ev.definitions_), into_(&expression_store)
    {
        defs_.hold_for(ev.workspace().trees().generation());
    }

    const Step* head(Node* expression)
    {
        return static_cast<const Step*>(unit(expression, &run_expression).source);
    }

    static long double run_step(const Step& s, Evaluator& ev)
    {
        ev.check_stack();
        return s.run(s, ev);
    }
    // The head's own run, without the call.
    static long double run_head(const Step& head, Evaluator& ev)
    {
        ev.count_steps(head.steps);
        return fetch_any(head.left, ev);
    }

private:
    Operand lay_out(Node* node);
    using Pick = Run (*)(Leaf, Leaf);
    Operand binary(Node* node, Pick pick_run, Pick pick_definition);
    Operand binary_step(Node* node, Operand left, Operand right, Pick pick_run, Pick pick_definition);
    std::optional<Operand> row(Node* top);
    Term term(Node* node, bool subtract);
    Operand variable(Node* ref);
    Operand call(Node* node);
    Operand definition(Node* def);
    Operand laid_out_once(const Symbol* owner, Node* def);
    Operand unit(Node* tree, Run run);
    Operand step(const Step& s);
    Operand tree_walk(Node* node, Run run);
    bool too_far() const;

    // The value of an operand, in extended precision or rounded to double.
    template <Leaf L>
    static long double fetch(const Operand& o, Evaluator& ev)
    {
        if constexpr (L == Leaf::kStep) {
            return run_step(*static_cast<const Step*>(o.source), ev);
        } else if constexpr (L == Leaf::kParameter) {
            return parameter(static_cast<Node*>(const_cast<void*>(o.source)), ev);
        } else if constexpr (L == Leaf::kCall) {
            return run_call(*static_cast<const Step*>(o.source), ev);
        } else {
            // Checked in the extended register, so that the value goes
            // there straight from memory.
            const long double value = *static_cast<const double*>(o.source);
            if constexpr (L == Leaf::kCell)
                if (std::isinf(value)) [[unlikely]] floating_point_fault("Overflow");
            return value;
        }
    }
    // A number or a cell is a double already: only the overflow check of
    // the rounding is left.
    template <Leaf L>
    static double fetch_double(const Operand& o, Evaluator& ev)
    {
        if constexpr (L == Leaf::kStep || L == Leaf::kParameter || L == Leaf::kCall) {
            return to_double(fetch<L>(o, ev));
        } else {
            const double value = *static_cast<const double*>(o.source);
            if (std::isinf(value)) [[unlikely]] floating_point_fault("Overflow");
            return value;
        }
    }

    // A parameter's binding changes from call to call, so it is followed
    // at every use. A binding to a number, or to a variable or parameter
    // whose definition is a number (as when the argument is written as a
    // variable), is read in place, with the steps the tree walk counts for
    // it; any other is left to the tree walk.
    static long double parameter(Node* ref, Evaluator& ev)
    {
        const Node* def = ref->sym->def;
        std::int64_t steps = 1;
        if (def->kind == K_VARIABLE) {
            const Symbol* var = def->sym;
            if (var->removed || !var->def || var == ev.target_) [[unlikely]]
                return ev.operand_of_tree(ref);
            def = var->def;
            steps = 2;
        }
        if (def->kind != K_NUMBER) return ev.operand_of_tree(ref);
        ev.count_steps(steps);
        const long double value = def->value;
        if (std::isinf(value)) [[unlikely]] floating_point_fault("Overflow");
        return value;
    }

    // The operations, each with `run<L, R>` for the kinds of its operands.
    template <class Combine>
    struct Arithmetic {
        template <Leaf L, Leaf R>
        static long double run(const Step& s, Evaluator& ev)
        {
            const long double left = fetch<L>(s.left, ev);
            return Combine{}(left, fetch<R>(s.right, ev));
        }
    };
    // An operation at the top of a definition, in the definition's place.
    template <class Op>
    struct AsDefinition {
        template <Leaf L, Leaf R>
        static long double run(const Step& s, Evaluator& ev)
        {
            ev.count_steps(s.steps);
            return to_double(Op::template run<L, R>(s, ev));
        }
    };
    struct Divide {
        template <Leaf L, Leaf R>
        static long double run(const Step& s, Evaluator& ev)
        {
            const double divisor = fetch_double<R>(s.right, ev);
            if (divisor == 0) [[unlikely]] {
                ev.report_division_by_zero();
                return fetch<L>(s.left, ev) < 0 ? -kLargest : kLargest;
            }
            return fetch<L>(s.left, ev) / divisor;
        }
    };
    struct Remainder {
        template <Leaf L, Leaf R>
        static long double run(const Step& s, Evaluator& ev)
        {
            const double r = fetch_double<R>(s.right, ev);
            const double l = fetch_double<L>(s.left, ev);
            return r == 0 ? 0.0 : std::fmod(l, r);
        }
    };
    struct Power {
        template <Leaf L, Leaf R>
        static long double run(const Step& s, Evaluator& ev)
        {
            const double r = fetch_double<R>(s.right, ev);
            const double l = fetch_double<L>(s.left, ev);
            return math::power(l, r, ev.out());
        }
    };
    // The operations of one operand take it on the left.
    struct Negate {
        template <Leaf L, Leaf>
        static long double run(const Step& s, Evaluator& ev)
        {
            return -fetch<L>(s.left, ev);
        }
    };
    struct Factorial {
        template <Leaf L, Leaf>
        static long double run(const Step& s, Evaluator& ev)
        {
            return special::factorial(fetch_double<L>(s.left, ev), ev.out());
        }
    };
    struct Builtin1 {
        template <Leaf L, Leaf>
        static long double run(const Step& s, Evaluator& ev)
        {
            return s.builtin->fn(fetch_double<L>(s.left, ev), 0, ev.out(), ev.attention_);
        }
    };
    // In the order of the arguments, or the second first.
    template <bool kSecondFirst>
    struct Builtin2 {
        template <Leaf L, Leaf R>
        static long double run(const Step& s, Evaluator& ev)
        {
            double a, b;
            if constexpr (kSecondFirst) {
                b = fetch_double<R>(s.right, ev);
                a = fetch_double<L>(s.left, ev);
            } else {
                a = fetch_double<L>(s.left, ev);
                b = fetch_double<R>(s.right, ev);
            }
            return s.builtin->fn(a, b, ev.out(), ev.attention_);
        }
    };

    template <class Op, Leaf L>
    static Run pick_right(Leaf right)
    {
        switch (right) {
        case Leaf::kNumber: return &Op::template run<L, Leaf::kNumber>;
        case Leaf::kCell: return &Op::template run<L, Leaf::kCell>;
        case Leaf::kParameter: return &Op::template run<L, Leaf::kParameter>;
        case Leaf::kCall: return &Op::template run<L, Leaf::kCall>;
        case Leaf::kStep: break;
        }
        return &Op::template run<L, Leaf::kStep>;
    }
    template <class Op>
    static Run pick(Leaf left, Leaf right)
    {
        switch (left) {
        case Leaf::kNumber: return pick_right<Op, Leaf::kNumber>(right);
        case Leaf::kCell: return pick_right<Op, Leaf::kCell>(right);
        case Leaf::kParameter: return pick_right<Op, Leaf::kParameter>(right);
        case Leaf::kCall: return pick_right<Op, Leaf::kCall>(right);
        case Leaf::kStep: break;
        }
        return pick_right<Op, Leaf::kStep>(right);
    }
    // For the operations of one operand: no runs for the others.
    template <class Op>
    static Run pick_one(Leaf left)
    {
        switch (left) {
        case Leaf::kNumber: return &Op::template run<Leaf::kNumber, Leaf::kNumber>;
        case Leaf::kCell: return &Op::template run<Leaf::kCell, Leaf::kNumber>;
        case Leaf::kParameter: return &Op::template run<Leaf::kParameter, Leaf::kNumber>;
        case Leaf::kCall: return &Op::template run<Leaf::kCall, Leaf::kNumber>;
        case Leaf::kStep: break;
        }
        return &Op::template run<Leaf::kStep, Leaf::kNumber>;
    }

    static long double leaf_value(const Operand& o, Evaluator& ev)
    {
        switch (o.leaf) {
        case Leaf::kCell: return fetch<Leaf::kCell>(o, ev);
        case Leaf::kParameter: return fetch<Leaf::kParameter>(o, ev);
        case Leaf::kCall: return fetch<Leaf::kCall>(o, ev);
        default: break;
        }
        return fetch<Leaf::kNumber>(o, ev);
    }
    static long double term_value(const Term& t, Evaluator& ev)
    {
        switch (t.kind) {
        case Term::Kind::kLeaf: return leaf_value(t.a, ev);
        case Term::Kind::kProduct: {
            const long double left = leaf_value(t.a, ev);
            return left * leaf_value(t.b, ev);
        }
        case Term::Kind::kStep: break;
        }
        return fetch<Leaf::kStep>(t.a, ev);
    }
    static long double run_row(const Step& s, Evaluator& ev);
    static long double run_row_definition(const Step& s, Evaluator& ev);
    static long double run_expression(const Step& s, Evaluator& ev);
    static long double run_definition(const Step& s, Evaluator& ev);
    static long double run_constant(const Step& s, Evaluator& ev);
    // Binds the parameters, then runs the body.
    static long double run_call(const Step& s, Evaluator& ev)
    {
        if (!Evaluator::arguments_bound(s.node)) [[unlikely]] ev.bind_arguments(s.node);
        return fetch<Leaf::kStep>(s.left, ev);
    }
    static long double run_operand_tree(const Step& s, Evaluator& ev);
    static long double run_node_tree(const Step& s, Evaluator& ev);
    static long double fetch_any(const Operand& o, Evaluator& ev);

    Evaluator& ev_;
    Definitions& defs_;
    Store* into_;                   // where the steps being laid out go
    std::uint32_t unit_steps_ = 0;  // of the unit being laid out
    int depth_ = 0;                 // of lay_out's recursion
    std::size_t size_ = 0;          // nodes of the expression laid out
};

// ---------------------------------------------------------------- laying out

bool Builder::too_far() const
{
    return depth_ >= kDeepestLayout || size_ + defs_.size_ >= kLargestLayout ||
           !ev_.stack_has_room(kLayoutStackReserve);
}

Operand Builder::step(const Step& s)
{
    ++unit_steps_;
    return {Leaf::kStep, into_->add(s)};
}

// The head of the expression or of a definition: it counts the steps of
// all that is laid out under it but the definitions it reaches, which
// count their own. An operation at the top of a definition takes the
// definition's part itself.
Operand Builder::unit(Node* tree, Run run)
{
    const std::uint32_t outer_steps = unit_steps_;
    unit_steps_ = 0;
    const Step* const outer_last = into_->last();
    const Operand body = lay_out(tree);
    const std::uint32_t steps = unit_steps_;
    unit_steps_ = outer_steps;
    Step* const top = into_->last();
    if (run == &run_definition && body.leaf == Leaf::kStep && top != outer_last && top == body.source &&
        top->as_definition) {
        top->run = top->as_definition;
        top->steps = steps;
        return body;
    }
    Step head;
    head.run = run;
    head.node = tree;
    head.left = body;
    head.steps = steps;
    return {Leaf::kStep, into_->add(head)};
}

// A node left to the tree walk, which counts its own steps.
Operand Builder::tree_walk(Node* node, Run run)
{
    Step s;
    s.run = run;
    s.node = node;
    return {Leaf::kStep, into_->add(s)};
}

// The operands are laid out in the order the tree walk evaluates them:
// "/", "%", "^" and some built-ins take the right one first.
Operand Builder::binary(Node* node, Pick pick_run, Pick pick_definition)
{
    const bool right_first =
        node->kind == K_DIV || node->kind == K_MOD || node->kind == K_POW ||
        (is_builtin_kind(node->kind) && builtin_by_code(node->kind).order == ArgOrder::kSecondFirst);
    Operand left, right;
    if (right_first) right = lay_out(node->right);
    left = lay_out(node->left);
    if (!right_first) right = lay_out(node->right);
    return binary_step(node, left, right, pick_run, pick_definition);
}

Operand Builder::binary_step(Node* node, Operand left, Operand right, Pick pick_run, Pick pick_definition)
{
    Step s;
    s.node = node;
    s.left = left;
    s.right = right;
    s.run = pick_run(left.leaf, right.leaf);
    if (pick_definition) s.as_definition = pick_definition(left.leaf, right.leaf);
    if (is_builtin_kind(node->kind)) s.builtin = &builtin_by_code(node->kind);
    return step(s);
}

// A left-leaning row of "+" and "-", as a long sum is, is one step that
// adds its terms in a loop: the sum stays in a register, and a term that
// is a number, a cell or the product of two is taken without a call. The
// terms are taken in the order of the tree walk, each counting the step
// of its operator.
std::optional<Operand> Builder::row(Node* top)
{
    std::vector<Node*> operators;  // from the top down
    for (Node* n = top; n->kind == K_ADD || n->kind == K_SUB; n = n->left) operators.push_back(n);
    if (operators.size() < 2) return std::nullopt;
    // Too long a row is walked as a tree: laying out its lower part instead
    // would walk the rest of the row again at every level.
    if (size_ + defs_.size_ + 4 * operators.size() >= kLargestLayout) return tree_walk(top, &run_node_tree);
    std::vector<Term> terms;
    terms.reserve(operators.size() + 1);
    terms.push_back(term(operators.back()->left, false));
    for (auto op = operators.rbegin(); op != operators.rend(); ++op) {
        ++unit_steps_;
        ++size_;
        terms.push_back(term((*op)->right, (*op)->kind == K_SUB));
    }
    Step s;
    s.node = top;
    s.run = &run_row;
    s.as_definition = &run_row_definition;
    s.term_count = static_cast<std::uint32_t>(terms.size());
    s.terms = into_->add_row(std::move(terms));
    return Operand{Leaf::kStep, into_->add(s)};  // its operators are counted
}

Term Builder::term(Node* node, bool subtract)
{
    Term t;
    t.subtract = subtract;
    if (node->kind == K_MUL && !too_far()) {
        ++size_;
        const Operand left = lay_out(node->left);
        const Operand right = lay_out(node->right);
        if (left.leaf != Leaf::kStep && right.leaf != Leaf::kStep) {
            ++unit_steps_;  // the product's
            t.kind = Term::Kind::kProduct;
            t.a = left;
            t.b = right;
            return t;
        }
        using Multiply = Arithmetic<std::multiplies<long double>>;
        t.kind = Term::Kind::kStep;
        t.a = binary_step(node, left, right, &pick<Multiply>, &pick<AsDefinition<Multiply>>);
        return t;
    }
    t.a = lay_out(node);
    t.kind = t.a.leaf == Leaf::kStep ? Term::Kind::kStep : Term::Kind::kLeaf;
    return t;
}

Operand Builder::lay_out(Node* node)
{
    if (too_far()) return tree_walk(node, &run_node_tree);
    ++size_;
    struct Nesting {
        int& depth;
        explicit Nesting(int& d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
    } nesting(depth_);

    using Add = Arithmetic<std::plus<long double>>;
    using Subtract = Arithmetic<std::minus<long double>>;
    using Multiply = Arithmetic<std::multiplies<long double>>;
    Step s;
    s.node = node;
    switch (node->kind) {
    case K_NUMBER: return {Leaf::kNumber, &node->value};
    case K_VARIABLE: return variable(node);
    case K_FUNCTION: return call(node);
    case K_ADD:
    case K_SUB:
        if (const std::optional<Operand> r = row(node)) return *r;
        return node->kind == K_ADD ? binary(node, &pick<Add>, &pick<AsDefinition<Add>>)
                                   : binary(node, &pick<Subtract>, &pick<AsDefinition<Subtract>>);
    case K_MUL: return binary(node, &pick<Multiply>, &pick<AsDefinition<Multiply>>);
    case K_DIV: return binary(node, &pick<Divide>, nullptr);
    case K_MOD: return binary(node, &pick<Remainder>, nullptr);
    case K_POW: return binary(node, &pick<Power>, nullptr);
    case K_UMINUS:
    case K_FACT:
        s.left = lay_out(node->left);
        s.run = node->kind == K_UMINUS ? pick_one<Negate>(s.left.leaf) : pick_one<Factorial>(s.left.leaf);
        return step(s);
    default:
        break;
    }
    if (!is_builtin_kind(node->kind)) return tree_walk(node, &run_node_tree);
    const Builtin& b = builtin_by_code(node->kind);
    if (b.arity == 2)
        return binary(node, b.order == ArgOrder::kSecondFirst ? &pick<Builtin2<true>> : &pick<Builtin2<false>>,
                      nullptr);
    s.builtin = &b;
    if (b.arity == 0) {
        s.run = &run_constant;
        return step(s);
    }
    s.left = lay_out(node->left);
    s.run = pick_one<Builtin1>(s.left.leaf);
    return step(s);
}

// A variable holding a number is read where it stands; any other
// definition is laid out once, however often it is referred to. A
// variable that is removed or undefined, or whose definition leads back
// to itself, is left to the tree walk, which reports it as it always has.
Operand Builder::variable(Node* ref)
{
    const Symbol* var = ref->sym;
    if (var->kind == K_PARAMETER) return {Leaf::kParameter, ref};
    if (var->kind != K_VARIABLE || var->removed || !var->def) return tree_walk(ref, &run_operand_tree);
    Node* def = var->def;
    if (def->kind == K_NUMBER) {
        ++unit_steps_;  // the tree walk counts a definition's number
        return {Leaf::kCell, &def->value};
    }
    const Operand laid = laid_out_once(var, def);
    return laid.source ? laid : tree_walk(ref, &run_operand_tree);
}

// A call binds the parameters to its arguments as the tree walk does, by
// name, and runs the body, laid out once for all the calls of the
// function: the parameters in it are taken from the tree, where their
// bindings lead. A function without a body is left to the tree walk,
// which reports it.
Operand Builder::call(Node* node)
{
    const Symbol* fn = node->sym;
    if (!fn->def) return tree_walk(node, &run_operand_tree);
    const Operand body = laid_out_once(fn, fn->def);
    if (!body.source) return tree_walk(node, &run_operand_tree);
    Step s;
    s.run = &run_call;
    s.node = node;
    s.left = body;
    return {Leaf::kCall, into_->add(s)};  // an operand, which counts no step of its own
}

// The definition of a variable, or the body of a function, laid out on
// the first reference; nothing (no source) while it is being laid out,
// for a definition that refers to itself.
Operand Builder::laid_out_once(const Symbol* owner, Node* def)
{
    auto [known, fresh] = defs_.laid_out_.try_emplace(owner);
    if (!fresh) return known->second;
    const Operand laid = definition(def);
    defs_.laid_out_[owner] = laid;
    return laid;
}

Operand Builder::definition(Node* def)
{
    Store* const outer = into_;
    const std::size_t outer_size = size_;
    into_ = &defs_.store_;
    size_ = 0;
    const Operand laid = unit(def, &run_definition);
    defs_.size_ += size_;
    size_ = outer_size;
    into_ = outer;
    return laid;
}

// ---------------------------------------------------------------- running

long double Builder::fetch_any(const Operand& o, Evaluator& ev)
{
    switch (o.leaf) {
    case Leaf::kNumber: return fetch<Leaf::kNumber>(o, ev);
    case Leaf::kCell: return fetch<Leaf::kCell>(o, ev);
    case Leaf::kParameter: return fetch<Leaf::kParameter>(o, ev);
    case Leaf::kCall: return fetch<Leaf::kCall>(o, ev);
    case Leaf::kStep: break;
    }
    return fetch<Leaf::kStep>(o, ev);
}

long double Builder::run_row(const Step& s, Evaluator& ev)
{
    const Term* t = s.terms;
    const Term* const end = t + s.term_count;
    long double sum = term_value(*t, ev);
    while (++t != end) {
        const long double value = term_value(*t, ev);
        sum = t->subtract ? as_computed(sum - value) : as_computed(sum + value);
    }
    return sum;
}

long double Builder::run_row_definition(const Step& s, Evaluator& ev)
{
    ev.count_steps(s.steps);
    return to_double(run_row(s, ev));
}

long double Builder::run_expression(const Step& s, Evaluator& ev)
{
    return run_head(s, ev);
}

long double Builder::run_definition(const Step& s, Evaluator& ev)
{
    ev.count_steps(s.steps);
    return to_double(fetch_any(s.left, ev));
}

long double Builder::run_constant(const Step& s, Evaluator& ev)
{
    return s.builtin->fn(0, 0, ev.out(), ev.attention_);
}

// A variable or a call among the operands, as the tree walk takes it.
long double Builder::run_operand_tree(const Step& s, Evaluator& ev)
{
    return ev.operand_of_tree(s.node);
}

long double Builder::run_node_tree(const Step& s, Evaluator& ev)
{
    return ev.evaluate_node(s.node);
}

}  // namespace layout

PreparedExpression::PreparedExpression(Evaluator& ev, Node* expression) : ev_(ev)
{
    head_ = layout::Builder(ev, store_).head(expression);
}

long double PreparedExpression::evaluate()
{
    if (ev_.target_) [[unlikely]] {
        Evaluator::TargetScope scope(ev_.target_, nullptr);
        return layout::Builder::run_head(*head_, ev_);
    }
    return layout::Builder::run_head(*head_, ev_);
}

}  // namespace tav
