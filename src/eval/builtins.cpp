/*
 * Maps the name and node code of each built-in function to an adapter with one common signature,
 * so that a caller can invoke them all alike with two doubles and a message sink. Both lookups
 * read the same constant table: by name with a scan, by code with a direct index. The index is
 * right only while the rows follow the codes without a gap, which is checked during compilation.
 */
#include "eval/builtins.h"

#include <cassert>

#include "eval/mathlib.h"
#include "model/kinds.h"
#include "special/erf.h"
#include "special/factorial.h"
#include "special/gamma.h"

namespace tav {
namespace {

// Adapters from the library's own signatures to the common one.
template <double (*F)()>
double constant(double, double, MessageSink&) { return F(); }

// F is a template argument, so each library function gets an adapter of its own whose address fits
// the table. The unnamed second number is ignored; the evaluator passes 0 there.
template <double (*F)(double)>
double plain(double a, double, MessageSink&) { return F(a); }

// Hands the sink on, for functions that take one to report through.
template <double (*F)(double, MessageSink&)>
double checked(double a, double, MessageSink& err) { return F(a, err); }

template <double (*F)(double, double)>
double plain2(double a, double b, MessageSink&) { return F(a, b); }

template <double (*F)(double, double, MessageSink&)>
double checked2(double a, double b, MessageSink& err) { return F(a, b, err); }

double pi() { return math::kPi; }
double e() { return math::kE; }

// Which operand the evaluator computes first. This shows when operands print messages or assign
// variables, and is looked at only for two arguments.
constexpr bool kFirstFirst = false;
constexpr bool kSecondFirst = true;

// Each row holds name, code, number of arguments, operand order and adapter. A row's position is
// its code minus 272: ATAN2, 299, must be at index 27.
constexpr Builtin kBuiltins[] = {
    {"SIN", 272, 1, kFirstFirst, plain<math::sin>},
    {"COS", 273, 1, kFirstFirst, plain<math::cos>},
    {"TAN", 274, 1, kFirstFirst, plain<math::tan>},
    {"ASIN", 275, 1, kFirstFirst, checked<math::asin>},
    {"ACOS", 276, 1, kFirstFirst, checked<math::acos>},
    {"ATAN", 277, 1, kFirstFirst, plain<math::atan>},
    {"SIND", 278, 1, kFirstFirst, plain<math::sind>},
    {"COSD", 279, 1, kFirstFirst, plain<math::cosd>},
    {"TAND", 280, 1, kFirstFirst, plain<math::tand>},
    {"ASIND", 281, 1, kFirstFirst, checked<math::asind>},
    {"ACOSD", 282, 1, kFirstFirst, checked<math::acosd>},
    {"ATAND", 283, 1, kFirstFirst, plain<math::atand>},
    {"SINH", 284, 1, kFirstFirst, checked<math::sinh>},
    {"COSH", 285, 1, kFirstFirst, checked<math::cosh>},
    {"TANH", 286, 1, kFirstFirst, plain<math::tanh>},
    {"ASINH", 287, 1, kFirstFirst, plain<math::asinh>},
    {"ACOSH", 288, 1, kFirstFirst, checked<math::acosh>},
    {"ATANH", 289, 1, kFirstFirst, checked<math::atanh>},
    {"ABS", 290, 1, kFirstFirst, plain<math::abs>},
    {"EXP", 291, 1, kFirstFirst, checked<math::exp>},
    {"LN", 292, 1, kFirstFirst, checked<math::ln>},
    {"LOG", 293, 1, kFirstFirst, checked<math::log10>},
    {"LOG2", 294, 1, kFirstFirst, checked<math::log2>},
    {"SQRT", 295, 1, kFirstFirst, checked<math::sqrt>},
    {"CBRT", 296, 1, kFirstFirst, checked<math::cbrt>},
    {"CEIL", 297, 1, kFirstFirst, plain<math::ceil>},
    {"FLOOR", 298, 1, kFirstFirst, plain<math::floor>},
    {"ATAN2", 299, 2, kSecondFirst, checked2<math::atan2>},
    {"ANGL", 300, 2, kFirstFirst, checked2<math::angl>},
    {"ATAN2D", 301, 2, kSecondFirst, checked2<math::atan2d>},
    {"ANGLD", 302, 2, kFirstFirst, checked2<math::angld>},
    {"COMB", 303, 2, kSecondFirst, checked2<special::comb>},
    {"PERM", 304, 2, kSecondFirst, checked2<special::perm>},
    {"HYPOT", 305, 2, kSecondFirst, plain2<math::hypot>},
    {"STEP", 306, 2, kSecondFirst, plain2<math::step>},
    {"ERF", 307, 1, kFirstFirst, checked<special::erf>},
    {"ERFC", 308, 1, kFirstFirst, checked<special::erfc>},
    {"GAMMA", 309, 1, kFirstFirst, checked<special::gamma>},
    {"SGN", 310, 1, kFirstFirst, plain<math::sgn>},
    {"INT", 311, 1, kFirstFirst, plain<math::trunc_int>},
    {"ROUND", 312, 1, kFirstFirst, plain<math::round_half_away>},
    {"RTOD", 313, 1, kFirstFirst, plain<math::rtod>},
    {"DTOR", 314, 1, kFirstFirst, plain<math::dtor>},
    {"PI", 315, 0, kFirstFirst, constant<pi>},
    {"E", 316, 0, kFirstFirst, constant<e>},
};

constexpr bool codes_run_in_order()
{
    int expected = K_BUILTIN_FIRST;
    for (const Builtin& b : kBuiltins)
        if (b.code != expected++) return false;
    // The loop alone would accept a table that stops early; after E, 316, expected must be 317.
    return expected == K_BUILTIN_LAST + 1;
}
static_assert(codes_run_in_order(), "the table must list codes 272..316 in order");

}  // namespace

// The match is exact, case included. An unknown name gives nullptr; other results stay valid for
// the whole run.
const Builtin* find_builtin(std::string_view name)
{
    for (const Builtin& b : kBuiltins)
        if (b.name == name) return &b;
    return nullptr;
}

// The code must be a built-in's, as the assertion is gone in builds with NDEBUG. HYPOT, 305, reads
// index 33.
const Builtin& builtin_by_code(int code)
{
    assert(is_builtin_kind(code));
    return kBuiltins[code - K_BUILTIN_FIRST];
}

// The evaluator keeps the data pointer and indexes it by code itself, so it depends on the row
// order too.
std::span<const Builtin> all_builtins() { return kBuiltins; }

}  // namespace tav
