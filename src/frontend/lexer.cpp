#include "frontend/lexer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "frontend/command_words.h"
#include "model/builtins.h"
#include "runtime/text.h"

namespace tav {

namespace {

enum CharClass : unsigned char { kBlank = 1, kDigit = 2, kLetter = 4, kUnderscore = 8 };

constexpr auto kCharClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) classes[c] = kBlank;
    for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] = classes[c - 'A' + 'a'] = kLetter;
    classes['_'] = kUnderscore;
    return classes;
}();

bool has_class(char c, unsigned classes)
{
    return (kCharClasses[static_cast<unsigned char>(c)] & classes) != 0;
}
bool is_blank(char c) { return has_class(c, kBlank); }
// The digit's value, or 10 and more for any other character.
unsigned digit_value(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); }
bool is_digit(char c) { return digit_value(c) < 10; }
bool is_letter(char c) { return has_class(c, kLetter); }
bool is_name_char(char c) { return has_class(c, kLetter | kDigit | kUnderscore); }

// Double arithmetic rounds to double at every operation here, so that one
// operation on exact operands gives the correctly rounded result.
static_assert(FLT_EVAL_METHOD == 0);

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr std::uint64_t kMaxExactInteger = std::uint64_t{1} << 53;

// The common short literal, such as 2.5 or 12E3, taken without a general
// conversion: when its `count` digits make an integer m up to 2^53 and its
// value is m times 10^scale with |scale| up to 22, both are exact doubles
// and the one multiplication or division rounds as strtod does (and stays
// finite). Returns false for any other literal.
bool convert_exactly(std::uint64_t digits, int count, int scale, double& value)
{
    // 19 digits always fit in 64 bits.
    if (count > 19 || digits > kMaxExactInteger) return false;
    if (scale < -kMaxExactPower || scale > kMaxExactPower) return false;
    const double m = static_cast<double>(digits);
    value = scale < 0 ? m / kExactPowersOfTen[-scale] : m * kExactPowersOfTen[scale];
    return true;
}

// from_chars rounds as strtod does. Out of line: the common literal never
// needs it, and its calls would make every literal's scan dearer. Out of range (overflow to infinity,
// underflow to zero or a subnormal) it leaves the value alone: there, and
// for any text it does not take whole, strtod gives the result.
[[gnu::noinline]] double convert_number(const char* first, const char* last)
{
    double value = 0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec == std::errc{} && r.ptr == last) return value;
    return std::strtod(std::string(first, last).c_str(), nullptr);
}

// A run of digits from `p`, taken into `digits`; returns its end.
const char* take_digits(const char* p, std::uint64_t& digits)
{
    for (unsigned d; (d = digit_value(*p)) < 10; ++p) digits = digits * 10 + d;
    return p;
}

// The exponent's digits from `p`; a huge one stays huge without overflowing.
const char* take_exponent(const char* p, int& magnitude)
{
    constexpr int kHuge = 100000;
    magnitude = 0;
    for (; is_digit(*p); ++p)
        if (magnitude < kHuge) magnitude = magnitude * 10 + (*p - '0');
    return p;
}

char* skip_blanks(char* p)
{
    while (is_blank(*p)) ++p;
    return p;
}

}  // namespace

void Lexer::start_line(const std::string& text)
{
    // The buffer of an earlier line is reused; past the terminator it holds
    // what that line left there.
    const size_t size = text.size();
    if (buf_.size() < size + 2) buf_.resize(size + 2);
    char* const line = buf_.data();
    std::memcpy(line, text.data(), size);
    line[size] = kEndMarker;
    line[size + 1] = '\0';
    terminator_ = line + size + 1;
    pos_ = line;
    at_statement_start_ = true;
    rhs_started_ = false;
    equals_sign_looked_for_ = false;
    command_text_.clear();
}

// The longest run of name characters (possibly empty), folded to upper
// case where it stands and cut to 32 characters; the blanks after it are
// skipped.
TokenName Lexer::scan_word()
{
    char* const start = pos_;
    char* p = start;
    for (; is_name_char(*p); ++p) *p = ascii_upper(*p);
    pos_ = skip_blanks(p);
    const size_t size = std::min<size_t>(static_cast<size_t>(p - start), kMaxNameLength);
    return {static_cast<std::uint64_t>(start - buf_.data()), size};
}

int Lexer::next_token(YYSTYPE& value)
{
    pos_ = skip_blanks(pos_);
    const bool first = at_statement_start_;
    at_statement_start_ = false;
    const char c = *pos_;
    if (is_letter(c)) return scan_name(value);
    if (is_digit(c) || c == '.') return scan_number(value);
    if (c == '!') return scan_command(first, value);
    return scan_character();
}

int Lexer::scan_character()
{
    const char c = *pos_;
    if (c == ';') return end_at_comment();
    if (c == '\0' && at_terminator()) return TOK_END;
    ++pos_;
    return c == '\0' ? kUnknownCharacter : static_cast<unsigned char>(c);
}

