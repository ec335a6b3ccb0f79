#include "driver/workspace_script.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/formula.h"
#include "model/builtins.h"
#include "model/kinds.h"

namespace tav {

namespace {


bool is_shown_function(const Symbol* s) { return s->kind == K_FUNCTION && s->def; }

}  // namespace

std::string show_definitions(const SymbolTable& table, std::string_view name)
{
    std::string text;
    if (name.empty()) {
        table.for_each_symbol([&](const Symbol* s) {
            if (s->is_listed()) text += format_variable_definition(s) + "\n";
        });
        table.for_each_symbol([&](const Symbol* s) {
            if (is_shown_function(s)) text += format_function_definition(s) + "\n";
        });
        return text;
    }
    const Symbol* variable = table.lookup(name, K_VARIABLE);
    const Symbol* function = table.lookup(name, K_FUNCTION);
    if (variable && variable->is_listed()) text += format_variable_definition(variable) + "\n";
    if (function && is_shown_function(function)) text += format_function_definition(function) + "\n";
    if (find_builtin(name)) text += std::string(name) + ": built-in function\n";
    if (text.empty()) text = std::string(name) + ": not found\n";
    return text;
}

}  // namespace tav

namespace tav {

namespace {

struct Call {
    int callee;
    int args;
};

// A variable or function to save, with what its definition names.
struct Item {
    const Symbol* sym = nullptr;
    bool function = false;
    int walk_index = 0;        // position in the table's walk: in a bucket, newer first
    int param_count = 0;       // functions only
    std::vector<int> deps;     // the items it names, each once
    std::vector<Call> calls;   // the functions it calls, each once
    std::string unsaved;       // why it cannot be re-created, or empty
    bool cyclic = false;       // on a cycle of the dependencies
    bool reaches_cycle = false;
};

// How far the script has got with one item.
struct FileState {
    bool exists = false;
    bool real = false;      // its own definition is in force, not a placeholder
    bool was_real = false;  // its own definition has been written
    int count = -1;         // functions: the parameter count in force
};

class ScriptWriter {
public:
    explicit ScriptWriter(const SymbolTable& table);
    std::string script();

private:
    void read_dependencies(Item& item);
    void spread_unsaved();
    void find_cycles();
    std::vector<int> post_order(bool (ScriptWriter::*accept)(int) const, bool functions_only);
    bool is_plain(int i) const { return saved(i) && !items_[i].reaches_cycle; }
    bool is_recursive_variable(int i) const
    {
        return saved(i) && items_[i].reaches_cycle && !items_[i].function;
    }
    bool is_function(int i) const { return saved(i) && items_[i].function; }
    bool saved(int i) const { return items_[i].unsaved.empty(); }

    void write_plain(int i);
    void write_recursive_variable(int i);
    void write_remaining_functions();
    void write_real(int i);
    void make_variables_exist(const Item& item);
    void match_calls(const Item& item);
    bool writes_callees_ = true;  // a callee whose count fits may be written for a call
    void restore_callees(const Item& item);
    void write_placeholder(int i, int count);
    void emit(int i, std::string text);
    std::vector<std::string> creations_in_order();
    std::string placeholder_text(int i, int count) const;

