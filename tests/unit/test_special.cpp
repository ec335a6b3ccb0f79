#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "runtime/faults.h"
#include "special/comb_growth.h"
#include "special/erf.h"
#include "special/factorial.h"
#include "special/gamma.h"
#include "test_support.h"

namespace {

using tav::testing_support::CollectingSink;
using tav::testing_support::NoAttention;
using tav::testing_support::same_value;

using tav::MessageSink;
using tav::special::comb;
using tav::special::comb_product_leaves_range;
using tav::special::erf;
using tav::special::erfc;
using tav::special::factorial;
using tav::special::gamma;
using tav::special::perm;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The largest finite double, which the tables expect as the result wherever an overflow or a pole
// is reported.
constexpr double kLargest = 1.7976931348623157e308;
// The value of gamma at 1/2, from which the references at the other half-integers are built.
constexpr long double kSqrtPi = 1.772453850905516027298167483341145182798L;

NoAttention no_attention;



// Distance from `reference` in units of the last place of the double
// nearest to it (the spacing just above its magnitude).
double ulp_error(double computed, long double reference)
{
    double magnitude = std::fabs(static_cast<double>(reference));
    // For a reference of 1 this is 2^-52. Just below a power of two the true spacing is half as
    // wide, so there the measure depends on which side the rounded reference falls.
    double ulp = std::nextafter(magnitude, kInf) - magnitude;
    // The subtraction is done in long double, so the part of the reference that a double can't
    // hold still counts.
    return static_cast<double>(std::fabs(computed - reference) / ulp);
}

// Returns the message of the FatalError that the action throws, or an empty string when it runs to
// its end. Tests therefore compare with "" to show that a call stays in range. Other exceptions
// pass through.
std::string fatal_message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const tav::FatalError& e) {
        return e.message;
    }
    return "";
}

struct Worst {
    double error = 0;
    // The argument that gave the error, for the failure message; it stays 0 while no point has an
    // error above zero.
    double at = 0;
};

// The largest error of `f` over `points` evenly spaced arguments in
// [from, to], measured by `error_of`.
Worst sweep(double from, double to, int points, const std::function<double(double)>& error_of)
{
    Worst worst;
    // Both ends are included, so the function is evaluated points + 1 times.
    for (int i = 0; i <= points; ++i) {
        double x = from + (to - from) * i / points;
        double e = error_of(x);
        if (!(e <= worst.error)) worst = {e, x};
    }
    return worst;
}

// ---------------------------------------------------------------- factorial

struct Case {
    double x;
    const char* report;
    double result;
};

TEST(Factorial, Values)
{
    const Case cases[] = {
        {5, "", 120},
        {0, "", 1},
        {-0.0, "", 1},
        {1, "", 1},
        {4.4, "", 24},
        {4.5, "", 120},
        {0.49, "", 1},
        {10, "", 3628800},
        {20, "", 2432902008176640000.0},
        {170, "", 7.257415615307994e306},
        {170.4, "", 7.257415615307994e306},
        {170.5, "factorial: OVERFLOW error\n", kLargest},
        {1e300, "factorial: OVERFLOW error\n", kLargest},
        {-3, "factorial: DOMAIN error\n", 6},
        {-0.3, "factorial: DOMAIN error\n", 1},
        {-4.5, "factorial: DOMAIN error\n", 120},
        {-200, "factorial: OVERFLOW error\nfactorial: DOMAIN error\n", kLargest},
        {kInf, "factorial: OVERFLOW error\n", kLargest},
        {-kInf, "factorial: OVERFLOW error\nfactorial: DOMAIN error\n", kLargest},
        {kNaN, "", kNaN},
        {-kNaN, "", kNaN},
    };
    for (const Case& c : cases) {
        CollectingSink sink;
        double result = factorial(c.x, sink);
        EXPECT_EQ(sink.text(), c.report) << c.x << "!";
        // Plain equality would reject the NaN cases and could not tell -0.0 from 0.
        EXPECT_TRUE(same_value(result, c.result)) << c.x << "! = " << result;
    }
}

