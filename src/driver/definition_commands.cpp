// SHOW, SAVE and HELP: the commands that print what the workspace and the
// language hold.

#include <memory>
#include <string>

#include "driver/help.h"
#include "driver/session.h"
#include "script/script_text.h"
#include "script/workspace_plan.h"

namespace tav {

namespace {

// Evaluations for the plan of a script: nothing is shown, nothing frozen,
// and each has the step budget of a statement of its own. A Ctrl-C
// abandons the command.
class EvaluatorTrial final : public script::Trial {
public:
    explicit EvaluatorTrial(Evaluator& ev) : ev_(ev) {}

    script::TrialResult evaluate(Node* tree) override
    {
        Quiet quiet(ev_);
        ev_.start_statement();
        try {
            ev_.evaluate_to_double(tree, nullptr);
            return script::TrialResult::kValue;
        } catch (const StatementAbandoned& a) {
            if (a.interrupted) throw;
            return script::TrialResult::kTooDeep;
        } catch (const FatalError& e) {
            if (e.output_lost()) throw;
            return script::TrialResult::kOverflow;
        }
    }

private:
    class Quiet final : public MessageSink {
    public:
        explicit Quiet(Evaluator& ev) : ev_(ev), before_(ev.redirect_messages(*this)) {}
        ~Quiet() { ev_.redirect_messages(before_); }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
        void report(Message, std::string_view) override {}

    private:
        Evaluator& ev_;
        MessageSink& before_;
    };

    Evaluator& ev_;
};

std::string counted(int n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

script::Plan Session::workspace_plan()
{
    EvaluatorTrial trial(ev_);
    return script::make_plan(ws_.table(), ws_.trees(), trial);
}

void Session::show_definitions()
{
    const std::string name(statement_.command_text);
    if (name.empty()) return out_.write(script::script_text(workspace_plan()));
    out_.write_names(script::show_definitions(ws_.table(), name));
}

// Into the named file, or printed when there is no name, as !LIST does. At
// a terminal, and not in plain output, a line says what was saved.
void Session::save_workspace()
{
    const std::string name(statement_.command_text);
    const script::Plan plan = workspace_plan();
    const std::string script = script::workspace_header(name) + script::script_text(plan);
    if (name.empty()) return out_.write(script);
    if (!write_command_file(name, [&](OutputFile& file) { file.write(script); })) return;
    if (host_.output_is_terminal() && !out_.plain())
        out_.write("saved " + counted(plan.variables, "variable") + " and " +
                   counted(plan.functions, "function") + " to " + name + "\n");
}

void Session::show_help() { out_.write_names(help_text(statement_.command_text, ws_.table())); }

}  // namespace tav
