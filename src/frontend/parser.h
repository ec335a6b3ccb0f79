#pragma once

namespace tav {

class Session;

// Parses the lexer's current line into the session's LineState.
void parse_statement(Session& s);

}  // namespace tav
