#include "script/workspace_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "model/kinds.h"
#include "script/definition_order.h"
#include "script/workspace_items.h"

namespace tav::script {

namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// A name made of a stem and a number, such as S2.
std::string numbered(std::string_view stem, int number)
{
    return std::string(stem).append(std::to_string(number));
}

// What every definition names, read without recursion.
class Reader {
public:
    Reader(const SymbolTable& table, std::vector<Item>& items,
           const std::unordered_map<const Symbol*, int>& index, std::set<std::string>& names)
        : table_(table), items_(items), index_(index), names_(names) {}

    void read(int self)
    {
        Item& item = items_[self];
        pending_.clear();
        pending_.push_back({item.sym->def, false});
        while (!pending_.empty()) {
            auto [n, in_arguments] = pending_.back();
            pending_.pop_back();
            if (!n) continue;
            switch (n->kind) {
            case K_NUMBER:
                if (std::isnan(n->value)) item.holds_nan = true;
                break;
            case K_VARIABLE: variable(item, self, n, in_arguments); break;
            case K_FUNCTION: call(item, n, in_arguments); break;
            default:
                pending_.push_back({n->right, in_arguments});
                pending_.push_back({n->left, in_arguments});
            }
        }
    }

private:
    // A reference to a variable that a failed line made, and removed again,
    // finds the variable of that name when it is evaluated; the script
    // writes it after that variable.
    void variable(Item& item, int self, const Node* n, bool in_arguments)
    {
        const Symbol* s = n->sym;
        if (s->kind == K_PARAMETER) return;  // of the function whose body this is
        names_.insert(std::string(s->name_view()));
        if (s->removed) s = table_.lookup(s->name_view(), K_VARIABLE);
        auto found = s ? index_.find(s) : index_.end();
        if (found == index_.end() || items_[found->second].function) return;  // written by name
        const int v = found->second;
        if (v == self) {
            item.names_itself = true;
            return;
        }
        add_once(item.vars, v);
        if (!in_arguments) add_once(item.shallow, v);
    }

    void call(Item& item, const Node* n, bool in_arguments)
    {
        int args = 0;
        for (const Node* cell = n->right; cell; cell = cell->right) {
            ++args;
            pending_.push_back({cell->left, true});
        }
        auto found = index_.find(n->sym);
        if (found == index_.end()) return;  // never defined: written as it is
        auto same = std::find_if(item.calls.begin(), item.calls.end(), [&](const Call& c) {
            return c.callee == found->second && c.args == args;
        });
        if (same == item.calls.end())
            item.calls.push_back({found->second, args, !in_arguments});
        else
            same->outer = same->outer || !in_arguments;
    }

    static void add_once(std::vector<int>& list, int v)
    {
        if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
    }

