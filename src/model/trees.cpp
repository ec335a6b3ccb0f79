#include "model/trees.h"

#include <algorithm>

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
    if (node->binding_target) unbind_all_to(node);
    if (node->kind == K_VARIABLE) drop_ref(node->sym);
    if constexpr (kPoolNodes) {
        node->left = free_nodes_;
        free_nodes_ = node;
    } else {
        delete node;
    }
}

void Trees::discard_variable(Symbol* var)
{
    free_tree(var->def);
    var->def = nullptr;
    var->removed = true;
    if (var->refs == 0) delete var;
}

void Trees::bind_parameter(Symbol* param, Node* arg)
{
    param->def = arg;
    arg->binding_target = true;
    if (!param->in_bound_list) {
        param->in_bound_list = true;
        bound_.push_back(param);
    }
}

// The tree a binding points into is going away.
void Trees::unbind_all_to(Node* node)
{
    for (size_t i = 0; i < bound_.size();) {
        Symbol* p = bound_[i];
        if (p->def == node) {
            p->def = p->own_def;
            p->in_bound_list = false;
            bound_[i] = bound_.back();
            bound_.pop_back();
        } else {
            ++i;
        }
    }
}

void Trees::forget_binding(Symbol* param)
{
    if (!param->in_bound_list) return;
    param->in_bound_list = false;
    bound_.erase(std::find(bound_.begin(), bound_.end(), param));
}

void Trees::unbind_all()
{
    for (Symbol* p : bound_) {
        p->def = p->own_def;
        p->in_bound_list = false;
    }
    bound_.clear();
}

}  // namespace tav
