#pragma once
#include <cstdint>
#include <vector>

#include "eval/prepared.h"
#include "model/builtins.h"
#include "model/kinds.h"
#include "model/node.h"
#include "model/workspace.h"
#include "runtime/attention.h"
#include "runtime/faults.h"
#include "runtime/message_sink.h"

// The evaluator's helpers for the nodes met most are inlined wherever they
// are used when the build optimises. A build that does not keeps them
// apart: its frames would otherwise grow with every copy, and deep trees
// would reach the stack's limit sooner.
#if defined(__OPTIMIZE__)
#define TAV_EVALUATOR_INLINE [[gnu::always_inline]] inline
#else
#define TAV_EVALUATOR_INLINE inline
#endif

namespace tav {

namespace layout {
class Builder;
}

// Computes the value of trees: variables as formulas, call by name,
// freezing of the assignment target. Arithmetic is extended precision and
// rounds to double where a value is stored (variable values, call results,
// operands of "%", "^", built-ins). Reports go to a MessageSink; every so
// many steps it polls its AttentionSink for requests made meanwhile.
class Evaluator {
public:
    Evaluator(Workspace& ws, MessageSink& out, AttentionSink& attention);

    // The value of `node`, freezing the references to `target` (none when
    // nullptr) that the evaluation meets.
    long double evaluate(Node* node, Symbol* target)
    {
        TargetScope scope(target_, target);
        return result(node);
    }
    double evaluate_to_double(Node* node, Symbol* target)
    {
        return to_double(evaluate(node, target));
    }
    // The value of a statement's tree, rounded to double. A statement
    // that follows a long evaluation, with no definition changed since,
    // is laid out before it is evaluated: it is most likely the same
    // evaluation again, as when a formula is evaluated over and over, and
    // the definitions laid out for the one serve the next.
    double evaluate_statement(Node* tree);
    // How many steps a statement takes for the next to be laid out: a
    // test sets 0 (all but the first of a row of statements) or the
    // largest number (none).
    void set_layout_threshold(std::uint64_t steps) { layout_threshold_ = steps; }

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
        row_.clear();  // what an abandoned statement left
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
    friend class PreparedExpression;
    friend class layout::Builder;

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
    // Steps taken together, by the head of a prepared expression.
    void count_steps(std::int64_t steps)
    {
        steps_until_check_ -= steps;
        if (steps_until_check_ <= 0) [[unlikely]] check_requests();
    }
    bool stack_has_room(std::size_t bytes) const
    {
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        return here > stack_floor_ + bytes;
    }
    void check_stack()
    {
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (here < stack_floor_) [[unlikely]] nesting_too_deep();
    }
    // Runs at every node that may recurse further.
    void check_resources()
    {
        check_stack();
        count_step();
    }
    void check_requests();
    void grant_steps();
    // The target of an evaluation, for the time it runs: held here rather
    // than passed down through every frame.
    class TargetScope {
    public:
        TargetScope(Symbol*& slot, Symbol* target) : slot_(slot), before_(slot)
        {
            slot_ = target;
        }
        ~TargetScope() { slot_ = before_; }
        TargetScope(const TargetScope&) = delete;
        TargetScope& operator=(const TargetScope&) = delete;

    private:
        Symbol*& slot_;
        Symbol* const before_;
    };

    // A number, the most common leaf, is taken without a call; its checks
    // are the same.
    long double result(Node* node)
    {
        if (node->kind != K_NUMBER) return evaluate_node(node);
        count_step();
        return node->value;
    }
    long double evaluate_node(Node* node);
    template <class Combine>
    TAV_EVALUATOR_INLINE long double arithmetic(Node* op, Combine combine);
    long double row(Node* top);
    [[noreturn]] static void nesting_too_deep();
    [[noreturn]] static void too_long();
    // Defined in evaluator.cpp, which alone uses them. Always inline: a
    // chain of formulas or of calls then recurses through a single call
    // site, whose returns the processor predicts even when the chain is
    // deeper than its record of them.
    TAV_EVALUATOR_INLINE long double operand(Node* node);
    TAV_EVALUATOR_INLINE long double variable(Node* ref);
    long double reference_chain(Node* ref);
    TAV_EVALUATOR_INLINE long double call(Node* call);
    long double variable_in_full(Node* ref);
    // Inline: laid-out calls ask it too.
    static bool arguments_bound(const Node* call)
    {
        const Node* arg = call->right;
        for (const Symbol* p = call->sym->first_param; arg && p; arg = arg->right, p = p->next_param)
            if (p->def != arg->left) return false;
        return true;
    }
    void bind_arguments(Node* call);
    long double undefined_function(const Symbol* fn);
    long double assign(Node* node);
    long double divide_by_zero(Node* node);
    void report_division_by_zero();
    // A node among the operands of another, as the walk takes it.
    long double operand_of_tree(Node* node);
    long double remainder(Node* node);
    long double power(Node* node);
    TAV_EVALUATOR_INLINE long double builtin(Node* node);

    Workspace& ws_;
    MessageSink* out_;
    AttentionSink& attention_;
    Symbol* target_ = nullptr;
    const Builtin* builtins_;  // indexed by kind - K_BUILTIN_FIRST
    std::uintptr_t stack_floor_ = 0;  // lowest frame address allowed
    std::uintptr_t row_floor_ = 0;    // where rows start to be walked in a loop
    std::uint64_t step_budget_ = 0;
    // Steps counted up to the last grant, the steps granted then, and
    // those of the grant not taken yet.
    std::uint64_t steps_ = 0;
    std::int64_t steps_granted_ = 0;
    std::int64_t steps_until_check_ = 0;
    std::vector<Node*> row_;  // the operators of the rows being walked
    layout::Definitions definitions_;  // laid out for prepared expressions
    // The steps of the last statement evaluated, and the generation of the
    // definitions after it.
    std::uint64_t layout_threshold_ = 1000;
    std::uint64_t last_statement_steps_ = 0;
    std::uint64_t last_generation_ = ~std::uint64_t{0};
};

}  // namespace tav