// ------------------------------------------------------------- combinations

struct PairCase {
    double n;
    double k;
    const char* report;
    double result;
};

TEST(Comb, Values)
{
    const PairCase cases[] = {
        {5, 2, "", 10},
        {5, 2.5, "", 10},
        {5, 0, "", 1},
        {5, 5, "", 1},
        {5, 6, "", 0},
        {5, 7, "", -0.0},
        {5, 8, "", 0},
        {5, -1, "", 0},
        {5, -0.4, "", 1},
        {0.5, 2, "", -0.125},
        {-1, 3, "", -1},
        {-2, 2, "", 3},
        {10, 3, "", 120},
        {52, 5, "", 2598960},
        {1e300, 1, "", 1e300},
        {kNaN, 2, "", kNaN},
        {5, kNaN, "", kNaN},
    };
    for (const PairCase& c : cases) {
        CollectingSink sink;
        double result = comb(c.n, c.k, sink, no_attention);
        EXPECT_EQ(sink.text(), c.report) << "COMB(" << c.n << ", " << c.k << ")";
        EXPECT_TRUE(same_value(result, c.result))
            << "COMB(" << c.n << ", " << c.k << ") = " << result << ", expected " << c.result;
    }
}

// The product as the plain loop forms it, all the way to the last factor.
double comb_by_full_loop(double n, double count)
{
    double m = n + 1;
    double r = 1;
    // The factors' numerators run n, n - 1, and so on. With n = 5 the sixth factor is 0/6 and
    // makes the product zero; the seventh, -1/7, turns it into -0.0, and the eighth turns it back
    // to 0.
    for (double i = 1; i <= count; ++i) r = ((m - i) / i) * r;
    return r;
}

// Once the product is zero, COMB stops multiplying; the sign of the zero
// must still be the one the remaining factors would give it.
TEST(Comb, ZeroProductKeepsTheSignOfTheFullLoop)
{
    CollectingSink sink;
    for (double n : {0.0, 1.0, 3.0, 4.0, 5.0, 12.0}) {
        for (double k = n + 1; k <= 40; ++k) {
            double expected = comb_by_full_loop(n, k);
            double result = comb(n, k, sink, no_attention);
            EXPECT_TRUE(same_value(result, expected))
                << "COMB(" << n << ", " << k << ") = " << result << ", expected " << expected;
        }
    }
    EXPECT_EQ(sink.text(), "");
}

// C(n, k) by the multiplicative scheme in 128-bit integers: exact as long as
// every partial product fits.
unsigned __int128 exact_comb(int n, int k)
{
    unsigned __int128 c = 1;
    // After step i, c is the coefficient of n - k + i over i, so each division is exact. For 5
    // over 2, c goes 1, then 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10. This needs 0 <= k <= n; a
    // negative n - k + i would wrap in the cast to unsigned.
    for (int i = 1; i <= k; ++i) c = c * static_cast<unsigned>(n - k + i) / static_cast<unsigned>(i);
    return c;
}

TEST(Comb, WholeArgumentsGiveTheNearestDoubleToTheCoefficient)
{
    CollectingSink sink;
    for (int n = 0; n <= 120; ++n)
        for (int k = 0; k <= n; ++k) {
            // The conversion of a 128-bit integer rounds to nearest, ties to even.
            const double expected = static_cast<double>(exact_comb(n, k));
            EXPECT_EQ(comb(n, k, sink, no_attention), expected) << "COMB(" << n << ", " << k << ")";
        }
    for (int n = -60; n <= -1; ++n)
        for (int k = 0; k <= 60; ++k) {
            const double magnitude = static_cast<double>(exact_comb(k - n - 1, k));
            const double expected = k % 2 ? -magnitude : magnitude;
            EXPECT_EQ(comb(n, k, sink, no_attention), expected) << "COMB(" << n << ", " << k << ")";
        }
    EXPECT_EQ(sink.text(), "");
}

