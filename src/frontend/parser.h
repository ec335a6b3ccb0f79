#pragma once
#include <string>
#include <string_view>

#include "frontend/lexer.h"
#include "model/node.h"
#include "model/workspace.h"
#include "runtime/message_sink.h"

namespace tav {

struct CommandWord;

// What the parse of one line leaves for the statement loop.
struct Statement {
    // The expression, assignment, definition (FUNCDEF) or SOLVE, QUAD,
    // DERIV or PLOT tree; none for commands, empty lines and lines that
    // fail to parse. Owned by the caller, who frees it with the workspace.
    Node* tree = nullptr;
    // A command that the grammar does not parse: recorded as soon as its
    // word is read, so that it is acted on also when the rest of the line
    // fails to parse ("!EXIT junk").
    const CommandWord* command = nullptr;
    // Its argument text, as the lexer took it (the row says how), kept with
    // the command: a command word after an end marker inside the line gives
    // the lexer a text of its own.
    std::string command_text;
    // A name error (an undefined variable or function, a wrong number of
    // arguments) that the workspace reported: the tree is not evaluated.
    // After a syntax error there is no tree, unless a whole statement came
    // before it (the end marker inside a line).
    bool failed = false;
};

// Parses the lexer's current line into `statement`, which starts empty
// (a tree it holds must have been freed). The trees and symbols are made in
// the workspace as the tokens are read; "ERROR" goes to `out`.
void parse_statement(Lexer& lexer, Workspace& ws, MessageSink& out, Statement& statement);

inline Statement parse_statement(Lexer& lexer, Workspace& ws, MessageSink& out)
{
    Statement statement;
    parse_statement(lexer, ws, out, statement);
    return statement;
}

// The same, by the tables that Bison makes from the grammar (grammar.y):
// what parse_statement must do, step for step. Only tests use it.
Statement parse_statement_by_grammar(Lexer& lexer, Workspace& ws, MessageSink& out);

}  // namespace tav
