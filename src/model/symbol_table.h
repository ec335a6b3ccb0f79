#pragma once
#include <array>
#include <string_view>

#include "model/node.h"

namespace tav {

// All variables and user functions of a run: 37 buckets of singly linked
// chains, newest symbol at the head of its bucket.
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
    std::array<Symbol*, kBuckets> buckets_{};
};

}  // namespace tav
