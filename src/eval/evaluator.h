#pragma once
#include <cstdint>

#include "model/kinds.h"
#include "model/node.h"
#include "model/workspace.h"
#include "runtime/faults.h"
#include "runtime/message_sink.h"

namespace tav {

// Computes the value of trees: variables as formulas, call by name,
// freezing of the assignment target. Arithmetic is extended precision and
// rounds to double where a value is stored (variable values, call results,
// operands of "%", "^", built-ins).
class Evaluator {
public:
    Evaluator(Workspace& ws, MessageSink& out) : ws_(ws), out_(&out) {}

    // A number, the most common leaf, is taken without a call; its checks
    // are the same.
    long double evaluate(Node* node, Symbol* target)
    {
        if (node->kind != K_NUMBER) return evaluate_node(node, target);
        check_resources();
        return node->value;
    }
    double evaluate_to_double(Node* node, Symbol* target)
    {
        return to_double(evaluate(node, target));
    }

    // Deepest machine stack the evaluation may use below `base`.
    void set_stack_limit(const char* base, std::size_t bytes);
    // Evaluation steps allowed per statement (0: no limit).
    void set_step_budget(std::uint64_t steps) { step_budget_ = steps; }
    void start_statement() { steps_ = 0; }

    Workspace& workspace() { return ws_; }
    MessageSink& out() { return *out_; }
    // Sends the reports of evaluation to `sink` from now on; returns where
    // they went before.
    MessageSink& redirect_messages(MessageSink& sink)
    {
        MessageSink& before = *out_;
        out_ = &sink;
        return before;
    }

private:
    // Runs at every node, so the usual case stays inline.
    void check_resources()
    {
        const char* here = static_cast<const char*>(__builtin_frame_address(0));
        if (stack_base_ && static_cast<std::size_t>(stack_base_ - here) > stack_bytes_)
            nesting_too_deep();
        poll_interrupt();
        if (step_budget_ && ++steps_ > step_budget_) too_long();
    }
    long double evaluate_node(Node* node, Symbol* target);
    [[noreturn]] static void nesting_too_deep();
    [[noreturn]] static void too_long();
    inline long double variable(Node* ref, Symbol* target);  // evaluator.cpp only
    long double call(Node* call, Symbol* target);
    long double assign(Node* node);
    long double divide(Node* node, Symbol* target);
    long double builtin(Node* node, Symbol* target);

    Workspace& ws_;
    MessageSink* out_;
    const char* stack_base_ = nullptr;
    std::size_t stack_bytes_ = 0;
    std::uint64_t step_budget_ = 0;
    std::uint64_t steps_ = 0;
};

}  // namespace tav
