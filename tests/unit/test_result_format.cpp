/*
 * Checks the result line formatter against printf: each value is written by both and the two lines
 * must agree byte for byte. Literal lines pin the layout, while edge values, ties and seeded
 * random bit patterns go through the comparison.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "driver/output.h"

namespace tav {
namespace {

std::string by_printf(double value)
{
    char text[kResultLineSize];
    std::snprintf(text, sizeof text, "%18s%.13G\n", "= ", value);
    return text;
}

std::string by_formatter(double value)
{
    // The returned count sets the string's length, so no terminator is relied on.
    char text[kResultLineSize];
    return std::string(text, format_result_line(value, text));
}

void expect_as_printf(double value)
{
    EXPECT_EQ(by_formatter(value), by_printf(value)) << std::hexfloat << value;
}

TEST(ResultLine, Shape)
{
    EXPECT_EQ(by_formatter(5), "                = 5\n");
    EXPECT_EQ(by_formatter(1.0 / 3), "                = 0.3333333333333\n");
    EXPECT_EQ(by_formatter(DBL_MAX), "                = 1.797693134862E+308\n");
    EXPECT_EQ(by_formatter(1e-5), "                = 1E-05\n");
}

TEST(ResultLine, EdgesAsPrintf)
{
    // Rounding to 13 digits can carry into the exponent and so change the notation: 9999999999999
    // stays as it is, but 9999999999999.5 becomes 1E+13.
    const double values[] = {0.0, -0.0, 1, -1, 0.1, 1e-4, 9.99999999999949e-5, 9.9999999999995e-5,
                             1e13, 9999999999999.0, 9999999999999.5, 99999999999995.0,
                             10000000000005.0, 12345678901235.0, 0.5, 2.5e-300, DBL_MAX,
                             -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min()};
    for (double v : values) expect_as_printf(v);
    // From the smallest subnormal to the largest power of two, each with its neighbour towards
    // zero.
    for (int e = -1074; e <= 1023; ++e) {
        expect_as_printf(std::ldexp(1.0, e));
        expect_as_printf(std::nextafter(std::ldexp(1.0, e), 0.0));
    }
}

TEST(ResultLine, ValuesThatAreNotFiniteInCapitals)
{
    EXPECT_EQ(by_formatter(std::nan("")), "                = NAN\n");
    EXPECT_EQ(by_formatter(-std::nan("")), "                = -NAN\n");
    EXPECT_EQ(by_formatter(HUGE_VAL), "                = INF\n");
    EXPECT_EQ(by_formatter(-HUGE_VAL), "                = -INF\n");
}

// Values whose 14th significant digit is an exact 5: printf rounds such
// ties to even.
TEST(ResultLine, TiesAsPrintf)
{
    std::mt19937_64 rng(1);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t k = rng() % 100000000000000ULL;
        // The last digit becomes 5: 12345678901235 lies halfway and goes to the even
        // 1.234567890124E+13. Below 2^53, k converts to double exactly.
        k = k - k % 10 + 5;
        for (int shift = 0; shift <= 8; ++shift) {
            expect_as_printf(std::ldexp(static_cast<double>(k), -shift));
            expect_as_printf(-std::ldexp(static_cast<double>(k), -shift));
        }
    }
}

TEST(ResultLine, RandomBitsAsPrintf)
{
    std::mt19937_64 rng(2);
    for (int i = 0; i < 100000; ++i) {
        // Any bit pattern may come up, subnormals, infinities and NaNs included.
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        expect_as_printf(v);
        // Tiny values become zero here, and huge ones overflow to infinity.
        expect_as_printf(std::round(v * 1e3) / 1e3);
    }
}

}  // namespace
}  // namespace tav
