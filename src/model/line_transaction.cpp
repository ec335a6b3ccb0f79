/*
 * Logs replaced definitions and frozen references, so that commit() can release what they held or
 * undo() can put it back.
 */
#include "model/line_transaction.h"

namespace tav {

void LineTransaction::replace_definition(Symbol* var, Node* def)
{
    changes_.push_back({var->def, var, nullptr, true});
    var->def = def;
    trees_.adopt(def, var);
}

void LineTransaction::freeze(Node* ref, double value)
{
    // unlist() must run before the value is written: `value` and `ref` share storage, so the
    // node's list entry would be lost.
    changes_.push_back({ref, ref->sym, trees_.unlist(ref), false});
    ref->kind = K_NUMBER;
    ref->value = value;
    ref->sym = nullptr;
}

void LineTransaction::commit()
{
    for (const Change& c : changes_) {
        if (c.definition)
            trees_.free_tree(c.node);
        else
            Trees::drop_ref(c.sym);
    }
    changes_.clear();
}

// Newest first; the freezes before the definitions, since a freeze may
// lie inside a definition that the line installed.
void LineTransaction::undo()
{
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        if (it->definition) continue;
        it->node->kind = K_VARIABLE;
        it->node->sym = it->sym;
        trees_.relist(it->node, it->owner);
    }
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        if (!it->definition) continue;
        // Going backwards matters when a variable was replaced twice, A by B by C: C is freed,
        // then B, and A remains.
        trees_.free_tree(it->sym->def);
        it->sym->def = it->node;
    }
    changes_.clear();
}

}  // namespace tav
