#include "model/symbol_table.h"

#include <algorithm>
#include <cstring>

#include "model/kinds.h"

namespace tav {

int SymbolTable::hash_name(std::string_view name)
{
    // Only the length sees characters after the tenth.
    unsigned sum = static_cast<unsigned>(name.size());
    for (size_t i = 0; i < name.size() && i < 10; ++i)
        sum += static_cast<unsigned char>(name[i]);
    return static_cast<int>(sum % kBuckets);
}

Symbol* SymbolTable::lookup(std::string_view name, int kind) const
{
    for (Symbol* s = buckets_[hash_name(name)]; s; s = s->next)
        if (s->kind == kind && name == s->name) return s;
    return nullptr;
}

void SymbolTable::insert(std::string_view name, int kind, Symbol* sym)
{
    size_t n = std::min<size_t>(name.size(), kMaxNameLength);
    std::memcpy(sym->name, name.data(), n);
    sym->name[n] = '\0';
    sym->kind = static_cast<short>(kind);
    Symbol*& head = buckets_[hash_name(sym->name)];
    sym->next = head;
    head = sym;
}

Symbol* SymbolTable::unlink_variable(std::string_view name)
{
    for (Symbol** link = &buckets_[hash_name(name)]; *link; link = &(*link)->next) {
        Symbol* s = *link;
        if (s->kind == K_VARIABLE && name == s->name) {
            *link = s->next;
            s->next = nullptr;
            return s;
        }
    }
    return nullptr;
}

void SymbolTable::unlink(Symbol* sym)
{
    for (Symbol** link = &buckets_[hash_name(sym->name)]; *link; link = &(*link)->next)
        if (*link == sym) {
            *link = sym->next;
            sym->next = nullptr;
            return;
        }
}

}  // namespace tav
