#include "special/factorial.h"

#include <cmath>
#include <limits>

#include "runtime/faults.h"
#include "runtime/mathlib.h"
#include "special/comb_growth.h"
#include "special/exact_binomial.h"

namespace tav::special {
namespace {

constexpr double kFactorialLimit = 0x1.55p+7;  // 170.5
// Beyond this a double loop counter no longer advances.
constexpr double kCountLimit = 0x1p53;
// The product loop polls for requests this often: a few tenths of a
// millisecond, so that Ctrl-C ends it at once.
constexpr double kAttentionInterval = 0x1p14;
// How far the product loop of a negative n is followed to see whether it
// overflows; past it the exact value of a whole n decides, the logarithm of
// the product that of any other.
constexpr double kNegativeFollowed = 4096;

bool is_whole(double x) { return std::isfinite(x) && std::floor(x) == x; }
// Exact at every size: from 2^53 on every double is even.
bool is_odd(double whole) { return std::fmod(whole, 2.0) != 0; }

// One factor of COMB's product: the difference, the division by i and the
// product with the running value in extended precision, stored as a double.
double comb_step(double r, double m, double i)
{
    return to_double((m - static_cast<long double>(i)) / i * r);
}

// The running product of COMB has become zero at factor `done`; every
// remaining factor (m - i) / i with i > m is negative and flips the sign of
// the zero, so the final zero is known without running the loop on. The
// number of flips, count - max(done, floor(m)), may lie beyond 2^53, where
// a double no longer holds it: its parity comes from those of both ends. An
// infinite count has no parity and leaves the zero as it is.
double comb_zero_result(double zero, double m, double done, double count)
{
    const double unflipped = std::fmax(done, std::floor(m));
    if (std::isinf(count) || count <= unflipped) return zero;
    return is_odd(count) != is_odd(unflipped) ? -zero : zero;
}

// The product loop r = ((m - i) / i) * r for i = 1 .. min(count, limit):
// it ends the run where a stored product overflows.
double comb_loop(double n, double count, double limit, AttentionSink& attention)
{
    const double m = to_double(n + 1.0L);
    double r = 1;
    for (double i = 1; i <= count && i <= limit; ++i) {
        if (std::fmod(i, kAttentionInterval) == 0) attention.poll();  // may run for hours
        r = comb_step(r, m, i);
        if (r == 0) return comb_zero_result(r, m, i, count);
    }
    return r;
}

// COMB of a whole n is the exact binomial coefficient rounded once, for
// negative n by C(n, k) = (-1)^k C(k - n - 1, k). The loop is still
// followed as far as it could overflow, so that a product that leaves the
// double range on the way ends the run even where the final value would
// fit: for n >= 0 up to its largest partial product (past i = m/2 the
// factors are below 1), for negative n, whose products only grow, up to
// kNegativeFollowed factors; beyond those the exact value decides.
double comb_of_whole(double n, double count, AttentionSink& attention)
{
    const bool negative = n < 0;
    const double m = to_double(n + 1.0L);
    comb_loop(n, count, negative ? kNegativeFollowed : std::floor(m / 2), attention);
    // n >= 0 and k > n: a factor m - i is 0 and the later ones are negative.
    if (!negative && count > n) return comb_zero_result(0.0, m, m, count);
    if (std::isinf(count)) return std::numeric_limits<double>::quiet_NaN();
    // C(below + j, j) with j the smaller of k and the top minus k.
    const long double other = negative ? -static_cast<long double>(n) - 1 : n - static_cast<long double>(count);
    const long double j = std::fmin(static_cast<long double>(count), other);
    if (j > 2048) floating_point_fault("Overflow");  // at least 2^j
    const auto small = static_cast<std::uint32_t>(j);
    WideNatural below;
    if (count > other) {
        below = WideNatural::of_whole(count);
    } else {
        below = WideNatural::of_whole(negative ? -n : n);
        below.subtract(negative ? 1 : small);
    }
    const double magnitude = to_double(exact_binomial(below, small));
    return negative && is_odd(count) ? -magnitude : magnitude;
}

// A non-whole n with a count of 2^53 or more, where the loop's double
// counter would stop advancing: the loop is followed as far as it can still
// end, by a zero or by leaving the double range. For m > 0 the factors
// beyond i = 2m lie between 1/2 and 1 in magnitude: they neither make a
// nonzero product zero nor let it grow. For m < 0 every factor exceeds 1
// and the product grows, far enough or not. Where the loop ends neither way
// (COMB(0.5, 2^53)), the result is a not-a-number.
double comb_beyond_the_counter(double n, double count, AttentionSink& attention)
{
    const double m = to_double(n + 1.0L);
    if (m > 0) {
        const double r = comb_loop(n, count, std::floor(2 * m), attention);
        return r == 0 ? r : std::numeric_limits<double>::quiet_NaN();
    }
    const double r = comb_loop(n, count, kNegativeFollowed, attention);
    if (comb_product_leaves_range(std::fabs(r), -m, kNegativeFollowed, count)) floating_point_fault("Overflow");
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double factorial(double x, MessageSink& err)
{
    if (std::isnan(x)) return x;
    if (x < 0) {
        double r = factorial(-x, err);
        err.report(Message::kMathError, "factorial: DOMAIN error");
        return r;
    }
    if (x >= kFactorialLimit) {
        err.report(Message::kMathError, "factorial: OVERFLOW error");
        return kLargest;
    }
    double n = math::round_half_away(x);
    double r = 1;
    for (double i = 2; i <= n; ++i) r = to_double(i * static_cast<long double>(r));
    return r;
}

double comb(double n, double k, MessageSink&, AttentionSink& attention)
{
    if (std::isnan(n) || std::isnan(k)) return std::isnan(n) ? n : k;
    double count = math::round_half_away(k);
    if (count < 0) return 0;
    if (is_whole(n)) return comb_of_whole(n, count, attention);
    if (count >= kCountLimit) return comb_beyond_the_counter(n, count, attention);
    return comb_loop(n, count, count, attention);
}

double perm(double n, double k, MessageSink& err)
{
    if (std::isnan(n) || std::isnan(k)) return std::isnan(n) ? n : k;
    double count = math::round_half_away(k);
    double top = math::round_half_away(n);
    if (top < count || top < 0 || count < 0) {
        err.report(Message::kMathError, "perm: DOMAIN error");
        return 0;
    }
    double r = 1;
    for (double i = 1; i <= count; ++i) {
        r = to_double(static_cast<long double>(r) * top);
        top = to_double(top - 1.0L);
    }
    return r;
}

}  // namespace tav::special
