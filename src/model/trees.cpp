/*
 * Makes and frees the nodes of expression trees, and keeps the symbols' reference lists and the
 * nodes' lists of bound parameters in step with them. Freeing a tree takes it apart node by node;
 * a node that goes first unbinds the parameters pointing at it and, if it is a VARIABLE, leaves
 * its symbol's list and count. The list entries also carry owners, which adopt fills in and
 * referring_definitions reads back.
 */
#include "model/trees.h"

#include "model/kinds.h"

namespace tav {

namespace {
constexpr std::size_t kNodesPerBlock = 1024;
}

void Trees::add_node_block()
{
    node_blocks_.push_back(std::make_unique<Node[]>(kNodesPerBlock));
    Node* block = node_blocks_.back().get();
    for (std::size_t i = 0; i < kNodesPerBlock; ++i) {
        block[i].left = free_nodes_;
        free_nodes_ = &block[i];
    }
}

Node* Trees::make_command(int kind, Node* unknown, Node* list, Node* expression)
{
    // An equation A = B given to SOLVE becomes the difference A - B, zero where the sides agree;
    // the caller's node is changed in place.
    if (kind == K_SOLVE && expression->kind == K_ASSIGN) expression->kind = K_SUB;
    return make_node(kind, unknown, make_node(kind, list, expression));
}

// Frees node by node without a stack of its own: a node with a left child
// is rotated right until the top has none, then the top goes and its right
// subtree is next.
void Trees::free_nodes(Node* tree)
{
    while (tree) {
        if (Node* l = tree->left) {
            tree->left = l->right;
            l->right = tree;
            tree = l;
        } else {
            Node* next = tree->right;
            release_node(tree);
            tree = next;
        }
    }
}

void Trees::release_node(Node* node)
{
    if (node->bindings) unbind_all_to(node);
    if (node->kind == K_VARIABLE) {
        // The list comes first: drop_ref may delete the symbol, which holds the head of that list.
        unlist(node);
        drop_ref(node->sym);
    }
    if constexpr (kPoolNodes) {
        node->left = free_nodes_;
        free_nodes_ = node;
    } else {
        delete node;
    }
}

void Trees::reattach(Node* ref, Symbol* sym)
{
    Symbol* old = ref->sym;
    // unlist finds the old list through ref->sym, so it must run before that changes. The old
    // count drops last, so reattaching to the same symbol cannot reach zero on the way.
    Symbol* owner = unlist(ref);
    ref->sym = sym;
    ++sym->refs;
    relist(ref, owner);
    drop_ref(old);
}

Symbol* Trees::unlist(Node* ref)
{
    Symbol* owner = references_[ref->ref];
    references_.erase(ref->sym->first_ref, ref->ref);
    return owner;
}

void Trees::adopt(Node* tree, Symbol* owner)
{
    if (tree) pending_.push_back(tree);
    while (!pending_.empty()) {
        Node* n = pending_.back();
        pending_.pop_back();
        if (n->kind == K_VARIABLE) {
            references_[n->ref] = owner;
            continue;
        }
        if (n->left) pending_.push_back(n->left);
        if (n->right) pending_.push_back(n->right);
    }
}

std::vector<Symbol*> Trees::referring_definitions(const Symbol* sym) const
{
    std::vector<Symbol*> owners;
    for (auto i = sym->first_ref; i != 0; i = references_.next(i))
        if (Symbol* owner = references_[i]) owners.push_back(owner);
    return owners;
}

void Trees::discard_variable(Symbol* var)
{
    // The definition may name the variable itself. While `removed` is still false, freeing those
    // references only lowers the count, and the symbol stays valid until the last line.
    free_tree(var->def);
    var->def = nullptr;
    var->removed = true;
    if (var->refs == 0) delete var;
}

void Trees::rebind(Symbol* param, Node* arg)
{
    // A nonzero binding means def is still the node heading the list, so the entry is erased
    // before def is overwritten.
    if (param->binding) bindings_.erase(param->def->bindings, param->binding);
    param->binding = bindings_.push_front(arg->bindings, param);
    param->def = arg;
}

// The tree a binding points into is going away.
void Trees::unbind_all_to(Node* node)
{
    while (node->bindings) {
        Symbol* param = bindings_[node->bindings];
        bindings_.erase(node->bindings, node->bindings);
        param->binding = 0;
        param->def = &unbound_;
    }
}

void Trees::forget_binding(Symbol* param)
{
    if (param->binding == 0) return;
    bindings_.erase(param->def->bindings, param->binding);
    param->binding = 0;
    param->def = &unbound_;
}

}  // namespace tav
