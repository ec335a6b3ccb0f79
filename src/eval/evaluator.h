#pragma once
#include <cstdint>

#include "model/builtins.h"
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
    Evaluator(Workspace& ws, MessageSink& out);

    // A number, the most common leaf, is taken without a call; its checks
    // are the same.
    long double evaluate(Node* node, Symbol* target)
    {
        if (node->kind != K_NUMBER) return evaluate_node(node, target);
        count_step();
        return node->value;
    }
    double evaluate_to_double(Node* node, Symbol* target)
    {
        return to_double(evaluate(node, target));
    }

    // Deepest machine stack the evaluation may use below `base`.
    void set_stack_limit(const char* base, std::size_t bytes);
    // Evaluation steps allowed per statement (0: no limit). Every node is a
    // step but the numbers, variables and calls among the operands of
    // another, which are taken in its step.
    void set_step_budget(std::uint64_t steps)
    {
        step_budget_ = steps;
        start_statement();
    }
    void start_statement()
    {
        steps_ = 0;
        grant_steps();
    }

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
    // Requests from other threads and signal handlers, and the step
    // budget, are looked at once every this many nodes: often enough that
    // output waiting to be put out and a Ctrl-C are attended to within
    // microseconds, seldom enough to cost nothing per node.
    static constexpr std::int64_t kStepsBetweenChecks = 1024;

    // Runs at every node, so it stays inline and cheap.
    void count_step()
    {
        if (--steps_until_check_ <= 0) [[unlikely]] check_requests();
    }
    // Runs at every node that may recurse further.
    void check_resources()
    {
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (here < stack_floor_) [[unlikely]] nesting_too_deep();
        count_step();
    }
    void check_requests();
    void grant_steps();
    long double evaluate_node(Node* node, Symbol* target);
    [[noreturn]] static void nesting_too_deep();
    [[noreturn]] static void too_long();
    // Defined in evaluator.cpp, which alone uses them.
    inline long double operand(Node* node, Symbol* target);
    template <bool kOuter>
    inline long double variable(Node* ref, Symbol* target);
    inline long double call(Node* call, Symbol* target);
    long double variable_in_full(Node* ref, Symbol* target);
    static bool arguments_bound(const Node* call);
    void bind_arguments(Node* call);
    long double undefined_function(const Symbol* fn);
    long double assign(Node* node);
    long double divide_by_zero(Node* node, Symbol* target);
    long double remainder(Node* node, Symbol* target);
    long double power(Node* node, Symbol* target);
    inline long double builtin(Node* node, Symbol* target);

    Workspace& ws_;
    MessageSink* out_;
    const Builtin* builtins_;  // indexed by kind - K_BUILTIN_FIRST
    std::uintptr_t stack_floor_ = 0;  // lowest frame address allowed
    std::uint64_t step_budget_ = 0;
    // Steps counted up to the last grant, the steps granted then, and
    // those of the grant not taken yet.
    std::uint64_t steps_ = 0;
    std::int64_t steps_granted_ = 0;
    std::int64_t steps_until_check_ = 0;
};

}  // namespace tav