TEST(Comb, WholeArgumentsBeyondTheIntegers)
{
    const PairCase cases[] = {
        {11, 5, "", 462},  // the loop alone gives 461.99999999999994
        {12, 6, "", 924},
        {51, 19, "", 48459472266975},
        {60, 30, "", 1.1826458156486142e+17},
        {1000, 500, "", 2.7028824094543655e+299},
        {1029, 514, "", 1.429820686498904e+308},  // its loop peaks just inside the range
        {1029, 1028, "", 1029},
        {1e20, 5, "", 8.333333333333333e+97},
        {-1e100, 3, "", -1.6666666666666668e+299},
        {-1, 1e16, "", 1},
        {-1, 1e16 + 2, "", 1},
        {-2, 1e16, "", 1e16},  // 1e16 + 1 rounds to even
        {-3, 1e8, "", 5000000150000001},
    };
    for (const PairCase& c : cases) {
        CollectingSink sink;
        double result = comb(c.n, c.k, sink, no_attention);
        EXPECT_EQ(sink.text(), c.report);
        EXPECT_TRUE(same_value(result, c.result))
            << "COMB(" << c.n << ", " << c.k << ") = " << result << ", expected " << c.result;
    }
}

TEST(Comb, HugeCountsEndQuickly)
{
    CollectingSink sink;
    EXPECT_TRUE(same_value(comb(5, 1e9, sink, no_attention), 0));
    EXPECT_TRUE(same_value(comb(5, 1e9 + 1, sink, no_attention), -0.0));
    EXPECT_TRUE(same_value(comb(5, 0x1p60, sink, no_attention), 0));
    EXPECT_TRUE(same_value(comb(5, kInf, sink, no_attention), 0));
    EXPECT_TRUE(std::isnan(comb(0.5, 0x1p53, sink, no_attention)));
    EXPECT_TRUE(std::isnan(comb(-1, kInf, sink, no_attention)));
    EXPECT_EQ(sink.text(), "");
}

// A count of 2^53 or more cannot be counted by the loop's double counter,
// yet the result is the one the loop would reach: the zero's sign from the
// parity of the count, a product that underflows or overflows on the way.
TEST(Comb, CountsOnBothSidesOf2To53)
{
    constexpr const char* kEnds = "Floating point error: Overflow.";
    struct CountCase {
        double n;
        double k;
        double result;
        const char* fault = "";
    };
    const CountCase cases[] = {
        {0, 0x1p52 - 1, 0},
        {0, 0x1p52, -0.0},
        {0, 0x1p53 - 1, -0.0},  // 2^53 - 1 + 0.5 is stored as 2^53: the count is even
        {0, 0x1p53, -0.0},
        {0, 0x1p53 + 2, -0.0},
        {0, 0x1p54, -0.0},
        {10, kLargest, -0.0},
        {11, kLargest, 0},
        {11, kInf, 0},
        {576.3, 0x1p52, -0.0},  // the product underflows to 0 at factor 1074
        {576.3, 0x1p52 - 1, 0},
        {576.3, 0x1p53, -0.0},
        {576.3, 0x1p54 + 4, -0.0},
        {576.3, kInf, -0.0},
        {1e-300, 0x1p53 + 2, -0.0},  // m rounds to 1: the first factor is 0
        {0.5, 0x1p53, kNaN},  // the product shrinks as i^-1.5, far above the underflow
        {0.5, kLargest, kNaN},
        {-83.5, 0x1p52, 0, kEnds},  // the product leaves the range at factor 171765
        {-83.5, 0x1p53, 0, kEnds},
        {-83.5, kInf, 0, kEnds},
        {-22.5, 0x1p53, 0, kEnds},
        {-20.5, 0x1p54, kNaN},
        {-20.5, kLargest, 0, kEnds},
        {-18.5, kLargest, kNaN},  // grows as i^17.5 until its factors round to 1
        {-1.5, kLargest, kNaN},
    };
    for (const CountCase& c : cases) {
        CollectingSink sink;
        double result = kNaN;
        EXPECT_EQ(fatal_message([&] { result = comb(c.n, c.k, sink, no_attention); }), c.fault)
            << "COMB(" << c.n << ", " << c.k << ")";
        EXPECT_EQ(sink.text(), "");
        if (*c.fault == '\0') {
            EXPECT_TRUE(same_value(result, c.result))
                << "COMB(" << c.n << ", " << c.k << ") = " << result << ", expected " << c.result;
        }
    }
}

