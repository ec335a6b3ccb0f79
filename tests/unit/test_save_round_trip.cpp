// !SAVE and "@", and !SHOW typed back: random workspaces, re-created in a
// fresh run, show and list the same lines as before and hold the same
// values to the last bit, and loading reports nothing the run did not.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/symbol_table.h"
#include "runtime/faults.h"
#include "session_harness.h"

namespace tav {
namespace {

using testing_support::MemoryHost;
using testing_support::run_session;

// Statements that build a workspace: formulas over other variables,
// functions that call each other (recursion included, through
// redefinitions), stored calls whose callee has fewer parameters now, and
// deletions; function definitions that name what is not defined yet or
// never will be (installed, though their lines fail), top-down ones among
// them; values that are not numbers, frozen by deletions; and values that
// overflow once what they are made of grows. Formulas are bounded by ATAN
// otherwise, and a redefinition never has more parameters than a stored
// call has arguments, so that no parameter keeps a binding from an
// earlier call.
class WorkspaceMaker {
public:
    explicit WorkspaceMaker(unsigned seed) : rng_(seed) {}

    // A statement; `may_fail` when its line may report and still count (a
    // definition is installed whatever its line reports). Otherwise a
    // statement that reports is dropped, and `undo` forgets it.
    std::string statement(bool& may_fail)
    {
        saved_ = state_;
        may_fail = false;
        int kind = pick(20);
        if (kind < 6) return assignment();
        if (kind < 8) return large_value();
        if (kind < 10 && !state_.large.empty()) return cube();
        if (kind < 12) {
            may_fail = true;
            return definition(true);
        }
        if (kind < 17 || state_.variables.empty()) return definition(false);
        std::string name = state_.variables[pick(static_cast<int>(state_.variables.size()))];
        std::erase(state_.variables, name);
        return "!DEL " + name;
    }
    void undo() { state_ = saved_; }

private:
    static constexpr const char* kVariables[] = {"A", "B", "C", "GZ", "X", "V1", "V2", "W", "NOPE"};
    static constexpr const char* kFunctions[] = {"F", "G", "H", "K"};

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::string any_variable() { return kVariables[pick(std::size(kVariables))]; }

    void made(const std::string& name)
    {
        if (std::find(state_.variables.begin(), state_.variables.end(), name) == state_.variables.end())
            state_.variables.push_back(name);
    }

    std::string assignment()
    {
        std::string name = any_variable();
        params_.clear();
        std::string text = name + " = ATAN(" + expression(3) + ")";
        made(name);
        return text;
    }

    // 1E100, and later 1E200: a cube of it made in between overflows then.
    std::string large_value()
    {
        std::string name = state_.large.empty() || pick(2) ? any_variable() : state_.large[0];
        made(name);
        if (std::find(state_.large.begin(), state_.large.end(), name) == state_.large.end())
            state_.large.push_back(name);
        return name + (pick(2) ? " = 1E100" : " = 1E200");
    }

    std::string cube()
    {
        std::string name = any_variable();
        const std::string of = state_.large[pick(static_cast<int>(state_.large.size()))];
        if (std::find(state_.variables.begin(), state_.variables.end(), of) == state_.variables.end())
            return assignment();
        made(name);
        return name + " = " + of + "*" + of + "*" + of;
    }

    // With `unknowns`, the body may name a variable that does not exist and
    // call functions not defined yet.
    std::string definition(bool unknowns)
    {
        unknowns_ = unknowns;
        std::string name = kFunctions[pick(std::size(kFunctions))];
        int most = state_.counts.count(name) ? state_.counts[name] : 2;
        int count = pick(most + 1);
        static constexpr const char* kParams[] = {"P", "Q"};
        params_.assign(kParams, kParams + count);
        std::string head = name + "(";
        for (int i = 0; i < count; ++i) head += (i ? ", " : "") + params_[i];
        // The body may call the function itself only once it is defined.
        std::string text = head + ") = ATAN(" + expression(3) + ")";
        if (unknowns && pick(2)) text.insert(text.size() - 1, " + NOPE");
        state_.counts[name] = count;
        if (std::find(state_.defined.begin(), state_.defined.end(), name) == state_.defined.end())
            state_.defined.push_back(name);
        unknowns_ = false;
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
        static constexpr const char* kNumbers[] = {"0.1", "2", "1/3", "3!", "0.5", "SIN(1E16)", "-SQRT(-1)"};
        int kind = pick(4);
        if (kind == 0 && !params_.empty()) return params_[pick(static_cast<int>(params_.size()))];
        const auto& variables = state_.variables;
        if (kind == 1 && !variables.empty()) return variables[pick(static_cast<int>(variables.size()))];
        return kNumbers[pick(std::size(kNumbers))];
    }

    std::string call(int depth)
    {
        std::string name;
        int count = 0;
        if (unknowns_ && pick(2)) {  // a function that may not be defined yet
            name = kFunctions[pick(std::size(kFunctions))];
            count = state_.counts.count(name) ? state_.counts[name] : pick(3);
        } else {
            if (state_.defined.empty()) return leaf();
            name = state_.defined[pick(static_cast<int>(state_.defined.size()))];
            count = state_.counts[name];
        }
        std::string text = name + "(";
        for (int i = 0; i < count; ++i) text += (i ? ", " : "") + expression(depth - 1);
        return text + ")";
    }

