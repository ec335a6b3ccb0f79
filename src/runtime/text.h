#pragma once
#include <charconv>
#include <cstddef>

namespace tav {

// A letter a-z in upper case; every other byte as it is.
constexpr char ascii_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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