// For n < -1 the product only grows, and its logarithm tells where it
// leaves the double range: at the very factor the loop does, wherever the
// loop can be run to that factor.
TEST(Comb, GrowthOfTheProductFindsTheLoopsOverflow)
{
    for (double n : {-83.5, -70.3, -60.3, -57.125}) {
        for (double start : {4096.0, 50000.0}) {
            const double m = n + 1;
            double r = 1, at_start = 0, i = 1;
            for (;; ++i) {
                const double next = static_cast<double>((m - static_cast<long double>(i)) / i * r);
                if (std::isinf(next)) break;
                r = next;
                if (i == start) at_start = std::fabs(r);
            }
            EXPECT_FALSE(comb_product_leaves_range(at_start, -m, start, i - 1)) << n << " until " << i - 1;
            EXPECT_TRUE(comb_product_leaves_range(at_start, -m, start, i)) << n << " until " << i;
        }
    }
}

// Also where only a partial product leaves the range: the loop would end
// the run before it reached the final value.
TEST(Comb, ProductBeyondTheDoubleRangeEndsTheRun)
{
    CollectingSink sink;
    for (std::pair<double, double> c : {std::pair{2000.0, 1000.0}, {-1e200, 3.0}, {1030.0, 515.0},
                                        {1030.0, 1029.0}, {1e300, 1e300}, {-100.0, 1e16}, {-3.0, 1e300}})
        EXPECT_EQ(fatal_message([&] { comb(c.first, c.second, sink, no_attention); }), "Floating point error: Overflow.")
            << "COMB(" << c.first << ", " << c.second << ")";
    EXPECT_EQ(fatal_message([&] { comb(1000, 200, sink, no_attention); }), "");
}

// ------------------------------------------------------------- permutations

TEST(Perm, Values)
{
    // Both arguments are rounded, unlike n in comb: 4.6 counts as 5, and 1.5 as 2. The range check
    // follows the rounding, so 2.4 and 2.6 become 2 and 3 and fail because k exceeds n. A domain
    // error returns 0, and a NaN in either place returns NaN without a report.
    const PairCase cases[] = {
        {5, 2, "", 20},
        {4.6, 2, "", 20},
        {5, 0, "", 1},
        {5, 5, "", 120},
        {0, 0, "", 1},
        {5, 1.5, "", 20},
        {5, 6, "perm: DOMAIN error\n", 0},
        {2.4, 2.6, "perm: DOMAIN error\n", 0},
        {-1, -2, "perm: DOMAIN error\n", 0},
        {-1, 0, "perm: DOMAIN error\n", 0},
        {3, -1, "perm: DOMAIN error\n", 0},
        {5, kInf, "perm: DOMAIN error\n", 0},
        {kNaN, 2, "", kNaN},
        {5, kNaN, "", kNaN},
    };
    for (const PairCase& c : cases) {
        CollectingSink sink;
        double result = perm(c.n, c.k, sink);
        EXPECT_EQ(sink.text(), c.report) << "PERM(" << c.n << ", " << c.k << ")";
        EXPECT_TRUE(same_value(result, c.result))
            << "PERM(" << c.n << ", " << c.k << ") = " << result << ", expected " << c.result;
    }
}