    const SymbolTable& table_;
    std::vector<Item>& items_;
    const std::unordered_map<const Symbol*, int>& index_;
    std::set<std::string>& names_;
    std::vector<std::pair<const Node*, bool>> pending_;
};

// Everything a definition depends on: what it names and what it calls.
std::vector<int> dependencies(const Item& item, int self)
{
    std::vector<int> deps = item.vars;
    for (const Call& c : item.calls)
        if (std::find(deps.begin(), deps.end(), c.callee) == deps.end()) deps.push_back(c.callee);
    if (item.names_itself) deps.push_back(self);
    return deps;
}

// Tarjan's strongly connected components, without recursion; returns
// their number. Components are numbered with their dependencies first.
int find_components(std::vector<Item>& items, const std::vector<std::vector<int>>& deps)
{
    const int n = static_cast<int>(items.size());
    std::vector<int> order(n, -1), low(n, 0);
    std::vector<bool> on_stack(n, false);
    std::vector<int> stack;
    std::vector<std::pair<int, size_t>> work;
    int counter = 0, components = 0;
    for (int root = 0; root < n; ++root) {
        if (order[root] != -1) continue;
        auto enter = [&](int v) {
            order[v] = low[v] = counter++;
            stack.push_back(v);
            on_stack[v] = true;
            work.push_back({v, 0});
        };
        enter(root);
        while (!work.empty()) {
            auto& [v, next] = work.back();
            if (next < deps[v].size()) {
                const int w = deps[v][next++];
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
            int w;
            do {
                w = stack.back();
                stack.pop_back();
                on_stack[w] = false;
                items[w].component = components;
            } while (w != done);
            ++components;
        }
    }
    return components;
}

// The keys that a run which loaded `steps` would give the items: the order
// in which the steps make them.
std::vector<int> keys_after(const std::vector<Step>& steps,
                            const std::unordered_map<const Symbol*, int>& index, int n)
{
    std::vector<int> keys(n, -1);
    int next = 0;
    for (const Step& s : steps) {
        const int i = index.at(s.sym);
        if (keys[i] == -1) keys[i] = next++;
    }
    return keys;
}

// Copies a variable's formula as loading evaluates it while what it names
// stands in: the variables outside calls' arguments and the calls
// themselves become numbers, and, with `numbers`, every number too.
class StandInCopy {
public:
    StandInCopy(Trees& trees, const std::vector<double>& values,
                const std::unordered_map<const Symbol*, int>& index, const SymbolTable& table)
        : trees_(trees), values_(values), index_(index), table_(table) {}

    Node* copy(const Node* tree, const std::optional<double>& numbers)
    {
        Node* root = nullptr;
        std::vector<std::pair<const Node*, Node**>> pending{{tree, &root}};
        while (!pending.empty()) {
            auto [n, into] = pending.back();
            pending.pop_back();
            if (!n) continue;
            if (n->kind == K_NUMBER) {
                *into = trees_.make_number(numbers ? *numbers : n->value);
            } else if (n->kind == K_VARIABLE) {
                *into = trees_.make_number(value_of(variable_item(n->sym)));
            } else if (n->kind == K_FUNCTION) {
                auto found = index_.find(n->sym);
                *into = trees_.make_number(found == index_.end() ? 0 : values_[found->second]);
            } else {
                *into = trees_.make_node(n->kind, nullptr, nullptr);
                pending.push_back({n->right, &(*into)->right});
                pending.push_back({n->left, &(*into)->left});
            }
        }
        return root;
    }

private:
    int variable_item(const Symbol* s) const
    {
        if (s->removed) s = table_.lookup(s->name_view(), K_VARIABLE);
        auto found = s ? index_.find(s) : index_.end();
        return found == index_.end() ? -1 : found->second;
    }
    double value_of(int item) const { return item == -1 ? 0 : values_[item]; }

    Trees& trees_;
    const std::vector<double>& values_;
    const std::unordered_map<const Symbol*, int>& index_;
    const SymbolTable& table_;
};

// Names for the helper variables of one definition that no definition
// uses: NAN for a value that is not a number (NAN2 and on when that is
// taken), S1, S2 and on for stand-ins.
class HelperNames {
public:
    explicit HelperNames(const std::set<std::string>& taken) : taken_(taken) {}

    std::string not_a_number()
    {
        for (int number = 2; taken_.count(nan_); ++number) nan_ = numbered("NAN", number);
        return nan_;
    }
    std::string stand_in()
    {
        std::string name;
        do name = numbered("S", ++stand_ins_);
        while (taken_.count(name));
        return name;
    }

private:
    const std::set<std::string>& taken_;
    std::string nan_ = "NAN";
    int stand_ins_ = 0;
};

class Planner {
public:
    Planner(const SymbolTable& table, Trees& trees, Trial& trial)
        : table_(table), trees_(trees), trial_(trial) {}

    Plan plan();

private:
    void collect();
    void decide_how_variables_are_assigned();
    std::vector<Step> order_steps();
    void choose_stand_ins(std::vector<Step>& steps);
    bool stands_in_safely(const Item& item, const std::optional<double>& numbers);
    void add_helpers(Step& step, const Item& item, const std::optional<double>& numbers);

    const SymbolTable& table_;
    Trees& trees_;
    Trial& trial_;
    std::vector<Item> items_;
    std::unordered_map<const Symbol*, int> index_;
    std::vector<std::vector<int>> deps_;
    int components_ = 0;
    std::set<std::string> names_;  // every variable name a definition uses
    std::vector<double> values_;   // what each placeholder holds
};

void Planner::collect()
{
    table_.for_each_symbol([&](Symbol* s) {
        const bool variable = s->is_listed();
        if (!variable && !is_defined_function(s)) return;
        Item item;
        item.sym = s;
        item.function = !variable;
        if (variable) names_.insert(std::string(s->name_view()));
        if (item.function)
            for (const Symbol* p = s->first_param; p; p = p->next_param) {
                ++item.params;
                names_.insert(std::string(p->name_view()));
            }
        index_[s] = static_cast<int>(items_.size());
        items_.push_back(std::move(item));
    });
    Reader reader(table_, items_, index_, names_);
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) reader.read(i);
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) deps_.push_back(dependencies(items_[i], i));
    components_ = find_components(items_, deps_);
}

void Planner::decide_how_variables_are_assigned()
{
    std::vector<int> size(components_, 0);
    for (const Item& item : items_) ++size[item.component];
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        Item& item = items_[i];
        if (item.function) continue;
        if (size[item.component] > 1 || item.names_itself) {
            item.held = Held::kCycle;
            continue;
        }
        if (std::any_of(item.calls.begin(), item.calls.end(),
                        [&](const Call& c) { return c.args != items_[c.callee].params; })) {
            item.held = Held::kArguments;
            continue;
        }
        switch (trial_.evaluate(item.sym->def)) {
        case TrialResult::kValue: break;
        case TrialResult::kOverflow: item.held = Held::kOverflow; break;
        case TrialResult::kTooDeep: item.held = Held::kTooDeep; break;
        }
    }
}

