#pragma once
#include <memory>
#include <vector>

#include "model/kinds.h"
#include "model/node.h"

namespace tav {

// Every node of the run is made and freed here.
//
// A VARIABLE node counts as a reference to its symbol, so that a variable
// removed while a stored tree still names it stays readable, as "removed",
// until the last such node goes. A parameter that a call has bound to a
// node of the caller's tree (call by name) falls back to its own number 0
// when that node is freed, so that nothing follows the binding afterwards.
class Trees {
public:
    Trees() = default;
    Trees(const Trees&) = delete;
    Trees& operator=(const Trees&) = delete;

    Node* make_node(int kind, Node* left, Node* right)
    {
        Node* n = alloc_node(kind);
        n->left = left;
        n->right = right;
        return n;
    }
    Node* make_number(double value)
    {
        Node* n = alloc_node(K_NUMBER);
        n->value = value;
        return n;
    }
    // SOLVE, QUAD, DERIV and PLOT: outer(unknown, inner(list, expression)).
    Node* make_command(int kind, Node* unknown, Node* list, Node* expression);
    // Allocates nothing, so that it also works after memory has run out.
    void free_tree(Node* tree)
    {
        if (tree) free_nodes(tree);
    }

    // Points a VARIABLE node at `sym`, counting the reference.
    static void attach(Node* ref, Symbol* sym)
    {
        ref->sym = sym;
        ++sym->refs;
    }
    // One reference less; a removed symbol goes with its last.
    static void drop_ref(Symbol* sym)
    {
        if (--sym->refs == 0 && sym->removed) delete sym;
    }
    // A variable that has left the table: its definition goes now, the
    // symbol once no node names it.
    void discard_variable(Symbol* var);

    void bind_parameter(Symbol* param, Node* arg);
    void forget_binding(Symbol* param);
    // Every parameter falls back to its own number (the end of the run).
    void unbind_all();

private:
    // Nodes are taken from blocks and released nodes are reused. Sanitizer
    // builds allocate every node on its own instead, so that a leaked node
    // or a use of a freed one is reported.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kPoolNodes = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool kPoolNodes = false;
#else
    static constexpr bool kPoolNodes = true;
#endif
#else
    static constexpr bool kPoolNodes = true;
#endif

    // Inline: making nodes is most of what reading a statement does.
    Node* alloc_node(int kind)
    {
        Node* n;
        if constexpr (kPoolNodes) {
            if (!free_nodes_) add_node_block();
            n = free_nodes_;
            free_nodes_ = n->left;
            *n = Node{};
        } else {
            n = new Node;
        }
        n->kind = static_cast<short>(kind);
        return n;
    }
    void add_node_block();
    void free_nodes(Node* tree);
    void release_node(Node* node);
    void unbind_all_to(Node* node);

    std::vector<Symbol*> bound_;  // parameters bound to a borrowed tree
    Node* free_nodes_ = nullptr;  // released nodes, chained through `left`
    std::vector<std::unique_ptr<Node[]>> node_blocks_;
};

}  // namespace tav
