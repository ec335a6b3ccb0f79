#pragma once
#include <string_view>

#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "model/kinds.h"
#include "model/workspace.h"
#include "runtime/message_sink.h"

namespace tav {

// What the actions of both parsers work with: the lexer, the workspace that
// makes the trees and symbols, where "ERROR" goes, and the statement being
// read.
struct ParseContext {
    Lexer& lexer;
    Workspace& ws;
    MessageSink& out;
    Statement& statement;

    Trees& trees() { return ws.trees(); }
    Functions& functions() { return ws.functions(); }
    std::string_view name(TokenName n) const { return lexer.name(n); }

    void set_tree(Node* tree)
    {
        trees().free_tree(statement.tree);
        statement.tree = tree;
    }
    void request(const CommandWord* command)
    {
        statement.command = command;
        statement.command_text = lexer.command_text();
    }
    void syntax_error() { out.report(Message::kSyntaxError, "ERROR"); }

    // SOLVE looks for a zero: the equation lhs = rhs is solved as lhs - rhs.
    static Node* zero_form(Node* equation)
    {
        if (equation->kind == K_ASSIGN) equation->kind = K_SUB;
        return equation;
    }
};

}  // namespace tav
