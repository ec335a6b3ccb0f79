#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/kinds.h"
#include "model/link_pool.h"
#include "model/object_pool.h"
#include "model/node.h"
#include "runtime/sanitizer.h"

namespace tav {

// The nodes and symbols of a run, in three roles:
//
// The allocator. Every node and symbol is made and released here, and the
// names longer than a symbol holds in place are kept here. Outside the
// sanitizer builds they come from blocks that go back whole when the run
// ends: nothing is freed piece by piece then.
//
// The reference index. A VARIABLE node that names a variable counts as a
// reference to it and is listed among its references, each with the symbol
// whose definition it lies in (its owner; none in a statement). So a
// variable removed while a stored tree still names it stays readable, as
// "removed", until the last such node goes; and DEL finds the references
// it freezes without a walk of the definitions. Invariant: refs.count is
// the number of listed nodes plus those that a line froze and has not
// committed yet. Parameters are not counted: only their function's body
// names them, and it goes before they do.
//
// The binding registry. A parameter that a call has bound to an argument
// of the caller's tree (call by name) is listed at the argument's ARGLIST
// cell. Invariant: a parameter's definition is either the argument of the
// cell it is listed at or the shared number 0 (unbound); freeing the cell
// unbinds it, so that nothing follows a binding into a freed tree.
class Trees {
public:
    Trees() = default;
    ~Trees();
    Trees(const Trees&) = delete;
    Trees& operator=(const Trees&) = delete;

    // Nodes and symbols are pooled, and go back whole at the end; the
    // sanitizer builds make every one on its own instead, so that a leak or
    // a use after freeing is reported.
    static constexpr bool kPooled = !TAVRIMEN_ASAN;

    // The node owns `left` and `right`: should it not be made, they are
    // freed, so that running out of memory leaves no tree unowned.
    Node* make_node(Kind kind, Node* left, Node* right)
    {
        Orphans orphans{*this, left, right};
        Node* n = alloc_node(kind);
        orphans.adopted();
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
    Node* make_command(Kind kind, Node* unknown, Node* list, Node* expression)
    {
        Orphans orphans{*this, unknown, nullptr};
        Node* inner = make_node(kind, list, expression);
        orphans.adopted();
        return make_node(kind, unknown, inner);
    }
    // Allocates nothing, so that it also works after memory has run out.
    void free_tree(Node* tree)
    {
        if (tree) free_nodes(tree);
    }

    // A symbol of that kind and name (cut to kMaxNameLength), in no table.
    Symbol* make_symbol(Kind kind, std::string_view name);
    void release_symbol(Symbol* sym);

    // A new VARIABLE node that names `var`, attached. Nothing is left made
    // when memory runs out on the way.
    Node* make_reference(Symbol* var)
    {
        references_.make_room();
        Node* n = make_node(K_VARIABLE, nullptr, nullptr);
        attach(n, var);
        return n;
    }
    // Points a new VARIABLE node at the variable `var`, as a reference that
    // lies in no definition yet.
    void attach(Node* ref, Symbol* var)
    {
        ref->sym = var;
        ++var->refs.count;
        ref->aux = references_.push_front(var->refs.first, {ref, nullptr});
    }
    // Points a VARIABLE node at another symbol (a variable, or a parameter
    // of the definition it lies in), in the same definition.
    void reattach(Node* ref, Symbol* sym);
    // One reference less; a removed variable goes with its last.
    void drop_ref(Symbol* var)
    {
        if (--var->refs.count == 0 && var->removed) release_symbol(var);
    }
    // A VARIABLE node that is about to become a number leaves its
    // variable's list, still counted; returns the definition it lies in.
    Symbol* unlist(Node* ref);
    // Undoes unlist: the node names `ref->sym` again, in `owner`'s definition.
    void relist(Node* ref, Symbol* owner)
    {
        ref->aux = references_.push_front(ref->sym->refs.first, {ref, owner});
    }
    // So that adopting a tree of `nodes` nodes allocates nothing.
    void prepare_adoption(std::size_t nodes) { pending_.reserve(nodes); }
    // `tree` has become the definition of `owner`.
    void adopt(Node* tree, Symbol* owner);

    struct Reference {
        Node* node;
        Symbol* owner;
    };
    // The references to `var` that lie in definitions, in no order.
    std::vector<Reference> stored_references(const Symbol* var) const;
    // A variable that has left the table: its definition goes now, the
    // symbol once no node names it.
    void discard_variable(Symbol* var);

    // Grows with every change to a definition or to a reference in one:
    // whatever was derived from the definitions holds while it stays the
    // same. (Bindings of parameters and relinked references to removed
    // variables do not count: nothing derived from definitions follows
    // those.)
    std::uint64_t generation() const { return generation_; }
    void definitions_changed() { ++generation_; }

    // What a parameter's definition is while no call binds it.
    Node* unbound() { return &unbound_; }
    // Binds the parameter to the argument of the ARGLIST cell `arg`.
    // Inline: every call of a user function binds its parameters, mostly to
    // the arguments they were bound to before.
    void bind_parameter(Symbol* param, Node* arg)
    {
        if (param->def != arg->left) rebind(param, arg);
    }
    void forget_binding(Symbol* param);

private:
    // Trees given to a node that is still to be made: freed unless adopted.
    struct Orphans {
        Trees& trees;
        Node* left;
        Node* right;
        ~Orphans()
        {
            trees.free_tree(left);
            trees.free_tree(right);
        }
        void adopted() { left = right = nullptr; }
    };

    // Inline: making nodes is most of what reading a statement does.
    Node* alloc_node(Kind kind)
    {
        Node* n;
        if constexpr (kPooled) {
            n = nodes_.take();
        } else {
            n = new Node;
        }
        n->kind = kind;
        return n;
    }
    static Node number_zero() { return Node{}; }
    void free_nodes(Node* tree);
    void release_node(Node* node);
    void rebind(Symbol* param, Node* arg);
    void unbind_all_to(Node* cell);
    char* keep_name(std::string_view name);
    void release_name(char* name, std::size_t length);

    // Lists headed by References::first, an entry for each VARIABLE node
    // that names the variable.
    LinkPool<Reference> references_;
    struct Binding {
        Symbol* param;
        Node* cell;
    };
    LinkPool<Binding> bindings_;  // lists headed by an ARGLIST cell's aux
    Node unbound_ = number_zero();
    std::vector<Node*> pending_;  // adopt's walk
    std::uint64_t generation_ = 0;
    ObjectPool<Node, 1024> nodes_;
    ObjectPool<Symbol, 1024> symbols_;
    // Long names by size class (8 bytes each), released ones chained
    // through their first bytes; taken from blocks.
    static constexpr std::size_t kNameClasses = (kMaxNameLength + 1 + 7) / 8;
    char* free_names_[kNameClasses + 1] = {};
    std::vector<std::unique_ptr<char[]>> name_blocks_;
    std::size_t name_block_left_ = 0;
};

}  // namespace tav
