/*
 * Turns an ordered plan of steps into the text of a script, and words the workspace header and the
 * listing of what one name stands for. A single pass over the steps appends lines to one string,
 * so the script runs in the order of the plan. Definitions that follow each other can share a
 * helper variable for a value that is not a number; its name is kept between steps, and it is
 * deleted before a step of another kind and at the end.
 */
#include "script/script_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "frontend/formula.h"
#include "model/builtins.h"
#include "model/kinds.h"

namespace tav::script {

namespace {

// A value that is not a number, as an expression that yields it without a
// report.
constexpr std::string_view kNotANumber = "SIN(1E16)";

// An expression whose value is exactly `value`.
std::string value_text(double value)
{
    // SIN(1E16) works because 1E16 is beyond kTrigLimit (2^52, about 4.5E15), where sin gives up
    // silently. The sign bit is kept as a leading minus.
    if (!std::isnan(value)) return format_number(value);
    std::string text = std::signbit(value) ? "-" : "";
    return text.append(kNotANumber);
}

std::string definition_text(const Symbol* sym, const FormulaNames& names)
{
    return sym->kind == K_FUNCTION ? format_function_definition(sym, names)
                                   : format_variable_definition(sym, names);
}

// Reads `by` and `held` alone, and `by` even for kNo, so it must be set. Callers that explain a
// step's own symbol copy the step and put `sym` into `by` first.
std::string held_because(const Step& step)
{
    const std::string by(step.by->name_view());
    switch (step.held) {
    case Held::kCycle: return by + "'s formula leads back to " + by;
    case Held::kOverflow: return by + "'s value would overflow";
    case Held::kTooDeep: return by + "'s value recurses without end";
    case Held::kArguments: return by + " calls a function with another number of arguments than it has now";
    case Held::kNo: break;
    }
    return {};
}

std::string arguments(int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

class Writer {
public:
    explicit Writer(const Plan& plan) : plan_(plan)
    {
        // Gathered before any text is written: a placeholder comes ahead of the definition that
        // needs it, yet its comment tells why that one is held.
        for (const Step& s : plan.steps)
            if (s.kind != Step::kPlaceholder) held_[s.sym] = s.held;
    }

    std::string text()
    {
        for (const Step& step : plan_.steps) {
            switch (step.kind) {
            case Step::kPlaceholder:
                end_not_a_number();
                placeholder(step);
                break;
            case Step::kDefinition: definition(step); break;
            case Step::kUnsaved:
                end_not_a_number();
                unsaved(step);
                break;
            }
        }
        // Without this last call a helper still in force would stay behind once the script has
        // run.
        end_not_a_number();
        // Moves the text out, so a Writer serves one call.
        return std::move(text_);
    }

private:
    void line(std::string_view statement, std::string_view comment = {})
    {
        text_ += statement;
        if (!comment.empty()) text_.append(" ; ").append(comment);
        text_ += '\n';
    }

    void placeholder(const Step& step)
    {
        std::string head(step.sym->name_view());
        if (step.sym->kind == K_FUNCTION) {
            head += '(';
            // An arity of 2 gives "(P1, P2)", an arity of 0 gives "()".
            for (int p = 1; p <= step.arity; ++p) head += (p > 1 ? ", P" : "P") + std::to_string(p);
            head += ')';
        }
        line(head + " = " + value_text(step.value), "placeholder" + placeholder_why(step));
    }

    // The result follows the word "placeholder" directly, so each text brings its own colon or
    // space.
    std::string placeholder_why(const Step& step) const
    {
        const std::string by(step.by->name_view());
        switch (step.why) {
        case Why::kListOrder: return ": made before " + by + ", as !LIST shows them";
        case Why::kForward:
            if (step.by == step.sym) return ": " + by + " calls itself";
            return ": " + by + (step.sym->kind == K_FUNCTION ? " calls" : " names") +
                   " it before its definition";
        // The reason belongs to the symbol that waits, not to the placeholder, so it is looked up
        // by `step.by`; a symbol without an entry counts as kCycle.
        case Why::kHold: {
            Step holder;
            holder.by = step.by;
            auto held = held_.find(step.by);
            holder.held = held == held_.end() ? Held::kCycle : held->second;
            if (holder.held == Held::kArguments && step.sym->kind == K_FUNCTION)
                return " while " + by + " is assigned: " + by + " calls it with " + arguments(step.arity);
            return " while " + by + " is assigned: " + held_because(holder);
        }
        case Why::kArity: return ": " + by + " calls it with " + arguments(step.arity);
        }
        return {};
    }

    // A helper for a value that is not a number serves the definitions
    // that follow each other.
    void definition(const Step& step)
    {
        FormulaNames names;
        const Helper* nan = not_a_number(step);
        if (nan) {
            names.not_a_number = nan->name;
            // A second definition in a row with the same helper name finds it in force and writes
            // no new assignment.
            if (nan_in_force_ != nan->name)
                line(nan->name + " = " + value_text(nan->value), "not a number, until !DEL " + nan->name);
            nan_in_force_ = nan->name;
        } else {
            end_not_a_number();
        }
        bool stand_ins = false;
        for (const Helper& h : step.helpers) {
            if (!h.stands_in) continue;
            if (!stand_ins) {
                Step why = step;
                why.by = step.sym;
                text_ += "; " + std::string(step.sym->name_view()) + "'s numbers stand in as " +
                         value_text(h.stand_in) + " while it is assigned: " + held_because(why) + "\n";
            }
            stand_ins = true;
            line(h.name + " = " + value_text(h.stand_in));
        }
        if (stand_ins)
            names.number = [&step](double value) -> const std::string* {
                // Compares bits, not values: 0 and -0 stay apart, and a value that is not a number
                // matches itself, which == would deny.
                for (const Helper& h : step.helpers)
                    if (std::bit_cast<std::uint64_t>(h.value) == std::bit_cast<std::uint64_t>(value))
                        return &h.name;
                return nullptr;
            };
        line(definition_text(step.sym, names));
        for (const Helper& h : step.helpers)
            if (h.stands_in) line(h.name + " = " + value_text(h.value));
        for (const Helper& h : step.helpers)
            if (h.stands_in) line("!DEL " + h.name);
    }

    static const Helper* not_a_number(const Step& step)
    {
        for (const Helper& h : step.helpers)
            if (!h.stands_in) return &h;
        return nullptr;
    }

    // Does nothing when no helper is in force, so callers need not check. Clearing the name makes
    // a later definition assign its helper anew.
    void end_not_a_number()
    {
        if (nan_in_force_.empty()) return;
        line("!DEL " + nan_in_force_);
        nan_in_force_.clear();
    }

    void unsaved(const Step& step)
    {
        Step why = step;
        why.by = step.sym;
        // The leading semicolon makes the whole line a comment, so loading the script skips the
        // definition but still shows it.
        line("; not saved, " + held_because(why) + " however it is assigned: " +
             definition_text(step.sym, {}));
    }

    const Plan& plan_;
    std::unordered_map<const Symbol*, Held> held_;
    std::string nan_in_force_;  // the helper's name while it holds a value that is not a number
    std::string text_;
};

}  // namespace

std::string script_text(const Plan& plan) { return Writer(plan).text(); }

std::string workspace_header(std::string_view file_name)
{
    std::string text = "; tavrimen workspace";
    if (!file_name.empty()) text.append(", load with @").append(file_name);
    return text + "\n";
}

// One name can be a variable, a function and a built-in at once, and each adds its line. A
// variable that is not listed counts as absent.
std::string show_definitions(const SymbolTable& table, std::string_view name)
{
    std::string text;
    const Symbol* variable = table.lookup(name, K_VARIABLE);
    const Symbol* function = table.lookup(name, K_FUNCTION);
    if (variable && variable->is_listed()) text += format_variable_definition(variable) + "\n";
    if (function && is_defined_function(function)) text += format_function_definition(function) + "\n";
    if (find_builtin(name)) text += std::string(name) + ": built-in function\n";
    if (text.empty()) text = std::string(name) + ": not found\n";
    return text;
}

}  // namespace tav::script
