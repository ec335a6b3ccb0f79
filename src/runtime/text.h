#pragma once
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

namespace tav {

// A letter a-z in upper case; every other byte as it is.
constexpr char ascii_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A byte that a terminal may take for a control: below 0x20, or 0x7F.
constexpr bool is_control_byte(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// A backslash and three octal digits: "\033" for ESC.
constexpr std::size_t kEscapedByteSize = 4;
inline void escape_byte(char c, char (&escaped)[kEscapedByteSize])
{
    const auto byte = static_cast<unsigned char>(c);
    escaped[0] = '\\';
    escaped[1] = static_cast<char>('0' + (byte >> 6));
    escaped[2] = static_cast<char>('0' + ((byte >> 3) & 7));
    escaped[3] = static_cast<char>('0' + (byte & 7));
}

// Hands `text` to `put` in pieces, with every control byte escaped, so that
// a name shown at a terminal is shown and cannot act on it; line feeds are
// passed on as they are when `keep_line_feeds`.
template <class Put>
void for_each_escaped_piece(std::string_view text, bool keep_line_feeds, Put put)
{
    std::size_t plain = 0;
    while (plain < text.size()) {
        const char c = text[plain];
        if (!is_control_byte(c) || (keep_line_feeds && c == '\n')) {
            ++plain;
            continue;
        }
        put(text.substr(0, plain));
        char escaped[kEscapedByteSize];
        escape_byte(c, escaped);
        put(std::string_view(escaped, sizeof escaped));
        text.remove_prefix(plain + 1);
        plain = 0;
    }
    put(text);
}

inline std::string escape_control_bytes(std::string_view text, bool keep_line_feeds = false)
{
    std::string shown;
    for_each_escaped_piece(text, keep_line_feeds, [&](std::string_view piece) { shown += piece; });
    return shown;
}

// What printf's "%.<precision>G" writes for `value`, into [first, last);
// returns the end. std::to_chars with a precision yields what "%g" does,
// byte for byte, only faster; "%G" differs in the case of its letters
// alone (1E+300, INF, NAN).
inline char* format_general(char* first, char* last, double value, int precision)
{
    char* end = std::to_chars(first, last, value, std::chars_format::general, precision).ptr;
    for (char* c = first; c < end; ++c) *c = ascii_upper(*c);
    return end;
}

// The longest text of format_value: "-1.234567890123E-308".
constexpr std::size_t kValueTextSize = 24;

// A value as the program prints it, in a result and in a listing: "%.13G",
// thirteen significant digits.
inline char* format_value(char* first, char* last, double value)
{
    return format_general(first, last, value, 13);
}

}  // namespace tav
