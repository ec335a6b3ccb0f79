#pragma once
#include <string>
#include <vector>

namespace tav {

// One drawn function: its value at each sample, and for each sample the
// report that kept it from being drawn (empty when it is drawn).
struct PlotCurve {
    std::vector<double> y;
    std::vector<std::string> failure;
};

struct PlotData {
    double lo = 0, hi = 0;          // the interval; samples are evenly spaced, ends included
    std::vector<PlotCurve> curves;  // one, or the two sides of an equation
    std::vector<std::string> names; // the legend: one name per curve
};

// The console the plot goes to: its width, and whether it shows braille
// and box-drawing characters (a terminal in a UTF-8 locale) or plain ASCII.
struct PlotStyle {
    int columns = 72;
    bool unicode = false;
};

inline constexpr int kPlotRows = 20;

// How many samples a plot in this style draws.
int plot_samples(const PlotStyle& style);

// The y range drawn: the values' whole range, unless a few values lie far
// outside the rest (near a pole). Then it is the range of the 2nd to 98th
// percentile, widened by a tenth on each side, and `clipped` is set.
struct PlotRange {
    double lo = -1, hi = 1;
    bool clipped = false;
};
PlotRange plot_range(std::vector<double> values);

// The whole plot, line by line: the legend (one name per curve), the
// rows with the y labels (the range's ends and 0) and the line y = 0 where
// the range holds it, the x axis with lo and hi, a line when the y axis is
// clipped, and a line summing up the points not drawn.
std::string render_plot(const PlotData& data, const PlotStyle& style);

// "3 points not drawn: div by zero", or empty when every point is drawn.
std::string gap_summary(const std::vector<PlotCurve>& curves);

}  // namespace tav
