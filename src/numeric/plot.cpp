/*
 * Turns sampled curves into a text plot of fixed height, in ASCII or braille. render_plot first
 * gathers the drawable values, because plot_range must settle the y range before a Canvas can map
 * values to rows. It then plots the samples one by one, counting those outside the range, and puts
 * the legend, the canvas rows and the closing notes together. The plot style decides how many dots
 * a cell holds, so plot_samples, the canvas size and the cell arithmetic all derive from the same
 * helpers and must change together.
 */
#include "numeric/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tav {

namespace {

constexpr int kLabelRoom = 11;  // the longest "%.4G" label, -1.235E-300
constexpr int kMinColumns = 24;

// Braille cells hold 2 x 4 dots; ASCII cells one.
int dots_across(const PlotStyle& s) { return s.unicode ? 2 : 1; }
int dots_down(const PlotStyle& s) { return s.unicode ? 4 : 1; }

// The 2 is for the space after the label and the y axis. A width of 72 leaves 59 cells; widths
// under 24 are treated as 24 and leave 11.
int cell_columns(const PlotStyle& s) { return std::max(s.columns, kMinColumns) - kLabelRoom - 2; }

std::string label(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4G", v);
    return text;
}

// Reads failure at the index of y, so the two vectors must be equally long.
bool drawn(const PlotCurve& c, size_t i) { return c.failure[i].empty() && std::isfinite(c.y[i]); }

// U+2800 and up: one bit for each dot of the cell.
std::string braille(unsigned bits)
{
    // Written out as three UTF-8 bytes: with all eight bits set the code is 0x28FF, which gives E2
    // A3 BF.
    const unsigned code = 0x2800 + bits;
    return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
}

unsigned braille_bit(int row, int column)
{
    static constexpr unsigned kBits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    return kBits[row][column];
}

struct Glyphs {
    const char* first;   // legend mark of the first curve
    const char* second;  // the second curve
    const char* both;    // both in one cell (ASCII only)
    const char* zero;    // the line y = 0
    const char* axis_y;
    const char* corner;
    const char* axis_x;
};
constexpr Glyphs kAscii = {"*", "o", "#", "-", "|", "+", "-"};
constexpr Glyphs kUnicode = {"\u28ff", "\u2022", "", "\u2500", "\u2502", "\u2514", "\u2500"};

class Canvas {
public:
    Canvas(const PlotStyle& style, PlotRange range, double lo, double hi)
        : lo_(lo), hi_(hi), style_(style), range_(range), columns_(cell_columns(style)),
          first_(kPlotRows * columns_, 0), second_(kPlotRows * columns_, false)
    {
        // Stays -1 when the range does not hold 0, and then matches no row.
        if (range_.lo <= 0 && 0 <= range_.hi) zero_row_ = dot_row(0) / dots_down(style_);
    }

    // Returns 1 when y lies above the range, -1 below, 0 when drawn.
    int plot(int curve, int sample, double y)
    {
        if (y > range_.hi) return 1;
        if (y < range_.lo) return -1;
        const int row = dot_row(y), column = sample;
        // A sample is a dot column, not a cell. In braille with 59 columns, dot row 9 and sample 5
        // fall in cell 2 * 59 + 2 = 120, at row 1, column 1 inside it. The sample must be below
        // plot_samples, or the index runs into the next row.
        const size_t cell = (row / dots_down(style_)) * columns_ + column / dots_across(style_);
        if (curve == 0)
            first_[cell] |= style_.unicode ? braille_bit(row % 4, column % 2) : 1;
        else
            second_[cell] = true;
        return 0;
    }

    std::string rows() const
    {
        const Glyphs& g = style_.unicode ? kUnicode : kAscii;
        std::vector<std::string> labels(kPlotRows);
        labels.front() = label(range_.hi);
        labels.back() = label(range_.lo);
        // The 0 is written only on an inner row, so that it never replaces a label of the range's
        // ends.
        if (zero_row_ > 0 && zero_row_ < kPlotRows - 1) labels[zero_row_] = "0";
        size_t width = 0;
        for (const std::string& l : labels) width = std::max(width, l.size());
        std::string text;
        for (int r = 0; r < kPlotRows; ++r) {
            std::string line = std::string(width - labels[r].size(), ' ') + labels[r] + " " + g.axis_y;
            // Length of the line up to its last cell that is not blank; the resize below cuts
            // trailing spaces. It counts bytes, since a braille or box-drawing cell takes several.
            size_t end = line.size();
            for (int c = 0; c < columns_; ++c) {
                line += cell(r, c, g);
                if (line.back() != ' ') end = line.size();
            }
            line.resize(end);
            text += line + "\n";
        }
        text += std::string(width + 1, ' ') + g.corner;
        for (int c = 0; c < columns_; ++c) text += g.axis_x;
        text += "\n";
        return text + x_labels(width);
    }

private:
    // Counts dot rows from the top, so range_.hi gives 0. With the range -1 to 1 and 20 rows, y =
    // 0 gives row 10; y = -1 gives 20, which the clamp brings back to 19, the last row.
    int dot_row(double y) const
    {
        const int rows = kPlotRows * dots_down(style_);
        const long double span = static_cast<long double>(range_.hi) - range_.lo;
        const long double t = (static_cast<long double>(range_.hi) - y) / span * rows;
        return std::clamp(static_cast<int>(std::floor(t)), 0, rows - 1);
    }