TEST(Perm, ProductBeyondTheDoubleRangeEndsTheRun)
{
    CollectingSink sink;
    EXPECT_EQ(fatal_message([&] { perm(1000, 200, sink); }), "Floating point error: Overflow.");
    EXPECT_EQ(fatal_message([&] { perm(1e300, 1e300, sink); }), "Floating point error: Overflow.");
    EXPECT_EQ(fatal_message([&] { perm(kInf, 1, sink); }), "Floating point error: Overflow.");
    // The product here is 170!, about 7.26e306, the largest factorial that a double holds.
    EXPECT_EQ(fatal_message([&] { perm(170, 170, sink); }), "");
    EXPECT_EQ(sink.text(), "");
}

// -------------------------------------------------------------------- gamma

struct AccuracyCase {
    double x;
    // Held in long double so that, where that type is wider than double, the reference adds little
    // rounding of its own to the measured error.
    long double reference;
    // The largest error allowed, in the units of ulp_error.
    double ulps;
};

TEST(Gamma, ExactValues)
{
    CollectingSink sink;
    EXPECT_EQ(gamma(1, sink), 1);
    EXPECT_EQ(gamma(2, sink), 1);
    EXPECT_EQ(sink.text(), "");
}

// The half-integer references follow from gamma(x + 1) = x * gamma(x), starting at the square root
// of pi. For 7.5 the factors 13/2 down to 1/2 multiply to 135135/128; going down, gamma(-0.5) is
// gamma(0.5) / -0.5. At a whole x the reference is (x - 1)!.
TEST(Gamma, KnownValuesWithinTheirUlpBound)
{
    const AccuracyCase cases[] = {
        {0.5, kSqrtPi, 1},
        {1.5, kSqrtPi / 2, 1},
        {2.5, kSqrtPi * 3 / 4, 1},
        {7.5, kSqrtPi * 135135 / 128, 4},
        {5, 24, 1},
        {3, 2, 1},
        {4, 6, 1},
        {8, 5040, 2},
        {0.1, 9.513507698668731836292487177265402192550L, 2},
        {-0.5, -2 * kSqrtPi, 2},
        {-1.5, kSqrtPi * 4 / 3, 2},
        {-2.5, -kSqrtPi * 8 / 15, 3},
        // The Stirling branch: its error grows with the size of ln gamma.
        {10, 362880, 16},
        {20, 121645100408832000.0L, 64},
    };
    for (const AccuracyCase& c : cases) {
        CollectingSink sink;
        EXPECT_LE(ulp_error(gamma(c.x, sink), c.reference), c.ulps) << "GAMMA(" << c.x << ")";
        EXPECT_EQ(sink.text(), "");
    }
}

TEST(Gamma, AgreesWithTheFactorialAtTheTopOfTheRange)
{
    CollectingSink sink;
    double g171 = gamma(171, sink);
    double f170 = factorial(170, sink);
    // Both stand for 170!. The tolerance leaves room for the Stirling branch, whose error of about
    // 2300 ulp near 171 is at most some 5e-13 relative.
    EXPECT_NEAR(g171 / f170, 1, 1e-12);
    EXPECT_EQ(sink.text(), "");
}

// Zero and the negative whole numbers are poles, and they return the positive largest double
// whatever the sign of the argument. Doubles as large as 1e300 are whole, so -1e300 counts as a
// pole too, and so does minus infinity.
TEST(Gamma, Reports)
{
    const Case cases[] = {
        {0, "gamma: DOMAIN error\n", kLargest},
        {-0.0, "gamma: DOMAIN error\n", kLargest},
        {-1, "gamma: DOMAIN error\n", kLargest},
        {-2, "gamma: DOMAIN error\n", kLargest},
        {-1e300, "gamma: DOMAIN error\n", kLargest},
        {-kInf, "gamma: DOMAIN error\n", kLargest},
        {171.7, "gamma: OVERFLOW error\n", kLargest},
        {171.62429, "gamma: OVERFLOW error\n", kLargest},
        {kInf, "gamma: OVERFLOW error\n", kLargest},
        // Just below the limit the exponential itself overflows.
        {171.624289, "exp: OVERFLOW error\n", kLargest},
        {kNaN, "", kNaN},
        {-kNaN, "", kNaN},
    };
    for (const Case& c : cases) {
        CollectingSink sink;
        double result = gamma(c.x, sink);
        EXPECT_EQ(sink.text(), c.report) << "GAMMA(" << c.x << ")";
        EXPECT_TRUE(same_value(result, c.result)) << "GAMMA(" << c.x << ") = " << result;
    }
}

