#pragma once
#include <string_view>

#include "model/functions.h"
#include "model/line_transaction.h"
#include "model/node.h"
#include "model/symbol_table.h"
#include "model/trees.h"
#include "runtime/message_sink.h"

namespace tav {

// The expression model of one run: the symbol table and the trees, the
// user functions, and the transaction of the line being processed. Here
// the names a statement mentions become symbols.
class Workspace {
public:
    explicit Workspace(MessageSink& out)
        : out_(out), line_(trees_), functions_(trees_, line_, out) {}
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    SymbolTable& table() { return table_; }
    Trees& trees() { return trees_; }
    LineTransaction& line() { return line_; }
    Functions& functions() { return functions_; }

    // A VARIABLE node for `name`. A new name becomes a variable of the
    // line (with the definition 0 when it need not exist); one that must
    // exist is reported as undefined and fails the line.
    Node* make_variable(std::string_view name, bool must_exist);
    Node* make_function_ref(std::string_view name);
    void remove_variable(std::string_view name);
    // Takes back what the line did: its changes, and the variables it
    // created.
    void roll_back_line();
    // A reference to a removed variable: points it at the variable of the
    // same name if there is one now, and returns that symbol (or nullptr).
    Symbol* relink_removed(Node* ref);

private:
    Symbol* new_symbol(std::string_view name, Kind kind);

    MessageSink& out_;
    Trees trees_;  // first made, last gone: the others hold its nodes and symbols
    SymbolTable table_;
    LineTransaction line_;
    Functions functions_;
};

}  // namespace tav
