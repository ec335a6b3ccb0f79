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
        trees_.free_tree(s->def);
        s->def = nullptr;
        if (s->kind != K_FUNCTION) return;
        for (Symbol* p = s->first_param; p;) {
            Symbol* next = p->next_param;
            trees_.forget_binding(p);
            trees_.release_symbol(p);
            p = next;
        }
        s->first_param = nullptr;
    });
    table_.for_each_in_place([&](Symbol* s) { trees_.release_symbol(s); });
}

Symbol* Workspace::new_symbol(std::string_view name, Kind kind)
{
    Symbol* s = trees_.make_symbol(kind, name);
    table_.insert(s);
    return s;
}

Node* Workspace::make_variable(std::string_view name, bool must_exist)
{
    Node* n = trees_.make_node(K_VARIABLE, nullptr, nullptr);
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
    trees_.attach(n, s);
    return n;
}

Node* Workspace::make_function_ref(std::string_view name)
{
    Node* n = trees_.make_node(K_FUNCTION, nullptr, nullptr);
    Symbol* s = table_.lookup(name, K_FUNCTION);
    n->sym = s ? s : new_symbol(name, K_FUNCTION);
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