// The comment mark becomes the end marker and the rest of the line is cut
// off; the names read so far point into the line before it, which stays.
int Lexer::end_at_comment()
{
    pos_[0] = kEndMarker;
    pos_[1] = '\0';
    terminator_ = ++pos_;
    return TOK_EOL;
}

// digits [ "." digits ] [ ("E" | "e") [sign] digits ], each run possibly
// empty. No digit in the mantissa, or a value beyond the double range, is a
// malformed number. An exponent without digits is not part of the number's
// text; the text is converted as strtod would, correctly rounded.
int Lexer::scan_number(YYSTYPE& value)
{
    const char* const start = pos_;
    std::uint64_t digits = 0;
    const char* p = take_digits(start, digits);
    int count = static_cast<int>(p - start);
    int scale = 0;
    if (*p == '.') {
        const char* const fraction = p + 1;
        p = take_digits(fraction, digits);
        scale = -static_cast<int>(p - fraction);
        count -= scale;
    }
    const char* text_end = p;
    if (*p == 'E' || *p == 'e') {
        ++p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        int magnitude;
        const char* const exponent_end = take_exponent(p, magnitude);
        if (exponent_end > p) {
            text_end = exponent_end;
            scale += negative ? -magnitude : magnitude;
        }
        p = exponent_end;
    }
    pos_ = const_cast<char*>(p);
    if (count == 0) return TOK_BADNUM;
    if (convert_exactly(digits, count, scale, value.number)) return TOK_NUMBER;
    value.number = convert_number(start, text_end);
    return std::isinf(value.number) ? TOK_BADNUM : TOK_NUMBER;
}

int Lexer::scan_name(YYSTYPE& value)
{
    const TokenName word = scan_word();
    if (*pos_ != '(') {
        value.name = word;
        return TOK_VARIABLE;
    }
    if (const Builtin* b = find_builtin(name(word))) {
        value.code = b->code();
        return b->arity == 0 ? TOK_CONSTFN : b->arity == 1 ? TOK_BUILTIN : TOK_BUILTIN2;
    }
    value.name = word;
    if (rhs_started_) return TOK_FUNCTION;
    return equals_sign_follows() ? TOK_FUNCDEF : TOK_FUNCTION;
}

// Whether an "=" lies anywhere after the read position, comment included:
// the last "=" of the line decides for every name of it.
bool Lexer::equals_sign_follows()
{
    if (!equals_sign_looked_for_) {
        equals_sign_looked_for_ = true;
        const std::string_view line(buf_.data(), static_cast<size_t>(terminator_ - buf_.data()));
        const size_t found = line.rfind('=');
        last_equals_sign_ = found == std::string_view::npos ? nullptr : buf_.data() + found;
    }
    return last_equals_sign_ && last_equals_sign_ >= pos_;
}

// A command word after "!": delivered as its grammar's token, or as
// TOK_COMMAND with its row once its argument has been taken. Any other
// word is consumed with the "!", the factorial.
int Lexer::scan_command(bool at_statement_start, YYSTYPE& value)
{
    ++pos_;
    const CommandWord* cw = find_command_word(name(scan_word()), at_statement_start);
    if (!cw) return '!';
    if (cw->argument == CommandArgument::kGrammar) return cw->grammar_token;
    if (!take_argument(*cw)) return kUnknownCharacter;
    value.command = cw;
    return TOK_COMMAND;
}

// Into command_text_, as the command's row says; false when the text can
// name no file or command line.
bool Lexer::take_argument(const CommandWord& command)
{
    switch (command.argument) {
    case CommandArgument::kNone:
    case CommandArgument::kGrammar:
        return true;
    case CommandArgument::kName:
        command_text_ = name(scan_word());
        skip_to_end_marker();
        return true;
    case CommandArgument::kTopic:
        command_text_ = scan_topic();
        skip_to_end_marker();
        return true;
    case CommandArgument::kRestOfLine:
        command_text_ = rest_of_line();
        // No file name or command line holds a NUL byte: the line is no
        // command.
        if (command_text_.find('\0') == std::string::npos) return true;
        command_text_.clear();
        return false;
    }
    return true;
}

// The first word, up to a blank, a comment or a NUL byte, folded to upper
// case: the topic of HELP, which may be "@" or a word with its "!".
std::string Lexer::scan_topic()
{
    std::string topic;
    for (char c; !is_blank(c = *pos_) && c != ';' && c != kEndMarker && c != '\0'; ++pos_)
        topic += ascii_upper(c);
    return topic;
}

// Up to the end marker, taken verbatim; the read position is left at the
// marker.
std::string Lexer::rest_of_line()
{
    const char* const start = pos_;
    skip_to_end_marker();
    return std::string(start, static_cast<size_t>(pos_ - start));
}

// Every line holds the end marker before its terminator.
void Lexer::skip_to_end_marker()
{
    while (*pos_ != kEndMarker) ++pos_;
}

}  // namespace tav
