/*
 * Maps built-in function names and node codes to one constant table, whose entries hold a callable
 * of a single signature together with argument order and help text. Names are found through a hash
 * index, codes by plain subtraction, and an entry recovers its own code from its address, so the
 * table's order ties the three together. Adapter templates give library functions of different
 * shapes that one signature. Table and index are compile-time constants, so lookups need no set-up
 * call and change no state.
 */
#include "model/builtins.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <iterator>

#include "model/kinds.h"
#include "runtime/mathlib.h"
#include "special/erf.h"
#include "special/factorial.h"
#include "special/gamma.h"

namespace tav {
namespace {

// Adapters from the library's own signatures to the common one.
template <double (*F)()>
double constant(double, double, MessageSink&, AttentionSink&) { return F(); }

// The wrapped function is a template argument, not a stored pointer, so each use in the table
// makes a separate ordinary function that fits Builtin::fn. This form drops both sinks, so a
// function wrapped here has no way to report through them.
template <double (*F)(double)>
double plain(double a, double, MessageSink&, AttentionSink&) { return F(a); }

// For functions that can report: `err` is handed through, while the unused second argument and the
// attention sink are dropped.
template <double (*F)(double, MessageSink&)>
double checked(double a, double, MessageSink& err, AttentionSink&) { return F(a, err); }

template <double (*F)(double, double)>
double plain2(double a, double b, MessageSink&, AttentionSink&) { return F(a, b); }

template <double (*F)(double, double, MessageSink&)>
double checked2(double a, double b, MessageSink& err, AttentionSink&) { return F(a, b, err); }

// Passes both sinks on. COMB is the one entry that uses it.
template <double (*F)(double, double, MessageSink&, AttentionSink&)>
double attended2(double a, double b, MessageSink& err, AttentionSink& attention)
{
    return F(a, b, err, attention);
}

// `constant` takes a function as its template argument, so the two numbers are wrapped as
// functions without arguments.
double pi() { return math::kPi; }
double e() { return math::kE; }

constexpr ArgOrder kInOrder = ArgOrder::kInOrder;
constexpr ArgOrder kSecondFirst = ArgOrder::kSecondFirst;

// In the order of the codes: an entry's code is K_BUILTIN_FIRST plus its
// place in the table.
constexpr Builtin kBuiltins[] = {
    {"SIN", 1, kInOrder, plain<math::sin>,
     "x", "sine of x, in radians", "SIN(PI()/6)", "0.5"},
    {"COS", 1, kInOrder, plain<math::cos>,
     "x", "cosine of x, in radians", "COS(0)", "1"},
    {"TAN", 1, kInOrder, plain<math::tan>,
     "x", "tangent of x, in radians", "TAN(PI()/4)", "1"},
    {"ASIN", 1, kInOrder, checked<math::asin>,
     "x", "inverse sine, in radians", "ASIN(1)", "1.570796326795"},
    {"ACOS", 1, kInOrder, checked<math::acos>,
     "x", "inverse cosine, in radians", "ACOS(0)", "1.570796326795"},
    {"ATAN", 1, kInOrder, plain<math::atan>,
     "x", "inverse tangent, in radians", "ATAN(1)", "0.7853981633974"},
    {"SIND", 1, kInOrder, plain<math::sind>,
     "x", "sine of x, in degrees", "SIND(30)", "0.5"},
    {"COSD", 1, kInOrder, plain<math::cosd>,
     "x", "cosine of x, in degrees", "COSD(60)", "0.5"},
    {"TAND", 1, kInOrder, plain<math::tand>,
     "x", "tangent of x, in degrees", "TAND(45)", "1"},
    {"ASIND", 1, kInOrder, checked<math::asind>,
     "x", "inverse sine, in degrees", "ASIND(0.5)", "30"},
    {"ACOSD", 1, kInOrder, checked<math::acosd>,
     "x", "inverse cosine, in degrees", "ACOSD(0.5)", "60"},
    {"ATAND", 1, kInOrder, plain<math::atand>,
     "x", "inverse tangent, in degrees", "ATAND(1)", "45"},
    {"SINH", 1, kInOrder, checked<math::sinh>,
     "x", "hyperbolic sine", "SINH(1)", "1.175201193644"},
    {"COSH", 1, kInOrder, checked<math::cosh>,
     "x", "hyperbolic cosine", "COSH(0)", "1"},
    {"TANH", 1, kInOrder, plain<math::tanh>,
     "x", "hyperbolic tangent", "TANH(1)", "0.7615941559558"},
    {"ASINH", 1, kInOrder, plain<math::asinh>,
     "x", "inverse hyperbolic sine", "ASINH(1)", "0.8813735870195"},
    {"ACOSH", 1, kInOrder, checked<math::acosh>,
     "x", "inverse hyperbolic cosine, x >= 1", "ACOSH(1)", "0"},
    {"ATANH", 1, kInOrder, checked<math::atanh>,
     "x", "inverse hyperbolic tangent, -1 < x < 1", "ATANH(0.5)", "0.5493061443341"},
    {"ABS", 1, kInOrder, plain<math::abs>,
     "x", "absolute value", "ABS(-3)", "3"},
    {"EXP", 1, kInOrder, checked<math::exp>,
     "x", "e to the power x", "EXP(1)", "2.718281828459"},
    {"LN", 1, kInOrder, checked<math::ln>,
     "x", "natural logarithm", "LN(E())", "1"},
    {"LOG", 1, kInOrder, checked<math::log10>,
     "x", "base-10 logarithm", "LOG(1000)", "3"},
    {"LOG2", 1, kInOrder, checked<math::log2>,
     "x", "base-2 logarithm", "LOG2(8)", "3"},
    {"SQRT", 1, kInOrder, checked<math::sqrt>,
     "x", "square root", "SQRT(2)", "1.414213562373"},
    {"CBRT", 1, kInOrder, checked<math::cbrt>,
     "x", "cube root", "CBRT(-8)", "-2"},
    {"CEIL", 1, kInOrder, plain<math::ceil>,
     "x", "smallest integer not below x", "CEIL(2.1)", "3"},
    {"FLOOR", 1, kInOrder, plain<math::floor>,
     "x", "largest integer not above x", "FLOOR(-2.1)", "-3"},
    {"ATAN2", 2, kSecondFirst, checked2<math::atan2>,
     "y, x", "angle of the point (x, y), in radians", "ATAN2(1, 0)", "1.570796326795"},
    {"ANGL", 2, kInOrder, checked2<math::angl>,
     "x, y", "angle of the point (x, y), in radians", "ANGL(0, 1)", "1.570796326795"},
    {"ATAN2D", 2, kSecondFirst, checked2<math::atan2d>,
     "y, x", "angle of the point (x, y), in degrees", "ATAN2D(1, 1)", "45"},
    {"ANGLD", 2, kInOrder, checked2<math::angld>,
     "x, y", "angle of the point (x, y), in degrees", "ANGLD(-1, 0)", "180"},
    {"COMB", 2, kSecondFirst, attended2<special::comb>,
     "n, k", "number of ways to choose k of n", "COMB(5, 2)", "10"},
    {"PERM", 2, kSecondFirst, checked2<special::perm>,
     "n, k", "number of arrangements of k of n", "PERM(5, 2)", "20"},
    {"HYPOT", 2, kSecondFirst, plain2<math::hypot>,
     "x, y", "square root of x^2 + y^2", "HYPOT(3, 4)", "5"},
    {"STEP", 2, kSecondFirst, plain2<math::step>,
     "x, y", "1 when x >= y, else 0", "STEP(2, 2)", "1"},
    {"ERF", 1, kInOrder, checked<special::erf>,
     "x", "error function", "ERF(1)", "0.8427007929497"},
    {"ERFC", 1, kInOrder, checked<special::erfc>,
     "x", "complementary error function, 1 - ERF(x)", "ERFC(1)", "0.1572992070503"},
    {"GAMMA", 1, kInOrder, checked<special::gamma>,
     "x", "gamma function; GAMMA(n + 1) is n!", "GAMMA(5)", "24"},
    {"SGN", 1, kInOrder, plain<math::sgn>,
     "x", "sign: 1, -1 or 0", "SGN(-2)", "-1"},
    {"INT", 1, kInOrder, plain<math::trunc_int>,
     "x", "integer part, toward zero", "INT(-2.7)", "-2"},
    {"ROUND", 1, kInOrder, plain<math::round_half_away>,
     "x", "nearest integer, halves away from zero", "ROUND(2.5)", "3"},
    {"RTOD", 1, kInOrder, plain<math::rtod>,
     "x", "radians to degrees", "RTOD(PI())", "180"},
    {"DTOR", 1, kInOrder, plain<math::dtor>,
     "x", "degrees to radians", "DTOR(180)", "3.14159265359"},
    {"PI", 0, kInOrder, constant<pi>,
     "", "the number pi", "PI()", "3.14159265359"},
    {"E", 0, kInOrder, constant<e>,
     "", "the number e", "E()", "2.718281828459"},
};

// Compares counts only: with codes 272 to 316 the table must have 45 entries. Two swapped entries
// would still compile, yet each would then answer to the other's code, so a new entry must go at
// the place its code gives it.
static_assert(std::size(kBuiltins) == K_BUILTIN_LAST - K_BUILTIN_FIRST + 1,
              "one entry for every built-in code");

// An open-addressing index of the names, made by the compiler: a lookup
// hashes the name once and mostly compares it with one entry.
constexpr std::size_t kIndexSize = 128;  // a power of two, well above the entries
// Comes to 6, from ATAN2D, and follows the table when a longer name is added.
constexpr std::size_t kLongestName = [] {
    std::size_t longest = 0;
    for (const Builtin& b : kBuiltins) longest = std::max(longest, b.name.size());
    return longest;
}();

constexpr std::size_t name_hash(std::string_view name)
{
    // Starting from the length lets it count in the hash as well as the characters. For "LN": 2 *
    // 31 + 76 = 138, then 138 * 31 + 78 = 4356, whose low seven bits give slot 4.
    std::size_t h = name.size();
    // The cast keeps the result the same whether plain char is signed or not; unsigned overflow
    // merely wraps and leaves the low bits that are kept unaffected.
    for (char c : name) h = h * 31 + static_cast<unsigned char>(c);
    return h & (kIndexSize - 1);
}

constexpr std::uint8_t kNoEntry = 0xff;
// Free slots are what end a probe, so the index must never fill up; staying under half full also
// keeps probes short. The second condition keeps every table position distinct from the empty
// mark.
static_assert(std::size(kBuiltins) < kIndexSize / 2 && std::size(kBuiltins) < kNoEntry);

constexpr auto kIndex = [] {
    std::array<std::uint8_t, kIndexSize> index{};
    index.fill(kNoEntry);
    for (std::size_t i = 0; i < std::size(kBuiltins); ++i) {
        // On a collision the later entry moves to the next free slot, wrapping from 127 to 0. COS,
        // at position 1, hashes to slot 4 and takes it; LN, at position 20, hashes to 4 too and
        // has to move on.
        std::size_t slot = name_hash(kBuiltins[i].name);
        while (index[slot] != kNoEntry) slot = (slot + 1) & (kIndexSize - 1);
        index[slot] = static_cast<std::uint8_t>(i);
    }
    return index;
}();

}  // namespace

const Builtin* find_builtin(std::string_view name)
{
    // A name longer than the longest keyword cannot match, so it is turned away before the cost of
    // hashing it.
    if (name.empty() || name.size() > kLongestName) return nullptr;
    // Must probe in the same steps as the filling loop of kIndex. Nothing is ever removed from the
    // index, so the first empty slot proves that the name is absent.
    for (std::size_t slot = name_hash(name); kIndex[slot] != kNoEntry;
         slot = (slot + 1) & (kIndexSize - 1)) {
        const Builtin& b = kBuiltins[kIndex[slot]];
        // Different names can share a slot, so the full name decides. The comparison is exact:
        // "sin" is not found, "SIN" is.
        if (b.name == name) return &b;
    }
    return nullptr;
}

// The pointer difference has meaning only for an entry inside kBuiltins, so call this through a
// reference or pointer to the table and not on a copied Builtin. LN, at position 20, gives 272 +
// 20 = 292.
Kind Builtin::code() const { return static_cast<Kind>(K_BUILTIN_FIRST + (this - kBuiltins)); }

const Builtin& builtin_by_code(int code)
{
    // A precondition on the caller, tested only in builds that keep assert; unlike find_builtin,
    // this lookup has no "not found" result.
    assert(is_builtin_kind(code));
    return kBuiltins[code - K_BUILTIN_FIRST];
}

// The span views the static table itself, so it stays valid for the whole run and code() works on
// its elements.
std::span<const Builtin> all_builtins() { return kBuiltins; }

}  // namespace tav
