#include "eval/evaluator.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "eval/numeric_commands.h"
#include "model/builtins.h"
#include "model/kinds.h"
#include "runtime/constants.h"
#include "runtime/faults.h"
#include "runtime/mathlib.h"
#include "special/factorial.h"

namespace tav {

namespace {

constexpr std::size_t kStackReserve = 256 * 1024;  // kept free below the limit
// Below this much of the stack, rows of +, - and * are walked in a loop
// rather than by recursion: a long sum costs a pointer per operator then,
// not a frame.
constexpr std::size_t kRowRecursion = 256 * 1024;
// A chain of references this long is taken to lead round in a circle:
// building a real one takes a nested call or an assignment for each link.
constexpr std::uint32_t kLongestReferenceChain = 1u << 22;

// What the evaluator does with a node, numbered densely so that the switch
// on it is a single jump.
enum class Action : std::uint8_t {
    kNone,  // kinds that never reach the evaluator
    kNumber,
    kVariable,
    kCall,
    kAssign,
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
    kRemainder,
    kPower,
    kFactorial,
    kNegate,
    kNumericCommand,
    kBuiltin,
};

constexpr auto kActions = [] {
    std::array<Action, K_PLOT + 1> actions{};
    actions[K_NUMBER] = Action::kNumber;
    actions[K_VARIABLE] = Action::kVariable;
    actions[K_FUNCTION] = Action::kCall;
    actions[K_ASSIGN] = Action::kAssign;
    actions[K_ADD] = Action::kAdd;
    actions[K_SUB] = Action::kSubtract;
    actions[K_MUL] = Action::kMultiply;
    actions[K_DIV] = Action::kDivide;
    actions[K_MOD] = Action::kRemainder;
    actions[K_POW] = Action::kPower;
    actions[K_FACT] = Action::kFactorial;
    actions[K_UMINUS] = Action::kNegate;
    actions[K_SOLVE] = actions[K_QUAD] = actions[K_DERIV] = Action::kNumericCommand;
    for (int kind = K_BUILTIN_FIRST; kind <= K_BUILTIN_LAST; ++kind) actions[kind] = Action::kBuiltin;
    return actions;
}();

Action action_of(const Node* node)
{
    const auto kind = static_cast<unsigned short>(node->kind);
    const Action action = kind < kActions.size() ? kActions[kind] : Action::kNone;
    assert(action != Action::kNone && "a kind that no tree hands to the evaluator");
    return action;
}

// The operators whose left operand is taken first and combined with the
// right one in extended precision: a left-leaning row of them, as a long
// sum is, is walked in a loop.
bool is_row_operator(const Node* node)
{
    return node->kind == K_ADD || node->kind == K_SUB || node->kind == K_MUL;
}

long double combine(const Node* op, long double l, long double r)
{
    switch (op->kind) {
    case K_ADD: return as_computed(l + r);
    case K_SUB: return as_computed(l - r);
    default: return l * r;
    }
}

}  // namespace

Evaluator::Evaluator(Workspace& ws, MessageSink& out, AttentionSink& attention)
    : ws_(ws), out_(&out), attention_(attention), builtins_(all_builtins().data())
{
    start_statement();
}

double Evaluator::evaluate_statement(Node* tree)
{
    const bool plain = tree->kind != K_ASSIGN && tree->kind != K_SOLVE && tree->kind != K_QUAD &&
                       tree->kind != K_DERIV && tree->kind != K_PLOT;
    const bool lay_out = plain && last_statement_steps_ >= layout_threshold_ &&
                         ws_.trees().generation() == last_generation_;
    const double value = lay_out ? to_double(PreparedExpression(*this, tree).evaluate())
                                 : evaluate_to_double(tree, nullptr);
    last_statement_steps_ = steps_ + static_cast<std::uint64_t>(steps_granted_ - steps_until_check_);
    last_generation_ = ws_.trees().generation();
    return value;
}

void Evaluator::set_stack_limit(const char* base, std::size_t bytes)
{
    const std::size_t usable = bytes > 2 * kStackReserve ? bytes - kStackReserve : bytes / 2;
    const auto top = reinterpret_cast<std::uintptr_t>(base);
    stack_floor_ = top > usable ? top - usable : 0;
    row_floor_ = top - std::min(usable, kRowRecursion);
}

void Evaluator::nesting_too_deep()
{
    throw StatementAbandoned{"Nesting too deep: statement abandoned."};
}

void Evaluator::too_long()
{
    throw StatementAbandoned{"Evaluation too long: statement abandoned."};
}

void Evaluator::check_requests()
{
    // More steps than granted when the last check ended in a throw.
    steps_ += static_cast<std::uint64_t>(steps_granted_ - steps_until_check_);
    steps_granted_ = steps_until_check_ = 0;
    attention_.poll();
    if (step_budget_ && steps_ > step_budget_) too_long();
    grant_steps();
}

// The next check comes at the step that exceeds the budget, if that is
// sooner than the usual interval.
void Evaluator::grant_steps()
{
    std::int64_t grant = kStepsBetweenChecks;
    if (step_budget_ && step_budget_ - steps_ < static_cast<std::uint64_t>(grant))
        grant = static_cast<std::int64_t>(step_budget_ - steps_) + 1;
    steps_granted_ = steps_until_check_ = grant;
}

// The operands of the arithmetic: numbers, variables and calls are taken
// in the caller's frame, so that a chain of formulas or of calls costs one
// frame per link. They count no step of their own: the frame they lie in
// has counted one, and what a variable or a call leads to counts its own.
inline long double Evaluator::operand(Node* node)
{
    switch (node->kind) {
    case K_NUMBER:
        return node->value;
    case K_VARIABLE:
        return variable(node);
    case K_FUNCTION:
        return call(node);
    default:
        return evaluate_node(node);
    }
}

// +, - or *: operand() for the left operand; but a left operand that is
// one of these three itself, met deep in the stack, starts a row.
template <class Combine>
inline long double Evaluator::arithmetic(Node* op, Combine combine)
{
    Node* left = op->left;
    long double l;
    switch (left->kind) {
    case K_NUMBER: l = left->value; break;
    case K_VARIABLE: l = variable(left); break;
    case K_FUNCTION: l = call(left); break;
    case K_ADD:
    case K_SUB:
    case K_MUL:
        if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < row_floor_) [[unlikely]]
            return row(op);
        [[fallthrough]];
    default: l = evaluate_node(left); break;
    }
    return combine(l, operand(op->right));
}

