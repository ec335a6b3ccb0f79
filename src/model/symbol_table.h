#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "model/node.h"

namespace tav {

// All variables and user functions of a run, found by name and kind, and
// visited in the order of 37 buckets of names, newest symbol first within
// a bucket. A name has at most one variable and one function at a time.
//
// The index is open addressing with linear probing. A slot holds the
// symbol's address with 16 bits of the name's hash in the bits above it
// (which an address does not use), so that a probe looks at the symbol
// itself only when those bits match.
class SymbolTable {
public:
    static constexpr int kBuckets = 37;

    SymbolTable() = default;
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    static int hash_name(std::string_view name);

    Symbol* lookup(std::string_view name, Kind kind) const;
    // Enters a symbol, name and kind filled in, as the newest of its
    // bucket. No symbol of the same name and kind may be in the table.
    void insert(Symbol* sym);
    // So that the next insert allocates nothing.
    void make_room()
    {
        if (5 * (indexed_ + vacated_ + 1) > 4 * index_.size()) rebuild_index();
    }
    // Takes the variable of that name out and returns it, or nullptr.
    Symbol* unlink_variable(std::string_view name);
    // Takes a symbol of the table out.
    void unlink(Symbol* sym);
    std::size_t size() const { return indexed_; }

    // Sorts symbols of the table into the order of for_each_symbol.
    static void sort_in_visiting_order(std::vector<Symbol*>& symbols);

    // The action may unlink the symbol it is given.
    template <class Action>
    void for_each_symbol(Action&& action) const
    {
        for (Symbol* s : in_visiting_order()) action(s);
    }
    // In no order, allocating nothing, so that it also works after memory
    // has run out; the action leaves the table as it is.
    template <class Action>
    void for_each_in_place(Action&& action) const
    {
        for (Slot slot : index_)
            if (slot != 0 && slot != kVacated) action(symbol_in(slot));
    }

private:
    using Slot = std::uintptr_t;
    static constexpr int kTagShift = 48;
    static constexpr Slot kAddressMask = (Slot{1} << kTagShift) - 1;

    static std::uint64_t index_hash(std::string_view name, Kind kind);
    static Slot tag_of(std::uint64_t hash) { return (hash >> kTagShift) << kTagShift; }
    static Symbol* symbol_in(Slot slot) { return reinterpret_cast<Symbol*>(slot & kAddressMask); }
    std::size_t index_slot(std::string_view name, Kind kind, std::uint64_t hash) const;
    std::size_t slot_for_new(std::string_view name, Kind kind, std::uint64_t hash) const;
    void rebuild_index();
    void renumber();
    std::vector<Symbol*> in_visiting_order() const;

    // A power of two in size, at most four fifths full, counting vacated
    // slots: a probe reads eight slots to a cache line, and compares their
    // tags before any name.
    std::vector<Slot> index_;
    std::size_t indexed_ = 0;
    std::size_t vacated_ = 0;
    // What a removed symbol leaves in its slot, so that the probes that
    // pass it go on; no lookup matches it.
    static constexpr Slot kVacated = 1;
    std::uint32_t last_serial_ = 0;
};

}  // namespace tav
