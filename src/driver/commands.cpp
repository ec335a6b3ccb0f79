// The commands that the grammar does not parse: one handler each, under
// the word of its row in the command table (frontend/command_words.h).

#include "driver/commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "driver/help.h"
#include "driver/host.h"
#include "driver/output.h"
#include "eval/evaluator.h"
#include "frontend/command_words.h"
#include "model/kinds.h"
#include "model/node.h"
#include "model/workspace.h"
#include "runtime/attention.h"
#include "runtime/faults.h"
#include "runtime/text.h"
#include "script/script_text.h"
#include "script/workspace_plan.h"

namespace tav {

namespace {

// ECHO, NOECHO and EXIT: how the run goes on.

// The line that turns echo on is shown as if echo had been on for it.
void start_echo(CommandContext& c)
{
    if (c.session.echo_on()) return;
    c.session.set_echo(true);
    c.session.echo_line();
}

void stop_echo(CommandContext& c) { c.session.set_echo(false); }

void end_run(CommandContext& c) { c.session.end_run(); }

// LIST and DEL: the variables.

// A line of the listing: the longest name, " = ", a value and the line end.
using ListLine = std::array<char, kMaxNameLength + 3 + kValueTextSize + 1>;

// "%-15s = %.13G\n": the name, padded to 15 characters, and the value, in
// `line`.
std::string_view list_line(const Symbol* s, double value, ListLine& line)
{
    constexpr size_t kNameWidth = 15;
    const std::string_view name = s->name_view();
    char* p = std::copy(name.begin(), name.end(), line.data());
    if (name.size() < kNameWidth) p = std::fill_n(p, kNameWidth - name.size(), ' ');
    p = std::copy_n(" = ", 3, p);
    p = format_value(p, line.data() + line.size() - 1, value);
    *p++ = '\n';
    return {line.data(), static_cast<size_t>(p - line.data())};
}

// The listing stops at the first line that cannot be written.
void list_into_file(CommandContext& c, const std::string& name)
{
    c.session.write_file(name, [&](OutputFile& file) {
        bool written = true;
        ListLine line;
        c.ws.table().for_each_symbol([&](Symbol* s) {
            c.attention.poll();
            if (written && s->is_listed())
                written = file.write(list_line(s, c.ev.evaluate_to_double(s->def, nullptr), line));
        });
    });
}

void list_variables(CommandContext& c)
{
    const std::string name(c.argument);
    if (!name.empty()) return list_into_file(c, name);
    ListLine line;
    c.ws.table().for_each_symbol([&](Symbol* s) {
        c.attention.poll();  // a long listing of values that take no evaluating
        if (s->is_listed()) c.out.write(list_line(s, c.ev.evaluate_to_double(s->def, nullptr), line));
    });
}

void delete_variable(CommandContext& c)
{
    const std::string name(c.argument);
    Symbol* var = c.ws.table().lookup(name, K_VARIABLE);
    if (!var) {
        c.out.report(Message::kVariableNotFound, name + ": variable not found");
        return;
    }
    c.ws.line().freeze_stored_references(var, [&] { return c.ev.evaluate_to_double(var->def, var); });
    c.ws.remove_variable(name);
}

// SHOW, SAVE and HELP: what the workspace and the language hold.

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

script::Plan workspace_plan(CommandContext& c)
{
    EvaluatorTrial trial(c.ev);
    return script::make_plan(c.ws.table(), c.ws.trees(), trial);
}

void show_definitions(CommandContext& c)
{
    const std::string name(c.argument);
    if (name.empty()) return c.out.write(script::script_text(workspace_plan(c)));
    c.out.write_names(script::show_definitions(c.ws.table(), name));
}

std::string counted(int n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Into the named file, or printed when there is no name, as !LIST does. At
// a terminal, and not in plain output, a line says what was saved.
void save_workspace(CommandContext& c)
{
    const std::string name(c.argument);
    const script::Plan plan = workspace_plan(c);
    const std::string script = script::workspace_header(name) + script::script_text(plan);
    if (name.empty()) return c.out.write(script);
    if (!c.session.write_file(name, [&](OutputFile& file) { file.write(script); })) return;
    if (c.host.output_is_terminal() && !c.out.plain())
        c.out.write("saved " + counted(plan.variables, "variable") + " and " +
                    counted(plan.functions, "function") + " to " + name + "\n");
}

void show_help(CommandContext& c) { c.out.write_names(help_text(c.argument, c.ws.table())); }

// SYS: the command shares standard input and the terminal with the
// program (CommandSession::run_program).
void run_system_command(CommandContext& c)
{
    const std::string command(c.argument);
    const int error = c.session.run_program(command);
    if (error == 0) {
        if (!c.out.plain()) c.out.write("\n");  // after what the command printed
    } else {
        c.out.report(Message::kCannotRun,
                     "can't run: " + command + " (" + std::strerror(error) + ")");
    }
    c.session.take_interrupt();
}

using Handler = void (*)(CommandContext&);

struct CommandHandler {
    std::string_view word;
    Handler run;
};

constexpr CommandHandler kHandlers[] = {
    {"LIST", list_variables},
    {"DEL", delete_variable},
    {"SYS", run_system_command},
    {"ECHO", start_echo},
    {"NOECHO", stop_echo},
    {"EXIT", end_run},
    {"QUIT", end_run},
    {"SHOW", show_definitions},
    {"SAVE", save_workspace},
    {"HELP", show_help},
};

constexpr size_t kRows = std::size(kCommandWords);

// The handler of each row of the command table, by the row's place there.
constexpr auto kHandlerOfRow = [] {
    std::array<Handler, kRows> of_row{};
    for (size_t row = 0; row < kRows; ++row)
        for (const CommandHandler& h : kHandlers)
            if (h.word == kCommandWords[row].word) of_row[row] = h.run;
    return of_row;
}();

// Each row that has a handler has one of its own, and each handler a row.
constexpr bool handlers_match_rows()
{
    size_t handled = 0;
    for (size_t row = 0; row < kRows; ++row) {
        int named = 0;
        for (const CommandHandler& h : kHandlers) named += h.word == kCommandWords[row].word;
        if (named != (kCommandWords[row].has_handler() ? 1 : 0)) return false;
        handled += static_cast<size_t>(named);
    }
    return handled == std::size(kHandlers);
}
static_assert(handlers_match_rows(), "every command word that the grammar does not parse, "
                                     "and only such a word, has one handler");

// The sandbox's one check: what runs another program or writes a file is
// refused, with one message, and does nothing.
bool refused_in_sandbox(const CommandWord& command, CommandContext& c)
{
    const bool refused = command.effect == CommandEffect::kRunsProgram ||
                         (command.effect == CommandEffect::kWritesNamedFile && !c.argument.empty());
    if (refused) {
        std::string message = "!";
        message.append(command.word).append(": not allowed in sandbox mode");
        c.out.report(Message::kNotAllowed, message);
    }
    return refused;
}

}  // namespace

void run_command(const CommandWord& command, CommandContext& context, bool sandbox)
{
    if (sandbox && refused_in_sandbox(command, context)) return;
    kHandlerOfRow[static_cast<size_t>(&command - kCommandWords)](context);
}

}  // namespace tav
