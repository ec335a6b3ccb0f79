#include "eval/evaluator.h"

#include <cmath>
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
}

void Evaluator::set_stack_limit(const char* base, std::size_t bytes)
{
    stack_base_ = base;
    stack_bytes_ = bytes > 2 * kStackReserve ? bytes - kStackReserve : bytes / 2;
}

void Evaluator::nesting_too_deep()
{
    throw StatementAbandoned{"Nesting too deep: statement abandoned."};
}

void Evaluator::too_long()
{
    throw StatementAbandoned{"Evaluation too long: statement abandoned."};
}

long double Evaluator::evaluate_node(Node* node, Symbol* target)
{
    check_resources();
    switch (node->kind) {
    case K_NUMBER:
        return node->value;
    case K_VARIABLE:
        return variable(node, target);
    case K_FUNCTION:
        return call(node, target);
    case K_ASSIGN:
        return assign(node);
    case K_ADD: {
        long double l = evaluate(node->left, target);
        return l + evaluate(node->right, target);
    }
    case K_SUB: {
        long double l = evaluate(node->left, target);
        return l - evaluate(node->right, target);
    }
    case K_MUL: {
        long double l = evaluate(node->left, target);
        return l * evaluate(node->right, target);
    }
    case K_DIV:
        return divide(node, target);
    case K_MOD: {
        double r = evaluate_to_double(node->right, target);
        double l = evaluate_to_double(node->left, target);
        return r == 0 ? 0.0 : std::fmod(l, r);
    }
    case K_POW: {
        double r = evaluate_to_double(node->right, target);
        double l = evaluate_to_double(node->left, target);
        return math::power(l, r, *out_);
    }
    case K_FACT:
        return special::factorial(evaluate_to_double(node->left, target), *out_);
    case K_UMINUS:
        return -evaluate(node->left, target);
    case K_SOLVE:
    case K_QUAD:
    case K_DERIV:
        return run_numeric_command(node, *this);
    default:
        if (is_builtin_kind(node->kind)) return builtin(node, target);
        return 0;  // kinds that never reach the evaluator
    }
}

// Inline in the switch: a chain of formulas is a chain of these calls.
[[gnu::always_inline]] inline long double Evaluator::variable(Node* ref, Symbol* target)
{
    Symbol* var = ref->sym;
    if (var->removed) var = ws_.relink_removed(ref);
    if (!var || !var->def) {
        out_->write(std::string(ref->sym->name) + ": undefined variable\n");
        return 0;
    }
    double value = evaluate_to_double(var->def, target);
    if (var == target) ws_.line().freeze(ref, value);
    return value;
}

long double Evaluator::call(Node* call, Symbol* target)
{
    Symbol* fn = call->sym;
    Node* arg = call->right;
    for (Node* p = fn->params; arg && p; arg = arg->right, p = p->right)
        ws_.trees().bind_parameter(p->left->sym, arg->left);
    if (!fn->def) {
        out_->write(std::string(fn->name) + ": undefined function\n");
        return 0;
    }
    return evaluate_to_double(fn->def, target);
}

long double Evaluator::assign(Node* node)
{
    Symbol* var = node->left->sym;
    double value = evaluate_to_double(node->right, var);
    ws_.line().replace_definition(var, node->right);
    node->right = nullptr;  // the tree now belongs to the variable
    return value;
}

long double Evaluator::divide(Node* node, Symbol* target)
{
    double divisor = evaluate_to_double(node->right, target);
    if (divisor == 0) {
        out_->write("floating point error: div by zero\n");
        long double dividend = evaluate(node->left, target);
        return dividend < 0 ? -kLargest : kLargest;
    }
    return evaluate(node->left, target) / divisor;
}

long double Evaluator::builtin(Node* node, Symbol* target)
{
    const Builtin& b = builtin_by_code(node->kind);
    double a = 0, second = 0;
    if (b.arity == 1) {
        a = evaluate_to_double(node->left, target);
    } else if (b.arity == 2 && b.order == ArgOrder::kSecondFirst) {
        second = evaluate_to_double(node->right, target);
        a = evaluate_to_double(node->left, target);
    } else if (b.arity == 2) {
        a = evaluate_to_double(node->left, target);
        second = evaluate_to_double(node->right, target);
    }
    return b.fn(a, second, *out_);
}

}  // namespace tav