TEST(Gamma, LargeNegativeArgumentsUnderflowAndStop)
{
    CollectingSink sink;
    // Each argument lies halfway between two poles and is exactly representable: doubles from 2^51
    // up to 2^52 are 0.5 apart. The comparison with 0 accepts a zero of either sign.
    for (double x : {-200.5, -201.5, -1e15 - 0.5, -0x1p51 - 0.5})
        EXPECT_EQ(gamma(x, sink), 0) << x;
    double tiny = gamma(-170.5, sink);
    // Gamma changes sign at each pole and is negative between -1 and 0, hence also between -171
    // and -170.
    EXPECT_LT(tiny, 0);
    EXPECT_GT(tiny, -1e-307);
    EXPECT_EQ(sink.text(), "");
}

// Near zero gamma behaves like 1/x, so 1e-310 would need about 1e310, while 1e-307 needs about
// 1e307 and fits. Zero itself takes the other path: it is reported as a domain error and the run
// goes on.
TEST(Gamma, QuotientBeyondTheDoubleRangeEndsTheRun)
{
    CollectingSink sink;
    EXPECT_EQ(fatal_message([&] { gamma(1e-310, sink); }), "Floating point error: Overflow.");
    EXPECT_EQ(fatal_message([&] { gamma(-1e-310, sink); }), "Floating point error: Overflow.");
    EXPECT_EQ(fatal_message([&] { gamma(1e-307, sink); }), "");
    EXPECT_EQ(sink.text(), "");
}

// Measured worst cases against the long double gamma function: about 5 ulp
// where the rational approximation is used, about 9 ulp on [-20, 0); the
// Stirling branch carries the rounding of its exponent t = ln gamma(x), so
// its relative error grows with |t| (about 2300 ulp near 171).
TEST(Gamma, AccuracyOverTheRange)
{
    CollectingSink sink;
    auto ulps = [&](double x) { return ulp_error(gamma(x, sink), std::tgamma((long double)x)); };
    Worst rational = sweep(1e-6, 8, 40000, ulps);
    EXPECT_LE(rational.error, 8) << "at " << rational.at;
    // Dividing by 8 + |x| turns the limit of 1 into an allowance that widens with distance from
    // zero: about 8 ulp near 0 and 28 ulp near -20. The ends stop short of the poles at -20 and 0.
    Worst negative = sweep(-19.999, -1e-6, 40000, [&](double x) {
        return ulps(x) / (8 + std::fabs(x));
    });
    EXPECT_LE(negative.error, 1) << "at " << negative.at;
    Worst stirling = sweep(8.0000001, 171, 40000, [&](double x) {
        long double reference = std::tgamma((long double)x);
        long double relative = std::fabs((gamma(x, sink) - reference) / reference);
        // The allowance grows with ln gamma(x), the exponent whose rounding causes the error. At
        // 171 the logarithm is about 707, so the limit of 8 permits some 5700 units of 2^-52.
        return static_cast<double>(relative / (0x1p-52 * (8 + std::log(reference))));
    });
    EXPECT_LE(stirling.error, 8) << "at " << stirling.at;
    EXPECT_EQ(sink.text(), "");
}

