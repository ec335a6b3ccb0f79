#include "frontend/lexer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "eval/builtins.h"

namespace tav {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

struct CommandWord {
    std::string_view word;
    int token;
};

constexpr CommandWord kCommandWords[] = {
    {"SOLVE", T_SOLVE}, {"QUAD", T_QUAD},     {"DERIV", T_DERIV}, {"ECHO", T_ECHO},
    {"NOECHO", T_NOECHO}, {"LIST", T_LIST},   {"DEL", T_DEL},     {"SYS", T_SYS},
    {"EXIT", T_EXIT},   {"QUIT", T_EXIT},
};

void copy_name(char (&dest)[kMaxNameLength + 1], const std::string& name)
{
    std::memcpy(dest, name.data(), name.size());
    dest[name.size()] = '\0';
}

}  // namespace

void Lexer::start_line(const std::string& text)
{
    buf_ = text;
    buf_ += kEndMarker;
    buf_ += '\0';
    pos_ = 0;
}

void Lexer::skip_blanks()
{
    while (is_blank(peek())) ++pos_;
}

// The longest run of name characters (possibly empty), cut to 32
// characters and folded to upper case; the blanks after it are skipped.
std::string Lexer::scan_word()
{
    std::string word;
    for (; is_name_char(peek()); ++pos_)
        if (word.size() < kMaxNameLength)
            word += static_cast<char>(peek() >= 'a' && peek() <= 'z' ? peek() - 'a' + 'A' : peek());
    skip_blanks();
    return word;
}

Token Lexer::next_token()
{
    skip_blanks();
    char c = peek();
    if (c == '.' || is_digit(c)) return scan_number();
    if (is_letter(c)) return scan_name();
    if (c == '!') return scan_command();
    Token t;
    if (c == ';') {
        buf_[pos_] = kEndMarker;
        buf_[pos_ + 1] = '\0';
        ++pos_;
        t.code = T_EOL;
        return t;
    }
    if (c != '\0') ++pos_;  // the terminator stays: end of input for good
    unsigned char u = static_cast<unsigned char>(c);
    t.code = u >= 128 ? u - 256 : u;
    return t;
}

// digits [ "." digits ] [ ("E" | "e") [sign] digits ], each run possibly
// empty. No digit in the mantissa, or a value beyond the double range, is a
// malformed number.
Token Lexer::scan_number()
{
    std::string mantissa;
    bool has_digit = false;
    auto take_digits = [&] {
        for (; is_digit(peek()); ++pos_) {
            mantissa += peek();
            has_digit = true;
        }
    };
    take_digits();
    if (peek() == '.') {
        mantissa += '.';
        ++pos_;
        take_digits();
    }
    std::string exponent;
    if (peek() == 'E' || peek() == 'e') {
        ++pos_;
        if (peek() == '+' || peek() == '-') exponent += buf_[pos_++];
        for (; is_digit(peek()); ++pos_) exponent += peek();
    }
    Token t;
    if (!has_digit) {
        t.code = T_BADNUM;
        return t;
    }
    std::string text = mantissa;
    if (exponent.find_first_of("0123456789") != std::string::npos) text += "e" + exponent;
    errno = 0;
    double value = std::strtod(text.c_str(), nullptr);
    t.code = std::isinf(value) ? T_BADNUM : T_NUMBER;
    t.number = value;
    return t;
}

Token Lexer::scan_name()
{
    std::string name = scan_word();
    Token t;
    copy_name(t.name, name);
    bool paren = peek() == '(';
    if (paren) {
        if (const Builtin* b = find_builtin(name)) {
            t.code = b->arity == 0 ? T_CONSTFN : b->arity == 1 ? T_BUILTIN : T_BUILTIN2;
            t.builtin_code = b->code;
            return t;
        }
    }
    if (!paren)
        t.code = T_VARIABLE;
    else if (line_.rhs_started)
        t.code = T_FUNCTION;
    else
        t.code = std::strchr(buf_.c_str() + pos_, '=') ? T_FUNCDEF : T_FUNCTION;
    return t;
}

Token Lexer::scan_command()
{
    ++pos_;
    std::string word = scan_word();
    Token t;
    t.code = '!';
    for (const CommandWord& cw : kCommandWords)
        if (word == cw.word) t.code = cw.token;
    if (t.code == T_LIST || t.code == T_SYS) {
        command_text_ = rest_of_line();
    } else if (t.code == T_DEL) {
        command_text_ = scan_word();
        skip_to_end_marker();
    }
    return t;
}

// Up to the end marker (or a terminator met first), taken verbatim; the
// read position is left at the marker.
std::string Lexer::rest_of_line()
{
    size_t start = pos_;
    skip_to_end_marker();
    return buf_.substr(start, pos_ - start);
}

void Lexer::skip_to_end_marker()
{
    while (peek() != kEndMarker && peek() != '\0') ++pos_;
}

}  // namespace tav
