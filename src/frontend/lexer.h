#pragma once
#include <string>

#include "driver/line_state.h"
#include "model/node.h"

namespace tav {

// Token codes delivered besides single characters.
enum TokenCode : int {
    T_END = 0,
    T_EOL = 127,
    T_NUMBER = 257,
    T_VARIABLE = 258,
    T_FUNCTION = 259,
    T_FUNCDEF = 260,
    T_SOLVE = 263,
    T_QUAD = 264,
    T_DERIV = 265,
    T_ECHO = 266,
    T_NOECHO = 267,
    T_LIST = 268,
    T_DEL = 269,
    T_SYS = 270,
    T_EXIT = 271,
    T_CONSTFN = 317,
    T_BUILTIN = 318,
    T_BUILTIN2 = 319,
    T_BADNUM = 320,
    T_SHOW = 322,
    T_SAVE = 323,
    T_PLOT = 324,
    T_HELP = 325,
};

constexpr char kEndMarker = 127;

struct Token {
    int code = T_END;
    double number = 0;       // T_NUMBER
    int builtin_code = 0;    // T_CONSTFN, T_BUILTIN, T_BUILTIN2
    char name[kMaxNameLength + 1] = {};  // T_VARIABLE, T_FUNCTION, T_FUNCDEF
};

// Splits the current statement line into tokens, one per call.
class Lexer {
public:
    explicit Lexer(LineState& line) : line_(line) {}

    // Takes a line as read (without its line end) and appends the end
    // marker and the terminator.
    void start_line(const std::string& text);
    Token next_token();

    // Argument text of the last LIST, DEL, SYS, SHOW, SAVE or HELP.
    const std::string& command_text() const { return command_text_; }

private:
    char peek() const { return buf_[pos_]; }
    void skip_blanks();
    // Returns the length of the word written into `word`.
    size_t scan_word(char (&word)[kMaxNameLength + 1]);
    std::string scan_word();
    void scan_number(Token& t);
    void skip_digits();
    static double convert_number(const char* first, const char* last);
    void scan_name(Token& t);
    void scan_command(Token& t, bool at_statement_start);
    std::string scan_topic();
    void scan_character(Token& t);
    std::string rest_of_line();
    void skip_to_end_marker();

    LineState& line_;
    std::string buf_;
    size_t pos_ = 0;
    bool at_statement_start_ = true;  // no token of the line delivered yet
    std::string command_text_;
};

}  // namespace tav