// A not-a-number argument comes back as it went in, sign included.
TEST(SpecialFunctions, NotANumberComesBackUnchanged)
{
    CollectingSink sink;
    for (double nan : {kNaN, -kNaN}) {
        for (double (*f)(double, MessageSink&) : {factorial, gamma, erf, erfc}) {
            double result = f(nan, sink);
            EXPECT_TRUE(std::isnan(result));
            // NaN is unequal even to itself, so the sign has to be checked apart from isnan.
            EXPECT_EQ(std::signbit(result), std::signbit(nan));
        }
    }
    EXPECT_EQ(sink.text(), "");
}

// -------------------------------------------------------- error functions

struct ErfCase {
    // A pointer to the function under test, so that one table can mix erf and erfc; the name
    // beside it serves only the failure message.
    double (*f)(double, MessageSink&);
    const char* name;
    double x;
    long double reference;
    double ulps;
};

// The listed values hold to one unit in the last place; the others are
// within the functions' measured accuracy.
TEST(Erf, KnownValuesWithinTheirUlpBound)
{
    const ErfCase cases[] = {
        {erf, "ERF", 1, 0.8427007929497149L, 1},
        {erf, "ERF", 2, 0.9953222650189528L, 1},
        {erfc, "ERFC", 1, 0.1572992070502851L, 1},
        {erfc, "ERFC", 2, 0.004677734981047265L, 1},
        {erfc, "ERFC", 3, 2.2090496998585438e-05L, 1},
        {erfc, "ERFC", 10, 2.0884875837625446e-45L, 1},
        {erf, "ERF", 0.5, 0.5204998778130465376827466538919645457L, 4},
        {erf, "ERF", 1e-10, 1.128379167095512573896158903121545172e-10L, 4},
        {erf, "ERF", -1.5, -0.9661051464753107270669762616459478586L, 4},
        {erfc, "ERFC", 0.5, 0.4795001221869534623172533461080354543L, 4},
        {erfc, "ERFC", -1, 1.842700792949714869341220635082609259L, 4},
        {erfc, "ERFC", 5, 1.537459794428034850188343485383378890e-12L, 40},
    };
    for (const ErfCase& c : cases) {
        CollectingSink sink;
        EXPECT_LE(ulp_error(c.f(c.x, sink), c.reference), c.ulps) << c.name << "(" << c.x << ")";
        EXPECT_EQ(sink.text(), "");
    }
}

// Far from zero the functions settle on their limits without a report. At 6 the distance of erf
// from 1 is about 2e-17, less than half the spacing of doubles just below 1, so 1 is the nearest
// double. At 1e200 the square of the argument would overflow, yet the plain limit is expected.
TEST(Erf, ExactValues)
{
    const struct {
        double (*f)(double, MessageSink&);
        const char* name;
        double x;
        double result;
    } cases[] = {
        {erf, "ERF", 0, 0},
        {erf, "ERF", -0.0, -0.0},
        {erfc, "ERFC", 0, 1},
        {erf, "ERF", 6, 1},
        {erf, "ERF", -6, -1},
        {erfc, "ERFC", 27, 0},
        {erfc, "ERFC", -27, 2},
        {erfc, "ERFC", 1e200, 0},
        {erfc, "ERFC", -1e200, 2},
        {erf, "ERF", 1e200, 1},
        {erfc, "ERFC", kInf, 0},
        {erfc, "ERFC", -kInf, 2},
        {erf, "ERF", kInf, 1},
        {erf, "ERF", -kInf, -1},
        {erf, "ERF", kNaN, kNaN},
        {erfc, "ERFC", kNaN, kNaN},
        {erfc, "ERFC", -kNaN, kNaN},
    };
    for (const auto& c : cases) {
        CollectingSink sink;
        double result = c.f(c.x, sink);
        EXPECT_TRUE(same_value(result, c.result)) << c.name << "(" << c.x << ") = " << result;
        EXPECT_EQ(sink.text(), "") << c.name << "(" << c.x << ")";
    }
}

