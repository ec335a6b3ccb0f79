/*
 * Checks a numerical integrator both by its result and by the points at which it evaluates the
 * integrand. Most tests go through a three-argument integrate, which wraps the function in a
 * RecordingProbe, calls the five-argument one with no absolute tolerance, and returns the result
 * together with the recorded points. The number, order and distinctness of those points show how
 * panels are halved, how values are reused and where the evaluation budget ends a run. Tests that
 * need another tolerance or expect an exception build the probe themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "numeric/quadrature.h"
#include "runtime/faults.h"
#include "test_support.h"

namespace tav {
namespace {

using testing_support::printed;
using testing_support::RecordingProbe;

// This is below the spacing of doubles at 1, about 2.2e-16, so it asks for practically all the
// precision a double has.
constexpr double kRelErr = 1e-16;


struct Integration {
    QuadResult q;
    std::vector<double> points;
};

Integration integrate(double a, double b, std::function<double(double)> fn)
{
    RecordingProbe probe(std::move(fn));
    const QuadResult q = integrate(a, b, 0.0, kRelErr, probe);
    return {q, probe.points};
}

// The vector is taken by value, so sorting does not disturb the caller's evaluation order.
bool all_distinct(std::vector<double> points)
{
    std::sort(points.begin(), points.end());
    return std::adjacent_find(points.begin(), points.end()) == points.end();
}

double one(double) { return 1.0; }

TEST(NewtonCotesWeights, AreTheNearestDoublesToTheFractions)
{
    const long double numerators[] = {3956, 23552, -3712, 41984, -18160};
    for (int j = 0; j < 5; ++j) {
        const long double exact = numerators[j] / 14175.0L;
        const double w = kNewtonCotesWeights[j];
        const long double error = std::fabs(w - exact);
        EXPECT_LE(error, std::fabs(std::nextafter(w, 0.0) - exact)) << j;
        // Going towards 0 and towards 2 * w reaches both neighbours of w whatever its sign, which
        // matters for the two negative weights.
        EXPECT_LE(error, std::fabs(std::nextafter(w, 2 * w) - exact)) << j;
    }
}

TEST(NewtonCotesWeights, SumToTheNumberOfPanels)
{
    const auto& w = kNewtonCotesWeights;
    // The rule is symmetric, so the first four weights count twice and the middle one once: (2 *
    // 65780 - 18160) / 14175 = 8.
    EXPECT_NEAR(2 * (w[0] + w[1] + w[2] + w[3]) + w[4], 8.0, 1e-14);
}

TEST(Integrate, ConstantOnTheUnitIntervalTakes33Evaluations)
{
    const Integration r = integrate(0, 1, one);
    // 1 + 8 + 8 points for the whole interval and 8 more for each half make 33, the least that any
    // run here takes on a non-empty interval.
    EXPECT_EQ(r.points.size(), 33u);
    EXPECT_EQ(printed(r.q.result), "1");
    EXPECT_NEAR(r.q.result, 1.0, 1e-15);
    EXPECT_EQ(r.q.unmet_tolerance, 0.0);
}

TEST(Integrate, EvaluationOrderOfTheFirstPanels)
{
    // a, the even points of the whole interval, its odd points, then the odd
    // points of its left half and of its right half.
    std::vector<double> expected{0.0};
    for (int j = 2; j <= 16; j += 2) expected.push_back(j / 16.0);
    for (int j = 1; j <= 15; j += 2) expected.push_back(j / 16.0);
    for (int j = 1; j <= 15; j += 2) expected.push_back(j / 32.0);
    for (int j = 1; j <= 15; j += 2) expected.push_back(0.5 + j / 32.0);
    // Exact comparison works because multiples of 1/32 are represented exactly in a double.
    EXPECT_EQ(integrate(0, 1, one).points, expected);
}

TEST(Integrate, EqualEndsEvaluateNothing)
{
    const Integration r = integrate(2, 2, [](double x) { return x; });
    EXPECT_TRUE(r.points.empty());
    EXPECT_EQ(r.q.result, 0.0);
    EXPECT_EQ(r.q.err_est, 0.0);
    EXPECT_EQ(r.q.unmet_tolerance, 0.0);
}

TEST(Integrate, Square)
{
    const Integration r = integrate(0, 1, [](double x) { return std::pow(x, 2); });
    EXPECT_EQ(printed(r.q.result), "0.3333333333333");
    // Doubles near 1/3 are about 5.6e-17 apart, so the result may be off by one step at most.
    EXPECT_NEAR(r.q.result, 1.0 / 3, 1e-16);
    EXPECT_EQ(r.q.unmet_tolerance, 0.0);
    EXPECT_LT(r.q.err_est, 1e-15);
}

TEST(Integrate, SineOverHalfAPeriod)
{
    const Integration r = integrate(0, std::numbers::pi, [](double x) { return std::sin(x); });
    EXPECT_EQ(printed(r.q.result), "2");
    EXPECT_NEAR(r.q.result, 2.0, 1e-15);
    EXPECT_EQ(r.q.unmet_tolerance, 0.0);
}

TEST(Integrate, SquareRootReachesTheDeepestLevel)
{
    const Integration r = integrate(0, 1, [](double x) { return std::sqrt(x); });
    // The slope of the square root is unbounded at 0, so the leftmost panel keeps missing its
    // tolerance however often it is halved.
    EXPECT_NE(r.q.unmet_tolerance, 0.0);
    EXPECT_EQ(printed(r.q.result), "0.6666666666667");
    EXPECT_LT(r.points.size(), 5000u);
    // Panels at the left end go down to the width 2^-30, with points 2^-34 apart.
    const double nearest = *std::min_element(r.points.begin() + 1, r.points.end());
    EXPECT_EQ(nearest, std::ldexp(1.0, -34));
}

TEST(Integrate, NoAbscissaIsEvaluatedTwice)
{
    // The halves of a panel must take over the values already computed for it. The four integrands
    // cover a constant, a singular end, an oscillation and a jump.
    EXPECT_TRUE(all_distinct(integrate(0, 1, one).points));
    EXPECT_TRUE(all_distinct(integrate(0, 1, [](double x) { return std::sqrt(x); }).points));
    EXPECT_TRUE(all_distinct(integrate(-3, 5, [](double x) { return std::exp(x) * std::cos(7 * x); }).points));
    EXPECT_TRUE(all_distinct(integrate(-1, 1, [](double x) { return x < 0.3 ? 0.0 : 1.0; }).points));
}

TEST(Integrate, EveryPointLiesInTheInterval)
{
    for (double x : integrate(-3, 5, [](double x) { return std::exp(x) * std::cos(7 * x); }).points) {
        EXPECT_GE(x, -3.0);
        EXPECT_LE(x, 5.0);
    }
}

TEST(Integrate, EachPanelCostsEightEvaluations)
{
    const Integration r = integrate(-3, 5, [](double x) { return std::exp(x) * std::cos(7 * x); });
    // The first panel needs 9 points, and each panel examined adds the 8 between those it has: 33
    // = 9 + 3 * 8.
    EXPECT_EQ((r.points.size() - 9) % 8, 0u);
}

TEST(Integrate, OscillatingIntegrand)
{
    const Integration r = integrate(-3, 5, [](double x) { return std::exp(x) * std::cos(7 * x); });
    // exp(x)(cos 7x + 7 sin 7x)/50 between the ends
    auto antiderivative = [](double x) { return std::exp(x) * (std::cos(7 * x) + 7 * std::sin(7 * x)) / 50; };
    const double exact = antiderivative(5) - antiderivative(-3);
    EXPECT_NEAR(r.q.result, exact, 1e-13 * std::fabs(exact));
}

TEST(Integrate, BudgetKeepsTheEvaluationsBelow5000)
{
    // Values without any smoothness: every panel fails its tolerance.
    auto noise = [](double x) {
        // The unsigned product wraps, which is well defined, and depends on x alone. The upper 53
        // bits, scaled by 2^-53, give a value from 0 up to but not including 1.
        std::uint64_t bits = std::bit_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15u;
        return static_cast<double>(bits >> 11) * 0x1p-53;
    };
    const Integration r = integrate(0, 1, noise);
    EXPECT_LE(r.points.size(), 5000u);
    EXPECT_GT(r.points.size(), 3784u);
    EXPECT_NE(r.q.unmet_tolerance, 0.0);
    EXPECT_TRUE(all_distinct(r.points));
}

TEST(Integrate, BudgetHoldsForManyDiscontinuities)
{
    // The sign changes about 2000 times on the interval, too often for the budget to isolate each
    // jump.
    auto teeth = [](double x) { return std::fmod(x * 1000, 1.0) < 0.5 ? 1.0 : -1.0; };
    const Integration r = integrate(0, 1, teeth);
    EXPECT_LE(r.points.size(), 5000u);
    EXPECT_NE(r.q.unmet_tolerance, 0.0);
}

TEST(Integrate, NotANumberTerminates)
{
    // Comparisons with NaN are false, so halving has to end by some limit and not by a met
    // tolerance.
    const Integration r = integrate(0, 1, [](double) { return std::nan(""); });
    EXPECT_LE(r.points.size(), 5000u);
    EXPECT_TRUE(std::isnan(r.q.result));
}

TEST(Integrate, NotANumberAtOnePoint)
{
    // 0.5 is among the first points evaluated, and a single NaN in a weighted sum makes the whole
    // sum NaN.
    const Integration r = integrate(0, 1, [](double x) { return x == 0.5 ? std::nan("") : x; });
    EXPECT_LE(r.points.size(), 5000u);
    EXPECT_TRUE(std::isnan(r.q.result));
}

TEST(Integrate, ZeroIntegrandHasNoErrorEstimate)
{
    const Integration r = integrate(0, 1, [](double) { return 0.0; });
    EXPECT_EQ(r.q.result, 0.0);
    EXPECT_EQ(r.q.err_est, 0.0);
    // With a result of 0 the relative tolerance permits no error either, so an error of exactly 0
    // has to count as met.
    EXPECT_EQ(r.q.unmet_tolerance, 0.0);
    EXPECT_EQ(r.points.size(), 33u);
}

TEST(Integrate, ErrorEstimateShowsInTheResult)
{
    const Integration r = integrate(0, 1, [](double x) { return std::exp(x); });
    ASSERT_NE(r.q.err_est, 0.0);
    // The estimate must be large enough to change the result when added. Near e - 1 doubles are
    // 2.2e-16 apart, so one well below 1.1e-16 would vanish.
    EXPECT_NE(std::fabs(r.q.result) + r.q.err_est, std::fabs(r.q.result));
}

TEST(Integrate, AbsoluteToleranceAloneStopsAtTheFirstLevel)
{
    RecordingProbe probe([](double x) { return std::exp(x); });
    const QuadResult q = integrate(0, 1, 1e-3, 0.0, probe);
    EXPECT_EQ(probe.points.size(), 33u);
    EXPECT_NEAR(q.result, std::numbers::e - 1, 1e-12);
    EXPECT_EQ(q.unmet_tolerance, 0.0);
}

TEST(Integrate, LargestDoubleAsAValueIsIntegrated)
{
    // The substitute of a division by zero at the middle point of the first
    // left half, where its weight exceeds 1: the weighted sum is formed in
    // extended precision and only its product with the step is stored.
    auto f = [](double x) { return x == 0.25 ? DBL_MAX : 1.0; };
    // Declared outside the macro, whose statement runs in a block of its own, so that the points
    // can be read afterwards.
    Integration r;
    EXPECT_NO_THROW(r = integrate(0, 1, f));
    EXPECT_LE(r.points.size(), 5000u);
}

TEST(Integrate, WeightedSumBeyondTheDoubleRangeEndsTheRun)
{
    RecordingProbe probe([](double) { return DBL_MAX; });
    // The weights sum to 8 and the step is 1e10 / 8, so the integral would be 1e10 times the
    // largest double.
    EXPECT_THROW(integrate(0, 1e10, 0.0, kRelErr, probe), FatalError);
}

TEST(Integrate, NarrowIntervalFarFromZero)
{
    const Integration r = integrate(1e6, 1e6 + 1, [](double x) { return x; });
    EXPECT_NEAR(r.q.result, 1e6 + 0.5, 1e-9);
}

TEST(Integrate, NegativeInterval)
{
    const Integration r = integrate(-2, -1, [](double x) { return 1 / x; });
    // The result is negative, so the relative tolerance has to follow its magnitude; a negative
    // tolerance could never be met.
    EXPECT_NEAR(r.q.result, -std::log(2.0), 1e-15);
    EXPECT_EQ(r.q.unmet_tolerance, 0.0);
}

}  // namespace
}  // namespace tav
