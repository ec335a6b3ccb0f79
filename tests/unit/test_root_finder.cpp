#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "numeric/root_finder.h"
#include "runtime/faults.h"
#include "test_support.h"

namespace tav {
namespace {

using testing_support::CollectingSink;
using testing_support::printed;
using testing_support::RecordingProbe;

constexpr double kLargest = DBL_MAX;
constexpr const char* kNoRoot = "Could not find root within interval.\n";
constexpr const char* kSingularity = "Possible function singularity found.\n";


struct Search {
    double root;
    std::vector<double> points;
    std::string messages;
};

Search solve(double a, double b, std::function<double(double)> fn,
             double tolerance = kRootTolerance)
{
    RecordingProbe probe(std::move(fn));
    CollectingSink sink;
    const double r = find_root(a, b, probe, sink, tolerance);
    return {r, probe.points, sink.text()};
}

double square_minus_two(double x) { return std::pow(x, 2) - 2; }

// The points at which a pass starts: the search evaluates the midpoint of
// [a, b] first in every pass, and the functions used here never come back to it.
std::vector<std::size_t> pass_starts(const std::vector<double>& points, double midpoint)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i] == midpoint) starts.push_back(i);
    return starts;
}

// A step is accepted once it moves the point by at most the tolerance
// times the point: a coarse tolerance stops the search sooner, at a root
// as coarse.
TEST(FindRoot, TheToleranceDecidesWhenAStepIsSmallEnough)
{
    const Search fine = solve(0, 4, square_minus_two);
    const Search coarse = solve(0, 4, square_minus_two, 0.125);
    EXPECT_EQ(printed(fine.root), "1.414213562373");
    EXPECT_LT(coarse.points.size(), fine.points.size());
    EXPECT_NE(coarse.root, fine.root);
    EXPECT_NEAR(coarse.root, std::sqrt(2.0), 0.125 * 2);
}

TEST(CompressedValue, IsTheLogarithmicFormBelowTheBound)
{
    for (double y : {0.0, 1e-300, 1e-10, 0.5, 1.0, 3.0, 1e10, 1e100, 1e154, 1.3e154}) {
        const double expected = std::log(std::fabs(y) + std::sqrt(y * y + 1));
        EXPECT_DOUBLE_EQ(compressed_value(y, 1), expected) << y;
        EXPECT_DOUBLE_EQ(compressed_value(-y, 1), -expected) << y;
        EXPECT_DOUBLE_EQ(compressed_value(y, -1), -expected) << y;
        EXPECT_DOUBLE_EQ(compressed_value(-y, -1), expected) << y;
    }
}

TEST(CompressedValue, IsTheInverseHyperbolicSine)
{
    for (double y : {-1e200, -7.5, -1.0, 0.25, 2.0, 1e20, 1e300})
        EXPECT_NEAR(compressed_value(y, 1), std::asinh(y), 1e-15 * std::fabs(std::asinh(y))) << y;
}

TEST(CompressedValue, TinyValuesCompressToZero)
{
    // 1 + |y| rounds to 1 for |y| below half an ulp of 1.
    EXPECT_EQ(compressed_value(1e-17, 1), 0.0);
    EXPECT_EQ(compressed_value(-1e-17, 1), 0.0);
}

TEST(CompressedValue, StaysFiniteForTheLargestDouble)
{
    const double expected = std::log(2.0) + std::log(kLargest);
    EXPECT_DOUBLE_EQ(compressed_value(kLargest, 1), expected);
    EXPECT_DOUBLE_EQ(compressed_value(-kLargest, 1), -expected);
    EXPECT_DOUBLE_EQ(compressed_value(kLargest, -1), -expected);
}

TEST(CompressedValue, IsContinuousAcrossTheBound)
{
    const double bound = std::sqrt(kLargest);
    const double below = std::nextafter(bound, 0.0);
    const double above = std::nextafter(bound * 1.0000001, kLargest);
    EXPECT_TRUE(std::isfinite(compressed_value(above, 1)));
    EXPECT_NEAR(compressed_value(below, 1), compressed_value(bound, 1), 1e-13);
    EXPECT_NEAR(compressed_value(above, 1) - compressed_value(below, 1), std::log(above / below),
                1e-13);
}