TEST(Erf, CutOffWhereTheExponentialGivesZero)
{
    CollectingSink sink;
    // The cut-off applies to x * x, hence the square root; it lies at about 26.6. Just above it
    // erfc is exactly 0, just below it still positive, and on the negative side the result becomes
    // exactly 2.
    double cut = std::sqrt(708.39599609375);
    EXPECT_EQ(erfc(std::nextafter(cut, 30) + 1e-12, sink), 0);
    EXPECT_GT(erfc(cut - 1e-9, sink), 0);
    EXPECT_EQ(erfc(-(cut + 1e-9), sink), 2);
    EXPECT_EQ(sink.text(), "");
}

TEST(Erf, Symmetries)
{
    CollectingSink sink;
    for (int i = 0; i <= 3000; ++i) {
        // Runs from 0.003 to 30.003, so it passes both the switch-over at 2 and the cut-off near
        // 26.6.
        double x = i * 0.01 + 0.003;
        EXPECT_EQ(erf(-x, sink), -erf(x, sink)) << x;
        // Below 2 erfc is formed as 1 - erf, and the two sides of this identity may round
        // differently, so exact equality is asked for only from 2 on.
        if (x >= 2) {
            EXPECT_EQ(erfc(-x, sink), 2 - erfc(x, sink)) << x;
        }
    }
    EXPECT_EQ(sink.text(), "");
}

TEST(Erf, FunctionsMeetAtTheSwitchOver)
{
    CollectingSink sink;
    // Three neighbouring doubles, one on each side of 2 and 2 itself. The tolerance is just above
    // 2^-52, one unit in the last place of 1.
    for (double x : {1.9999999999999998, 2.0, 2.0000000000000004}) {
        EXPECT_NEAR(erf(x, sink) + erfc(x, sink), 1, 2.3e-16) << x;
        EXPECT_NEAR(erf(-x, sink) + erfc(-x, sink), 1, 2.3e-16) << x;
    }
}

// Measured worst cases against the long double error functions: ERF about
// 3.5 ulp on [-27, 27]; ERFC about 2 ulp for x <= 0, and on (0, 2), where
// it is 1 - ERF, an absolute error of about 4e-16. From 2 on the
// exponential's argument -x*x is a rounded double, whose error, up to
// x*x/2^53 relative, dominates (about 510 ulp near x = 23).
TEST(Erf, AccuracyOverTheRange)
{
    CollectingSink sink;
    auto erf_ulps = [&](double x) { return ulp_error(erf(x, sink), std::erf((long double)x)); };
    auto erfc_ulps = [&](double x) { return ulp_error(erfc(x, sink), std::erfc((long double)x)); };
    Worst erf_worst = sweep(-27, 27, 100000, erf_ulps);
    EXPECT_LE(erf_worst.error, 4) << "at " << erf_worst.at;
    Worst erfc_negative = sweep(-27, 0, 50000, erfc_ulps);
    EXPECT_LE(erfc_negative.error, 3) << "at " << erfc_negative.at;
    // Measured as an absolute error: subtracting from 1 cancels leading digits as erfc falls to
    // about 0.0047 at 2, so an error in ulp would grow although the absolute one does not.
    Worst erfc_near = sweep(0, 2, 50000, [&](double x) {
        return static_cast<double>(std::fabs(erfc(x, sink) - std::erfc((long double)x)));
    });
    EXPECT_LE(erfc_near.error, 5e-16) << "at " << erfc_near.at;
    Worst erfc_far = sweep(2, 26.5, 50000, [&](double x) {
        // The divisor follows the growth of the error with x * x: it allows 14 ulp at 2 and about
        // 1060 at 26.5. The sweep ends there because slightly further on erfc is cut to 0.
        return erfc_ulps(x) / (8 + 1.5 * x * x);
    });
    EXPECT_LE(erfc_far.error, 1) << "at " << erfc_far.at;
    EXPECT_EQ(sink.text(), "");
}

}  // namespace
