#include "script/definition_order.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "model/symbol_table.h"

namespace tav::script {

namespace {

// The order of the steps. Its nodes are the items' definitions and, for
// each component, a node that stands for "the component and all it reaches
// have their own definitions". Hard edges must hold; a definition also
// waits until what it names exists (a placeholder or its own definition),
// and a variable until the older variables of its bucket exist. When
// nothing is ready, the oldest thing that something waits for gets a
// placeholder.
class Orderer {
public:
    Orderer(const std::vector<Item>& items, const std::vector<std::vector<int>>& deps, int components,
            const std::vector<int>& keys)
        : items_(items), deps_(deps), n_(static_cast<int>(items.size())), keys_(keys),
          hard_out_(n_ + components), hard_left_(n_ + components, 0), waits_for_(n_),
          waited_by_(n_), created_(n_, false), real_(n_, false), emitted_(n_ + components, false),
          arity_(n_, -1)
    {
        build(deps);
    }

    std::vector<Step> order();

private:
    bool holds(int v) const { return !items_[v].function && items_[v].held != Held::kNo; }
    // A variable assigned with its own definitions in force that names
    // `of`: it cannot come first.
    bool needs_real(int v, int of) const
    {
        return !items_[v].function && !holds(v) &&
               std::find(deps_[v].begin(), deps_[v].end(), of) != deps_[v].end();
    }
    void hard(int from, int to)
    {
        hard_out_[from].push_back(to);
        ++hard_left_[to];
    }
    void wait(int node, int item)
    {
        waits_for_[node].push_back(item);
        waited_by_[item].push_back(node);
    }
    void build(const std::vector<std::vector<int>>& deps);
    void build_buckets();
    void became_hard_ready(int node);
    void release(int node);
    void created(int item);
    void create_older_of_bucket(int v, int by);
    void placeholder(int item, int arity, Why why, int by);
    void define(int item);
    Why why_placeholder(int item, int by) const;
    int arity_for(int item, int by) const;
    int oldest_left(bool functions_only) const;

