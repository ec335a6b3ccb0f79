#include "model/functions.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/kinds.h"

namespace tav {

namespace {

// Trees handed over to be installed: freed, should memory run out before
// they are.
class Pending {
public:
    Pending(Trees& trees, std::initializer_list<Node*> nodes) : trees_(trees)
    {
        std::copy(nodes.begin(), nodes.end(), nodes_);
        count_ = nodes.size();
    }
    ~Pending()
    {
        for (std::size_t i = 0; i < count_; ++i) trees_.free_tree(nodes_[i]);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    void installed() { count_ = 0; }

private:
    Trees& trees_;
    Node* nodes_[3] = {};
    std::size_t count_ = 0;
};

// Every node of the tree.
std::vector<Node*> nodes_of(Node* tree)
{
    std::vector<Node*> nodes;
    if (tree) nodes.push_back(tree);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node* n = nodes[i];
        if (n->kind == K_VARIABLE) continue;
        if (n->right) nodes.push_back(n->right);
        if (n->kind != K_FUNCTION && n->left) nodes.push_back(n->left);
    }
    return nodes;
}

}  // namespace

// One parameter for each name written, in the written order and under the
// written name, unbound. Running out of memory on the way, those made go
// back with the holder.
void Functions::NewParameters::make(Node* written_params)
{
    Symbol** tail = &first_;
    for (Node* cell = written_params; cell; cell = cell->right) {
        Symbol* param = trees_.make_symbol(K_PARAMETER, cell->left->sym->name_view());
        param->def = trees_.unbound();
        *tail = param;
        tail = &param->next_param;
    }
}

Functions::NewParameters::~NewParameters()
{
    for (Symbol* p = first_; p;) {
        Symbol* next = p->next_param;
        trees_.release_symbol(p);
        p = next;
    }
}

// What may run out of memory comes first, before anything changes: the
// new parameters, the walk of the body, the room to adopt it.
Node* Functions::define_function(Node* head, Node* written_params, Node* body)
{
    Pending pending(trees_, {head, written_params, body});
    NewParameters fresh(trees_);
    fresh.make(written_params);
    const std::vector<Node*> nodes = nodes_of(body);
    trees_.prepare_adoption(nodes.size());
    substitute_parameters(written_params, fresh.first(), nodes);
    Symbol* fn = head->sym;
    retire_function(fn);
    fn->first_param = fresh.release();
    fn->def = body;
    trees_.adopt(body, fn);
    trees_.free_tree(written_params);
    head->kind = K_FUNCDEF;
    pending.installed();
    return head;
}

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
// name wins. Allocates nothing.
void Functions::substitute_parameters(Node* written, Symbol* fresh, const std::vector<Node*>& nodes)
{
    for (Node* n : nodes) {
        if (n->kind != K_VARIABLE) continue;
        Node* w = written;
        for (Symbol* f = fresh; w && f; w = w->right, f = f->next_param) {
            if (w->left->sym == n->sym) {
                trees_.reattach(n, f);
                break;
            }
        }
    }
}

// The call owns its arguments from the start, and is freed should a
// report run out of memory.
Node* Functions::check_call(Node* call, Node* args)
{
    Symbol* fn = call->sym;
    call->right = args;
    Pending pending(trees_, {call});
    if (!fn->def) {
        out_.report(Message::kUndefinedFunction, std::string(fn->name_view()) + ": undefined function");
        line_.fail();
        pending.installed();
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
    pending.installed();
    return call;
}

}  // namespace tav