TEST(CompressedValue, PassesNotANumberThrough)
{
    EXPECT_TRUE(std::isnan(compressed_value(std::nan(""), 1)));
    EXPECT_TRUE(std::isnan(compressed_value(std::nan(""), -1)));
}

TEST(FindRoot, SquareRootOfTwo)
{
    const Search s = solve(0, 2, square_minus_two);
    EXPECT_EQ(printed(s.root), "1.414213562373");
    // The step dies out between the two doubles next to sqrt(2), where the
    // function is -4.4e-16 and +4.4e-16.
    EXPECT_EQ(s.root, std::nextafter(std::sqrt(2.0), 0.0));
    EXPECT_EQ(s.messages, "");
}

TEST(FindRoot, TheAcceptedPointIsTheLastOneEvaluated)
{
    const Search s = solve(0, 2, square_minus_two);
    ASSERT_FALSE(s.points.empty());
    EXPECT_EQ(s.points.back(), s.root);
}

TEST(FindRoot, DecreasingBranchIsFoundBySecondPass)
{
    const Search s = solve(-3, 0, square_minus_two);
    EXPECT_EQ(printed(s.root), "-1.414213562373");
    EXPECT_LE(std::fabs(s.root + std::sqrt(2.0)), 2.3e-16);
    EXPECT_EQ(s.messages, "");
    EXPECT_EQ(pass_starts(s.points, -1.5).size(), 2u);
}

TEST(FindRoot, NoRootOfAPositiveFunction)
{
    const Search s = solve(-2, 2, [](double x) { return std::pow(x, 2) + 1; });
    EXPECT_EQ(s.root, 0.0);
    EXPECT_EQ(s.messages, kNoRoot);
    EXPECT_EQ(pass_starts(s.points, 0.0).size(), 6u);
}

TEST(FindRoot, PointIntervalAtTheRootTakesOneEvaluation)
{
    const Search s = solve(1, 1, [](double x) { return x - 1; });
    EXPECT_EQ(s.root, 1.0);
    EXPECT_EQ(s.points, std::vector<double>{1.0});
    EXPECT_EQ(s.messages, "");
}

TEST(FindRoot, PointIntervalBesideTheRootFailsAfterOneEvaluationPerPass)
{
    const Search s = solve(1, 1, [](double x) { return x - 2; });
    EXPECT_EQ(s.root, 0.0);
    EXPECT_EQ(s.points, std::vector<double>(6, 1.0));
    EXPECT_EQ(s.messages, kNoRoot);
}

TEST(FindRoot, PoleOfTheTangentIsTakenForAZero)
{
    const Search s = solve(1, 2, [](double x) { return std::tan(x); });
    EXPECT_EQ(s.messages, kSingularity);
    EXPECT_EQ(printed(s.root), "1.570796326795");
    EXPECT_LT(s.points.size(), 1000u);
}

TEST(FindRoot, LinearFunction)
{
    const Search s = solve(0, 4, [](double x) { return x - 1; });
    EXPECT_EQ(s.root, 1.0);
    EXPECT_EQ(s.messages, "");
}

TEST(FindRoot, ExactZeroEndsTheSearchWithoutAMessage)
{
    const Search s = solve(0, 3, [](double x) { return x * x - 4; });
    EXPECT_EQ(s.root, 2.0);
    EXPECT_EQ(s.points.back(), 2.0);  // the zero itself was evaluated last
    EXPECT_EQ(s.messages, "");
}

TEST(FindRoot, FirstStepScalesOfTheSixPasses)
{
    // A constant positive value: h = asinh(1) against (passes 1, 3, 5) and
    // with (passes 2, 4, 6) the function value; a pass walks away in one
    // direction, then starts again from the midpoint 0.
    const Search s = solve(-100, 100, [](double) { return 1.0; });
    const std::vector<std::size_t> starts = pass_starts(s.points, 0.0);
    ASSERT_EQ(starts.size(), 6u);
    const double h = std::log(1 + std::sqrt(2.0));
    const std::array<double, 6> first_steps{
        -h * std::pow(2.0, -4.0 / 3), h, -h * std::pow(2.0, -34.0 / 3),
        h * std::pow(2.0, -10.0),     -h * std::pow(2.0, -64.0 / 3), h * std::pow(2.0, -20.0)};
    for (std::size_t pass = 0; pass < 6; ++pass) {
        ASSERT_LT(starts[pass] + 1, s.points.size());
        EXPECT_NEAR(s.points[starts[pass] + 1], first_steps[pass], 1e-15 * std::fabs(first_steps[pass]))
            << "pass " << pass + 1;
    }
    EXPECT_EQ(s.messages, kNoRoot);
}

