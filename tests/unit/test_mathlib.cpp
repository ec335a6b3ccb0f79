/*
 * Checks the numeric built-ins and the power function for both the value they return and the
 * messages they write. call() looks a built-in up by name and runs it, while the power tests call
 * tav::math::power directly; in both cases the messages go to a CollectingSink whose text is then
 * compared. A failed calculation still returns a value, so the tables pair each report with its
 * result. Other tests walk the built-in table by code, or compare functions with one another to
 * the last bit. Sinks are local to a test or a row and gather text over all calls made with them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/builtins.h"
#include "model/kinds.h"
#include "runtime/mathlib.h"
#include "test_support.h"

namespace {

using tav::testing_support::CollectingSink;
using tav::testing_support::NoAttention;
using tav::testing_support::same_value;

using tav::Builtin;
using tav::MessageSink;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The largest finite double. It stands in for infinity where a function overflows or meets a
// singularity, with a minus sign where the result is negative.
constexpr double kLargest = 1.7976931348623157e308;
// 2^52, from which on neighbouring doubles are at least 1 apart and carry no fraction. Sine,
// cosine and tangent give not-a-number from this magnitude on.
constexpr double kTwo52 = 4503599627370496.0;



// Both arguments are always passed on, so callers write 0 for those a function does not use. An
// unknown name is recorded as a failure and gives not-a-number, which lets the remaining rows of a
// table run instead of following a null pointer.
double call(std::string_view name, double a, double b, MessageSink& sink)
{
    const Builtin* builtin = tav::find_builtin(name);
    if (builtin == nullptr) {
        ADD_FAILURE() << name << " is not a built-in";
        return kNaN;
    }
    NoAttention attention;
    return builtin->fn(a, b, sink, attention);
}

// Comparing bits is stricter than ==, which takes 0 and -0 as equal.
std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

// ---------------------------------------------------------------- constants

TEST(MathConstants, PiAndEBuiltinsReturnTheConstants)
{
    CollectingSink sink;
    EXPECT_EQ(bits_of(call("PI", 0, 0, sink)), 0x400921FB54442D18u);
    EXPECT_EQ(bits_of(call("E", 0, 0, sink)), 0x4005BF0A8B145769u);
    EXPECT_EQ(sink.text(), "");
}

// ------------------------------------------------------------ keyword table

TEST(BuiltinTable, LookupByCodeMatchesLookupByName)
{
    // The codes from first to last form one unbroken range with both ends included, so a built-in
    // added to the table is covered here without any change.
    for (int code = tav::K_BUILTIN_FIRST; code <= tav::K_BUILTIN_LAST; ++code) {
        const Builtin& b = tav::builtin_by_code(code);
        EXPECT_EQ(b.code(), code);
        // Compares addresses: both lookups must lead to the very same table row, not merely to
        // equal ones.
        EXPECT_EQ(tav::find_builtin(b.name), &b) << b.name;
    }
}

TEST(BuiltinTable, OnlyUpperCaseKeywordsAreFound)
{
    // The lookup takes whole names in upper case. SINX must not match through its beginning SIN,
    // and the empty name matches nothing.
    for (const char* name : {"sin", "Sin", "SINX", "", "FACT", "POW", "ANGLE", "E2"})
        EXPECT_EQ(tav::find_builtin(name), nullptr) << name;
}

TEST(BuiltinTable, SecondArgumentFirstExactlyWhereTheLanguageSaysSo)
{
    // The full list, tested in both directions: a built-in named here must evaluate its second
    // argument first, and one not named must not. The order shows when both arguments write
    // messages, so a new two-argument function has to be placed deliberately.
    const std::vector<std::string_view> second_first = {"ATAN2", "ATAN2D", "COMB",
                                                        "PERM",  "HYPOT",  "STEP"};
    for (int code = tav::K_BUILTIN_FIRST; code <= tav::K_BUILTIN_LAST; ++code) {
        const Builtin& b = tav::builtin_by_code(code);
        bool expected = std::find(second_first.begin(), second_first.end(), b.name) !=
                        second_first.end();
        EXPECT_EQ(b.order == tav::ArgOrder::kSecondFirst, expected) << b.name;
    }
}

// ------------------------------------------------------------ error reports

struct ReportCase {
    std::string_view name;
    double a;
    double b;
    // The whole text the sink must hold, newline included; an empty string demands silence.
    const char* report;
    double result;
};

// Compares the text exactly, so an extra message fails as much as a missing one. The result goes
// through same_value because many rows expect not-a-number, which == never finds equal to itself.
void check_reports(const ReportCase& c)
{
    CollectingSink sink;
    double result = call(c.name, c.a, c.b, sink);
    EXPECT_EQ(sink.text(), c.report) << c.name << "(" << c.a << ", " << c.b << ")";
    EXPECT_TRUE(same_value(result, c.result))
        << c.name << "(" << c.a << ", " << c.b << ") = " << result << ", expected "
        << c.result;
}

TEST(BuiltinReports, FailureTable)
{
    // The message names the underlying function and not the built-in called: LN and LOG2 report as
    // log, ASIND as asin, ANGL as atan2. The substitute result differs by function as well: ACOSH
    // and ATANH give the largest double outside their domain, ASIN and SQRT not-a-number. EXP
    // already overflows at 709.7822265625, slightly below the logarithm of the largest double,
    // which is about 709.7827.
    const ReportCase cases[] = {
        {"ACOSH", 0.5, 0, "acosh: DOMAIN error\n", kLargest},
        {"ACOSH", -3, 0, "acosh: DOMAIN error\n", kLargest},
        {"ACOSH", 0.9999999999999999, 0, "acosh: DOMAIN error\n", kLargest},
        {"ATANH", 1, 0, "atanh: DOMAIN error\n", kLargest},
        {"ATANH", -1, 0, "atanh: DOMAIN error\n", kLargest},
        {"ATANH", 2, 0, "atanh: DOMAIN error\n", kLargest},
        {"ATANH", -7, 0, "atanh: DOMAIN error\n", kLargest},
        {"ASIN", 1.0000000000000002, 0, "asin: DOMAIN error\n", kNaN},
        {"ASIN", -2, 0, "asin: DOMAIN error\n", kNaN},
        {"ACOS", 2, 0, "acos: DOMAIN error\n", kNaN},
        {"ACOS", -1.5, 0, "acos: DOMAIN error\n", kNaN},
        {"ASIND", 2, 0, "asin: DOMAIN error\n", kNaN},
        {"ACOSD", -2, 0, "acos: DOMAIN error\n", kNaN},
        {"ATAN2", 0, 0, "atan2: DOMAIN error\n", kNaN},
        {"ATAN2", -0.0, -0.0, "atan2: DOMAIN error\n", kNaN},
        {"ANGL", 0, 0, "atan2: DOMAIN error\n", kNaN},
        {"ATAN2D", 0, -0.0, "atan2: DOMAIN error\n", kNaN},
        {"ANGLD", -0.0, 0, "atan2: DOMAIN error\n", kNaN},
        {"EXP", 710, 0, "exp: OVERFLOW error\n", kLargest},
        {"EXP", 709.7822265625, 0, "exp: OVERFLOW error\n", kLargest},
        {"EXP", 1e300, 0, "exp: OVERFLOW error\n", kLargest},
        {"SINH", 710.4755859375, 0, "sinh: OVERFLOW error\n", kLargest},
        {"SINH", -711, 0, "sinh: OVERFLOW error\n", -kLargest},
        {"COSH", 710.4755859375, 0, "cosh: OVERFLOW error\n", kLargest},
        {"COSH", -711, 0, "cosh: OVERFLOW error\n", kLargest},
        {"LN", 0, 0, "log: SING error\n", -kLargest},
        {"LN", -0.0, 0, "log: SING error\n", -kLargest},
        {"LN", -1, 0, "log: DOMAIN error\n", kNaN},
        {"LOG", 0, 0, "log10: SING error\n", -kLargest},
        {"LOG", -0.0, 0, "log10: SING error\n", -kLargest},
        {"LOG", -1e-300, 0, "log10: DOMAIN error\n", kNaN},
        {"LOG2", 0, 0, "log: SING error\n", -kLargest},
        {"LOG2", -0.0, 0, "log: SING error\n", -kLargest},
        {"LOG2", -1, 0, "log: DOMAIN error\n", kNaN},
        {"SQRT", -1, 0, "sqrt: DOMAIN error\n", kNaN},
        {"SQRT", -4.9e-324, 0, "sqrt: DOMAIN error\n", kNaN},
    };
    for (const ReportCase& c : cases) check_reports(c);
}

TEST(BuiltinReports, QuietEdges)
{
    // Results that might be expected to report but must not. EXP falls to 0 without a message from
    // -708.39599609375 downwards, and the trigonometric functions answer too large an argument
    // with a quiet not-a-number. For SIND the limit applies after conversion: 1e20 degrees are
    // about 1.7e18 radians, well above 2^52.
    const ReportCase cases[] = {
        {"EXP", -800, 0, "", 0},
        {"EXP", -708.39599609375, 0, "", 0},
        // The largest argument whose value is finite; e to it, correctly
        // rounded, is 1.7968190737293683E+308.
        {"EXP", 709.78222656249989, 0, "", 0x1.ffc045692fc9ep+1023},
        {"SIN", 1e20, 0, "", kNaN},
        {"SIN", kTwo52, 0, "", kNaN},
        {"SIN", -kTwo52, 0, "", kNaN},
        {"COS", kTwo52, 0, "", kNaN},
        {"TAN", -1e300, 0, "", kNaN},
        {"SIND", 1e20, 0, "", kNaN},
        {"COSD", -1e20, 0, "", kNaN},
        {"TAND", 1e20, 0, "", kNaN},
        {"SQRT", -0.0, 0, "", -0.0},
        {"ACOSH", 1, 0, "", 0},
        {"ASIN", 1, 0, "", tav::math::kPi / 2},
        {"ACOS", -1, 0, "", tav::math::kPi},
        {"CBRT", -8, 0, "", -2},
        {"CBRT", 0, 0, "", 0},
        {"LN", 1, 0, "", 0},
        {"LOG", 1000, 0, "", 3},
        {"LOG2", 1, 0, "", 0},
        {"TANH", 1000, 0, "", 1},
        {"ATAN", 1e300, 0, "", tav::math::kPi / 2},
        // 1e300 * sqrt(2), correctly rounded: the squares would overflow.
        {"HYPOT", 1e300, 1e300, "", 0x1.0e4d50f99b211p+997},
        {"ABS", -0.0, 0, "", 0},
    };
    for (const ReportCase& c : cases) check_reports(c);
}

TEST(BuiltinReports, TrigonometryWorksJustBelowTheLimit)
{
    CollectingSink sink;
    // The neighbour of 2^52 towards zero is 4503599627370495.5, the largest argument still
    // accepted.
    double below = std::nextafter(kTwo52, 0);
    EXPECT_FALSE(std::isnan(call("SIN", below, 0, sink)));
    EXPECT_FALSE(std::isnan(call("COS", -below, 0, sink)));
    EXPECT_FALSE(std::isnan(call("TAN", below, 0, sink)));
    EXPECT_EQ(sink.text(), "");
}

// The hyperbolic functions overflow only at their own limit, not where the
// exponential would.
TEST(BuiltinReports, HyperbolicFunctionsBetweenTheTwoLimitsAreQuietAndFinite)
{
    // All three lie above 709.7822265625, where EXP overflows, and below 710.4755859375, where
    // SINH and COSH do. There the hyperbolic functions are about half of e^x: at 709.79 that is
    // roughly 9e307, which still fits. Taking the plain exponential first and halving it
    // afterwards would fail here.
    for (double x : {709.79, 710.0, 710.4755859374999}) {
        CollectingSink sink;
        double sinh_value = call("SINH", -x, 0, sink);
        double cosh_value = call("COSH", x, 0, sink);
        EXPECT_EQ(sink.text(), "") << x;
        EXPECT_TRUE(std::isfinite(sinh_value) && sinh_value < -8e307) << x;
        EXPECT_TRUE(std::isfinite(cosh_value) && cosh_value > 8e307) << x;
    }
}

TEST(BuiltinReports, ReportsOnceForEveryFailingCall)
{
    // One sink serves all three calls, so its text also proves the order of the messages and that
    // no call adds a second one.
    CollectingSink sink;
    call("LN", 0, 0, sink);
    call("ACOSH", 0, 0, sink);
    call("EXP", 1000, 0, sink);
    EXPECT_EQ(sink.text(), "log: SING error\nacosh: DOMAIN error\nexp: OVERFLOW error\n");
}

// ---------------------------------------------------------------- the power

struct PowerCase {
    double base;
    double exponent;
    const char* report;
    double result;
};

TEST(Power, FailureTableAndEdges)
{
    // The messages name the step that failed: pow for a zero base with a zero or negative
    // exponent, log for a negative base with a fractional exponent, exp for overflow. With a
    // negative base, an odd exponent makes the result negative, even where it overflows or
    // vanishes: (-2)^1025 gives minus the largest double and (-2)^-1081 gives -0. The lower
    // cut-off shows in 1021 ln 2, about 707.70, which passes, against 1022 ln 2, about 708.3964,
    // which is beyond 708.39599609375.
    const PowerCase cases[] = {
        {0, 0, "pow: DOMAIN error\n", 1},
        {-0.0, 0, "pow: DOMAIN error\n", 1},
        {0, -1, "pow: DOMAIN error\n", kLargest},
        {-0.0, -3, "pow: DOMAIN error\n", kLargest},
        {0, -0.5, "pow: DOMAIN error\n", kLargest},
        {0, 2, "", 0},
        {0, 0.5, "", 0},
        {-8, 1.0 / 3, "log: DOMAIN error\n", kNaN},
        {-1, 0.5, "log: DOMAIN error\n", kNaN},
        {-2, 3, "", -8},
        {-2, 2, "", 4},
        {-2, -1, "", -0.5},
        {-2, 1025, "exp: OVERFLOW error\n", -kLargest},
        {-2, 1024, "exp: OVERFLOW error\n", kLargest},
        {2, 1024, "exp: OVERFLOW error\n", kLargest},
        {10, 309, "exp: OVERFLOW error\n", kLargest},
        {0.5, -1100, "exp: OVERFLOW error\n", kLargest},
        {2, 1023, "", 0x1p1023},
        {10, 308, "", std::pow(10.0, 308)},
        {2, -1021, "", 0x1p-1021},
        // The exponential's cut-off, not the double range, decides: 2^-1022
        // is representable but e^(-1022 ln 2) lies below the cut-off.
        {2, -1022, "", 0},
        {2, -1080, "", 0},
        {-2, -1081, "", -0.0},
        {-2, -1080, "", 0},
        {1, 1e300, "", 1},
        {-1, 1e300, "", 1},
        {-1, 3, "", -1},
        {4, 0.5, "", 2},
        // Either side of the bound below which no logarithm is taken.
        {2, 499, "", 0x1p499},
        {-2, 499, "", -0x1p499},
        {2, 501, "", 0x1p501},
        {0.5, -500, "", 0x1p500},
        {0x1p-990, 1, "", 0x1p-990},
        {0x1p-1022, 1, "", 0},
        {0x1p-1074, 1, "", 0},
    };
    for (const PowerCase& c : cases) {
        CollectingSink sink;
        double result = tav::math::power(c.base, c.exponent, sink);
        EXPECT_EQ(sink.text(), c.report) << c.base << "^" << c.exponent;
        EXPECT_TRUE(same_value(result, c.result))
            << c.base << "^" << c.exponent << " = " << result << ", expected " << c.result;
    }
}

// The power overflows exactly where exponent * ln|base| reaches the
// exponential's limit: with base e that is where EXP itself overflows.
TEST(Power, OverflowsWhereTheExponentialDoes)
{
    const double e = tav::math::kE;
    // The limit 709.7822265625 lies between the second and third values, so the first two must be
    // quiet and the last three must report.
    for (double y : {709.7822, 709.78222, 709.78223, 709.7823, 709.8}) {
        CollectingSink power_sink;
        CollectingSink exp_sink;
        double p = tav::math::power(e, y, power_sink);
        // Only the message matters here; the value is dropped.
        tav::math::exp(y, exp_sink);
        EXPECT_EQ(power_sink.text(), exp_sink.text()) << y;
        if (power_sink.text().empty()) {
            EXPECT_TRUE(std::isfinite(p) && p < kLargest) << y;
        }
    }
    // The same comparison at the lower end, where EXP turns to 0 at -708.39599609375; the last two
    // values lie beyond that point. Both functions write to one sink, so neither may report.
    for (double y : {-708.395, -708.39599, -708.3960, -708.4}) {
        CollectingSink sink;
        double p = tav::math::power(e, y, sink);
        EXPECT_EQ(p == 0, tav::math::exp(y, sink) == 0) << y;
        EXPECT_EQ(sink.text(), "") << y;
    }
}

TEST(Power, NotANumberOperandsGiveNotANumberQuietly)
{
    // The bases include those where std::pow would hide the not-a-number: it gives 1 for a base of
    // 1 with any exponent, and for an exponent of 0 with any base. Here both must stay
    // not-a-number, and swapping the operands tests each position.
    for (double base : {kNaN, -kNaN, 0.0, -2.0, 1.0}) {
        for (double exponent : {kNaN, -kNaN}) {
            CollectingSink sink;
            EXPECT_TRUE(std::isnan(tav::math::power(base, exponent, sink)));
            EXPECT_TRUE(std::isnan(tav::math::power(exponent, base, sink)));
            EXPECT_EQ(sink.text(), "");
        }
    }
}

TEST(Power, InfiniteOperandsEndQuickly)
{
    // The five calls share one sink. Only the two results that grow without bound, those of inf^2
    // and 2^inf, may report, which accounts for the two lines expected at the end.
    CollectingSink sink;
    EXPECT_EQ(tav::math::power(kInf, 2, sink), kLargest);
    EXPECT_EQ(tav::math::power(kInf, -2, sink), 0);
    EXPECT_EQ(tav::math::power(2, kInf, sink), kLargest);
    EXPECT_EQ(tav::math::power(0.5, kInf, sink), 0);
    EXPECT_EQ(tav::math::power(1, kInf, sink), 1);
    EXPECT_EQ(sink.text(), "exp: OVERFLOW error\nexp: OVERFLOW error\n");
}

// ----------------------------------------------------------------- values

struct ValueCase {
    // A row has no report field because each of these calls must be silent.
    std::string_view name;
    double a;
    double b;
    double result;
};

TEST(BuiltinValues, ExactResults)
{
    const double pi = tav::math::kPi;
    // INT cuts towards zero and keeps the sign, so -0.5 gives -0. ROUND sends halves away from
    // zero: 2.5 gives 3 and -2.5 gives -3, while 2.4999999999999996 + 0.5 is still below 3 and
    // gives 2. STEP is 1 when the first argument is at least the second, equality included. ANGL
    // takes x before y, so ANGL(0, 1) is a quarter turn where ATAN2(0, 1) is 0.
    const ValueCase cases[] = {
        {"INT", -2.7, 0, -2},
        {"INT", 2.7, 0, 2},
        {"INT", -0.5, 0, -0.0},
        {"ROUND", 2.5, 0, 3},
        {"ROUND", -2.5, 0, -3},
        {"ROUND", 0.5, 0, 1},
        {"ROUND", -0.5, 0, -1},
        {"ROUND", 2.4999999999999996, 0, 2},
        // x + 0.5 is rounded to double before floor: it becomes 1.
        {"ROUND", 0.49999999999999994, 0, 1},
        {"ROUND", -0.49999999999999994, 0, -1},
        {"ROUND", -0.3, 0, -0.0},
        {"ROUND", 1e300, 0, 1e300},
        {"SGN", 0, 0, 0},
        {"SGN", -0.0, 0, 0},
        {"SGN", -3, 0, -1},
        {"SGN", 1e-320, 0, 1},
        {"STEP", 2, 2, 1},
        {"STEP", 1, 2, 0},
        {"STEP", 3, 2, 1},
        {"STEP", -0.0, 0, 1},
        {"ANGL", 0, 1, pi / 2},
        {"ATAN2", 0, 1, 0},
        {"ATAN2", 1, 0, pi / 2},
        {"ATAN2", 0, -1, pi},
        {"ANGL", -1, 0, pi},
        {"ANGLD", -1, 0, 180},
        {"ANGLD", 0, 1, 90},
        {"ATAN2D", 1, 0, 90},
        {"ATAN2D", -1, -1, -135},
        {"RTOD", pi, 0, 180},
        {"DTOR", 180, 0, pi},
        {"ASIND", 1, 0, 90},
        {"ACOSD", -1, 0, 180},
        {"ATAND", 1, 0, 45},
        {"CEIL", -0.5, 0, -0.0},
        {"CEIL", 1.2, 0, 2},
        {"FLOOR", -0.5, 0, -1},
        {"ABS", -3, 0, 3},
        {"HYPOT", 3, 4, 5},
        {"SQRT", 2.25, 0, 1.5},
        {"CBRT", 8, 0, 2},
        {"CBRT", 27, 0, 3},
        {"LOG2", 8, 0, 3},
        {"LOG2", 0.25, 0, -2},
        {"EXP", 0, 0, 1},
        {"ASINH", 0, 0, 0},
        {"ATANH", 0, 0, 0},
        {"SIN", -0.0, 0, -0.0},
    };
    for (const ValueCase& c : cases) {
        CollectingSink sink;
        double result = call(c.name, c.a, c.b, sink);
        EXPECT_TRUE(same_value(result, c.result))
            << c.name << "(" << c.a << ", " << c.b << ") = " << result << ", expected "
            << c.result;
        EXPECT_EQ(sink.text(), "") << c.name;
    }
}

// The product or quotient is formed in extended precision and rounded to
// double once more; at these arguments that differs in the last bit from
// one rounding of the exact value.
TEST(BuiltinValues, ConversionsAndLog2RoundTheExtendedResult)
{
    // The hexadecimal literals fix every bit of the expected double, with no decimal rounding in
    // between, so the test can compare with == and would notice a change in the last bit.
    const ValueCase cases[] = {
        {"DTOR", 446.29679030606582, 0, 0x1.f284af4910ad4p+2},
        {"RTOD", 372.40621935255757, 0, 0x1.4d6537f1cc5bap+14},
        {"LOG2", 734.58013817533811, 0, 0x1.30aa32981a906p+3},
    };
    for (const ValueCase& c : cases) {
        CollectingSink sink;
        EXPECT_EQ(call(c.name, c.a, c.b, sink), c.result) << c.name << "(" << c.a << ")";
    }
}

struct ApproximateCase {
    std::string_view name;
    double a;
    double b;
    double result;
};

TEST(BuiltinValues, AgreeWithKnownValues)
{
    // The arguments of 1e200 matter because their squares overflow: ASINH and ACOSH must still
    // reach ln(2e200), about 461.21, without forming an infinite square.
    const ApproximateCase cases[] = {
        {"ASINH", 1, 0, 0.88137358701954302659},
        {"ASINH", 1e200, 0, 461.21016577936910},
        {"ASINH", -0.5, 0, -0.48121182505960344750},
        {"ACOSH", 2, 0, 1.3169578969248167086},
        {"ACOSH", 1e200, 0, 461.21016577936910},
        {"ATANH", 0.5, 0, 0.54930614433405484570},
        {"ATANH", -0.9, 0, -1.4722194895832202},
        {"SINH", 1, 0, 1.1752011936438014569},
        {"COSH", 1, 0, 1.5430806348152437785},
        {"EXP", 1, 0, 2.7182818284590452354},
        {"LN", 10, 0, 2.3025850929940456840},
        {"LOG2", 10, 0, 3.3219280948873623479},
        {"SIND", 30, 0, 0.5},
        {"COSD", 60, 0, 0.5},
        {"TAND", 45, 0, 1},
        {"CBRT", 2, 0, 1.2599210498948731648},
        {"CBRT", -2, 0, -1.2599210498948731648},
    };
    for (const ApproximateCase& c : cases) {
        CollectingSink sink;
        double result = call(c.name, c.a, c.b, sink);
        // The tolerance grows with the expected value and allows only a few last-place steps: for
        // 0.5 it is 2e-16, while the next double above 0.5 is 1.1e-16 away. A row expecting 0
        // would leave no tolerance at all and belongs in the exact table.
        EXPECT_NEAR(result, c.result, 4e-16 * std::fabs(c.result)) << c.name << "(" << c.a << ")";
        EXPECT_EQ(sink.text(), "") << c.name;
    }
}

// The degree functions convert first and round the converted argument to
// double, so they inherit the error of the rounded pi.
TEST(BuiltinValues, DegreeFunctionsComposeWithTheRoundedConversion)
{
    CollectingSink sink;
    // The double nearest to pi is about 1.2246e-16 too small, and near pi the sine equals the
    // distance left, so that is the result and not 0. At 90 degrees the error is halved, hence
    // 6.1232e-17 for the cosine.
    double sin180 = call("SIND", 180, 0, sink);
    EXPECT_GT(sin180, 1.2246e-16);
    EXPECT_LT(sin180, 1.2247e-16);
    double cos90 = call("COSD", 90, 0, sink);
    EXPECT_GT(cos90, 6.1232e-17);
    EXPECT_LT(cos90, 6.1233e-17);
    EXPECT_EQ(sin180, call("SIN", call("DTOR", 180, 0, sink), 0, sink));
    // For the inverse functions the conversion comes last: the angle is rounded to double in
    // radians first and then turned into degrees. Exact equality holds only while both routes
    // round at the same points.
    EXPECT_EQ(call("ASIND", 0.3, 0, sink), call("RTOD", call("ASIN", 0.3, 0, sink), 0, sink));
    EXPECT_EQ(call("ATAN2D", 2, 3, sink), call("RTOD", call("ATAN2", 2, 3, sink), 0, sink));
    EXPECT_EQ(call("ANGLD", 2, 3, sink), call("RTOD", call("ANGL", 2, 3, sink), 0, sink));
    EXPECT_EQ(sink.text(), "");
}

TEST(BuiltinValues, OddFunctionsAreExactlySymmetric)
{
    CollectingSink sink;
    // The values run from tiny to huge so that different ranges of each function are met. 7.5 is a
    // half, where ROUND must give 8 and -8; rounding halves upwards would give -7 for the negative
    // one.
    for (double x : {1e-300, 1e-8, 0.3, 1.0, 7.5, 1e10, 1e200}) {
        EXPECT_EQ(call("ASINH", -x, 0, sink), -call("ASINH", x, 0, sink)) << x;
        EXPECT_EQ(call("CBRT", -x, 0, sink), -call("CBRT", x, 0, sink)) << x;
        EXPECT_EQ(call("ROUND", -x, 0, sink), -call("ROUND", x, 0, sink)) << x;
        EXPECT_EQ(call("INT", -x, 0, sink), -call("INT", x, 0, sink)) << x;
    }
    EXPECT_EQ(sink.text(), "");
}

TEST(BuiltinValues, AngleIsTheArctangentWithTheArgumentsSwapped)
{
    CollectingSink sink;
    for (double a : {-2.0, -0.5, 0.0, 1.0, 3.0}) {
        for (double b : {-1.5, 0.0, 0.25, 4.0}) {
            // At (0, 0) the arctangent reports a domain error and gives not-a-number, which would
            // fail the equality and leave text in the sink.
            if (a == 0 && b == 0) continue;
            EXPECT_EQ(call("ANGL", a, b, sink), call("ATAN2", b, a, sink)) << a << ", " << b;
            // Besides the swap, the result must match the library's atan2 exactly, not just
            // closely.
            EXPECT_EQ(call("ATAN2", a, b, sink), std::atan2(a, b)) << a << ", " << b;
        }
    }
    EXPECT_EQ(sink.text(), "");
}

// ----------------------------------------------------- not-a-number, infinity

TEST(BuiltinValues, NotANumberPropagatesWithoutReports)
{
    // The second value has its sign bit reversed, so code that looks at the sign before testing
    // for not-a-number is covered too.
    for (double nan : {kNaN, -kNaN}) {
        for (int code = tav::K_BUILTIN_FIRST; code <= tav::K_BUILTIN_LAST; ++code) {
            const Builtin& b = tav::builtin_by_code(code);
            // Built-ins without arguments return their constant whatever is passed, so the rule
            // does not apply to them.
            if (b.arity == 0) continue;
            CollectingSink sink;
            NoAttention attention;
            double result = b.fn(nan, nan, sink, attention);
            EXPECT_EQ(sink.text(), "") << b.name;
            // These two return only fixed values, -1, 0 or 1, and so have no not-a-number to pass
            // on; they answer 0.
            if (b.name == "SGN" || b.name == "STEP") {
                EXPECT_EQ(result, 0) << b.name;
            } else {
                EXPECT_TRUE(std::isnan(result)) << b.name << " gave " << result;
            }
        }
    }
}

struct InfinityCase {
    std::string_view name;
    double a;
    double b;
    const char* report;
    double result;
};

TEST(BuiltinValues, InfiniteArguments)
{
    // An infinite argument is treated like any other beyond a limit: EXP and SINH report and give
    // the largest double with the proper sign, and functions with a bounded domain report a domain
    // error. ROUND is the exception that hands the infinity back. STEP finds two equal infinities
    // equal and gives 1, and ATAN2 takes them as the diagonal, pi/4.
    const InfinityCase cases[] = {
        {"SIN", kInf, 0, "", kNaN},
        {"EXP", kInf, 0, "exp: OVERFLOW error\n", kLargest},
        {"EXP", -kInf, 0, "", 0},
        {"SINH", -kInf, 0, "sinh: OVERFLOW error\n", -kLargest},
        {"COSH", kInf, 0, "cosh: OVERFLOW error\n", kLargest},
        {"ATANH", kInf, 0, "atanh: DOMAIN error\n", kLargest},
        {"ACOSH", -kInf, 0, "acosh: DOMAIN error\n", kLargest},
        {"ASIN", kInf, 0, "asin: DOMAIN error\n", kNaN},
        {"LN", -kInf, 0, "log: DOMAIN error\n", kNaN},
        {"SQRT", -kInf, 0, "sqrt: DOMAIN error\n", kNaN},
        {"TANH", -kInf, 0, "", -1},
        {"ATAN2", kInf, kInf, "", tav::math::kPi / 4},
        {"ROUND", -kInf, 0, "", -kInf},
        {"SGN", -kInf, 0, "", -1},
        {"STEP", kInf, kInf, "", 1},
    };
    for (const InfinityCase& c : cases) {
        CollectingSink sink;
        double result = call(c.name, c.a, c.b, sink);
        EXPECT_EQ(sink.text(), c.report) << c.name << "(" << c.a << ")";
        EXPECT_TRUE(same_value(result, c.result)) << c.name << "(" << c.a << ") = " << result;
    }
}

}  // namespace