long double Evaluator::evaluate_node(Node* node)
{
    check_resources();
    switch (action_of(node)) {
    case Action::kNone:
        std::abort();  // asserted against above
    case Action::kNumber:
        return node->value;
    case Action::kVariable:
        return variable(node);
    case Action::kCall:
        return call(node);
    case Action::kAssign:
        return assign(node);
    case Action::kAdd:
        return arithmetic(node, std::plus<long double>{});
    case Action::kSubtract:
        return arithmetic(node, std::minus<long double>{});
    case Action::kMultiply:
        return arithmetic(node, std::multiplies<long double>{});
    case Action::kDivide: {
        double divisor = to_double(operand(node->right));
        if (divisor == 0) [[unlikely]] return divide_by_zero(node);
        return operand(node->left) / divisor;
    }
    case Action::kRemainder:
        return remainder(node);
    case Action::kPower:
        return power(node);
    case Action::kFactorial:
        return special::factorial(to_double(result(node->left)), *out_);
    case Action::kNegate:
        return -operand(node->left);
    case Action::kNumericCommand:
        return run_numeric_command(node, *this);
    case Action::kBuiltin:
        return builtin(node);
    }
    __builtin_unreachable();
}

// A left-leaning row of +, - and * from `top` down, in the order the
// recursion would take: each operator counts its step on the way down,
// then the leftmost operand, and each right operand on the way up. The
// operators passed are kept on a stack of the evaluator's own, a pointer
// each, rather than as a frame each on the machine's.
long double Evaluator::row(Node* top)
{
    const std::size_t base = row_.size();
    row_.push_back(top);
    Node* n = top->left;
    for (;;) {
        check_resources();
        if (!is_row_operator(n->left)) break;
        row_.push_back(n);
        n = n->left;
    }
    long double value = operand(n->left);
    value = combine(n, value, operand(n->right));
    while (row_.size() > base) {
        Node* op = row_.back();
        row_.pop_back();
        value = combine(op, value, operand(op->right));
    }
    return value;
}

