#include "special/gamma.h"

#include <cmath>

#include "runtime/faults.h"
#include "runtime/mathlib.h"
#include "special/horner.h"

namespace tav::special {
namespace {

constexpr double kGammaLimit = 0x1.573fa2f05a709p+7;  // 171.62429
constexpr double kLnSqrtTwoPi = 0x1.d67f1c864beb5p-1;
constexpr double kStirlingFrom = 8;

// Correction series of the Stirling formula, in powers of 1/x^2.
constexpr double kStirling[6] = {
    0x1.5555555555545p-4,  // 0.0833333333333331
    -0x1.6c16c16b2acecp-9,  // -0.00277777777735865
    0x1.a019fa29f7264p-11,  // 0.000793650576493454
    -0x1.380d01e4f7b8cp-11,  // -0.0005951896861197
    0x1.b68b992738fbfp-11,  // 0.00083645878922
    -0x1.ac321034783f9p-10,  // -0.001633436431
};

// Rational approximation on [2, 3] in powers of x - 2. The two constant
// terms are equal, so gamma(2) is exactly 1.
constexpr double kNumerator[8] = {
    -0x1.4ae361076bd24p+15,  // -42353.68950974409
    -0x1.465b7278e2e8dp+14,  // -20886.861789269886
    -0x1.11d5aeb0a3eb3p+13,  // -8762.710297852149
    -0x1.f621c0f169a87p+10,  // -2008.5274013072792
    -0x1.b75497fb5ef7cp+8,  // -439.3304440600257
    -0x1.90de9ad492516p+5,  // -50.10869375297095
    -0x1.afad45cdd0692p+2,  // -6.744950724592529
    0.0,
};
constexpr double kDenominator[8] = {
    -0x1.4ae361076bd24p+15,  // -42353.68950974409
    -0x1.748c54a1857bdp+11,  // -2980.385330925665
    0x1.36a2759609f66p+13,  // 9940.30741508277
    -0x1.7e26dd92d7b10p+10,  // -1528.607273779522
    -0x1.f3074d854a256p+8,  // -499.028526621439
    0x1.7aff188c245efp+7,  // 189.498234157028
    -0x1.714e08f8b02b5p+4,  // -23.081551524580124
    0x1.0000000000000p+0,  // 1
};

// 0 < x <= 8: shifted into [2, 3] by the recurrence gamma(x+1) = x gamma(x).
// Every argument and result is stored as a double; a quotient beyond the
// double range (x below about 5.6E-309) ends the run.
double rational(double x)
{
    if (x < 2) return to_double(rational(to_double(x + 1.0L)) / static_cast<long double>(x));
    if (x > 3) return to_double(rational(to_double(x - 1.0L)) * (x - 1.0L));
    double z = to_double(x - 2.0L);
    return to_double(horner(kNumerator, z) / static_cast<long double>(horner(kDenominator, z)));
}

double stirling(double x, MessageSink& err)
{
    if (x >= kGammaLimit) {
        err.report(Message::kMathError, "gamma: OVERFLOW error");
        return kLargest;
    }
    double z = to_double(1 / (static_cast<long double>(x) * x));
    double s = horner(kStirling, z);
    double t = to_double(math::ln(x, err) * (x - 0.5L));
    t = to_double(static_cast<long double>(t) - x);
    t = to_double(static_cast<long double>(t) + kLnSqrtTwoPi);
    t = to_double(t + static_cast<long double>(s) / x);
    return math::exp(t, err);
}

// x <= 0: gamma of the point y in (2, 3) with the same fraction, divided
// down to x. The loop ends at y or as soon as the quotient underflows,
// which happens within a few dozen steps for large |x|.
double negative(double x, MessageSink& err)
{
    double whole = std::ceil(x);
    if (whole == x) {
        err.report(Message::kMathError, "gamma: DOMAIN error");
        return kLargest;
    }
    double y = to_double(x - static_cast<long double>(whole) + 3);
    double r = rational(y);
    while (x < y) {
        r = to_double(static_cast<long double>(r) / x);
        if (r == 0) break;
        x = to_double(x + 1.0L);
    }
    return r;
}

}  // namespace

double gamma(double x, MessageSink& err)
{
    if (std::isnan(x)) return x;
    if (x <= 0) return negative(x, err);
    if (x > kStirlingFrom) return stirling(x, err);
    return rational(x);
}

}  // namespace tav::special
