#include "model/functions.h"

#include <string>

#include "model/kinds.h"

namespace tav {

// One parameter for each name written, in the written order and under the
// written name, unbound.
Symbol* Functions::new_parameters(Node* written_params)
{
    Symbol* first = nullptr;
    Symbol** tail = &first;
    for (Node* cell = written_params; cell; cell = cell->right) {
        Symbol* param = trees_.make_symbol(K_PARAMETER, cell->left->sym->name_view());
        param->def = trees_.unbound();
        *tail = param;
        tail = &param->next_param;
    }
    return first;
}

Node* Functions::define_function(Node* head, Node* written_params, Node* body)
{
    Symbol* fresh = new_parameters(written_params);
    substitute_parameters(written_params, fresh, body);
    Symbol* fn = head->sym;
    retire_function(fn);
    fn->first_param = fresh;
    fn->def = body;
    trees_.adopt(body, fn);
    trees_.free_tree(written_params);
    head->kind = K_FUNCDEF;
    return head;
}

// Frees a function's previous body, then its parameters, which nothing
// else names.
void Functions::retire_function(Symbol* fn)
{
    trees_.free_tree(fn->def);
    fn->def = nullptr;
    for (Symbol* p = fn->first_param; p;) {
        Symbol* next = p->next_param;
        trees_.forget_binding(p);
        trees_.release_symbol(p);
        p = next;
    }
    fn->first_param = nullptr;
}

// Comparison is by symbol, not by name; the first written parameter of a
// name wins.
void Functions::substitute_parameters(Node* written, Symbol* fresh, Node* tree)
{
    if (!tree) return;
    std::vector<Node*> pending{tree};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (n->kind == K_VARIABLE) {
            Node* w = written;
            for (Symbol* f = fresh; w && f; w = w->right, f = f->next_param) {
                if (w->left->sym == n->sym) {
                    trees_.reattach(n, f);
                    break;
                }
            }
            continue;
        }
        if (n->right) pending.push_back(n->right);
        if (n->kind != K_FUNCTION && n->left) pending.push_back(n->left);
    }
}

Node* Functions::check_call(Node* call, Node* args)
{
    Symbol* fn = call->sym;
    call->right = args;
    if (!fn->def) {
        out_.report(Message::kUndefinedFunction, std::string(fn->name_view()) + ": undefined function");
        line_.fail();
        return call;
    }
    Node* a = args;
    const Symbol* p = fn->first_param;
    while (a && p) {
        a = a->right;
        p = p->next_param;
    }
    if (a || p) {
        out_.report(Message::kWrongArgumentCount, std::string(fn->name_view()) + ": wrong number of arguments");
        line_.fail();
    }
    return call;
}

}  // namespace tav
