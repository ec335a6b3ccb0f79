// The plot's y range, its summary of the points not drawn, and its two
// character sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "numeric/plot.h"

namespace tav {
namespace {

// The n points include both ends because the division is by n - 1, so n must be at least 2. For 59
// points on 0 to 10 the last is 10 * 58 / 58 = 10 exactly, which lets the tests compare range ends
// with EXPECT_EQ.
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
    std::vector<double> y = samples(59, [](double x) { return std::sin(x); }, 0, 6);
    // Samples 30 and 31 sit near x = 3.1 and 3.2, where the sine is close to 0. Overwriting them
    // leaves its extremes near 1 and -1 in the data, so the bounds below still hold for the
    // remaining 57 values.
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
    // A flat curve is widened by a tenth of its value on each side: 5 becomes 4.5 to 5.5. That
    // rule gives no width for 0, so zeros get -1 to 1, as an empty list does.
    PlotRange flat = plot_range({5, 5, 5});
    EXPECT_EQ(flat.lo, 4.5);
    EXPECT_EQ(flat.hi, 5.5);
    PlotRange zero = plot_range({0, 0});
    EXPECT_EQ(zero.lo, -1);
    EXPECT_EQ(zero.hi, 1);
    PlotRange none = plot_range({});
    EXPECT_EQ(none.lo, -1);
    EXPECT_EQ(none.hi, 1);
    PlotRange huge = plot_range({-1.7976931348623157e308, 1.7976931348623157e308});  // span beyond a double
    EXPECT_EQ(huge.hi, 1.7976931348623157e308);
    // The upper end has to stay at the largest double instead of becoming infinite, so the width
    // must come from lowering the lower end.
    PlotRange largest = plot_range({1.7976931348623157e308, 1.7976931348623157e308});  // widened past it
    EXPECT_EQ(largest.hi, 1.7976931348623157e308);
    EXPECT_LT(largest.lo, largest.hi);
    PlotRange tiny = plot_range({5e-324, 5e-324});  // a tenth of it is 0
    EXPECT_LT(tiny.lo, 5e-324);
    EXPECT_GT(tiny.hi, 5e-324);
}

TEST(GapSummary, CountsEveryPointWithItsReport)
{
    // An empty report marks a point that was drawn. Equal reports are added up across curves: two
    // from the left and one from the right give "div by zero (3)", and the DOMAIN error brings the
    // total to 4.
    PlotCurve left{{0, 0, 0, 0}, {"div by zero", "", "div by zero", "sqrt: DOMAIN error"}};
    PlotCurve right{{0}, {"div by zero"}};
    EXPECT_EQ(gap_summary({left, right}), "4 points not drawn: div by zero (3), sqrt: DOMAIN error (1)\n");
    // With a single kind of report the count in parentheses is left out, since the total already
    // says it. With no failure at all the summary is empty, without even a newline.
    EXPECT_EQ(gap_summary({PlotCurve{{0, 0}, {"", "not a number"}}}), "1 point not drawn: not a number\n");
    EXPECT_EQ(gap_summary({PlotCurve{{0}, {""}}}), "");
}

// Builds y = x on -1 to 1. The number of values depends on the style, so the same style must be
// passed here and to render_plot.
PlotData line_through_zero(const PlotStyle& style)
{
    PlotData data;
    data.lo = -1;
    data.hi = 1;
    PlotCurve c;
    const int n = plot_samples(style);
    for (int i = 0; i < n; ++i) {
        c.y.push_back(-1 + 2.0 * i / (n - 1));
        // Each value needs its own entry in failure; an empty one means the point can be drawn.
        c.failure.emplace_back();
    }
    data.curves.push_back(c);
    return data;
}

TEST(RenderPlot, AsciiAwayFromATerminal)
{
    const PlotStyle style{40, false};
    const std::string text = render_plot(line_through_zero(style), style);
    EXPECT_EQ(text.find("\xe2"), std::string::npos);  // no byte of a UTF-8 sequence
    // Labels are right-aligned to the widest one, "-0.5", hence three spaces before 1 and two
    // before -1.
    EXPECT_NE(text.find("   1 +"), std::string::npos);
    EXPECT_NE(text.find("   0 +-"), std::string::npos);
    EXPECT_NE(text.find("-0.5 +"), std::string::npos);
    EXPECT_NE(text.find("  -1 +*"), std::string::npos);
    // Five spaces cover the label width of 4 and its separator. The first + is the corner of the
    // axes, the second the tick of x = -1 in the first column.
    EXPECT_NE(text.find("\n     ++-----+"), std::string::npos);
    // The two extra lines are the x axis and its labels.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kPlotRows + 2);
}

// The labels of the y axis (before its line) and of the x axis (the last
// line), as numbers.
std::vector<double> y_labels(const std::string& text)
{
    std::vector<double> labels;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        // npos is the largest size_t, so min yields whichever axis mark was found, and npos only
        // if neither was.
        const size_t bar = std::min(line.find(" |"), line.find(" +"));
        if (bar == std::string::npos || bar == 0) continue;
        const std::string label = line.substr(0, bar);
        // Rows between ticks have a blank label, as does the x axis line, and std::stod would
        // throw on them.
        if (label.find_first_not_of(' ') != std::string::npos) labels.push_back(std::stod(label));
    }
    return labels;
}

