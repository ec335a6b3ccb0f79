#include "model/symbol_table.h"

#include <cassert>
#include <cstdint>

namespace tav {

static_assert(sizeof(std::uintptr_t) == 8, "the index keeps a hash in the top bits of an address");

int SymbolTable::hash_name(std::string_view name)
{
    // Only the length sees characters after the tenth.
    unsigned sum = static_cast<unsigned>(name.size());
    for (size_t i = 0; i < name.size() && i < 10; ++i)
        sum += static_cast<unsigned char>(name[i]);
    return static_cast<int>(sum % kBuckets);
}

namespace {

// Names are short: comparing them in place beats a call of memcmp.
bool same_name(const Symbol* s, std::string_view name)
{
    if (s->length != name.size()) return false;
    const char* stored = s->name();
    for (std::size_t i = 0; i < name.size(); ++i)
        if (stored[i] != name[i]) return false;
    return true;
}

}  // namespace

// FNV-1a over the name, then the kind; the top bits are the slot's tag,
// the bottom ones its place.
std::uint64_t SymbolTable::index_hash(std::string_view name, Kind kind)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    h = (h ^ static_cast<std::uint64_t>(kind)) * 1099511628211ull;
    return h ^ (h >> 29);
}

// The slot holding the symbol of that name and kind, or the empty slot
// where it would go. Requires a non-empty index.
std::size_t SymbolTable::index_slot(std::string_view name, Kind kind, std::uint64_t hash) const
{
    const std::size_t mask = index_.size() - 1;
    const Slot tag = tag_of(hash);
    std::size_t i = hash & mask;
    for (; index_[i]; i = (i + 1) & mask) {
        const Slot slot = index_[i];
        if ((slot & ~kAddressMask) != tag || slot == kVacated) continue;
        const Symbol* s = symbol_in(slot);
        if (s->kind == kind && same_name(s, name)) break;
    }
    return i;
}

// The first vacated slot on the way to the empty one, or the empty one: a
// name removed and entered again, line after line, takes its old place.
std::size_t SymbolTable::slot_for_new(std::string_view name, Kind kind, std::uint64_t hash) const
{
    const std::size_t mask = index_.size() - 1;
    std::size_t i = hash & mask;
    for (; index_[i]; i = (i + 1) & mask)
        if (index_[i] == kVacated) break;
    assert(index_[index_slot(name, kind, hash)] == 0);
    (void)name;
    (void)kind;
    return i;
}

Symbol* SymbolTable::lookup(std::string_view name, Kind kind) const
{
    if (index_.empty() || name.size() > kMaxNameLength) return nullptr;
    return symbol_in(index_[index_slot(name, kind, index_hash(name, kind))]);
}

void SymbolTable::insert(Symbol* sym)
{
    const auto address = reinterpret_cast<Slot>(sym);
    assert((address & ~kAddressMask) == 0 && address != kVacated);
    make_room();
    if (last_serial_ == UINT32_MAX) renumber();
    sym->serial = ++last_serial_;
    const std::string_view name = sym->name_view();
    const std::uint64_t hash = index_hash(name, sym->kind);
    Slot& slot = index_[slot_for_new(name, sym->kind, hash)];
    if (slot == kVacated) --vacated_;
    ++indexed_;
    slot = tag_of(hash) | address;
}

Symbol* SymbolTable::unlink_variable(std::string_view name)
{
    Symbol* s = lookup(name, K_VARIABLE);
    if (s) unlink(s);
    return s;
}

void SymbolTable::unlink(Symbol* sym)
{
    const std::string_view name = sym->name_view();
    Slot& slot = index_[index_slot(name, sym->kind, index_hash(name, sym->kind))];
    assert(symbol_in(slot) == sym);
    slot = kVacated;
    --indexed_;
    ++vacated_;
}

// Grows the index, or clears it of vacated slots when the symbols in it
// fill at most two fifths: then as many removals as insertions, however
// many, keep its size.
void SymbolTable::rebuild_index()
{
    std::size_t size = std::max<std::size_t>(64, index_.size());
    if (5 * (indexed_ + 1) > 2 * size) size *= 2;
    std::vector<Slot> old(size, 0);
    old.swap(index_);
    const std::size_t mask = size - 1;
    for (Slot slot : old) {
        if (slot == 0 || slot == kVacated) continue;
        const Symbol* s = symbol_in(slot);
        std::size_t i = index_hash(s->name_view(), s->kind) & mask;
        while (index_[i]) i = (i + 1) & mask;
        index_[i] = slot;
    }
    vacated_ = 0;
}

// The serial numbers have run out: the symbols are numbered again from 1,
// in the same order.
void SymbolTable::renumber()
{
    std::vector<Symbol*> symbols;
    for (Slot slot : index_)
        if (slot != 0 && slot != kVacated) symbols.push_back(symbol_in(slot));
    std::sort(symbols.begin(), symbols.end(),
              [](const Symbol* a, const Symbol* b) { return a->serial < b->serial; });
    last_serial_ = 0;
    for (Symbol* s : symbols) s->serial = ++last_serial_;
}

std::vector<Symbol*> SymbolTable::in_visiting_order() const
{
    std::vector<Symbol*> symbols;
    symbols.reserve(indexed_);
    for (Slot slot : index_)
        if (slot != 0 && slot != kVacated) symbols.push_back(symbol_in(slot));
    sort_in_visiting_order(symbols);
    return symbols;
}

// Bucket by bucket, and within a bucket the newest first.
void SymbolTable::sort_in_visiting_order(std::vector<Symbol*>& symbols)
{
    std::vector<std::pair<std::uint64_t, Symbol*>> keyed;
    keyed.reserve(symbols.size());
    for (Symbol* s : symbols) {
        const auto bucket = static_cast<std::uint64_t>(hash_name(s->name_view()));
        keyed.emplace_back(bucket << 32 | (UINT32_MAX - s->serial), s);
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) symbols[i] = keyed[i].second;
}

}  // namespace tav