    std::vector<Item> items_;
    std::unordered_map<const Symbol*, int> index_;
    std::vector<FileState> state_;
    std::vector<std::string> lines_;
    std::vector<int> created_at_;  // the line that first defines each item, or -1
};

ScriptWriter::ScriptWriter(const SymbolTable& table)
{
    int walk = 0;
    table.for_each_symbol([&](const Symbol* s) {
        ++walk;
        if (!s->is_listed() && !is_shown_function(s)) return;
        Item item;
        item.sym = s;
        item.function = s->kind == K_FUNCTION;
        item.walk_index = walk;
        if (item.function)
            for (const Symbol* p = s->first_param; p; p = p->next_param) ++item.param_count;
        index_[s] = static_cast<int>(items_.size());
        items_.push_back(std::move(item));
    });
    // Variables first, as !SHOW lists them.
    std::stable_partition(items_.begin(), items_.end(), [](const Item& i) { return !i.function; });
    for (size_t i = 0; i < items_.size(); ++i) index_[items_[i].sym] = static_cast<int>(i);
    for (Item& item : items_) read_dependencies(item);
    spread_unsaved();
    find_cycles();
    state_.resize(items_.size());
    created_at_.assign(items_.size(), -1);
}

void ScriptWriter::read_dependencies(Item& item)
{
    auto depend = [&](int i) {
        if (std::find(item.deps.begin(), item.deps.end(), i) == item.deps.end()) item.deps.push_back(i);
    };
    auto refuse = [&](std::string why) {
        if (item.unsaved.empty()) item.unsaved = std::move(why);
    };
    std::vector<const Node*> pending{item.sym->def};
    while (!pending.empty()) {
        const Node* n = pending.back();
        pending.pop_back();
        if (!n) continue;
        if (n->kind == K_NUMBER && !std::isfinite(n->value)) refuse("a value is not a number");
        if (n->kind == K_VARIABLE && n->sym->kind == K_VARIABLE) {
            auto it = index_.find(n->sym);
            if (it == index_.end() || items_[it->second].function)
                refuse(std::string(n->sym->name_view()) + " was removed");
            else
                depend(it->second);
        }
        if (n->kind == K_FUNCTION) {
            auto it = index_.find(n->sym);
            if (it == index_.end()) {
                refuse(std::string(n->sym->name_view()) + " is not defined");
            } else {
                int args = 0;
                for (const Node* cell = n->right; cell; cell = cell->right) ++args;
                auto same = std::find_if(item.calls.begin(), item.calls.end(),
                                         [&](const Call& c) { return c.callee == it->second; });
                if (same == item.calls.end())
                    item.calls.push_back({it->second, args});
                else if (same->args != args)
                    refuse(std::string(n->sym->name_view()) + " is called with different numbers of arguments");
                depend(it->second);
            }
        }
        pending.push_back(n->left);
        pending.push_back(n->right);
    }
}

// What names an item that is not saved cannot be re-created either.
void ScriptWriter::spread_unsaved()
{
    for (bool changed = true; changed;) {
        changed = false;
        for (Item& item : items_) {
            if (!item.unsaved.empty()) continue;
            for (int d : item.deps) {
                if (items_[d].unsaved.empty()) continue;
                item.unsaved = std::string(items_[d].sym->name_view()) + " is not saved";
                changed = true;
                break;
            }
        }
    }
}

// Tarjan's strongly connected components, without recursion. Components
// come out with their dependencies first.
void ScriptWriter::find_cycles()
{
    const int n = static_cast<int>(items_.size());
    std::vector<int> order(n, -1), low(n, 0);
    std::vector<bool> on_stack(n, false);
    std::vector<int> stack;
    std::vector<std::pair<int, size_t>> work;
    int counter = 0;
    for (int root = 0; root < n; ++root) {
        if (!saved(root) || order[root] != -1) continue;
        auto enter = [&](int v) {
            order[v] = low[v] = counter++;
            stack.push_back(v);
            on_stack[v] = true;
            work.push_back({v, 0});
        };
        enter(root);
        while (!work.empty()) {
            auto& [v, next] = work.back();
            if (next < items_[v].deps.size()) {
                int w = items_[v].deps[next++];
                if (!saved(w)) continue;
                if (order[w] == -1)
                    enter(w);
                else if (on_stack[w])
                    low[v] = std::min(low[v], order[w]);
                continue;
            }
            const int done = v;
            work.pop_back();
            if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
            if (low[done] != order[done]) continue;
            std::vector<int> component;
            int w;
            do {
                w = stack.back();
                stack.pop_back();
                on_stack[w] = false;
                component.push_back(w);
            } while (w != done);
            const auto& deps = items_[done].deps;
            bool cyclic = component.size() > 1 || std::find(deps.begin(), deps.end(), done) != deps.end();
            bool reaches = cyclic;
            for (int c : component)
                for (int d : items_[c].deps)
                    if (saved(d) && items_[d].reaches_cycle) reaches = true;
            for (int c : component) {
                items_[c].cyclic = cyclic;
                items_[c].reaches_cycle = reaches;
            }
        }
    }
}

// The accepted items, each after the accepted items it names (as far as
// cycles allow), starting from each in turn.
std::vector<int> ScriptWriter::post_order(bool (ScriptWriter::*accept)(int) const, bool functions_only)
{
    const int n = static_cast<int>(items_.size());
    std::vector<bool> seen(n, false);
    std::vector<int> out;
    std::vector<std::pair<int, size_t>> work;
    for (int root = 0; root < n; ++root) {
        if (seen[root] || !(this->*accept)(root)) continue;
        seen[root] = true;
        work.push_back({root, 0});
        while (!work.empty()) {
            auto& [v, next] = work.back();
            if (next < items_[v].deps.size()) {
                int w = items_[v].deps[next++];
                if (seen[w] || !(this->*accept)(w) || (functions_only && !items_[w].function)) continue;
                seen[w] = true;
                work.push_back({w, 0});
                continue;
            }
            out.push_back(v);
            work.pop_back();
        }
    }
    return out;
}

std::string ScriptWriter::placeholder_text(int i, int count) const
{
    const Symbol* s = items_[i].sym;
    if (!items_[i].function) return std::string(s->name_view()) + " = 0 ; placeholder";
    std::string text = std::string(s->name_view()) + "(";
    for (int p = 1; p <= count; ++p) text += (p > 1 ? ", P" : "P") + std::to_string(p);
    return text + ") = 0 ; placeholder";
}

void ScriptWriter::emit(int i, std::string text)
{
    if (created_at_[i] == -1) created_at_[i] = static_cast<int>(lines_.size());
    lines_.push_back(std::move(text));
}

void ScriptWriter::write_placeholder(int i, int count)
{
    emit(i, placeholder_text(i, count));
    FileState& st = state_[i];
    st.exists = true;
    st.real = false;
    st.count = count;
}

void ScriptWriter::make_variables_exist(const Item& item)
{
    for (int d : item.deps)
        if (!items_[d].function && !state_[d].exists) write_placeholder(d, 0);
}

// Every function the line calls takes as many arguments as the call has:
// its own definition when that fits and names no cycle, else a placeholder.
// The own definitions go first: writing one writes what it calls, which can
// displace a function this line calls with another count; the placeholders,
// which call nothing, then put every count right.
void ScriptWriter::match_calls(const Item& item)
{
    for (const Call& c : item.calls)
        if (state_[c.callee].count != c.args && writes_callees_ && is_plain(c.callee) &&
            items_[c.callee].param_count == c.args)
            write_real(c.callee);
    for (const Call& c : item.calls)
        if (state_[c.callee].count != c.args) write_placeholder(c.callee, c.args);
}

// Functions that a placeholder displaced get their own definitions back.
void ScriptWriter::restore_callees(const Item& item)
{
    for (const Call& c : item.calls)
        if (state_[c.callee].was_real && !state_[c.callee].real) write_real(c.callee);
}

void ScriptWriter::write_real(int i)
{
    const Item& item = items_[i];
    make_variables_exist(item);
    match_calls(item);
    if (item.function)
        emit(i, format_function_definition(item.sym));
    else
        emit(i, format_variable_definition(item.sym));
    FileState& st = state_[i];
    st.exists = st.real = st.was_real = true;
    st.count = item.param_count;
}

// Nothing it names lies on a cycle: loading evaluates plain formulas. The
// functions are written when a line first calls them.
void ScriptWriter::write_plain(int i)
{
    if (items_[i].function) return;
    write_real(i);
    restore_callees(items_[i]);
}

// Its formula reaches a cycle. Every function it reaches is a placeholder
// when it is assigned: the evaluation at loading then follows only plain
// references, which cannot lead back to the variable, so it ends and
// freezes nothing.
void ScriptWriter::write_recursive_variable(int i)
{
    std::vector<bool> seen(items_.size(), false);
    std::vector<int> pending{i};
    seen[i] = true;
    while (!pending.empty()) {
        int v = pending.back();
        pending.pop_back();
        for (int d : items_[v].deps) {
            if (seen[d]) continue;
            seen[d] = true;
            pending.push_back(d);
            if (items_[d].function && state_[d].real) write_placeholder(d, items_[d].param_count);
        }
    }
    writes_callees_ = false;
    write_real(i);
    writes_callees_ = true;
}

// The functions not yet in force, callees first. A call whose count
// differs from its callee's displaces that callee again; another round
// puts it back. Calls that disagree in a cycle can outlast the rounds.
void ScriptWriter::write_remaining_functions()
{
    const std::vector<int> order = post_order(&ScriptWriter::is_function, true);
    for (int round = 0; round < 4; ++round) {
        bool all_real = true;
        for (int f : order)
            if (!state_[f].real) {
                write_real(f);
                all_real = false;
            }
        if (all_real) return;
    }
    for (int f : order)
        if (!state_[f].real)
            lines_.push_back("; " + std::string(items_[f].sym->name_view()) +
                             " is left as a placeholder: its calls disagree on its number of "
                             "arguments");
}

// Placeholders that make the symbols, bucket by bucket, in the order the
// run made them, where the script would otherwise make them in another
// order: that order is the order of !LIST and !SHOW.
std::vector<std::string> ScriptWriter::creations_in_order()
{
    std::map<std::pair<int, bool>, std::vector<int>> groups;
    for (size_t i = 0; i < items_.size(); ++i)
        if (created_at_[i] != -1)
            groups[{SymbolTable::hash_name(items_[i].sym->name_view()), items_[i].function}].push_back(
                static_cast<int>(i));
    std::vector<std::string> lines;
    for (auto& [key, group] : groups) {
        // Oldest first: the walk meets the newest of a bucket first.
        std::sort(group.begin(), group.end(),
                  [&](int a, int b) { return items_[a].walk_index > items_[b].walk_index; });
        size_t keep = group.size() - 1;  // the longest tail the script makes in order
        while (keep > 0 && created_at_[group[keep - 1]] < created_at_[group[keep]]) --keep;
        for (size_t g = 0; g < keep; ++g)
            lines.push_back(placeholder_text(group[g], items_[group[g]].param_count));
    }
    return lines;
}

std::string ScriptWriter::script()
{
    for (int i : post_order(&ScriptWriter::is_plain, false)) write_plain(i);
    for (int i : post_order(&ScriptWriter::is_recursive_variable, false)) write_recursive_variable(i);
    write_remaining_functions();
    std::string text;
    for (const std::string& line : creations_in_order()) text += line + "\n";
    for (const std::string& line : lines_) text += line + "\n";
    for (const Item& item : items_) {
        if (item.unsaved.empty()) continue;
        text += "; not saved, " + item.unsaved + ": " +
                (item.function ? format_function_definition(item.sym)
                               : format_variable_definition(item.sym)) +
                "\n";
    }
    return text;
}

}  // namespace

std::string workspace_script(const SymbolTable& table) { return ScriptWriter(table).script(); }

}  // namespace tav