// Ordered again with the keys a loading run would give the items, until
// the order is the one it would find: then !SHOW prints the same after
// loading.
std::vector<Step> Planner::order_steps()
{
    const int n = static_cast<int>(items_.size());
    std::vector<int> by_age(n);
    for (int i = 0; i < n; ++i) by_age[i] = i;
    std::sort(by_age.begin(), by_age.end(),
              [&](int a, int b) { return items_[a].sym->serial < items_[b].sym->serial; });
    std::vector<int> keys(n);
    for (int k = 0; k < n; ++k) keys[by_age[k]] = k;
    std::vector<Step> steps;
    for (int round = 0; round < 8; ++round) {
        steps = order_definitions(items_, deps_, components_, keys);
        std::vector<int> after = keys_after(steps, index_, n);
        if (after == keys) break;
        keys = std::move(after);
    }
    return steps;
}

bool Planner::stands_in_safely(const Item& item, const std::optional<double>& numbers)
{
    StandInCopy copier(trees_, values_, index_, table_);
    Node* copy = copier.copy(item.sym->def, numbers);
    const TrialResult result = trial_.evaluate(copy);
    trees_.free_tree(copy);
    return result == TrialResult::kValue;
}

// The helpers a definition needs: one that holds a number that is not a
// number, or, with `numbers`, one for each of its numbers, standing in as
// that value while it is read.
void Planner::add_helpers(Step& step, const Item& item, const std::optional<double>& numbers)
{
    HelperNames names(names_);
    if (!numbers) {
        if (item.holds_nan) step.helpers.push_back({names.not_a_number(), kNotANumber, 0, false});
        return;
    }
    std::vector<const Node*> pending{item.sym->def};
    while (!pending.empty()) {
        const Node* n = pending.back();
        pending.pop_back();
        if (!n) continue;
        if (n->kind == K_NUMBER) {
            const auto bits = std::bit_cast<std::uint64_t>(n->value);
            auto same = std::find_if(step.helpers.begin(), step.helpers.end(), [&](const Helper& h) {
                return std::bit_cast<std::uint64_t>(h.value) == bits;
            });
            if (same == step.helpers.end())
                step.helpers.push_back({names.stand_in(), n->value, *numbers, true});
            continue;
        }
        if (n->kind == K_VARIABLE) continue;
        pending.push_back(n->right);
        pending.push_back(n->left);
    }
}

// What the placeholders hold, 0, 1 or a value that is not a number, so that
// each variable assigned while they stand in gets a value: the first such
// variable to need a value fixes it. Where none does, the variable's own
// numbers stand in too.
void Planner::choose_stand_ins(std::vector<Step>& steps)
{
    values_.assign(items_.size(), 0);
    std::vector<bool> fixed(items_.size(), false);
    for (Step& step : steps) {
        if (step.kind != Step::kDefinition || step.held == Held::kNo) continue;
        const Item& item = items_[index_.at(step.sym)];
        std::vector<int> standing = item.shallow;
        for (const Call& c : item.calls)
            if (c.outer) standing.push_back(c.callee);
        std::optional<double> numbers;
        bool safe = stands_in_safely(item, numbers);
        for (double value : {1.0, kNotANumber}) {
            if (safe) break;
            const std::vector<double> before = values_;
            for (int s : standing)
                if (!fixed[s]) values_[s] = value;
            safe = stands_in_safely(item, numbers);
            if (!safe) values_ = before;
        }
        for (double stand_in : {0.0, 1.0, kNotANumber}) {
            if (safe) break;
            numbers = stand_in;
            safe = stands_in_safely(item, numbers);
        }
        if (!safe) {
            step.kind = Step::kUnsaved;
            continue;
        }
        for (int s : standing) fixed[s] = true;
        add_helpers(step, item, numbers);
    }
    for (Step& step : steps) {
        if (step.kind == Step::kDefinition && step.held == Held::kNo)
            add_helpers(step, items_[index_.at(step.sym)], std::nullopt);
        if (step.kind == Step::kPlaceholder) step.value = values_[index_.at(step.sym)];
    }
}

Plan Planner::plan()
{
    collect();
    decide_how_variables_are_assigned();
    Plan plan;
    plan.steps = order_steps();
    choose_stand_ins(plan.steps);
    for (const Step& s : plan.steps) {
        if (s.kind != Step::kDefinition) continue;
        if (s.sym->kind == K_FUNCTION)
            ++plan.functions;
        else
            ++plan.variables;
    }
    return plan;
}

}  // namespace

Plan make_plan(const SymbolTable& table, Trees& trees, Trial& trial)
{
    return Planner(table, trees, trial).plan();
}

}  // namespace tav::script
