#include "model/line_transaction.h"

#include <algorithm>

#include "model/symbol_table.h"

namespace tav {

std::vector<Node*> LineTransaction::references_in_order(const Symbol* var) const
{
    std::vector<Trees::Reference> refs = trees_.stored_references(var);  // newest first
    std::erase_if(refs, [&](const Trees::Reference& r) { return r.owner == var; });
    std::reverse(refs.begin(), refs.end());
    if (refs.size() > 1) {
        auto key = [](const Symbol* owner) {
            return std::make_pair(SymbolTable::hash_name(owner->name_view()), ~owner->serial);
        };
        std::stable_sort(refs.begin(), refs.end(), [&](const auto& a, const auto& b) {
            return key(a.owner) < key(b.owner);
        });
    }
    std::vector<Node*> nodes;
    nodes.reserve(refs.size());
    for (const Trees::Reference& r : refs) nodes.push_back(r.node);
    return nodes;
}

// What may run out of memory comes first: until the definition is set,
// the tree is still the statement's, and nothing has changed.
void LineTransaction::replace_definition(Symbol* var, Node* def)
{
    trees_.adopt(def, var);
    changes_.push_back({var->def, var, nullptr, true});
    var->def = def;
}

// The change is recorded before the reference leaves its list, so that
// running out of memory leaves it as it was.
void LineTransaction::freeze(Node* ref, double value)
{
    trees_.definitions_changed();
    changes_.push_back({ref, ref->sym, nullptr, false});
    changes_.back().owner = trees_.unlist(ref);
    ref->kind = K_NUMBER;
    ref->value = value;
}

void LineTransaction::commit()
{
    for (const Change& c : changes_) {
        if (c.definition)
            trees_.free_tree(c.node);
        else
            trees_.drop_ref(c.sym);
    }
    changes_.clear();
}

// Newest first; the freezes before the definitions, since a freeze may
// lie inside a definition that the line installed.
void LineTransaction::undo()
{
    if (!changes_.empty()) trees_.definitions_changed();
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        if (it->definition) continue;
        it->node->kind = K_VARIABLE;
        it->node->sym = it->sym;
        trees_.relist(it->node, it->owner);
    }
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        if (!it->definition) continue;
        trees_.free_tree(it->sym->def);
        it->sym->def = it->node;
    }
    changes_.clear();
}

}  // namespace tav
