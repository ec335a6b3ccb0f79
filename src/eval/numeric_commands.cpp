#include "eval/numeric_commands.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "eval/evaluator.h"
#include "eval/prepared.h"
#include "model/kinds.h"
#include "numeric/derivative.h"
#include "numeric/probe.h"
#include "numeric/quadrature.h"
#include "numeric/root_finder.h"
#include "runtime/faults.h"
#include "runtime/text.h"

namespace tav {

namespace {

// The unknown bound to trial values: every reference to it, in the
// expression and in the definitions it reaches, sees the cell's value.
// Nothing else changes while the command runs, so the expression is laid
// out once for all its evaluations.
class UnknownProbe final : public Probe {
public:
    UnknownProbe(Evaluator& ev, Node* expression, double* cell)
        : expression_(ev, expression), cell_(cell) {}

    double at(double x) override
    {
        *cell_ = x;
        return to_double(expression_.evaluate());
    }

private:
    PreparedExpression expression_;
    double* cell_;
};

// Gives the unknown a fresh NUMBER definition and returns its value cell.
// An abandoned statement gets the old definition back.
double* bind_unknown(Evaluator& ev, Symbol* unknown)
{
    // The 0 is only a placeholder until the first trial. The returned pointer points into the
    // node, so it is usable only while that node lives.
    Node* cell = ev.workspace().trees().make_number(0);
    ev.workspace().line().replace_definition(unknown, cell);
    return &cell->value;
}

// An interval is written as two bounds; anything else is reported.
bool is_interval(Evaluator& ev, const Node* list)
{
    if (list && list->right) return true;
    ev.out().report(Message::kIntervalNeeded, "Interval needs two bounds.");
    return false;
}

// A plot needs an interval of more than one point, between numbers.
bool is_drawable(Evaluator& ev, double lo, double hi)
{
    if (std::isnan(lo) || std::isnan(hi)) {
        ev.out().report(Message::kBoundNotANumber, "Interval bounds must be numbers.");
        return false;
    }
    if (lo == hi) {
        ev.out().report(Message::kIntervalOfOnePoint, "Interval needs two different bounds.");
        return false;
    }
    return true;
}

std::pair<double, double> ordered_bounds(Evaluator& ev, Node* list)
{
    double lo = ev.evaluate_to_double(list->left, nullptr);
    double hi = ev.evaluate_to_double(list->right->left, nullptr);
    // Bounds given as [2, 0] become 0 and 2. If either one is not a number the comparison is false
    // and the order stays as written.
    if (lo > hi) std::swap(lo, hi);
    return {lo, hi};
}

// "estimated error = " and the estimate as printf's "%G" writes it: six
// significant digits in the shorter of the two notations, in capitals.
void print_estimate(Evaluator& ev, double estimate, std::string_view tail)
{
    constexpr std::string_view kLabel = "estimated error = ";
    char text[96];
    char* end = kLabel.copy(text, kLabel.size()) + text;
    end = format_general(end, text + sizeof text, estimate, 6);
    end = std::copy(tail.begin(), tail.end(), end);
    ev.out().report(Message::kEstimatedError, std::string_view(text, end - text));
}

long double solve(Evaluator& ev, Symbol* unknown, Node* list, Node* expression)
{
    auto [lo, hi] = ordered_bounds(ev, list);
    // Binding comes after the bounds: with X = 3, the interval [0, X] still ends at 3, whereas a
    // rebound X would already read 0.
    UnknownProbe probe(ev, expression, bind_unknown(ev, unknown));
    return find_root(lo, hi, probe, ev.out());
}

long double quad(Evaluator& ev, Symbol* unknown, Node* list, Node* expression)
{
    auto [lo, hi] = ordered_bounds(ev, list);
    double* cell = bind_unknown(ev, unknown);
    UnknownProbe probe(ev, expression, cell);
    QuadResult q = integrate(lo, hi, 0.0, 1e-16, probe);
    print_estimate(ev, q.err_est, q.unmet_tolerance != 0 ? "   WARNING: Result may be unreliable." : "");
    *cell = q.result;
    return q.result;
}

long double deriv(Evaluator& ev, Symbol* unknown, Node* list, Node* expression)
{
    double x0 = ev.evaluate_to_double(list->left, nullptr);
    double h = list->right ? ev.evaluate_to_double(list->right->left, nullptr)
                           : to_double(std::fabs(static_cast<long double>(x0) / 16));
    double* cell = bind_unknown(ev, unknown);
    UnknownProbe probe(ev, expression, cell);
    DerivResult d = differentiate(x0, h, probe);
    print_estimate(ev, d.err_est, "");
    *cell = d.value;
    return d.value;
}

// Holds the first report of one evaluation.
class ReportCollector final : public MessageSink {
public:
    void report(Message, std::string_view text) override
    {
        if (!reported_) first_ = text;
        reported_ = true;
    }
    // Without a "floating point error: " in front, which says nothing in a
    // plot's summary.
    std::string first_report() const
    {
        std::string_view first(first_);
        constexpr std::string_view kPrefix = "floating point error: ";
        if (first.starts_with(kPrefix)) first.remove_prefix(kPrefix.size());
        return std::string(first);
    }
    bool empty() const { return !reported_; }
    void clear() { reported_ = false; }

private:
    std::string first_;
    bool reported_ = false;
};

// While the samples are taken, the evaluation's reports go to the
// collector; afterwards, however the sampling ends, where they went before.
class CollectedReports {
public:
    // The member order matters: reports is declared first, so it is already constructed when
    // redirect_messages receives it. The destructor body puts the former sink back before reports
    // is destroyed.
    explicit CollectedReports(Evaluator& ev) : ev_(ev), before_(ev.redirect_messages(reports)) {}
    ~CollectedReports() { ev_.redirect_messages(before_); }
    CollectedReports(const CollectedReports&) = delete;
    CollectedReports& operator=(const CollectedReports&) = delete;

