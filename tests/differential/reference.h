#pragma once
// The calculator's arithmetic written a second time, apart from the program,
// so that the two can be compared line by line: every formula keeps its
// temporaries in extended precision and rounds to double exactly where it
// stores a value; the elementary functions are the C library's, with the
// reports and substitute values of the function library.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

using Extended = long double;

// A stored value beyond the double range: the run ends with
// "Floating point error: Overflow."
struct RunEnds {};

// A statement whose loops would run too long for a quick test (COMB of a
// non-whole n with a large count runs for hours); it is left out.
struct TooLong {};

// Rounds a temporary to the double it is stored as.
double store(Extended v);

// The lines a statement writes on the error stream, in order.
class Reports {
public:
    void add(std::string_view line);
    const std::string& text() const { return text_; }
    std::size_t lines() const { return lines_; }

private:
    std::string text_;
    std::size_t lines_ = 0;
};

// One built-in function: its keyword, its number of arguments, whether the
// second argument is evaluated first, and its value.
struct Function {
    const char* name;
    int arity;
    bool second_first;
    double (*apply)(double a, double b, Reports& reports);
};

// All 45 built-ins.
const std::vector<Function>& functions();
const Function& function(std::string_view name);

double power(double base, double exponent, Reports& reports);  // "^"
double remainder_of(double left, double right);                 // "%"
double factorial(double x, Reports& reports);                   // "!"

// The largest double, the usual substitute result.
double largest();

}  // namespace reference
