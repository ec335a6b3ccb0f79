#pragma once
#include <string>
#include <string_view>

#include "frontend/grammar.h"
#include "model/node.h"

namespace tav {

// Ends every line; delivered as itself, the token EOL.
constexpr char kEndMarker = 127;
static_assert(kEndMarker == TOK_EOL);

// A character that the grammar does not know is delivered as its own code
// (bytes from 128 on too), except a NUL byte, whose code 0 is the end of
// the input: it is delivered as the parser's own "invalid token".
constexpr int kUnknownCharacter = TOK_YYUNDEF;

// A token: a single character's own code, or one of the parser's TOK_*,
// and its value as the parser takes it: the number of TOK_NUMBER; the name
// of TOK_VARIABLE, TOK_FUNCTION and TOK_FUNCDEF (read with Lexer::name
// until the next line starts); the built-in's code of TOK_CONSTFN,
// TOK_BUILTIN and TOK_BUILTIN2; the command's row of TOK_COMMAND.
struct Token {
    int code = TOK_END;
    YYSTYPE value{};
};
static_assert(sizeof(YYSTYPE) == 8);

// Splits the current statement line into tokens, one per call.
class Lexer {
public:
    // Takes a copy of a line as read (without its line end) and appends
    // the end marker and the terminator. Names are folded to upper case
    // in the copy as they are read.
    void start_line(const std::string& text);
    // Stores the token's value, if it has one, and returns its code, never
    // a negative one; the parser's way, which keeps both out of memory that
    // it reads back.
    int next_token(YYSTYPE& value);
    Token next_token()
    {
        Token t;
        t.code = next_token(t.value);
        return t;
    }
    std::string_view name(TokenName n) const { return {buf_.data() + n.offset, n.length}; }

    // The parser has taken the "=" or ":" after which a name followed by
    // "(" is always a call, never the start of a definition.
    void start_rhs() { rhs_started_ = true; }

    // The argument text of the line's TOK_COMMAND, taken as its row says.
    const std::string& command_text() const { return command_text_; }

private:
    // The terminator after the end marker, where the lexer stays for good.
    bool at_terminator() const { return pos_ == terminator_; }
    TokenName scan_word();
    int scan_number(YYSTYPE& value);
    int scan_name(YYSTYPE& value);
    bool equals_sign_follows();
    int scan_command(bool at_statement_start, YYSTYPE& value);
    bool take_argument(const CommandWord& command);
    std::string scan_topic();
    int scan_character();
    int end_at_comment();
    std::string rest_of_line();
    void skip_to_end_marker();

    std::string buf_;
    char* pos_ = nullptr;             // the read position in buf_
    char* terminator_ = nullptr;      // after the end marker; buf_ may go on
    bool at_statement_start_ = true;  // no token of the line delivered yet
    bool rhs_started_ = false;
    // Where the line's last "=" lies, looked for once per line when a call
    // name first asks; nullptr when there is none.
    bool equals_sign_looked_for_ = false;
    const char* last_equals_sign_ = nullptr;
    std::string command_text_;
};

}  // namespace tav
