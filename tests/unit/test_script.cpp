// The plan of a saved workspace on its own, with evaluations whose outcome
// the test decides.

#include <gtest/gtest.h>

#include <string>

#include "model/kinds.h"
#include "script/script_text.h"
#include "script/workspace_plan.h"
#include "session_harness.h"

namespace tav {
namespace {

using testing_support::MemoryHost;

// Every evaluation gives a value.
class AlwaysAValue final : public script::Trial {
public:
    script::TrialResult evaluate(Node*) override { return script::TrialResult::kValue; }
};

// A session that has read `input`, for plans of its workspace.
class SessionAfter {
public:
    explicit SessionAfter(const std::string& input) : session_(host_, requests_)
    {
        session_.set_console(std::make_unique<TextLineSource>(input));
        testing_support::limit_stack(session_);
        session_.run();
    }
    Workspace& ws() { return session_.ws(); }
    std::string script(script::Trial& trial)
    {
        return script::script_text(script::make_plan(ws().table(), ws().trees(), trial));
    }
    // Gives the variable `name` the definition `tree`.
    void define(const char* name, Node* tree)
    {
        Symbol* var = ws().table().lookup(name, K_VARIABLE);
        ws().trees().free_tree(var->def);
        var->def = tree;
        ws().trees().adopt(tree, var);
    }

private:
    MemoryHost host_;
    Requests requests_;
    Session session_;
};

// The analysis and the writing keep stacks of their own: a formula of two
// million terms, which the evaluator takes on the program's large stack,
// is saved on the test's small one.
TEST(WorkspacePlan, AFormulaMillionsDeepIsSaved)
{
    SessionAfter w("Y = 2\nX = 1\n");
    constexpr int kTerms = 2000000;
    Trees& trees = w.ws().trees();
    Node* sum = w.ws().make_variable("Y", true);
    for (int i = 1; i < kTerms; ++i) sum = trees.make_node(K_ADD, sum, trees.make_number(1));
    w.ws().line().end();
    w.define("X", sum);
    AlwaysAValue trial;
    const std::string script = w.script(trial);
    EXPECT_EQ(script.substr(0, 15), "Y = 2\nX = Y + 1");
    EXPECT_EQ(script.size(), 6 + 4 + 4u * kTerms - 3 + 1);
}

}  // namespace
}  // namespace tav