TEST(FindRoot, StepGrowsByACubeRootOfTwoWhileTheSignHolds)
{
    const Search s = solve(-100, 100, [](double) { return 1.0; });
    ASSERT_GE(s.points.size(), 4u);
    // Pass 1: the first step changes the sign (scale 2^-4/3), then 2^-1, 2^-2/3.
    const double first = s.points[1] - s.points[0];
    const double second = s.points[2] - s.points[1];
    const double third = s.points[3] - s.points[2];
    EXPECT_NEAR(second / first, std::cbrt(2.0), 1e-14);
    EXPECT_NEAR(third / second, std::cbrt(2.0), 1e-14);
}

TEST(FindRoot, StepHalvesAtEachSignChange)
{
    // A sign step at 0.25 inside [0, 1], |h| = asinh(1) throughout: the
    // search brackets the jump with alternating signs, each step half the
    // last, and takes the jump for a zero.
    auto jump = [](double x) { return x < 0.25 ? -1.0 : 1.0; };
    const Search s = solve(0, 1, jump);
    ASSERT_GE(s.points.size(), 4u);
    const double d1 = s.points[1] - s.points[0];
    const double d2 = s.points[2] - s.points[1];
    const double d3 = s.points[3] - s.points[2];
    EXPECT_NEAR(d2 / d1, -0.5, 1e-14);
    EXPECT_NEAR(d3 / d2, -0.5, 1e-14);
    EXPECT_EQ(s.messages, kSingularity);
    EXPECT_NEAR(s.root, 0.25, 1e-15);
}

TEST(FindRoot, FirstPointOutsideMustBeNearerThanHalfTheWidth)
{
    // asinh(10) ~ 3: the first steps of passes 1 and 2 land farther than 0.5
    // from [0, 1], so each of these passes evaluates only the midpoint.
    const Search s = solve(0, 1, [](double) { return 10.0; });
    ASSERT_GE(s.points.size(), 3u);
    EXPECT_EQ(s.points[0], 0.5);
    EXPECT_EQ(s.points[1], 0.5);
    EXPECT_EQ(s.points[2], 0.5);
}

TEST(FindRoot, PassGoesOnOutsideWhileThePointsComeNearer)
{
    // Pass 2 on [0, 1] with the constant 1: 0.5 -> 1.38 (0.38 outside, nearer
    // than 0.5) -> 2.49 (farther): three points, the last not evaluated.
    const Search s = solve(0, 1, [](double) { return 1.0; });
    const std::vector<std::size_t> starts = pass_starts(s.points, 0.5);
    ASSERT_GE(starts.size(), 3u);
    EXPECT_EQ(starts[2] - starts[1], 2u);
    EXPECT_GT(s.points[starts[1] + 1], 1.0);
}

TEST(FindRoot, LargestDoubleNeverEndsTheRun)
{
    // The substitute of a division by zero at the midpoint.
    auto f = [](double x) { return x == 0 ? kLargest : x - 0.5; };
    Search s;
    EXPECT_NO_THROW(s = solve(-1, 1, f));
    EXPECT_EQ(s.points.front(), 0.0);
    EXPECT_NEAR(s.root, 0.5, 1e-15);
}

TEST(FindRoot, ConstantLargestDoubleFailsQuietly)
{
    Search s;
    EXPECT_NO_THROW(s = solve(-1, 1, [](double) { return -kLargest; }));
    EXPECT_EQ(s.root, 0.0);
    EXPECT_EQ(s.messages, kNoRoot);
}

TEST(FindRoot, HugeValuesAboveTheSquareBound)
{
    Search s;
    EXPECT_NO_THROW(s = solve(-1, 3, [](double x) { return 1e200 * (x - 1); }));
    EXPECT_NEAR(s.root, 1.0, 1e-15);
}

