#pragma once
#include <memory>
#include <vector>

#include "model/kinds.h"
#include "model/link_pool.h"
#include "model/node.h"
#include "runtime/sanitizer.h"

namespace tav {

// Every node of the run is made and freed here.
//
// A VARIABLE node counts as a reference to its symbol, so that a variable
// removed while a stored tree still names it stays readable, as "removed",
// until the last such node goes. Each symbol's references are also listed,
// each with the symbol whose definition it lies in (its owner), so that the
// definitions that name a variable are found without a walk of them all.
//
// A parameter that a call has bound to a node of the caller's tree (call
// by name) is listed at that node, and falls back to the number 0 when the
// node is freed, so that nothing follows the binding afterwards.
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

    // Points a new VARIABLE node at `sym`, counting the reference; it lies
    // in no definition yet.
    void attach(Node* ref, Symbol* sym)
    {
        ref->sym = sym;
        ++sym->refs;
        ref->ref = references_.push_front(sym->first_ref, nullptr);
    }
    // Points a VARIABLE node at another symbol, in the same definition.
    void reattach(Node* ref, Symbol* sym);
    // One reference less; a removed symbol goes with its last.
    static void drop_ref(Symbol* sym)
    {
        if (--sym->refs == 0 && sym->removed) delete sym;
    }
    // A VARIABLE node that is about to become a number leaves its symbol's
    // list, still counted; returns the definition it lies in.
    Symbol* unlist(Node* ref);
    // Undoes unlist: the node names `ref->sym` again, in `owner`'s definition.
    void relist(Node* ref, Symbol* owner)
    {
        ref->ref = references_.push_front(ref->sym->first_ref, owner);
    }
    // `tree` has become the definition of `owner`.
    void adopt(Node* tree, Symbol* owner);
    // The symbols whose definitions hold a reference to `sym` (with
    // repeats, in no order).
    std::vector<Symbol*> referring_definitions(const Symbol* sym) const;
    // A variable that has left the table: its definition goes now, the
    // symbol once no node names it.
    void discard_variable(Symbol* var);

    // What a parameter's definition is while no call binds it.
    Node* unbound() { return &unbound_; }
    // Inline: every call of a user function binds its parameters, mostly
    // to the nodes they were bound to before.
    void bind_parameter(Symbol* param, Node* arg)
    {
        if (param->def != arg) rebind(param, arg);
    }
    void forget_binding(Symbol* param);

private:
    // Nodes are taken from blocks and released nodes are reused. Sanitizer
    // builds allocate every node on its own instead, so that a leaked node
    // or a use of a freed one is reported.
    static constexpr bool kPoolNodes = !TAVRIMEN_ASAN;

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
    static Node number_zero()
    {
        Node n;
        n.kind = K_NUMBER;
        return n;
    }
    void add_node_block();
    void free_nodes(Node* tree);
    void release_node(Node* node);
    void rebind(Symbol* param, Node* arg);
    void unbind_all_to(Node* node);

    // Lists headed by Symbol::first_ref, an entry for each VARIABLE node
    // that names the symbol: whose definition the node lies in, or nullptr.
    LinkPool<Symbol*> references_;
    LinkPool<Symbol*> bindings_;      // lists headed by Node::bindings
    Node unbound_ = number_zero();
    std::vector<Node*> pending_;      // adopt's walk
    Node* free_nodes_ = nullptr;      // released nodes, chained through `left`
    std::vector<std::unique_ptr<Node[]>> node_blocks_;
};

}  // namespace tav
