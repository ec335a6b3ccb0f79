#include "numeric/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tav {

namespace {

constexpr int kLabelRoom = 11;  // the longest "%.4G" label, -1.235E-300
constexpr long double kLargest = 0x1.fffffffffffffp+1023L;
constexpr int kMinColumns = 40;  // room for three labels under the x axis

// Braille cells hold 2 x 4 dots; ASCII cells one.
int dots_across(const PlotStyle& s) { return s.unicode ? 2 : 1; }
int dots_down(const PlotStyle& s) { return s.unicode ? 4 : 1; }

// The 2 is for the space after the label and the y axis. A width of 72 leaves 59 cells; widths
// under 24 are treated as 24 and leave 11.
int cell_columns(const PlotStyle& s) { return std::max(s.columns, kMinColumns) - kLabelRoom - 2; }

std::string label(double v, int digits)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*G", digits, v);
    return text;
}

// n * 10^e written out: plainly while that is short, else as 2E+07.
std::string decimal(long long n, int e)
{
    if (n == 0) return "0";
    while (n % 10 == 0) {
        n /= 10;
        ++e;
    }
    const std::string sign = n < 0 ? "-" : "";
    const std::string digits = std::to_string(n < 0 ? -n : n);
    const int whole = static_cast<int>(digits.size()) + e;  // digits before the point
    std::string text;
    if (whole > 0 && whole <= 7 && e >= 0) {
        text = digits + std::string(static_cast<size_t>(e), '0');
    } else if (whole > 0 && whole <= 7) {
        text = digits.substr(0, whole) + "." + digits.substr(whole);
    } else if (whole <= 0 && whole > -4) {
        text = "0." + std::string(static_cast<size_t>(-whole), '0') + digits;
    } else {
        const int exponent = whole - 1;
        text = digits.substr(0, 1);
        if (digits.size() > 1) text.append(".").append(digits, 1);
        text += exponent < 0 ? "E-" : "E+";
        if (std::abs(exponent) < 10) text += '0';
        text += std::to_string(std::abs(exponent));
    }
    return sign + text;
}

// Round values to label an axis with: the multiples in [lo, hi] of 1, 2
// or 5 times a power of ten, the largest of these steps that gives from
// `fewest` to `most` of them, each with its label; none when there is no
// such step, or the interval is too narrow for round numbers that short.
struct Tick {
    double value;
    std::string label;
};

std::vector<Tick> round_ticks(double lo, double hi, int fewest, int most)
{
    const long double span = static_cast<long double>(hi) - lo;
    if (!(span > 0)) return {};
    int e = static_cast<int>(std::ceil(std::log10(span)));
    for (int tries = 0; tries < 6; ++tries, --e)
        for (int d : {5, 2, 1}) {
            const long double step = d * std::pow(10.0L, e);
            const long double first = std::ceil(lo / step), last = std::floor(hi / step);
            if (!(last - first + 1 >= fewest)) continue;
            if (last - first + 1 > most || std::fabs(first) > 1e15 || std::fabs(last) > 1e15) return {};
            std::vector<Tick> ticks;
            for (long long m = static_cast<long long>(first); m <= static_cast<long long>(last); ++m) {
                Tick t{static_cast<double>(m * step), decimal(m * d, e)};
                if (t.label.size() > static_cast<size_t>(kLabelRoom)) return {};
                ticks.push_back(std::move(t));
            }
            return ticks;
        }
    return {};
}

// Where round numbers do not fit: the ends and the middle, with as many
// digits as tell them apart.
std::vector<Tick> plain_ticks(double lo, double hi)
{
    const double middle = static_cast<double>((static_cast<long double>(lo) + hi) / 2);
    std::vector<Tick> ticks;
    for (int digits = 4; digits <= 17; ++digits) {
        ticks = {{lo, label(lo, digits)}, {middle, label(middle, digits)}, {hi, label(hi, digits)}};
        if (ticks[0].label != ticks[1].label && ticks[1].label != ticks[2].label) break;
    }
    return ticks;
}