    ReportCollector reports;

private:
    Evaluator& ev_;
    MessageSink& before_;
};

}  // namespace

std::optional<PlotData> sample_plot(Node* outer, Evaluator& ev, int count)
{
    Node* list = outer->right->left;
    Node* expression = outer->right->right;
    if (!is_interval(ev, list)) return std::nullopt;
    PlotData data;
    std::tie(data.lo, data.hi) = ordered_bounds(ev, list);
    if (!is_drawable(ev, data.lo, data.hi)) return std::nullopt;
    std::vector<Node*> sides{expression};
    if (expression->kind == K_ASSIGN) sides = {expression->left, expression->right};
    double* cell = bind_unknown(ev, outer->left->sym);
    CollectedReports collected(ev);
    for (Node* side : sides) {
        UnknownProbe probe(ev, side, cell);
        PlotCurve curve;
        const long double step = count > 1 ? (static_cast<long double>(data.hi) - data.lo) / (count - 1) : 0;
        for (int i = 0; i < count; ++i) {
            const double x = i == count - 1 ? data.hi : static_cast<double>(data.lo + step * i);
            collected.reports.clear();
            const double y = probe.at(x);
            curve.y.push_back(y);
            curve.failure.push_back(!collected.reports.empty() ? collected.reports.first_report()
                                    : std::isnan(y)            ? "not a number"
                                                               : "");
        }
        data.curves.push_back(std::move(curve));
    }
    return data;
}

long double run_numeric_command(Node* outer, Evaluator& ev)
{
    Symbol* unknown = outer->left->sym;
    Node* list = outer->right->left;
    Node* expression = outer->right->right;
    switch (outer->kind) {
    case K_SOLVE:
    case K_QUAD:
        if (!is_interval(ev, list)) return 0;
        return outer->kind == K_SOLVE ? solve(ev, unknown, list, expression)
                                      : quad(ev, unknown, list, expression);
    default:
        if (!list) {
            ev.out().report(Message::kPointNeeded, "Point needed.");
            return 0;
        }
        return deriv(ev, unknown, list, expression);
    }
}

}  // namespace tav