TEST(FindRoot, MinuteValuesOnAHugeIntervalNeverEndTheRun)
{
    // h stays near 3e-16 while x walks over the interval for thousands of
    // same-sign steps, so the step exponent passes the double range of 2^e.
    Search s;
    EXPECT_NO_THROW(s = solve(-1e300, 1e300, [](double) { return 3e-16; }));
    EXPECT_EQ(s.root, 0.0);
    EXPECT_EQ(s.messages, kNoRoot);
    EXPECT_GT(s.points.size(), 6u * 3000u);
}

TEST(FindRoot, NotANumberEndsEveryPassAtOnce)
{
    const Search s = solve(-1, 1, [](double) { return std::nan(""); });
    EXPECT_EQ(s.points, std::vector<double>(6, 0.0));
    EXPECT_EQ(s.root, 0.0);
    EXPECT_EQ(s.messages, kNoRoot);
}

TEST(FindRoot, NotANumberAwayFromTheMidpoint)
{
    const Search s = solve(-1, 1, [](double x) { return x < -0.2 ? std::nan("") : x + 0.5; });
    EXPECT_EQ(s.root, 0.0);
    EXPECT_EQ(s.messages, kNoRoot);
}

TEST(FindRoot, NotANumberAsABound)
{
    const Search s = solve(std::nan(""), 1, [](double x) { return x; });
    EXPECT_EQ(s.points.size(), 6u);
    EXPECT_EQ(s.root, 0.0);
    EXPECT_EQ(s.messages, kNoRoot);
}

// A function on which pass 1 cycles for ever: from 0 it steps down four
// times (a sign change, then three steps that keep the sign, scales
// 2^-4/3 .. 2^-1/3) and back up four times with the same scales. One sign
// change and three kept signs leave the step exponent where it was, so the
// eight points repeat. The function is +-sinh(1) (|h| = 1) on the regions
// around the eight points; only the number of steps in a pass ends it.
class CyclingProbe final : public Probe {
public:
    static constexpr int kPeriod = 8;

    CyclingProbe() { lay_out_regions(); }

    double at(double x) override
    {
        ++count;
        if (count <= kSampled) early.push_back(x);
        if (count > kMaxStepsPerPass - kSampled && count <= kMaxStepsPerPass) late.push_back(x);
        const auto region = std::upper_bound(borders_.begin(), borders_.end(), x) - borders_.begin();
        return moves_up_[region] ? -std::sinh(1.0) : std::sinh(1.0);
    }

    static constexpr long kSampled = 3 * kPeriod;
    long count = 0;
    std::vector<double> early, late;

private:
    void lay_out_regions()
    {
        const double scale = std::pow(2.0, -4.0 / 3);
        const double growth = std::cbrt(2.0);
        std::vector<std::pair<double, bool>> orbit;  // point, moves up from it
        double x = 0;
        for (bool up : {false, true})
            for (int i = 0; i < kPeriod / 2; ++i) {
                orbit.emplace_back(x, up);
                const double step = scale * std::pow(growth, i);
                x += up ? step : -step;
            }
        std::sort(orbit.begin(), orbit.end());
        for (int i = 0; i < kPeriod; ++i) moves_up_[i] = orbit[i].second;
        for (int i = 0; i + 1 < kPeriod; ++i) borders_[i] = (orbit[i].first + orbit[i + 1].first) / 2;
    }

    std::array<double, kPeriod - 1> borders_{};
    std::array<bool, kPeriod> moves_up_{};
};

TEST(FindRoot, CyclingPassEndsAtTheStepBound)
{
    CyclingProbe probe;
    CollectingSink sink;
    find_root(-3, 3, probe, sink);

    // Pass 1 used up its steps...
    EXPECT_GT(probe.count, kMaxStepsPerPass);
    EXPECT_LE(probe.count, 6 * kMaxStepsPerPass);
    // ...going round the same eight points to its last step.
    ASSERT_EQ(probe.early.size(), static_cast<std::size_t>(CyclingProbe::kSampled));
    ASSERT_EQ(probe.late.size(), probe.early.size());
    static_assert(kMaxStepsPerPass % CyclingProbe::kPeriod == 0);
    for (std::size_t i = 0; i < probe.early.size(); ++i)
        EXPECT_NEAR(probe.late[i], probe.early[i], 1e-3) << i;
    EXPECT_NEAR(probe.early[CyclingProbe::kPeriod], probe.early[0], 1e-12);
    EXPECT_FALSE(sink.text().empty());
}

}  // namespace
}  // namespace tav