    const std::vector<Item>& items_;
    const std::vector<std::vector<int>>& deps_;
    const int n_;
    const std::vector<int>& keys_;
    std::vector<std::vector<int>> hard_out_;
    std::vector<int> hard_left_;
    std::vector<std::vector<int>> waits_for_;  // items that must exist first
    std::vector<std::vector<int>> waited_by_;
    std::vector<int> waiting_;                 // how many of waits_for_ do not exist yet
    std::vector<std::vector<int>> bucket_of_;  // each variable's bucket, oldest first
    std::vector<int> bucket_index_, bucket_place_;
    std::vector<bool> created_, real_, emitted_;
    std::vector<int> arity_;  // functions: the parameters in force, -1 before any
    using Entry = std::pair<int, int>;  // key, node
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> ready_;
    // Items that a hard-ready definition waits for: key, key of the waiter,
    // item, waiter. Those that can have their own definitions only after
    // the waiter's must have placeholders: they get them at their age.
    using Want = std::tuple<int, int, int, int>;
    using Wants = std::priority_queue<Want, std::vector<Want>, std::greater<>>;
    bool take_want(Wants& wants, Want& want);
    Wants wanted_, certain_;
    std::vector<Step> steps_;
};

void Orderer::build(const std::vector<std::vector<int>>& deps)
{
    for (int i = 0; i < n_; ++i) {
        const Item& item = items_[i];
        hard(i, n_ + item.component);
        for (int d : deps[i])
            if (items_[d].component != item.component) hard(n_ + items_[d].component, n_ + item.component);
        if (!item.function && !holds(i)) {
            // Assigned once all it reaches has its own definition.
            for (int d : deps[i]) hard(n_ + items_[d].component, i);
            continue;
        }
        for (int v : item.vars) wait(i, v);
        for (const Call& c : item.calls) {
            wait(i, c.callee);
            const bool stands_in = holds(i) && c.outer;
            const bool other_count = c.args != items_[c.callee].params;
            if ((stands_in || other_count) && c.callee != i) hard(i, c.callee);
        }
        if (holds(i))
            for (int v : item.shallow) hard(i, v);  // its formula evaluates them: they stand in
    }
    build_buckets();
    waiting_.assign(n_, 0);
    for (int i = 0; i < n_; ++i) waiting_[i] = static_cast<int>(waits_for_[i].size());
}

// Variables are made in the order of their keys within a bucket, which is
// the order !LIST shows them in.
void Orderer::build_buckets()
{
    std::unordered_map<int, int> bucket_number;
    bucket_index_.assign(n_, -1);
    bucket_place_.assign(n_, -1);
    std::vector<int> variables;
    for (int i = 0; i < n_; ++i)
        if (!items_[i].function) variables.push_back(i);
    std::sort(variables.begin(), variables.end(), [&](int a, int b) { return keys_[a] < keys_[b]; });
    for (int v : variables) {
        const int hash = SymbolTable::hash_name(items_[v].sym->name_view());
        auto [it, added] = bucket_number.try_emplace(hash, static_cast<int>(bucket_of_.size()));
        if (added) bucket_of_.emplace_back();
        std::vector<int>& bucket = bucket_of_[it->second];
        if (!bucket.empty()) wait(v, bucket.back());
        bucket_index_[v] = it->second;
        bucket_place_[v] = static_cast<int>(bucket.size());
        bucket.push_back(v);
    }
}

void Orderer::became_hard_ready(int node)
{
    if (node >= n_) return release(node);  // a component's node: nothing to write
    if (waiting_[node] == 0) {
        ready_.push({keys_[node], node});
        return;
    }
    for (int w : waits_for_[node]) {
        if (created_[w]) continue;
        const Why why = why_placeholder(w, node);
        const bool certain = why == Why::kHold || why == Why::kArity || w == node || needs_real(w, node);
        (certain ? certain_ : wanted_).push({keys_[w], keys_[node], w, node});
    }
}

// The oldest want that still waits, if any.
bool Orderer::take_want(Wants& wants, Want& want)
{
    while (!wants.empty()) {
        want = wants.top();
        const auto [key, waiter_key, w, by] = want;
        if (!created_[w] && !emitted_[by]) return true;
        wants.pop();
    }
    return false;
}

void Orderer::release(int node)
{
    emitted_[node] = true;
    for (int next : hard_out_[node])
        if (--hard_left_[next] == 0) became_hard_ready(next);
}

void Orderer::created(int item)
{
    created_[item] = true;
    for (int node : waited_by_[item])
        if (--waiting_[node] == 0 && hard_left_[node] == 0 && !emitted_[node])
            ready_.push({keys_[node], node});
}

void Orderer::create_older_of_bucket(int v, int by)
{
    if (items_[v].function) return;
    const std::vector<int>& bucket = bucket_of_[bucket_index_[v]];
    for (int p = 0; p < bucket_place_[v]; ++p)
        if (!created_[bucket[p]]) placeholder(bucket[p], 0, Why::kListOrder, by);
}

void Orderer::placeholder(int item, int arity, Why why, int by)
{
    create_older_of_bucket(item, by);
    Step step;
    step.kind = Step::kPlaceholder;
    step.sym = items_[item].sym;
    step.arity = arity;
    step.why = why;
    step.by = items_[by].sym;
    steps_.push_back(std::move(step));
    if (items_[item].function) arity_[item] = arity;
    if (!created_[item]) created(item);
}

// Why `by`, which waits for `item`, needs it to exist before it is defined.
Why Orderer::why_placeholder(int item, int by) const
{
    const Item& waiter = items_[by];
    if (!items_[item].function && !waiter.function && bucket_index_[item] == bucket_index_[by] &&
        bucket_place_[item] < bucket_place_[by] &&
        std::find(waiter.vars.begin(), waiter.vars.end(), item) == waiter.vars.end())
        return Why::kListOrder;
    if (holds(by)) {
        if (std::find(waiter.shallow.begin(), waiter.shallow.end(), item) != waiter.shallow.end())
            return Why::kHold;
        for (const Call& c : waiter.calls)
            if (c.callee == item && c.outer) return Why::kHold;
    }
    for (const Call& c : waiter.calls)
        if (c.callee == item && c.args != items_[item].params) return Why::kArity;
    return Why::kForward;
}

// The number of parameters a placeholder of `item` needs for `by`.
int Orderer::arity_for(int item, int by) const
{
    for (const Call& c : items_[by].calls)
        if (c.callee == item) return c.args;
    return items_[item].params;
}

// Every call of the line finds its function with as many parameters as it
// has arguments, so that it is read without a report: a placeholder with
// that count goes first where the function in force has another. A
// function already defined keeps its definition: only functions that call
// each other with wrong counts in a circle come to that, and the call is
// then read with its report, as the run read it.
//
// A body that calls one function with different counts reports the
// mismatch whatever is in force, as it did when it was read in the run.
void Orderer::define(int item)
{
    const Item& it = items_[item];
    for (int w : waits_for_[item])
        if (!created_[w]) placeholder(w, arity_for(w, item), why_placeholder(w, item), item);
    for (const Call& c : it.calls) {
        const auto same_callee = std::count_if(it.calls.begin(), it.calls.end(),
                                               [&](const Call& other) { return other.callee == c.callee; });
        const int in_force = real_[c.callee] ? items_[c.callee].params : arity_[c.callee];
        if (in_force != c.args && !real_[c.callee] && same_callee == 1)
            placeholder(c.callee, c.args, c.args == items_[c.callee].params ? Why::kForward : Why::kArity,
                        item);
    }
    create_older_of_bucket(item, item);
    Step step;
    step.kind = Step::kDefinition;
    step.sym = it.sym;
    step.held = it.held;
    steps_.push_back(std::move(step));
    real_[item] = true;
    if (it.function) arity_[item] = it.params;
    if (!created_[item]) created(item);
    release(item);
}

int Orderer::oldest_left(bool functions_only) const
{
    int oldest = -1;
    for (int i = 0; i < n_; ++i)
        if (!emitted_[i] && (items_[i].function || !functions_only) &&
            (oldest == -1 || keys_[i] < keys_[oldest]))
            oldest = i;
    return oldest;
}

std::vector<Step> Orderer::order()
{
    for (int node = 0; node < static_cast<int>(hard_left_.size()); ++node)
        if (hard_left_[node] == 0) became_hard_ready(node);
    int defined = 0;
    while (defined < n_) {
        while (!ready_.empty() && emitted_[ready_.top().second]) ready_.pop();
        Want want;
        const bool certain = take_want(certain_, want);
        if (!ready_.empty() && (!certain || std::get<0>(want) >= ready_.top().first)) {
            const int node = ready_.top().second;
            ready_.pop();
            define(node);
            ++defined;
            continue;
        }
        // A placeholder that must come, at its age; or, when nothing is
        // ready, one for the oldest item that a hard-ready definition
        // waits for.
        if (certain || take_want(wanted_, want)) {
            const auto [key, waiter_key, w, by] = want;
            placeholder(w, arity_for(w, by), why_placeholder(w, by), by);
            continue;
        }
        // Only functions that call each other with wrong counts in a circle
        // hold the rest up: the oldest goes first. (Of all items, should
        // that ever be needed, so that the order always ends.)
        int oldest = oldest_left(true);
        if (oldest == -1) oldest = oldest_left(false);
        define(oldest);
        ++defined;
    }
    return std::move(steps_);
}

}  // namespace

std::vector<Step> order_definitions(const std::vector<Item>& items, const std::vector<std::vector<int>>& deps,
                                    int components, const std::vector<int>& keys)
{
    return Orderer(items, deps, components, keys).order();
}

}  // namespace tav::script
