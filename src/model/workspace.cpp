#include "model/workspace.h"

#include <string>

#include "model/kinds.h"

namespace tav {

// Allocates nothing, so that it also works after memory has run out: all
// trees go first (dropping references never frees a symbol still in the
// table), then the symbols. A parameter's definition is borrowed or the
// shared 0: it is not freed.
Workspace::~Workspace()
{
    line_.commit();
    table_.for_each_symbol([&](Symbol* s) {
        if (!s->is_parameter()) trees_.free_tree(s->def);
        trees_.free_tree(s->params);
        s->def = s->params = nullptr;
    });
    table_.for_each_symbol([](Symbol* s) { delete s; });
}

Symbol* Workspace::new_symbol(std::string_view name, int kind)
{
    Symbol* s = new Symbol;
    table_.insert(name, kind, s);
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
            out_.report(Message::kUndefinedVariable, std::string(s->name) + ": undefined variable");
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
    if (!name.empty() && name[0] == '$') return;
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
    Symbol* now = table_.lookup(old->name, K_VARIABLE);
    if (!now) return nullptr;
    trees_.reattach(ref, now);
    return now;
}

}  // namespace tav
