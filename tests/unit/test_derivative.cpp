/*
 * Checks numerical differentiation by its derivative, its error estimate and the points at which
 * it evaluates the function. The tests fix the scheme: eleven rows, each with half the step of the
 * row before, evaluate x0 + step and then x0 - step, and the central differences are extrapolated
 * towards a zero step. The value returned is that of the row which changed least from the row
 * before. A helper records the points for ordinary functions, while other tests pass their own
 * probe to dictate the differences or to expect a throw.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "numeric/derivative.h"
#include "runtime/faults.h"
#include "test_support.h"

namespace tav {
namespace {

using testing_support::RecordingProbe;


struct Differentiation {
    DerivResult d;
    std::vector<double> points;
};

Differentiation differentiate(double x0, double h, std::function<double(double)> fn)
{
    RecordingProbe probe(std::move(fn));
    // The argument here is a probe and not a callable, so this picks the function under test
    // instead of calling the helper again.
    const DerivResult d = differentiate(x0, h, probe);
    return {d, probe.points};
}

double cube(double x) { return std::pow(x, 3); }

// A zero step (the default at 0) is taken as 1e-8: the first difference
// is taken at 0 + 1e-8 and 0 - 1e-8, and the derivative is found.
TEST(Differentiate, ZeroStepFallsBackToAHundredMillionth)
{
    const Differentiation r = differentiate(0, 0, [](double x) { return std::sin(x); });
    ASSERT_GE(r.points.size(), 2u);
    EXPECT_EQ(r.points[0], 1e-8);
    EXPECT_EQ(r.points[1], -1e-8);
    EXPECT_NEAR(r.d.value, 1, 1e-12);
}

TEST(Differentiate, CubeAtOneIsExact)
{
    // The central difference of the cube at 1 is 3 + h*h. Row 1 has 3 + 1/256 and row 2 has 3 +
    // 1/1024, so (4 * row 2 - row 1) / 3 is 9 / 3 = 3. These values are exact in binary, hence the
    // exact comparison.
    const Differentiation r = differentiate(1, 1.0 / 16, cube);
    EXPECT_EQ(r.d.value, 3.0);
    EXPECT_EQ(r.d.err_est, 0.0);
}

TEST(Differentiate, MakesExactly22EvaluationsInStepOrder)
{
    const double x0 = 1, h = 1.0 / 16;
    const Differentiation r = differentiate(x0, h, cube);
    std::vector<double> expected;
    for (int i = 0; i < 11; ++i) {
        // The steps run from 1/16 down to 1/16384, all powers of two, so that x0 + step and x0 -
        // step have no rounding and can be compared exactly.
        const double step = std::ldexp(h, -i);
        expected.push_back(x0 + step);
        expected.push_back(x0 - step);
    }
    EXPECT_EQ(r.points, expected);
}

TEST(Differentiate, LastRowUsesTheStepOver1024)
{
    const Differentiation r = differentiate(0, 1, [](double x) { return x; });
    ASSERT_EQ(r.points.size(), 22u);
    EXPECT_EQ(r.points[20], 1.0 / 1024);
    EXPECT_EQ(r.points[21], -1.0 / 1024);
}

TEST(Differentiate, SineAtZeroWithATinyStep)
{
    const Differentiation r = differentiate(0, 1e-8, [](double x) { return std::sin(x); });
    // At 1e-8 the sine differs from its argument by a relative 1.7e-17, below the precision of a
    // double, so each difference is 1 but for rounding.
    EXPECT_NEAR(r.d.value, 1.0, 1e-15);
    EXPECT_EQ(r.points.size(), 22u);
}

TEST(Differentiate, ZeroStepIsReplacedByTheFallback)
{
    const Differentiation r = differentiate(0, 0, [](double x) { return std::sin(x); });
    EXPECT_NEAR(r.d.value, 1.0, 1e-15);
    ASSERT_EQ(r.points.size(), 22u);
    EXPECT_EQ(r.points[0], 1e-8);
    EXPECT_EQ(r.points[1], -1e-8);
}

TEST(Differentiate, ConstantHasDerivativeZeroAndTheFirstRowWins)
{
    // Each difference is 0, the value the changes are counted from, so row 1 already has a change
    // of 0 and no later row can beat it.
    const Differentiation r = differentiate(2, 2.0 / 16, [](double) { return 5.0; });
    EXPECT_EQ(r.d.value, 0.0);
    EXPECT_EQ(r.d.err_est, 0.0);
    EXPECT_EQ(r.points.size(), 22u);
}

TEST(Differentiate, NegativeStepGivesTheSameDifferences)
{
    const Differentiation r = differentiate(3, -1, [](double x) { return x; });
    EXPECT_EQ(r.d.value, 1.0);
    EXPECT_EQ(r.d.err_est, 0.0);
    ASSERT_EQ(r.points.size(), 22u);
    // The sign of the step is kept: the first point is 3 + -1 = 2, the second 4. The difference is
    // then (2 - 4) / -2 = 1.
    EXPECT_EQ(r.points[0], 2.0);
    EXPECT_EQ(r.points[1], 4.0);
}

TEST(Differentiate, NegativeStepMatchesItsMagnitude)
{
    auto f = [](double x) { return std::exp(x) * std::sin(x); };
    const Differentiation down = differentiate(0.7, -0.1, f);
    const Differentiation up = differentiate(0.7, 0.1, f);
    // A negative step swaps the two evaluations and negates the divisor as well, so each quotient
    // is the same to the last bit.
    EXPECT_EQ(down.d.value, up.d.value);
    EXPECT_EQ(down.d.err_est, up.d.err_est);
}

TEST(Differentiate, SmoothFunction)
{
    const double x0 = 0.7;
    const Differentiation r = differentiate(x0, x0 / 16, [](double x) { return std::exp(x) * std::sin(x); });
    // The product rule gives the exact derivative, exp(x) * (sin(x) + cos(x)).
    const double exact = std::exp(x0) * (std::sin(x0) + std::cos(x0));
    EXPECT_NEAR(r.d.value, exact, 1e-13);
    EXPECT_LT(r.d.err_est, 1e-11);
    EXPECT_GE(r.d.err_est, 0.0);
}

TEST(Differentiate, SquareAtTwo)
{
    // For a square the central difference is 2 * x0 at any step: 8h / 2h = 4 here, with nothing
    // left to extrapolate.
    const Differentiation r = differentiate(2, 2.0 / 16, [](double x) { return std::pow(x, 2); });
    EXPECT_EQ(r.d.value, 4.0);
}

TEST(Differentiate, LinearFunctionSettlesInTheSecondRow)
{
    // Every central difference is 2: row 1 changes by 2 from the starting 0,
    // every later row by 0.
    const Differentiation r = differentiate(1, 0.5, [](double x) { return 2 * x; });
    EXPECT_EQ(r.d.value, 2.0);
    EXPECT_EQ(r.d.err_est, 0.0);
}

// Hands out chosen central differences: with h = 1 and f(x0 - h) = 0,
// the difference of row i is f(x0 + h_i) / (2 h_i).
class ScriptedDifferences final : public Probe {
public:
    // Needs one difference for each of the eleven rows, since at() of the vector throws when a row
    // has none.
    explicit ScriptedDifferences(std::vector<double> differences) : differences_(std::move(differences)) {}

    double at(double) override
    {
        // The point asked for is ignored: the row and the side follow from the number of calls, so
        // a probe serves one run only. Calls 2 and 3 belong to row index 1, where 5.25 is returned
        // as 5.25 * 2 / 2 and then divided by 2 * 0.5.
        const std::size_t row = calls_ / 2;
        const bool above = calls_ % 2 == 0;
        ++calls_;
        return above ? differences_.at(row) * std::ldexp(2.0, -static_cast<int>(row)) : 0.0;
    }

private:
    std::vector<double> differences_;
    std::size_t calls_ = 0;
};

TEST(Differentiate, OfEqualChangesTheEarliestRowWins)
{
    // Row 1: diagonal 3, change 3. Row 2: (4 * 5.25 - 3) / 3 = 6, change 3.
    // The later rows jump about, with far larger changes.
    std::vector<double> differences{3.0, 5.25};
    for (int i = 3; i <= 11; ++i) differences.push_back(1000.0 * i * (i % 2 ? -1 : 1));
    ScriptedDifferences probe(differences);
    const DerivResult d = differentiate(0, 1, probe);
    // The change is 3 in both rows, so the value tells which one was taken: 3 for row 1, 6 for row
    // 2.
    EXPECT_EQ(d.value, 3.0);
    EXPECT_EQ(d.err_est, 3.0);
}

TEST(Differentiate, SmallerChangeInALaterRowWins)
{
    std::vector<double> differences{3.0, 5.0};  // row 2: (20 - 3) / 3, change 2.67
    for (int i = 3; i <= 11; ++i) differences.push_back(1000.0 * i * (i % 2 ? -1 : 1));
    ScriptedDifferences probe(differences);
    const DerivResult d = differentiate(0, 1, probe);
    EXPECT_DOUBLE_EQ(d.value, 17.0 / 3);
    EXPECT_DOUBLE_EQ(d.err_est, 17.0 / 3 - 3);
}

TEST(Differentiate, NotANumberEverywhereFallsBackToRowFive)
{
    // A comparison with not a number is false, so no row can have the smallest change, and the
    // estimate expected is DBL_MAX. The value shows only that it is not a number, not which row it
    // came from.
    const Differentiation r = differentiate(1, 0.5, [](double) { return std::nan(""); });
    EXPECT_TRUE(std::isnan(r.d.value));
    EXPECT_EQ(r.d.err_est, DBL_MAX);
    EXPECT_EQ(r.points.size(), 22u);
}

TEST(Differentiate, NotANumberInTheFirstRowsOnly)
{
    // The two widest steps reach beyond x = 1.7, where the function is not a number.
    const Differentiation r = differentiate(1, 1, [](double x) { return x > 1.7 ? std::nan("") : x * x; });
    EXPECT_EQ(r.points.size(), 22u);
    EXPECT_FALSE(std::isnan(r.d.err_est));
}

TEST(Differentiate, DifferenceBeyondTheDoubleRangeEndsTheRun)
{
    // Both function values are finite, but DBL_MAX - -DBL_MAX is not.
    RecordingProbe probe([](double x) { return x < 0 ? -DBL_MAX : DBL_MAX; });
    EXPECT_THROW(differentiate(0, 0.25, probe), FatalError);
}

TEST(Differentiate, LargestDoubleWithAWideStepStaysInRange)
{
    // The substitute of a division by zero at x0 itself is never evaluated.
    const Differentiation r = differentiate(0, 1, [](double x) { return x == 0 ? DBL_MAX : x; });
    EXPECT_EQ(r.d.value, 1.0);
}

}  // namespace
}  // namespace tav