// Where `value` falls in `cells` cells over [lo, hi], the first cell at lo.
int cell_of(double value, double lo, double hi, int cells)
{
    const long double t = (static_cast<long double>(value) - lo) / (static_cast<long double>(hi) - lo);
    return static_cast<int>(std::clamp(std::floor(t * cells), 0.0L, cells - 1.0L));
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
    const char* tick_y;  // on the y axis, where a label stands
    const char* corner;
    const char* axis_x;
    const char* tick_x;
};
constexpr Glyphs kAscii = {"*", "o", "#", "-", "|", "+", "+", "-", "+"};
constexpr Glyphs kUnicode = {"\u28ff", "\u2022", "", "\u2500", "\u2502", "\u2524",
                             "\u2514", "\u2500", "\u252c"};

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
        std::vector<Tick> ticks = round_ticks(range_.lo, range_.hi, 4, kPlotRows / 2);
        if (ticks.empty()) ticks = round_ticks(range_.lo, range_.hi, 3, kPlotRows / 2);
        if (ticks.empty()) ticks = plain_ticks(range_.lo, range_.hi);
        for (const Tick& t : ticks) {
            const int r = dot_row(t.value) / dots_down(style_);
            if (labels[r].empty()) labels[r] = t.label;
        }
        size_t width = 0;
        for (const std::string& l : labels) width = std::max(width, l.size());
        std::string text;
        for (int r = 0; r < kPlotRows; ++r) {
            std::string line = std::string(width - labels[r].size(), ' ') + labels[r] + " " +
                               (labels[r].empty() ? g.axis_y : g.tick_y);
            size_t end = line.size();
            for (int c = 0; c < columns_; ++c) {
                line += cell(r, c, g);
                if (line.back() != ' ') end = line.size();
            }
            line.resize(end);
            text += line + "\n";
        }
        return text + x_axis(width, g);
    }

private:
    int dot_row(double y) const
    {
        const int rows = kPlotRows * dots_down(style_);
        const long double span = static_cast<long double>(range_.hi) - range_.lo;
        const long double t = (static_cast<long double>(range_.hi) - y) / span * rows;
        return static_cast<int>(std::clamp(std::floor(t), 0.0L, rows - 1.0L));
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

    // The x axis with a mark at each tick and the ticks' labels below,
    // each centred under its mark; a label that would touch the one before
    // it is left out, and so round numbers that need less room are chosen
    // first.
    std::string x_axis(size_t width, const Glyphs& g) const
    {
        std::vector<Tick> ticks;
        for (int fewest = 5; fewest >= 3 && ticks.empty(); --fewest) {
            ticks = round_ticks(lo_, hi_, fewest, std::max(fewest, columns_ / 6));
            if (!fits(ticks, width)) ticks.clear();
        }
        if (ticks.empty()) ticks = plain_ticks(lo_, hi_);
        std::vector<bool> marked(columns_, false);
        for (const Tick& t : ticks) marked[column_of(t.value)] = true;
        std::string axis = std::string(width + 1, ' ') + g.corner;
        for (int c = 0; c < columns_; ++c) axis += marked[c] ? g.tick_x : g.axis_x;
        std::string line;
        for (const Tick& t : ticks) {
            const size_t at = label_start(t, width);
            if (!line.empty() && at <= line.size()) continue;
            line += std::string(at - line.size(), ' ') + t.label;
        }
        return axis + "\n" + line + "\n";
    }

    int column_of(double x) const
    {
        const int samples = columns_ * dots_across(style_);
        return cell_of(x, lo_, hi_, samples) / dots_across(style_);
    }

    // The label centred under its mark, but not left of the line's start.
    size_t label_start(const Tick& t, size_t width) const
    {
        const size_t mark = width + 2 + static_cast<size_t>(column_of(t.value));
        const size_t half = t.label.size() / 2;
        return mark > half ? mark - half : 0;
    }

    bool fits(const std::vector<Tick>& ticks, size_t width) const
    {
        size_t end = 0;
        for (size_t i = 0; i < ticks.size(); ++i) {
            const size_t at = label_start(ticks[i], width);
            if (i > 0 && at <= end) return false;
            end = at + ticks[i].label.size();
        }
        return !ticks.empty();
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

PlotRange plot_range(std::vector<double> values)
{
    PlotRange r;
    if (values.empty()) return r;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const long double low = values.front(), high = values.back();
    const long double p2 = values[(n - 1) * 2 / 100], p98 = values[n - 1 - (n - 1) * 2 / 100];
    const long double margin = (p98 - p2) / 10;
    const long double robust_lo = p2 - margin, robust_hi = p98 + margin;
    long double lo = low, hi = high;
    if (robust_hi > robust_lo && high - low > 2 * (robust_hi - robust_lo)) {
        lo = std::max(low, robust_lo);
        hi = std::min(high, robust_hi);
        r.clipped = true;
    }
    if (lo == hi) {
        // Values too small for a tenth of them to count are given the
        // smallest normal double on each side.
        const long double half = lo == 0 ? 1 : std::max(std::fabs(lo) / 10, 0x1p-1022L);
        lo -= half;
        hi += half;
    }
    // The range stays inside the doubles, however it was widened.
    r.lo = static_cast<double>(std::clamp(lo, -kLargest, kLargest));
    r.hi = static_cast<double>(std::clamp(hi, -kLargest, kLargest));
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
