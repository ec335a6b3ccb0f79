#include "model/workspace.h"

#include <string>

#include "model/kinds.h"

namespace tav {

// Pooled nodes and symbols go back with their blocks, all at once. The
// sanitizer builds free everything piece by piece, so that a leak stays
// a leak: all trees first (dropping references never frees a symbol still
// in the table), then the symbols. Allocates nothing, so that it also
// works after memory has run out.
Workspace::~Workspace()
{
    if constexpr (Trees::kPooled) return;
    line_.commit();
    table_.for_each_in_place([&](Symbol* s) {
        if (s->kind == K_FUNCTION) {
            functions_.retire_function(s);
        } else {
            trees_.free_tree(s->def);
            s->def = nullptr;
        }
    });
    table_.for_each_in_place([&](Symbol* s) { trees_.release_symbol(s); });
}

// Room in the table first: a symbol that is made is entered.
Symbol* Workspace::new_symbol(std::string_view name, Kind kind)
{
    table_.make_room();
    Symbol* s = trees_.make_symbol(kind, name);
    table_.insert(s);
    return s;
}

// The node comes last, so that running out of memory leaves no node
// unowned: a new symbol belongs to the table at once.
Node* Workspace::make_variable(std::string_view name, bool must_exist)
{
    Symbol* s = table_.lookup(name, K_VARIABLE);
    if (!s) {
        line_.created(name);
        s = new_symbol(name, K_VARIABLE);
        if (must_exist) {
            out_.report(Message::kUndefinedVariable, std::string(s->name_view()) + ": undefined variable");
            line_.fail();
        } else {
            s->def = trees_.make_number(0);
        }
    }
    return trees_.make_reference(s);
}

Node* Workspace::make_function_ref(std::string_view name)
{
    Symbol* s = table_.lookup(name, K_FUNCTION);
    if (!s) s = new_symbol(name, K_FUNCTION);
    Node* n = trees_.make_node(K_FUNCTION, nullptr, nullptr);
    n->sym = s;
    return n;
}

void Workspace::remove_variable(std::string_view name)
{
    if (Symbol* s = table_.unlink_variable(name)) trees_.discard_variable(s);
}

void Workspace::roll_back_line()
{
    line_.undo();
    const std::vector<std::string>& created = line_.created_names();
    for (auto it = created.rbegin(); it != created.rend(); ++it) remove_variable(*it);
}

Symbol* Workspace::relink_removed(Node* ref)
{
    Symbol* old = ref->sym;
    Symbol* now = table_.lookup(old->name_view(), K_VARIABLE);
    if (!now) return nullptr;
    trees_.reattach(ref, now);
    return now;
}

}  // namespace tav
