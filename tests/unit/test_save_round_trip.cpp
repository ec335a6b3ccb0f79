// !SAVE and "@": random workspaces, saved and loaded in a fresh run, show
// and list the same lines as before, and loading reports no error.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "session_harness.h"

namespace tav {
namespace {

using testing_support::MemoryHost;
using testing_support::run_session;

// Statements that build a workspace: formulas over other variables,
// functions that call each other (recursion included, through
// redefinitions), stored calls whose callee has fewer parameters now, and
// deletions. Values stay small (every formula is bounded by ATAN), and a
// redefinition never has more parameters than a stored call has arguments,
// so that no parameter keeps a binding from an earlier call.
class WorkspaceMaker {
public:
    explicit WorkspaceMaker(unsigned seed) : rng_(seed) {}

    // A statement that needs what it names to exist; it may still fail
    // (an evaluation that recurses without end is abandoned), and then
    // `undo` forgets it.
    std::string statement()
    {
        saved_ = state_;
        int kind = pick(10);
        if (kind < 5) return assignment();
        if (kind < 9 || state_.variables.empty()) return definition();
        std::string name = state_.variables[pick(static_cast<int>(state_.variables.size()))];
        std::erase(state_.variables, name);
        return "!DEL " + name;
    }
    void undo() { state_ = saved_; }

private:
    static constexpr const char* kVariables[] = {"A", "B", "C", "GZ", "X", "V1", "V2", "W"};
    static constexpr const char* kFunctions[] = {"F", "G", "H", "K"};

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string assignment()
    {
        std::string name = kVariables[pick(std::size(kVariables))];
        params_.clear();
        std::string text = name + " = ATAN(" + expression(3) + ")";
        if (std::find(state_.variables.begin(), state_.variables.end(), name) == state_.variables.end())
            state_.variables.push_back(name);
        return text;
    }

    std::string definition()
    {
        std::string name = kFunctions[pick(std::size(kFunctions))];
        int most = state_.counts.count(name) ? state_.counts[name] : 2;
        int count = pick(most + 1);
        state_.counts[name] = count;
        static constexpr const char* kParams[] = {"P", "Q"};
        params_.assign(kParams, kParams + count);
        std::string head = name + "(";
        for (int i = 0; i < count; ++i) head += (i ? ", " : "") + params_[i];
        // The body may call the function itself only once it is defined.
        std::string text = head + ") = ATAN(" + expression(3) + ")";
        if (std::find(state_.defined.begin(), state_.defined.end(), name) == state_.defined.end())
            state_.defined.push_back(name);
        return text;
    }

    std::string expression(int depth)
    {
        if (depth == 0 || pick(3) == 0) return leaf();
        switch (pick(7)) {
        case 0: return expression(depth - 1) + " + " + expression(depth - 1);
        case 1: return expression(depth - 1) + " - " + expression(depth - 1);
        case 2: return "(" + expression(depth - 1) + ")*" + leaf();
        case 3: return "-" + leaf() + "^2";
        case 4: return "SIN(" + expression(depth - 1) + ")";
        case 5: return "HYPOT(" + leaf() + ", " + expression(depth - 1) + ")";
        default: return call(depth);
        }
    }

    std::string leaf()
    {
        static constexpr const char* kNumbers[] = {"0.1", "2", "1/3", "3!", "0.5"};
        int kind = pick(4);
        if (kind == 0 && !params_.empty()) return params_[pick(static_cast<int>(params_.size()))];
        const auto& variables = state_.variables;
        if (kind == 1 && !variables.empty()) return variables[pick(static_cast<int>(variables.size()))];
        return kNumbers[pick(std::size(kNumbers))];
    }

    std::string call(int depth)
    {
        if (state_.defined.empty()) return leaf();
        const std::string name = state_.defined[pick(static_cast<int>(state_.defined.size()))];
        std::string text = name + "(";
        for (int i = 0; i < state_.counts[name]; ++i) text += (i ? ", " : "") + expression(depth - 1);
        return text + ")";
    }

    struct State {
        std::vector<std::string> variables;  // those that exist
        std::vector<std::string> defined;    // functions
        std::map<std::string, int> counts;   // their parameter counts
    };
    std::mt19937 rng_;
    State state_, saved_;
    std::vector<std::string> params_;
};

bool reports_a_failure(const std::string& output)
{
    for (const char* report : {"undefined", "wrong number", "ERROR", "abandoned", "not found"})
        if (output.find(report) != std::string::npos) return true;
    return false;
}

// `count` statements of a random workspace, each of which succeeds when it
// runs after the ones before it.
std::string make_workspace(unsigned seed, int count)
{
    WorkspaceMaker maker(seed);
    MemoryHost host;
    std::string statements;
    std::string output = run_session(host, statements);
    for (int tries = 0; count > 0 && tries < 10 * count; ++tries) {
        std::string line = maker.statement() + "\n";
        std::string longer = run_session(host, statements + line);
        if (reports_a_failure(longer.substr(output.size()))) {
            maker.undo();
            continue;
        }
        statements += line;
        output = longer;
        --count;
    }
    return statements;
}

const std::string kInspect = "!SYS show\n!SHOW\n!SYS list\n!LIST\n!SYS end\n";

// The output of !SHOW and !LIST, and what came before them.
struct Inspection {
    std::string before, shown, listed;
};

Inspection inspect(const std::string& output)
{
    size_t show = output.find("<show>");
    size_t list = output.find("<list>");
    size_t end = output.find("<end>");
    return {output.substr(0, show), output.substr(show, list - show), output.substr(list, end - list)};
}

// Saves the workspace the statements build, loads the script in a fresh run
// and compares.
void expect_round_trip(const std::string& statements)
{
    MemoryHost host;
    Inspection original = inspect(run_session(host, statements + kInspect + "!SAVE ws.txt\n"));
    const std::string script = host.files["ws.txt"];
    Inspection loaded = inspect(run_session(host, "@ws.txt\n" + kInspect));
    SCOPED_TRACE(statements + "script:\n" + script);
    EXPECT_EQ(original.shown, loaded.shown);
    EXPECT_EQ(original.listed, loaded.listed);
    EXPECT_FALSE(reports_a_failure(loaded.before)) << loaded.before;
    EXPECT_EQ(script.find("not saved"), std::string::npos);
}

TEST(SaveRoundTrip, RandomWorkspacesComeBackTheSame)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_round_trip(make_workspace(seed, 24));
    }
}

// Writing K's definition for B's call writes G() first, which displaced the
// one-parameter placeholder B's own call of G needs.
TEST(SaveRoundTrip, ACalleeWrittenForOneCallDoesNotUndoThePlaceholderOfAnother)
{
    expect_round_trip("G(P) = P\nK() = 1\nB = G(K())\nG() = 5\nK() = G()\n");
}

}  // namespace
}  // namespace tav
