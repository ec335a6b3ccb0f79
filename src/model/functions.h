#pragma once
#include <utility>
#include <vector>

#include "model/line_transaction.h"
#include "model/node.h"
#include "model/trees.h"
#include "runtime/message_sink.h"

namespace tav {

// User functions. A definition gets parameters of its own in place of the
// variables its parameter names would otherwise be, so that its body does
// not depend on them; a call's argument count is checked against the
// definition the function has when the call is read.
class Functions {
public:
    Functions(Trees& trees, LineTransaction& line, MessageSink& out)
        : trees_(trees), line_(line), out_(out) {}
    Functions(const Functions&) = delete;
    Functions& operator=(const Functions&) = delete;

    // `head` is the FUNCTION node of the function's name, `written_params`
    // the PARAMLIST of the names written. Returns `head`, now a FUNCDEF.
    Node* define_function(Node* head, Node* written_params, Node* body);
    // Hangs the ARGLIST `args` on the call; an undefined function or a
    // wrong number of arguments is reported and fails the line.
    Node* check_call(Node* call, Node* args);
    // Frees a function's body, then its parameters, which nothing else
    // names. Allocates nothing.
    void retire_function(Symbol* fn);

private:
    // The parameters of a new definition, given back unless released.
    class NewParameters {
    public:
        explicit NewParameters(Trees& trees) : trees_(trees) {}
        ~NewParameters();
        void make(Node* written_params);
        NewParameters(const NewParameters&) = delete;
        NewParameters& operator=(const NewParameters&) = delete;
        Symbol* first() const { return first_; }
        Symbol* release() { return std::exchange(first_, nullptr); }

    private:
        Trees& trees_;
        Symbol* first_ = nullptr;
    };

    void substitute_parameters(Node* written, Symbol* fresh, const std::vector<Node*>& nodes);

    Trees& trees_;
    LineTransaction& line_;
    MessageSink& out_;
};

}  // namespace tav
