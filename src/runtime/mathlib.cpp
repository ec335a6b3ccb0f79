#include "runtime/mathlib.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "runtime/faults.h"

namespace tav::math {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Writes "<function>: <kind> error" and hands back the substitute value.
double fail(MessageSink& err, const char* function, const char* kind, double substitute)
{
    err.report(Message::kMathError, std::string(function) + ": " + kind + " error");
    return substitute;
}

enum class ExpRange { normal, overflow, underflow };

// The exponential's limits, shared by exp and "^" so that both report
// and cut off at exactly the same arguments.
ExpRange exp_range(long double argument)
{
    if (argument >= kExpOverflow) return ExpRange::overflow;
    if (argument <= kExpUnderflow) return ExpRange::underflow;
    return ExpRange::normal;
}

double exp_overflow(MessageSink& err, bool negative)
{
    return fail(err, "exp", "OVERFLOW", negative ? -kLargest : kLargest);
}

bool is_integer(double x)
{
    return std::floor(x) == x;
}

bool is_odd_integer(double x)
{
    return is_integer(x) && std::fmod(x, 2.0) != 0;
}

double zero_power(double base, double exponent, MessageSink& err)
{
    if (exponent == 0) return fail(err, "pow", "DOMAIN", 1);
    if (exponent < 0) return fail(err, "pow", "DOMAIN", kLargest);
    return std::pow(base, exponent);
}

double logarithm(double x, const char* function, double (*compute)(double), MessageSink& err)
{
    if (x == 0) return fail(err, function, "SING", -kLargest);
    if (x < 0) return fail(err, function, "DOMAIN", kNaN);
    return compute(x);
}

double inverse_sine_family(double x, const char* function, double (*compute)(double),
                           MessageSink& err)
{
    if (std::fabs(x) > 1) return fail(err, function, "DOMAIN", kNaN);
    return compute(x);
}

double trigonometric(double x, double (*compute)(double))
{
    if (std::fabs(x) >= kTrigLimit) return kNaN;
    return compute(x);
}

double std_sin(double x) { return std::sin(x); }
double std_cos(double x) { return std::cos(x); }
double std_tan(double x) { return std::tan(x); }
double std_asin(double x) { return std::asin(x); }
double std_acos(double x) { return std::acos(x); }
double std_log(double x) { return std::log(x); }
double std_log10(double x) { return std::log10(x); }

}  // namespace

double sin(double x) { return trigonometric(x, std_sin); }
double cos(double x) { return trigonometric(x, std_cos); }
double tan(double x) { return trigonometric(x, std_tan); }
double asin(double x, MessageSink& err) { return inverse_sine_family(x, "asin", std_asin, err); }
double acos(double x, MessageSink& err) { return inverse_sine_family(x, "acos", std_acos, err); }
double atan(double x) { return std::atan(x); }

double sind(double x) { return sin(dtor(x)); }
double cosd(double x) { return cos(dtor(x)); }
double tand(double x) { return tan(dtor(x)); }
double asind(double x, MessageSink& err) { return rtod(asin(x, err)); }
double acosd(double x, MessageSink& err) { return rtod(acos(x, err)); }
double atand(double x) { return rtod(atan(x)); }

double sinh(double x, MessageSink& err)
{
    if (std::fabs(x) >= kHyperbolicLimit)
        return fail(err, "sinh", "OVERFLOW", std::copysign(kLargest, x));
    return std::sinh(x);
}

double cosh(double x, MessageSink& err)
{
    if (std::fabs(x) >= kHyperbolicLimit) return fail(err, "cosh", "OVERFLOW", kLargest);
    return std::cosh(x);
}

double tanh(double x) { return std::tanh(x); }

// The inverse hyperbolic functions are the C library's: accurate near 0
// and 1 and finite over the whole range, where the logarithmic formulas
// lose their digits or overflow.
double asinh(double x) { return std::asinh(x); }

double acosh(double x, MessageSink& err)
{
    if (x < 1) return fail(err, "acosh", "DOMAIN", kLargest);
    return std::acosh(x);
}

double atanh(double x, MessageSink& err)
{
    if (x <= -1 || x >= 1) return fail(err, "atanh", "DOMAIN", kLargest);
    return std::atanh(x);
}

double abs(double x) { return std::fabs(x); }

