#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/kinds.h"
#include "model/node.h"
#include "model/symbol_table.h"
#include "runtime/message_sink.h"

namespace tav {

// The expression model of one run: the symbol table, the trees, the names
// a line created and the parameter symbols of user functions.
//
// Symbols are reference counted by the VARIABLE nodes that name them, so a
// variable removed while a stored tree still mentions it stays readable as
// a "removed" symbol until the last such node goes.
class Workspace {
public:
    explicit Workspace(MessageSink& out);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    SymbolTable& table() { return table_; }

    Node* make_node(int kind, Node* left, Node* right);
    Node* make_number(double value);
    Node* make_variable(std::string_view name, bool must_exist);
    Node* make_function_ref(std::string_view name);
    // SOLVE, QUAD and DERIV: outer(unknown, inner(list, expression)).
    Node* make_command(int kind, Node* unknown, Node* list, Node* expression);
    void free_tree(Node* tree);

    Node* define_function(Node* head, Node* written_params, Node* body);
    Node* check_call(Node* call, Node* args);

    // Installs `def` as the variable's definition; the old one is freed
    // once the statement commits.
    void replace_definition(Symbol* var, Node* def);
    void remove_variable(std::string_view name);
    void roll_back_new_names();
    // A name error has failed the line: it is not evaluated.
    bool line_failed() const { return line_failed_; }
    // The line is over: its new names and its failure are forgotten.
    void end_line()
    {
        new_names_.clear();
        line_failed_ = false;
    }

    // Turns a VARIABLE node into a NUMBER node holding `value`.
    void freeze(Node* ref, double value);
    // Freezes and replaced definitions are for good once the statement
    // commits them; an abandoned statement undoes them, so the definitions
    // it touched are as before.
    void commit_statement();
    void undo_statement();
    // A reference to a removed variable: points it at the variable of the
    // same name if there is one now, and returns that symbol (or nullptr).
    Symbol* relink_removed(Node* ref);
    void bind_parameter(Symbol* param, Node* arg);

    // Turns every reference to `var` inside `tree` into a number; each
    // reference gets its own value from `value_of`.
    template <class ValueOf>
    void freeze_references(Node* tree, Symbol* var, ValueOf&& value_of);

private:
    Node* alloc_node(int kind);
    void add_node_block();
    Symbol* new_symbol(std::string_view name, int kind);
    Node* new_parameter();
    void attach(Node* ref, Symbol* sym);
    void drop_ref(Symbol* sym);
    void release_node(Node* node);
    void unbind_all_to(Node* node);
    void forget_binding(Symbol* param);
    void retire_function(Symbol* fn);
    void substitute_parameters(Node* written, Node* fresh, Node* tree);

    MessageSink& out_;
    SymbolTable table_;
    std::vector<std::string> new_names_;  // newest last
    bool line_failed_ = false;
    std::vector<Symbol*> bound_;          // parameters bound to a borrowed tree
    Node* free_nodes_ = nullptr;          // released nodes, chained through `left`
    std::vector<std::unique_ptr<Node[]>> node_blocks_;
    // One change of this statement, not yet committed: a freeze of `node`,
    // whose symbol `sym` is still counted in sym->refs; or the replaced
    // definition `node` of the variable `sym`.
    struct Change {
        Node* node;
        Symbol* sym;
        bool definition;
    };
    std::vector<Change> changes_;
    unsigned long long parameter_counter_ = 0;
};

template <class ValueOf>
void Workspace::freeze_references(Node* tree, Symbol* var, ValueOf&& value_of)
{
    // Iterative, each node before its children.
    std::vector<Node*> pending;
    if (tree) pending.push_back(tree);
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (n->kind == K_VARIABLE && n->sym == var) freeze(n, value_of());
        if (n->right) pending.push_back(n->right);
        if (n->left) pending.push_back(n->left);
    }
}

}  // namespace tav