// A variable that is neither removed, undefined nor the target is its
// definition's value; the rest takes the full path. A definition that is
// itself a reference to a variable, as a parameter's is when the call
// passed a variable or a parameter of its own, is followed without a frame
// for each link: rounding a value already rounded changes nothing.
inline long double Evaluator::variable(Node* ref)
{
    Symbol* var = ref->sym;
    if (var->removed || !var->def || var == target_) [[unlikely]]
        return variable_in_full(ref);
    Node* def = var->def;
    if (def->kind != K_VARIABLE) return to_double(result(def));
    count_step();
    var = def->sym;
    if (var->removed || !var->def || var == target_) [[unlikely]]
        return variable_in_full(def);
    if (var->def->kind == K_VARIABLE) [[unlikely]] return reference_chain(var->def);
    return to_double(result(var->def));
}

// The rest of a chain of references, one link after the other. References
// that lead round in a circle (a call that passes its own parameter to
// itself) end as a nesting too deep would.
long double Evaluator::reference_chain(Node* ref)
{
    for (std::uint32_t links = 0;; ++links) {
        count_step();
        Symbol* var = ref->sym;
        if (var->removed || !var->def || var == target_) [[unlikely]]
            return variable_in_full(ref);
        Node* def = var->def;
        if (def->kind != K_VARIABLE) return to_double(result(def));
        if (links == kLongestReferenceChain) [[unlikely]] nesting_too_deep();
        ref = def;
    }
}

long double Evaluator::variable_in_full(Node* ref)
{
    Symbol* var = ref->sym;
    if (var->removed) var = ws_.relink_removed(ref);
    if (!var || !var->def) {
        out_->report(Message::kUndefinedVariable, std::string(ref->sym->name_view()) + ": undefined variable");
        return 0;
    }
    double value = to_double(result(var->def));
    if (var == target_) ws_.line().freeze(ref, value);
    return value;
}

// The binding is in a call of its own, made only when a parameter is to
// name another tree than before: a call repeated with the same argument
// trees, which is most of them, only compares.
inline long double Evaluator::call(Node* call)
{
    if (!arguments_bound(call)) [[unlikely]] bind_arguments(call);
    Symbol* fn = call->sym;
    if (!fn->def) [[unlikely]] return undefined_function(fn);
    return to_double(result(fn->def));
}

void Evaluator::bind_arguments(Node* call)
{
    Node* arg = call->right;
    for (Symbol* p = call->sym->first_param; arg && p; arg = arg->right, p = p->next_param)
        ws_.trees().bind_parameter(p, arg);
}

long double Evaluator::undefined_function(const Symbol* fn)
{
    out_->report(Message::kUndefinedFunction, std::string(fn->name_view()) + ": undefined function");
    return 0;
}

long double Evaluator::assign(Node* node)
{
    Symbol* var = node->left->sym;
    double value = evaluate_to_double(node->right, var);
    ws_.line().replace_definition(var, node->right);
    node->right = nullptr;  // the tree now belongs to the variable
    return value;
}

long double Evaluator::operand_of_tree(Node* node)
{
    return operand(node);
}

void Evaluator::report_division_by_zero()
{
    out_->report(Message::kDivisionByZero, "floating point error: div by zero");
}

long double Evaluator::divide_by_zero(Node* node)
{
    report_division_by_zero();
    long double dividend = result(node->left);
    return dividend < 0 ? -kLargest : kLargest;
}

long double Evaluator::remainder(Node* node)
{
    double r = to_double(result(node->right));
    double l = to_double(result(node->left));
    return r == 0 ? 0.0 : std::fmod(l, r);
}

long double Evaluator::power(Node* node)
{
    double r = to_double(result(node->right));
    double l = to_double(result(node->left));
    return math::power(l, r, *out_);
}

inline long double Evaluator::builtin(Node* node)
{
    const Builtin& b = builtins_[node->kind - K_BUILTIN_FIRST];
    double a = 0, second = 0;
    if (b.arity == 1) {
        a = to_double(operand(node->left));
    } else if (b.arity == 2 && b.order == ArgOrder::kSecondFirst) {
        second = to_double(operand(node->right));
        a = to_double(operand(node->left));
    } else if (b.arity == 2) {
        a = to_double(operand(node->left));
        second = to_double(operand(node->right));
    }
    return b.fn(a, second, *out_, attention_);
}

}  // namespace tav