double exp(double x, MessageSink& err)
{
    switch (exp_range(x)) {
    case ExpRange::overflow: return exp_overflow(err, false);
    case ExpRange::underflow: return 0;
    case ExpRange::normal: break;
    }
    return std::exp(x);
}

double ln(double x, MessageSink& err) { return logarithm(x, "log", std_log, err); }
double log10(double x, MessageSink& err) { return logarithm(x, "log10", std_log10, err); }

// A zero argument yields the logarithm's substitute itself: dividing minus
// the largest double by ln 2 would overflow.
double log2(double x, MessageSink& err)
{
    if (x == 0) return ln(x, err);
    return to_double(ln(x, err) / static_cast<long double>(kLn2));
}

double sqrt(double x, MessageSink& err)
{
    if (x < 0) return fail(err, "sqrt", "DOMAIN", kNaN);
    return std::sqrt(x);
}

double cbrt(double x, MessageSink& err)
{
    if (x >= 0) return power(x, kOneThird, err);
    return -power(-x, kOneThird, err);
}

double ceil(double x) { return std::ceil(x); }
double floor(double x) { return std::floor(x); }

// Whether exponent * ln|base| lies well inside the exponential's limits,
// told without the logarithm: a normal |base| is 2^k times a number in
// [1, 2), so |ln|base|| < (|k| + 1) * ln 2, and 1000 such halvings or
// doublings (693 in the exponential's terms) stay clear of both limits.
// The powers of everyday operands are settled by this comparison alone.
static bool surely_inside_exp_range(double base, double exponent)
{
    constexpr int kMantissaBits = 52;
    constexpr int kExponentBias = 1023;
    constexpr double kSafeDoublings = 1000;
    const auto biased = static_cast<int>((std::bit_cast<std::uint64_t>(base) >> kMantissaBits) & 0x7ff);
    if (biased == 0 || biased == 0x7ff) return false;  // subnormal or infinite
    const int k = biased - kExponentBias;
    return std::fabs(exponent) * ((k < 0 ? -k : k) + 1) < kSafeDoublings;
}

// The power is e^(exponent * ln|base|) in the exponential's terms: that
// product, formed in extended precision, is checked against the
// exponential's limits, and only a power inside them is left to the
// library. So (-2)^1025 reports the overflow and yields minus the largest
// double, and 2^-1080 is 0 without a report. A not-a-number operand is the
// result, quietly, handed on as it is rather than through arithmetic whose
// not-a-number sign the optimiser is free to change.
double power(double base, double exponent, MessageSink& err)
{
    if (std::isnan(base)) return base;
    if (std::isnan(exponent)) return exponent;
    if (base == 0) return zero_power(base, exponent, err);
    if (base < 0 && !is_integer(exponent)) return fail(err, "log", "DOMAIN", kNaN);
    if (surely_inside_exp_range(base, exponent)) return std::pow(base, exponent);
    bool negative = base < 0 && is_odd_integer(exponent);
    long double log_of_power = exponent * std::log(std::fabs(static_cast<long double>(base)));
    switch (exp_range(log_of_power)) {
    case ExpRange::overflow: return exp_overflow(err, negative);
    case ExpRange::underflow: return negative ? -0.0 : 0.0;
    case ExpRange::normal: break;
    }
    return std::pow(base, exponent);
}

double atan2(double y, double x, MessageSink& err)
{
    if (y == 0 && x == 0) return fail(err, "atan2", "DOMAIN", kNaN);
    return std::atan2(y, x);
}

double angl(double a, double b, MessageSink& err) { return atan2(b, a, err); }
double atan2d(double y, double x, MessageSink& err) { return rtod(atan2(y, x, err)); }
double angld(double a, double b, MessageSink& err) { return rtod(angl(a, b, err)); }
double hypot(double a, double b) { return std::hypot(a, b); }
double step(double a, double b) { return a >= b ? 1 : 0; }

double sgn(double x)
{
    if (x > 0) return 1;
    if (x < 0) return -1;
    return 0;
}

double trunc_int(double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }

// x +- 0.5 stays inside the double range for every finite x.
double round_half_away(double x)
{
    if (x >= 0) return std::floor(static_cast<double>(x + 0.5L));
    return std::ceil(static_cast<double>(x - 0.5L));
}

// The conversions are stored as doubles, between the library call and
// the quotient or product.
double rtod(double x) { return to_double(x / static_cast<long double>(kDegree)); }
double dtor(double x) { return to_double(x * static_cast<long double>(kDegree)); }

}  // namespace tav::math
