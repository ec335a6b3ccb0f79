#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/node.h"

namespace tav {

// All variables and user functions of a run: 37 buckets of doubly linked
// chains, newest symbol at the head of its bucket. The buckets give the
// order in which symbols are listed; lookups go through an open-addressing
// index by name and kind, so that they stay fast however many symbols a run
// defines.
class SymbolTable {
public:
    static constexpr int kBuckets = 37;

    SymbolTable() = default;
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    static int hash_name(std::string_view name);

    Symbol* lookup(std::string_view name, int kind) const;
    // Fills in name and kind and puts the symbol at the head of its bucket.
    void insert(std::string_view name, int kind, Symbol* sym);
    // Unlinks the variable of that name and returns it, or nullptr.
    Symbol* unlink_variable(std::string_view name);
    // Unlinks this very symbol (used for superseded parameter symbols).
    void unlink(Symbol* sym);

    // Sorts symbols of the table into the order of for_each_symbol.
    static void sort_in_visiting_order(std::vector<Symbol*>& symbols);

    template <class Action>
    void for_each_symbol(Action&& action) const
    {
        for (Symbol* head : buckets_)
            for (Symbol* s = head; s;) {
                Symbol* next = s->next;  // the action may unlink `s`
                action(s);
                s = next;
            }
    }

private:
    static std::size_t index_hash(std::string_view name, int kind);
    std::size_t index_slot(std::string_view name, int kind) const;
    std::size_t slot_for_new(std::string_view name, int kind) const;
    void index_add(Symbol* sym);
    void index_remove(Symbol* sym);
    void rebuild_index();

    std::array<Symbol*, kBuckets> buckets_{};
    // Linear probing; a power of two in size, at most half full, counting
    // the slots of removed symbols. Holds the newest symbol of each name and
    // kind.
    std::vector<Symbol*> index_;
    std::size_t indexed_ = 0;
    std::size_t vacated_ = 0;  // slots holding &kVacated
    // What a removed symbol leaves in its slot, so that the probes that
    // pass it go on. Its kind is none, so no lookup stops at it.
    static Symbol kVacated;
    bool hides_ = false;  // some symbol was ever hidden by a newer one
    std::uint64_t inserted_ = 0;
};

}  // namespace tav
