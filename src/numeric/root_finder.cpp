#include "numeric/root_finder.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "runtime/constants.h"
#include "runtime/faults.h"

namespace tav {

namespace {

static_assert(1.0L + kExtendedEpsilon == 1.0L && 1.0L + 2 * kExtendedEpsilon > 1.0L);

constexpr double kSingularityLevel = 1e-5;
constexpr int kLastScaleOffset = 20;
constexpr int kScaleOffsetStep = 10;

// ln(|y| + sqrt(y*y + 1)) as long as y*y + 1 fits a double; beyond that
// sqrt(y*y + 1) is |y| to the last bit, so the same value is ln(2|y|), taken
// in extended precision where 2|y| cannot overflow.
double asinh_of_magnitude(double y)
{
    const long double magnitude = std::fabs(static_cast<long double>(y));
    const double square_plus_one = static_cast<double>(magnitude * magnitude + 1);
    if (std::isinf(square_plus_one))
        return static_cast<double>(std::log(2 * magnitude));
    const double root = std::sqrt(square_plus_one);
    return std::log(static_cast<double>(magnitude + root));
}

enum class StepOutcome { next_step, accepted, pass_over };

// The step scales 2^(p - m), each taken from the power function the first
// time a search of the run needs it. Their exponents come from a short
// sequence (p grows by the same third from the same start in every pass, m
// counts the sign changes from 0, 10 or 20), so that they recur from step
// to step, from pass to pass and from search to search, while the power
// function is the dearest part of a step. Kept by the exponent's bits, so
// that a scale is the one the function gave for that very exponent.
class StepScales {
public:
    double of(double exponent)
    {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(exponent);
        Entry& e = entries_[(bits * kSpread) >> (64 - kIndexBits)];
        if (!e.known || e.bits != bits) e = {bits, std::pow(2.0, exponent), true};
        return e.scale;
    }

private:
    struct Entry {
        std::uint64_t bits = 0;
        double scale = 0;
        bool known = false;
    };
    static constexpr int kIndexBits = 8;
    static constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15;  // 2^64 over the golden ratio
    std::array<Entry, std::size_t{1} << kIndexBits> entries_{};
};

StepScales& run_step_scales()
{
    static StepScales scales;
    return scales;
}

class RootSearch {
public:
    RootSearch(double a, double b, Probe& f, double tolerance)
        : a_(a), b_(b), f_(f), tolerance_(tolerance)
    {
    }

    // True when a point was accepted; it is then root().
    bool run_pass(int scale_offset, int direction);

    double root() const { return root_; }
    double last_value() const { return y_; }

private:
    void start_pass(int scale_offset, int direction);
    StepOutcome step();
    long double step_scale() const;
    bool accepts(double x_new) const;
    bool still_near_interval();
    bool inside(double x) const { return a_ <= x && x <= b_; }

    const double a_, b_;
    Probe& f_;
    const double tolerance_;

    int direction_ = 1;     // +1 steps with the function value, -1 against it
    int sign_changes_ = 0;  // starts at the pass's scale offset
    double growth_ = 0;     // grows by a third for every step that keeps the sign
    int prev_sign_ = 1;
    double x_ = 0;
    double y_ = 0;
    double nearest_outside_ = 0;  // a point outside [a, b] must come nearer than this
    double root_ = 0;
};

bool RootSearch::run_pass(int scale_offset, int direction)
{
    start_pass(scale_offset, direction);
    for (long steps = 0; steps < kMaxStepsPerPass; ++steps) {
        const StepOutcome outcome = step();
        if (outcome == StepOutcome::accepted) return true;
        if (outcome == StepOutcome::pass_over) return false;
    }
    return false;
}

void RootSearch::start_pass(int scale_offset, int direction)
{
    x_ = to_double((static_cast<long double>(a_) - b_) / 2 + b_);
    sign_changes_ = scale_offset;
    direction_ = direction;
    growth_ = -kOneThird;
    prev_sign_ = 1;
    nearest_outside_ = to_double(std::fabs(static_cast<long double>(x_) - a_));
}

StepOutcome RootSearch::step()
{
    y_ = f_.at(x_);
    const double h = compressed_value(y_, direction_);
    const int sign = h < 0 ? -1 : 1;
    if (prev_sign_ * sign <= 0)
        ++sign_changes_;
    else
        growth_ = to_double(static_cast<long double>(growth_) + kOneThird);
    const double x_new = to_double(x_ + h * step_scale());
    if (accepts(x_new)) {
        root_ = x_new;
        return StepOutcome::accepted;
    }
    x_ = x_new;
    prev_sign_ = sign;
    return still_near_interval() ? StepOutcome::next_step : StepOutcome::pass_over;
}

// 2^(p - m) by the double power function. Only a search that has kept its
// sign for thousands of steps on minute function values takes it beyond the
// double range; the extended power then keeps the step finite (and a zero h
// a zero step) instead of turning it into an overflow or a not-a-number.
long double RootSearch::step_scale() const
{
    const double exponent = static_cast<double>(static_cast<long double>(growth_) - sign_changes_);
    const double scale = run_step_scales().of(exponent);
    if (std::isinf(scale)) return std::pow(2.0L, static_cast<long double>(exponent));
    return scale;
}

bool RootSearch::accepts(double x_new) const
{
    const long double change = std::fabs(static_cast<long double>(x_new) - x_);
    return change <= tolerance_ * std::fabs(static_cast<long double>(x_new)) && inside(x_new);
}

// A point outside [a, b] keeps the pass going only when it is strictly
// nearer to the interval than every earlier point outside.
bool RootSearch::still_near_interval()
{
    if (inside(x_)) return true;
    const double bound = x_ < a_ ? a_ : b_;
    const double distance = to_double(std::fabs(static_cast<long double>(bound) - x_));
    if (!(distance < nearest_outside_)) return false;
    nearest_outside_ = distance;
    return true;
}

}  // namespace

double find_root(double a, double b, Probe& f, MessageSink& out, double tolerance)
{
    RootSearch search(a, b, f, tolerance);
    for (int scale_offset = 0; scale_offset <= kLastScaleOffset; scale_offset += kScaleOffsetStep)
        for (int direction : {-1, +1})
            if (search.run_pass(scale_offset, direction)) {
                if (std::fabs(search.last_value()) > kSingularityLevel)
                    out.report(Message::kPossibleSingularity, "Possible function singularity found.");
                return search.root();
            }
    out.report(Message::kNoRoot, "Could not find root within interval.");
    return 0;
}

double compressed_value(double y, int direction)
{
    const int sign_of_y = y < 0 ? -1 : 1;
    return direction * sign_of_y * asinh_of_magnitude(y);
}

}  // namespace tav
