#include "numeric/quadrature.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/faults.h"

namespace tav {

namespace {

constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 30;
constexpr int kLevelAfterBudget = 6;
constexpr int kEvaluationLimit = 5000;
constexpr long double kErrorDivisor = 1023;

// The evaluations left for the deepest levels once the budget is spent.
int evaluation_budget()
{
    const double reserve = kMaxLevel - kLevelAfterBudget + std::pow(2.0, kLevelAfterBudget + 1);
    return static_cast<int>(kEvaluationLimit - 8 * reserve);
}

double midpoint(double left, double right)
{
    return to_double((static_cast<long double>(left) + right) / 2);
}

// The rule over the nine values v[0..8] of one half panel, times its step.
double newton_cotes(const double* v, double step)
{
    const auto& w = kNewtonCotesWeights;
    const long double sum = w[0] * (static_cast<long double>(v[0]) + v[8]) +
                            w[1] * (static_cast<long double>(v[1]) + v[7]) +
                            w[2] * (static_cast<long double>(v[2]) + v[6]) +
                            w[3] * (static_cast<long double>(v[3]) + v[5]) +
                            w[4] * static_cast<long double>(v[4]);
    return to_double(sum * step);
}

// The panel being worked on has its points in x[0..16] and its values in
// f[0..16]; x[0] and f[0] are its left end. The pending right halves are
// kept per level, so all storage is fixed.
class Integrator {
public:
    Integrator(double a, double b, double abs_err, double rel_err, Probe& f)
        : a_(a), b_(b), abs_err_(abs_err), rel_err_(rel_err), f_(f)
    {
    }

    QuadResult run();

private:
    void evaluate_whole_interval();
    void evaluate_odd_points();
    void estimate_panel();
    bool wants_refinement();
    void refine();
    bool accept_and_move_on();
    void finish();

    double probe(int j)
    {
        ++evaluations_;
        return f_.at(x_[j]);
    }

    const double a_, b_, abs_err_, rel_err_;
    Probe& f_;

    int max_level_ = kMaxLevel;
    int budget_ = evaluation_budget();
    int level_ = 0;
    std::int64_t position_ = 1;  // the panel's place in the bisection tree, 1 at the top
    int evaluations_ = 0;

    std::array<double, 17> x_{}, f_values_{};
    std::array<std::array<double, kMaxLevel + 1>, 9> x_saved_{}, f_saved_{};
    std::array<double, kMaxLevel + 2> q_right_{};
    // The step of the whole interval's panel: a panel's share of the
    // tolerance is its own step over this.
    double whole_step_ = 0;
    double step_ = 0;
    double q_left_ = 0, q_now_ = 0, q_prev_ = 0, q_diff_ = 0;
    double est_err_ = 0, tol_err_ = 0;
    double area_ = 0, result_ = 0;
    double correction_ = 0;  // the accepted panels' changes over 1023, added at the end
    double err_est_ = 0, unmet_tolerance_ = 0;
};

QuadResult Integrator::run()
{
    if (a_ == b_) return {0, 0, 0};
    evaluate_whole_interval();
    for (;;) {
        evaluate_odd_points();
        estimate_panel();
        if (wants_refinement())
            refine();
        else if (!accept_and_move_on())
            break;
    }
    finish();
    return {result_, err_est_, unmet_tolerance_};
}

void Integrator::evaluate_whole_interval()
{
    x_[0] = a_;
    x_[16] = b_;
    f_values_[0] = probe(0);
    whole_step_ = to_double((static_cast<long double>(b_) - a_) / 16);
    for (int j : {8, 4, 12, 2, 6, 10, 14}) {
        const int half = j & -j;  // distance to the neighbours already known
        x_[j] = midpoint(x_[j - half], x_[j + half]);
    }
    for (int j = 2; j <= 16; j += 2) f_values_[j] = probe(j);
}

void Integrator::evaluate_odd_points()
{
    for (int j = 1; j <= 15; j += 2) {
        x_[j] = midpoint(x_[j - 1], x_[j + 1]);
        f_values_[j] = probe(j);
    }
}

void Integrator::estimate_panel()
{
    step_ = to_double((static_cast<long double>(x_[16]) - x_[0]) / 16);
    q_left_ = newton_cotes(&f_values_[0], step_);
    q_right_[level_ + 1] = newton_cotes(&f_values_[8], step_);
    q_now_ = to_double(static_cast<long double>(q_left_) + q_right_[level_ + 1]);
    q_diff_ = to_double(static_cast<long double>(q_now_) - q_prev_);
    area_ = to_double(static_cast<long double>(area_) + q_diff_);
    est_err_ = to_double(std::fabs(static_cast<long double>(q_diff_)) / kErrorDivisor);
    const long double wanted = std::max<long double>(abs_err_, rel_err_ * std::fabs(static_cast<long double>(area_)));
    tol_err_ = to_double(wanted * (static_cast<long double>(step_) / whole_step_));
}

// Also books the panels accepted without meeting their tolerance in unmet_tolerance_.
bool Integrator::wants_refinement()
{
    if (level_ < kMinLevel) return true;
    if (level_ >= max_level_) {
        unmet_tolerance_ = to_double(static_cast<long double>(unmet_tolerance_) + 1);
        return false;
    }
    if (evaluations_ > budget_) {
        budget_ *= 2;
        max_level_ = kLevelAfterBudget;
        const long double rest = (static_cast<long double>(b_) - x_[0]) / (static_cast<long double>(b_) - a_);
        unmet_tolerance_ = to_double(unmet_tolerance_ + rest);
        return false;
    }
    return !(est_err_ <= tol_err_);
}

// Goes down to the left half, keeping the right half for later: the left
// half's nine points become the even points of the new panel.
void Integrator::refine()
{
    position_ *= 2;
    ++level_;
    for (int i = 1; i <= 8; ++i) {
        f_saved_[i][level_] = f_values_[i + 8];
        x_saved_[i][level_] = x_[i + 8];
    }
    q_prev_ = q_left_;
    for (int i = 1; i <= 8; ++i) {
        f_values_[18 - 2 * i] = f_values_[9 - i];
        x_[18 - 2 * i] = x_[9 - i];
    }
}

// Books the panel and moves to the nearest pending right half; false when
// there is none left.
bool Integrator::accept_and_move_on()
{
    result_ = to_double(static_cast<long double>(result_) + q_now_);
    err_est_ = to_double(static_cast<long double>(err_est_) + est_err_);
    correction_ = to_double(correction_ + q_diff_ / kErrorDivisor);
    while (position_ % 2 != 0) {
        position_ /= 2;
        --level_;
    }
    ++position_;
    if (level_ <= 0) return false;
    q_prev_ = q_right_[level_];
    x_[0] = x_[16];
    f_values_[0] = f_values_[16];
    for (int i = 1; i <= 8; ++i) {
        f_values_[2 * i] = f_saved_[i][level_];
        x_[2 * i] = x_saved_[i][level_];
    }
    return true;
}

// Adds the correction and widens a vanishing error estimate until it shows
// in the last place of the result.
void Integrator::finish()
{
    result_ = to_double(static_cast<long double>(result_) + correction_);
    if (err_est_ == 0) return;
    const double magnitude = std::fabs(result_);
    while (static_cast<double>(magnitude + static_cast<long double>(err_est_)) == magnitude)
        err_est_ = to_double(2 * static_cast<long double>(err_est_));
}

}  // namespace

QuadResult integrate(double a, double b, double abs_err, double rel_err, Probe& f)
{
    Integrator integrator(a, b, abs_err, rel_err, f);
    return integrator.run();
}

}  // namespace tav
