#include "model/symbol_table.h"

#include <algorithm>
#include <cstdint>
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
    if (index_.empty() || name.size() > kMaxNameLength) return nullptr;
    return index_[index_slot(name, kind)];
}

void SymbolTable::insert(std::string_view name, int kind, Symbol* sym)
{
    size_t n = std::min<size_t>(name.size(), kMaxNameLength);
    std::memcpy(sym->name, name.data(), n);
    sym->name[n] = '\0';
    sym->length = static_cast<std::uint8_t>(n);
    sym->kind = static_cast<short>(kind);
    sym->serial = ++inserted_;
    Symbol*& head = buckets_[hash_name(sym->name)];
    sym->next = head;
    if (head) head->pprev = &sym->next;
    sym->pprev = &head;
    head = sym;
    index_add(sym);
}

Symbol* SymbolTable::unlink_variable(std::string_view name)
{
    Symbol* s = lookup(name, K_VARIABLE);
    if (s) unlink(s);
    return s;
}

void SymbolTable::unlink(Symbol* sym)
{
    if (!sym->pprev) return;  // not in the table
    *sym->pprev = sym->next;
    if (sym->next) sym->next->pprev = sym->pprev;
    sym->next = nullptr;
    sym->pprev = nullptr;
    index_remove(sym);
}

// Bucket by bucket, and within a bucket the newest first.
void SymbolTable::sort_in_visiting_order(std::vector<Symbol*>& symbols)
{
    std::sort(symbols.begin(), symbols.end(), [](const Symbol* a, const Symbol* b) {
        int ha = hash_name({a->name, a->length}), hb = hash_name({b->name, b->length});
        return ha != hb ? ha < hb : a->serial > b->serial;
    });
}

Symbol SymbolTable::kVacated;

// FNV-1a over the name, then the kind.
std::size_t SymbolTable::index_hash(std::string_view name, int kind)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    h = (h ^ static_cast<std::uint64_t>(kind)) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

namespace {

// Names are short: comparing them in place beats a call of memcmp.
bool same_name(const Symbol* s, std::string_view name)
{
    if (s->length != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (s->name[i] != name[i]) return false;
    return true;
}

}  // namespace

// The slot holding the symbol of that name and kind, or the empty slot
// where it would go. Requires a non-empty index.
std::size_t SymbolTable::index_slot(std::string_view name, int kind) const
{
    const std::size_t mask = index_.size() - 1;
    std::size_t i = index_hash(name, kind) & mask;
    for (; index_[i]; i = (i + 1) & mask) {
        const Symbol* s = index_[i];
        if (s->kind == kind && same_name(s, name)) break;
    }
    return i;
}

// The slot of the symbol of that name and kind, or else the first vacated
// slot on the way to the empty one, or the empty one: a name removed and
// entered again, line after line, takes its old place.
std::size_t SymbolTable::slot_for_new(std::string_view name, int kind) const
{
    const std::size_t mask = index_.size() - 1;
    std::size_t vacated = index_.size();
    std::size_t i = index_hash(name, kind) & mask;
    for (; index_[i]; i = (i + 1) & mask) {
        const Symbol* s = index_[i];
        if (s == &kVacated) {
            if (vacated == index_.size()) vacated = i;
        } else if (s->kind == kind && same_name(s, name)) {
            return i;
        }
    }
    return vacated == index_.size() ? i : vacated;
}

void SymbolTable::index_add(Symbol* sym)
{
    if (2 * (indexed_ + vacated_ + 1) > index_.size()) rebuild_index();
    Symbol*& slot = index_[slot_for_new({sym->name, sym->length}, sym->kind)];
    if (slot == &kVacated) {
        --vacated_;
        ++indexed_;
    } else if (slot) {
        hides_ = true;  // a newer symbol of the same name and kind hides the older
    } else {
        ++indexed_;
    }
    slot = sym;
}

// Grows the index, or clears it of vacated slots when the symbols in it
// fill at most a quarter: then as many removals as insertions, however
// many, keep its size.
void SymbolTable::rebuild_index()
{
    std::size_t size = std::max<std::size_t>(64, index_.size());
    if (4 * (indexed_ + 1) > size) size *= 2;
    std::vector<Symbol*> old(size, nullptr);
    old.swap(index_);
    for (Symbol* s : old)
        if (s && s != &kVacated) index_[index_slot({s->name, s->length}, s->kind)] = s;
    vacated_ = 0;
}

// Takes the symbol out of the index. An older symbol of the same name and
// kind that is still in its bucket becomes the one found again.
void SymbolTable::index_remove(Symbol* sym)
{
    if (index_.empty()) return;
    const std::string_view name(sym->name, sym->length);
    Symbol*& slot = index_[index_slot(name, sym->kind)];
    if (slot != sym) return;
    slot = &kVacated;
    --indexed_;
    ++vacated_;
    if (!hides_) return;
    for (Symbol* s = buckets_[hash_name(name)]; s; s = s->next)
        if (s->kind == sym->kind && same_name(s, name)) {
            index_add(s);
            return;
        }
}

}  // namespace tav