    struct State {
        std::vector<std::string> variables;  // those that exist
        std::vector<std::string> large;      // that were given a large value
        std::vector<std::string> defined;    // functions
        std::map<std::string, int> counts;   // their parameter counts
    };
    std::mt19937 rng_;
    State state_, saved_;
    std::vector<std::string> params_;
    bool unknowns_ = false;
};

int occurrences(const std::string& text, const char* what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Reports of reading and of the end of a run. (Evaluation reports, such as
// that of a name a failed definition left undefined, come from whatever
// evaluates the formulas: loading as well as !LIST.)
int reports(const std::string& output)
{
    int n = 0;
    for (const char* report :
         {"undefined function", "wrong number", "ERROR", "abandoned", "not found", "Floating point"})
        n += occurrences(output, report);
    return n;
}

// `count` statements of a random workspace; a statement that reports,
// other than a definition, is dropped.
std::string make_workspace(unsigned seed, int count)
{
    WorkspaceMaker maker(seed);
    MemoryHost host;
    std::string statements;
    std::string output = run_session(host, statements);
    for (int tries = 0; count > 0 && tries < 10 * count; ++tries) {
        bool may_fail = false;
        std::string line = maker.statement(may_fail) + "\n";
        std::string longer = run_session(host, statements + line);
        const std::string added = longer.substr(std::min(output.size(), longer.size()));
        if (longer.find("Floating point") != std::string::npos || (!may_fail && reports(added) + occurrences(added, "undefined variable") > 0)) {
            maker.undo();
            continue;
        }
        statements += line;
        output = longer;
        --count;
    }
    return statements;
}

// What a workspace shows and holds.
struct Inspection {
    std::string before;  // the output up to the inspection
    std::string shown;
    std::string listed;  // may end with the overflow that ends the run
    std::map<std::string, std::uint64_t> values;  // bits; an overflow or abandonment as 1
};

// What a command prints, between the marks that commands to the
// harness's host leave before and after it.
std::string between_marks(const std::string& output)
{
    const std::string start = "<start>\n> ", end = "> <end>";
    const size_t from = output.find(start);
    if (from == std::string::npos) return "(no start)" + output;
    const size_t to = output.find(end, from);
    if (to == std::string::npos) return output.substr(from);  // the run ended
    return output.substr(from + start.size(), to - from - start.size());
}

// The value of every variable, evaluated in the session after its input.
std::map<std::string, std::uint64_t> values_of(MemoryHost& host, const std::string& input)
{
    Requests requests;
    Session session(host, requests);
    session.set_console(std::make_unique<TextLineSource>(input));
    testing_support::limit_stack(session);
    session.run();
    std::map<std::string, std::uint64_t> values;
    session.ws().table().for_each_symbol([&](Symbol* s) {
        if (!s->is_listed()) return;
        try {
            values[std::string(s->name_view())] = std::bit_cast<std::uint64_t>(session.evaluator().evaluate_to_double(s->def, nullptr));
        } catch (const FatalError&) {
            values[std::string(s->name_view())] = 1;
        } catch (const StatementAbandoned&) {
            values[std::string(s->name_view())] = 1;
        }
    });
    return values;
}

Inspection inspect(MemoryHost& host, const std::string& input)
{
    Inspection i;
    const std::string shown = run_session(host, input + "!SYS start\n!SHOW\n!SYS end\n");
    i.before = shown.substr(0, shown.find("<start>"));
    i.shown = between_marks(shown);
    i.listed = between_marks(run_session(host, input + "!SYS start\n!LIST\n!SYS end\n"));
    i.values = values_of(host, input);
    return i;
}

void expect_same(const Inspection& original, const Inspection& again, const char* how)
{
    SCOPED_TRACE(how);
    EXPECT_EQ(original.shown, again.shown);
    EXPECT_EQ(original.listed, again.listed);
    EXPECT_EQ(original.values, again.values);
    EXPECT_LE(reports(again.before), reports(original.before)) << again.before;
    EXPECT_EQ(again.before.find("ERROR"), std::string::npos) << again.before;
}

// Saves the workspace the statements build, loads the script in a fresh
// run and types !SHOW's text into another, and compares.
void expect_round_trip(const std::string& statements)
{
    MemoryHost host;
    run_session(host, statements + "!SAVE ws.txt\n");
    const std::string script = host.files["ws.txt"];
    SCOPED_TRACE(statements + "script:\n" + script);
    const Inspection original = inspect(host, statements);
    expect_same(original, inspect(host, "@ws.txt\n"), "loaded");
    expect_same(original, inspect(host, original.shown), "typed back");
    EXPECT_EQ(script.find("not saved"), std::string::npos);
}

TEST(SaveRoundTrip, RandomWorkspacesComeBackTheSame)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_round_trip(make_workspace(seed, 24));
        if (HasFailure()) break;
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