    std::string cell(int r, int c, const Glyphs& g) const
    {
        const size_t i = r * columns_ + c;
        // A braille cell cannot show both curves, so the first hides the second; ASCII has a mark
        // of its own for the overlap. The zero line shows only where neither curve does.
        if (style_.unicode) {
            if (first_[i]) return braille(first_[i]);
            if (second_[i]) return g.second;
        } else if (first_[i] || second_[i]) {
            return first_[i] && second_[i] ? g.both : first_[i] ? g.first : g.second;
        }
        return r == zero_row_ ? g.zero : " ";
    }

    std::string x_labels(size_t width) const
    {
        std::string left = label(lo_), right = label(hi_);
        std::string line = std::string(width + 2, ' ') + left;
        const size_t end = width + 2 + columns_;
        // Right-aligns the upper end with the last column: with width 2, 59 columns and the labels
        // 0 and 10, 56 spaces fill the line to 63. The comparison precedes the subtraction because
        // the sizes are unsigned; labels that would touch get one space.
        line += std::string(end > line.size() + right.size() ? end - line.size() - right.size() : 1, ' ');
        return line + right + "\n";
    }

    double lo_, hi_;  // the interval
    const PlotStyle& style_;
    PlotRange range_;
    int columns_;
    std::vector<unsigned> first_;  // ASCII: 1 when drawn; braille: its dots
    std::vector<bool> second_;
    int zero_row_ = -1;
};

std::string points(size_t n) { return std::to_string(n) + (n == 1 ? " point" : " points"); }

}  // namespace

int plot_samples(const PlotStyle& style) { return cell_columns(style) * dots_across(style); }

// Takes a copy because it sorts. The values must be free of NaN, which has no place in the order;
// render_plot passes finite ones only. No values give the default range -1 to 1.
PlotRange plot_range(std::vector<double> values)
{
    PlotRange r;
    if (values.empty()) return r;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const long double low = values.front(), high = values.back();
    // Up to 50 values both offsets round down to 0, so these are the extremes and nothing is
    // clipped. With 101 values the two outermost on each side are passed over.
    const long double p2 = values[(n - 1) * 2 / 100], p98 = values[n - 1 - (n - 1) * 2 / 100];
    const long double margin = (p98 - p2) / 10;
    const long double robust_lo = p2 - margin, robust_hi = p98 + margin;
    long double lo = low, hi = high;
    // Clips only if the full span is more than twice the widened one. With percentiles 0 and 10
    // the widened range is -1 to 11, so the values must span more than 24. If the percentiles
    // coincide, the whole range is kept.
    if (robust_hi > robust_lo && high - low > 2 * (robust_hi - robust_lo)) {
        // The widened range is cut back to the values, so that the margin adds no empty rows
        // beyond them.
        lo = std::max(low, robust_lo);
        hi = std::min(high, robust_hi);
        r.clipped = true;
    }
    // All values are equal here. The range is opened around them to give dot_row a span to divide
    // by: 5 becomes 4.5 to 5.5, and 0 becomes -1 to 1.
    if (lo == hi) {
        const long double half = lo == 0 ? 1 : std::fabs(lo) / 10;
        lo -= half;
        hi += half;
    }
    r.lo = static_cast<double>(lo);
    r.hi = static_cast<double>(hi);
    return r;
}

std::string gap_summary(const std::vector<PlotCurve>& curves)
{
    std::vector<std::pair<std::string, size_t>> reasons;  // in the order met
    size_t total = 0;
    for (const PlotCurve& c : curves)
        for (const std::string& f : c.failure) {
            if (f.empty()) continue;
            ++total;
            // Equal reports are merged by their text. A sample that failed on both curves counts
            // twice.
            auto it = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == f; });
            if (it == reasons.end())
                reasons.push_back({f, 1});
            else
                ++it->second;
        }
    if (total == 0) return {};
    std::string text = points(total) + " not drawn: ";
    for (size_t i = 0; i < reasons.size(); ++i) {
        if (i) text += ", ";
        text += reasons[i].first;
        // With a single reason the total already gives its count.
        if (reasons.size() > 1) text += " (" + std::to_string(reasons[i].second) + ")";
    }
    return text + "\n";
}

std::string render_plot(const PlotData& data, const PlotStyle& style)
{
    std::vector<double> values;
    for (const PlotCurve& c : data.curves)
        for (size_t i = 0; i < c.y.size(); ++i)
            if (drawn(c, i)) values.push_back(c.y[i]);
    const PlotRange range = plot_range(values);
    Canvas canvas(style, range, data.lo, data.hi);
    size_t above = 0, below = 0;
    for (size_t k = 0; k < data.curves.size(); ++k) {
        const PlotCurve& c = data.curves[k];
        // Samples beyond the style's width are left out, though their values still took part in
        // the range.
        for (size_t i = 0; i < c.y.size() && static_cast<int>(i) < plot_samples(style); ++i) {
            if (!drawn(c, i)) continue;
            int side = canvas.plot(static_cast<int>(k), static_cast<int>(i), c.y[i]);
            above += side > 0;
            below += side < 0;
        }
    }
    std::string text;
    const Glyphs& g = style.unicode ? kUnicode : kAscii;
    // The legend comes first, so that the rows never share the prompt's line.
    if (!data.names.empty()) text += std::string(g.first) + " " + data.names[0];
    if (data.curves.size() == 2 && data.names.size() == 2)
        text.append("   ").append(g.second).append(" ").append(data.names[1]);
    if (!data.names.empty()) text += "\n";
    text += canvas.rows();
    if (range.clipped) {
        text += "y axis clipped:";
        if (above) text.append(" ").append(points(above)).append(" above");
        if (above && below) text += ",";
        if (below) text.append(" ").append(points(below)).append(" below");
        text += "\n";
    }
    return text + gap_summary(data.curves);
}

}  // namespace tav
