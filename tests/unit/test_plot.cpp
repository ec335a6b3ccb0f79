// The plot's y range, its summary of the points not drawn, and its two
// character sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "numeric/plot.h"

namespace tav {
namespace {

// Evaluates f at n evenly spaced points, both ends included: with 59 points from 0 to 10, i = 58
// lands on 10. n must be at least 2, because a single point would compute 0 / 0 and pass
// not-a-number to f.
std::vector<double> samples(int n, double (*f)(double), double lo, double hi)
{
    std::vector<double> y;
    for (int i = 0; i < n; ++i) y.push_back(f(lo + (hi - lo) * i / (n - 1)));
    return y;
}

TEST(PlotRange, SmoothValuesKeepTheirWholeRange)
{
    PlotRange r = plot_range(samples(59, [](double x) { return x * x; }, 0, 10));
    EXPECT_EQ(r.lo, 0);
    EXPECT_EQ(r.hi, 100);
    EXPECT_FALSE(r.clipped);
    r = plot_range(samples(59, std::exp, 0, 10));  // steep, but no outlier
    EXPECT_EQ(r.hi, std::exp(10.0));
    EXPECT_FALSE(r.clipped);
}

TEST(PlotRange, APoleIsClippedToTheBulkOfTheValues)
{
    // From 0 to 6 the sine passes both its maximum and its minimum, so the bulk of the values
    // spans about -1 to 1. The bounds below leave room for some margin around that but none for
    // the two planted spikes.
    std::vector<double> y = samples(59, [](double x) { return std::sin(x); }, 0, 6);
    y[30] = 1e15;
    y[31] = -1e12;
    PlotRange r = plot_range(y);
    EXPECT_TRUE(r.clipped);
    EXPECT_GT(r.hi, 0.99);
    EXPECT_LT(r.hi, 1.5);
    EXPECT_LT(r.lo, -0.99);
    EXPECT_GT(r.lo, -1.5);
}

TEST(PlotRange, FlatAndEmptyValuesGetARangeAroundThem)
{
    // The range must keep some height even when all values are equal, or are missing altogether.
    PlotRange flat = plot_range({5, 5, 5});
    EXPECT_EQ(flat.lo, 4.5);
    EXPECT_EQ(flat.hi, 5.5);
    PlotRange zero = plot_range({0, 0});
    EXPECT_EQ(zero.lo, -1);
    EXPECT_EQ(zero.hi, 1);
    PlotRange none = plot_range({});
    EXPECT_EQ(none.lo, -1);
    EXPECT_EQ(none.hi, 1);
    // hi - lo overflows to infinity here, and the upper end still has to come out as the finite
    // value it was.
    PlotRange huge = plot_range({-1.7976931348623157e308, 1.7976931348623157e308});  // span beyond a double
    EXPECT_EQ(huge.hi, 1.7976931348623157e308);
}

TEST(GapSummary, CountsEveryPointWithItsReport)
{
    // Equal reasons are added up across curves: two from the left and one from the right make 3,
    // and the total of 4 includes the square root.
    PlotCurve left{{0, 0, 0, 0}, {"div by zero", "", "div by zero", "sqrt: DOMAIN error"}};
    PlotCurve right{{0}, {"div by zero"}};
    EXPECT_EQ(gap_summary({left, right}), "4 points not drawn: div by zero (3), sqrt: DOMAIN error (1)\n");
    EXPECT_EQ(gap_summary({PlotCurve{{0, 0}, {"", "not a number"}}}), "1 point not drawn: not a number\n");
    EXPECT_EQ(gap_summary({PlotCurve{{0}, {""}}}), "");
}

// The line y = x from -1 to 1. The style decides how many samples a curve needs, so the data must
// be drawn with the style it was built for. Each y value has a failure entry at the same index.
PlotData line_through_zero(const PlotStyle& style)
{
    PlotData data;
    data.lo = -1;
    data.hi = 1;
    PlotCurve c;
    const int n = plot_samples(style);
    for (int i = 0; i < n; ++i) {
        c.y.push_back(-1 + 2.0 * i / (n - 1));
        c.failure.emplace_back();
    }
    data.curves.push_back(c);
    return data;
}

TEST(RenderPlot, AsciiAwayFromATerminal)
{
    const PlotStyle style{24, false};
    const std::string text = render_plot(line_through_zero(style), style);
    EXPECT_EQ(text.find("\xe2"), std::string::npos);  // no byte of a UTF-8 sequence
    EXPECT_NE(text.find(" 1 |"), std::string::npos);
    // The line starts at the bottom left, so the first column holds its star in the row for -1,
    // while the row for 0 starts with the dash of the zero line.
    EXPECT_NE(text.find(" 0 |-"), std::string::npos);
    EXPECT_NE(text.find("-1 |*"), std::string::npos);
    EXPECT_NE(text.find("   +-----------"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kPlotRows + 2);
}

TEST(RenderPlot, BrailleAtAUnicodeTerminal)
{
    const PlotStyle style{24, true};
    // A Braille cell is two dots wide, so each character column takes two samples.
    EXPECT_EQ(plot_samples(style), 2 * plot_samples(PlotStyle{24, false}));
    const std::string text = render_plot(line_through_zero(style), style);
    EXPECT_NE(text.find("\u2502"), std::string::npos);  // the y axis
    EXPECT_NE(text.find("\u2500"), std::string::npos);  // the line y = 0 and the x axis
    bool braille = false;
    // Tries every pattern of the Braille block except the blank one at 0x2800, encoding each as
    // three UTF-8 bytes: 0x2801 becomes E2 A0 81. One match anywhere is enough.
    for (unsigned bits = 1; bits < 256; ++bits) {
        const unsigned code = 0x2800 + bits;
        const std::string cell{static_cast<char>(0xE0 | (code >> 12)),
                               static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (code & 0x3F))};
        braille = braille || text.find(cell) != std::string::npos;
    }
    EXPECT_TRUE(braille);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kPlotRows + 2);
}

}  // namespace
}  // namespace tav
