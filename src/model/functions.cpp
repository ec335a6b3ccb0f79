#include "model/functions.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/kinds.h"

namespace tav {

// A VARIABLE symbol named "$n", with the number 0 for its definition
// whenever no call binds it.
Node* Functions::new_parameter()
{
    char name[32];
    std::snprintf(name, sizeof name, "$%llu", parameter_counter_++);
    Node* ref = trees_.make_node(K_VARIABLE, nullptr, nullptr);
    Symbol* param = new Symbol;
    table_.insert(name, K_VARIABLE, param);
    param->def = trees_.unbound();
    trees_.attach(ref, param);
    return ref;
}

Node* Functions::define_function(Node* head, Node* written_params, Node* body)
{
    Node* fresh = nullptr;
    Node** tail = &fresh;
    for (Node* cell = written_params; cell; cell = cell->right) {
        *tail = trees_.make_node(K_PARAMLIST, new_parameter(), nullptr);
        tail = &(*tail)->right;
    }
    substitute_parameters(written_params, fresh, body);
    std::vector<std::string> names;
    for (Node* cell = written_params; cell; cell = cell->right)
        names.emplace_back(cell->left->sym->name);
    Symbol* fn = head->sym;
    retire_function(fn);
    fn->params = fresh;
    fn->def = body;
    trees_.adopt(body, fn);
    fn->param_names = std::make_unique<std::vector<std::string>>(std::move(names));
    trees_.free_tree(written_params);
    head->kind = K_FUNCDEF;
    return head;
}

// Frees a function's previous body and parameters. Its parameter symbols
// are referred to by nothing else, so they leave the table too.
void Functions::retire_function(Symbol* fn)
{
    trees_.free_tree(fn->def);
    fn->def = nullptr;
    std::vector<Symbol*> old_params;
    for (Node* cell = fn->params; cell; cell = cell->right) old_params.push_back(cell->left->sym);
    trees_.free_tree(fn->params);
    fn->params = nullptr;
    fn->param_names.reset();
    for (Symbol* p : old_params) {
        if (p->refs != 0) continue;  // defensive: still named by some tree
        trees_.forget_binding(p);
        table_.unlink(p);
        delete p;
    }
}

void Functions::substitute_parameters(Node* written, Node* fresh, Node* tree)
{
    if (!tree) return;
    std::vector<Node*> pending{tree};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (n->kind == K_VARIABLE) {
            Node* w = written;
            for (Node* f = fresh; w && f; w = w->right, f = f->right) {
                if (w->left->sym == n->sym) {
                    trees_.reattach(n, f->left->sym);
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
        out_.report(Message::kUndefinedFunction, std::string(fn->name) + ": undefined function");
        line_.fail();
        return call;
    }
    Node* a = args;
    Node* p = fn->params;
    while (a && p) {
        a = a->right;
        p = p->right;
    }
    if (a || p) {
        out_.report(Message::kWrongArgumentCount, std::string(fn->name) + ": wrong number of arguments");
        line_.fail();
    }
    return call;
}

}  // namespace tav