std::vector<double> x_labels(const std::string& text)
{
    // The search starts before the final newline, so it finds the one that ends the line above the
    // labels.
    const size_t end = text.rfind('\n', text.size() - 2);
    std::istringstream line(text.substr(end + 1));
    std::vector<double> labels;
    for (std::string word; line >> word;) labels.push_back(std::stod(word));
    return labels;
}

// 1, 2 or 5 times a power of ten, as a round tick's step is.
bool is_round_step(double step)
{
    const double scale = std::pow(10.0, std::floor(std::log10(step)));
    // 10 is in the list because rounding can put the scale one decade low: a step just under 0.1
    // gives the scale 0.01 and matches as 10 * 0.01.
    for (double d : {1.0, 2.0, 5.0, 10.0})
        if (std::fabs(step - d * scale) <= 1e-9 * step) return true;
    return false;
}

PlotData line_over(double lo, double hi, double y_lo, double y_hi, const PlotStyle& style)
{
    PlotData data;
    data.lo = lo;
    data.hi = hi;
    PlotCurve c;
    const int n = plot_samples(style);
    for (int i = 0; i < n; ++i) {
        // The span of the row from -1e308 to 1e308 is 2e308, more than a double holds; the
        // difference is therefore taken in long double.
        c.y.push_back(static_cast<double>(y_lo + (static_cast<long double>(y_hi) - y_lo) * i / (n - 1)));
        c.failure.emplace_back();
    }
    data.curves.push_back(c);
    return data;
}

TEST(RenderPlot, EachAxisHasAtLeastThreeRoundTicks)
{
    struct Row {
        double lo, hi, y_lo, y_hi;
    };
    const Row rows[] = {{0, 10, -0.9984, 2}, {-1, 1, -1, 1}, {0, 3, -14.42, 16.69},
                        {1e-7, 3e-7, 1000, 1003}, {-1e308, 1e308, -1e308, 1e308}, {2, 2.5, 1e15, 1.00001e15}};
    for (const Row& r : rows) {
        for (int columns : {24, 40, 72, 200}) {
            const PlotStyle style{columns, false};
            const std::string text = render_plot(line_over(r.lo, r.hi, r.y_lo, r.y_hi, style), style);
            for (const std::vector<double>& labels : {y_labels(text), x_labels(text)}) {
                // This must be an ASSERT, as the next line reads labels[1].
                ASSERT_GE(labels.size(), 3u) << r.lo << " " << columns << "\n" << text;
                // The y labels are read from the top down and so decrease; fabs lets one check
                // serve both axes.
                const double step = std::fabs(labels[1] - labels[0]);
                EXPECT_TRUE(is_round_step(step)) << step << "\n" << text;
                for (size_t i = 2; i < labels.size(); ++i)
                    EXPECT_NEAR(std::fabs(labels[i] - labels[i - 1]), step, 1e-9 * step) << text;
            }
        }
    }
}

// Any value a plot can meet draws without undefined behaviour (the
// sanitizer build checks the conversions) and without labels that are
// not numbers.
TEST(RenderPlot, ExtremeValuesDrawWithFiniteLabels)
{
    const double kLargest = 1.7976931348623157e308, kNaN = std::nan("");
    const std::vector<std::vector<double>> curves = {
        {kLargest, kLargest, kLargest},  {-kLargest, kLargest, 0},   {5e-324, 5e-324, 5e-324},
        {kNaN, kNaN, kNaN},              {kNaN, 1, kNaN},            {-kLargest, -kLargest, -kLargest},
        {HUGE_VAL, -HUGE_VAL, 1},        {1e-300, 1e300, -1e300}};
    // The second interval is wider than the largest double, and the third lies between two
    // neighbouring doubles, with no value to sample in between.
    const std::pair<double, double> intervals[] = {{0, 1}, {-kLargest, kLargest}, {5e-324, 1e-323}, {-1e-300, 0}};
    for (bool unicode : {false, true})
        for (const auto& y : curves)
            for (const auto& [lo, hi] : intervals) {
                const PlotStyle style{40, unicode};
                PlotData data;
                data.lo = lo;
                data.hi = hi;
                PlotCurve c;
                for (int i = 0; i < plot_samples(style); ++i) {
                    c.y.push_back(y[i % y.size()]);
                    // Only NaN gets a report. Infinite values keep an empty one, so they reach the
                    // renderer as points to be drawn.
                    c.failure.emplace_back(std::isnan(y[i % y.size()]) ? "not a number" : "");
                }
                data.curves = {c, c};
                const std::string text = render_plot(data, style);
                EXPECT_EQ(text.find("INF"), std::string::npos) << text;
                EXPECT_EQ(text.find("NAN"), std::string::npos) << text;
            }
}

TEST(RenderPlot, BrailleAtAUnicodeTerminal)
{
    const PlotStyle style{40, true};
    // A braille cell is two dots wide, so each column takes two samples.
    EXPECT_EQ(plot_samples(style), 2 * plot_samples(PlotStyle{40, false}));
    const std::string text = render_plot(line_through_zero(style), style);
    EXPECT_NE(text.find("\u2502"), std::string::npos);  // the y axis
    EXPECT_NE(text.find("\u2500"), std::string::npos);  // the line y = 0 and the x axis
    bool braille = false;
    // The low eight bits of the code point select the dots. 0 is the blank cell and proves
    // nothing, so the search begins at 1, which is U+2801 or the bytes E2 A0 81.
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
