/*
 * Searches for a root, integrates and differentiates by calling a Probe at chosen points, and
 * hands values, error estimates and messages back in outcome structs instead of printing them. The
 * three routines share no state and can be called in any order; each keeps its tables in local
 * arrays. Temporaries are computed in Extended and pass through store where a double is kept, so
 * moving or merging a store call can change the last digits, and with them the number of steps
 * taken.
 */
#include "reference_numeric.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "reference.h"

namespace reference {

namespace {

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// ---------------------------------------------------------------- SOLVE

// asinh(|y|) in the logarithmic form, ln(2|y|) once y*y + 1 is beyond the
// double range.
double compressed_magnitude(double y)
{
    // Small values pass almost unchanged while huge ones shrink to their logarithm, which bounds
    // the step: y = 3 gives ln(3 + sqrt(10)), about 1.82, and y = 1e200 gives about 461.
    const Extended magnitude = std::fabs(static_cast<Extended>(y));
    const double square_plus_one = static_cast<double>(magnitude * magnitude + 1);
    if (std::isinf(square_plus_one)) return static_cast<double>(std::log(2 * magnitude));
    const double root = std::sqrt(square_plus_one);
    return std::log(static_cast<double>(magnitude + root));
}

// 2^exponent by the double power function; beyond the double range the
// extended one keeps the step finite.
Extended two_to_the(double exponent)
{
    const double scale = std::pow(2.0, exponent);
    if (std::isinf(scale)) return std::pow(2.0L, static_cast<Extended>(exponent));
    return scale;
}

}  // namespace

// Runs up to six searches from the midpoint, one for each pairing of k and s, and returns at the
// first that settles inside [a, b]. It needs a <= b, since otherwise no point passes the range
// tests.
SolveOutcome solve(double a, double b, const Probe& f)
{
    // Halves eps until adding it to 1 no longer shows in extended precision. With a 64-bit
    // significand eps ends at 2^-64 and tol at 2^-62, finer than the spacing of doubles, so a
    // search settles only when rounding leaves x unchanged.
    double eps = 1.0;
    while (1.0L + eps > 1.0L) eps = eps / 2;
    const double tol = 4 * eps;
    const double third = from_bits(0x3FD5555555555555);

    SolveOutcome out{0, 0, ""};
    double y = 0;
    for (int k = 0; k <= 20; k += 10) {
        for (int s : {-1, +1}) {
            double x = store((static_cast<Extended>(a) - b) / 2 + b);
            // A larger k starts with finer steps: k = 10 divides the first scale by 1024.
            int m = k;
            double p = -third;
            int prev_sign = 1;
            double d_prev = store(std::fabs(static_cast<Extended>(x) - a));
            for (long steps = 0; steps < 1000000; ++steps) {
                y = f(x);
                out.unknown = x;
                const double h = s * (y < 0 ? -1 : 1) * compressed_magnitude(y);
                const int sign = h < 0 ? -1 : 1;
                // A sign change halves the scale, while a repeated sign multiplies it by 2^(1/3),
                // so three repeats in a row double it.
                if (prev_sign * sign <= 0)
                    ++m;
                else
                    p = store(static_cast<Extended>(p) + third);
                const Extended scale = two_to_the(store(static_cast<Extended>(p) - m));
                const double x_new = store(x + h * scale);
                if (std::fabs(static_cast<Extended>(x_new) - x) <= tol * std::fabs(static_cast<Extended>(x_new)) &&
                    a <= x_new && x_new <= b) {
                    // The steps have died out although the function is not near zero, as at a jump
                    // across zero; the point is still returned as the value.
                    if (std::fabs(y) > 1e-5) out.lines += "Possible function singularity found.\n";
                    out.value = x_new;
                    return out;
                }
                x = x_new;
                prev_sign = sign;
                if (a <= x && x <= b) continue;
                // Outside the interval the search goes on only while it gets strictly closer to
                // the nearer end. The first excursion is measured against half the interval's
                // width.
                const double d = store(x < a ? std::fabs(static_cast<Extended>(a) - x)
                                             : std::fabs(static_cast<Extended>(b) - x));
                if (!(d < d_prev)) break;
                d_prev = d;
            }
        }
    }
    // After a failure value stays 0 and unknown holds the last point probed.
    out.lines += "Could not find root within interval.\n";
    return out;
}

// ----------------------------------------------------------------- QUAD

QuadOutcome quad(double a, double b, const Probe& fn)
{
    const double w0 = from_bits(0x3FD1DC7E7DF33FEA), w1 = from_bits(0x3FFA959297BD6515),
                 w2 = from_bits(0xBFD0C2783E45506C), w3 = from_bits(0x4007B1D623128C2E),
                 w4 = from_bits(0xBFF47F80DB9BF2A3);
    const double abs_err = 0.0, rel_err = from_bits(0x3C9CD2B297D889BC);
    const int lev_min = 1, lev_out = 6, no_max = 5000;
    int lev_max = 30;
    // The evaluation limit starts at 5000 - 8 * (30 - 6 + 128) = 3784.
    int no_fin = static_cast<int>(no_max - 8 * (lev_max - lev_out + std::pow(2.0, lev_out + 1)));

    double flag = 0, result = 0, cor11 = 0, err_est = 0, area = 0;
    int nofun = 0;
    // An empty interval returns before fn is called and before b - a is used as a divisor.
    if (a == b) return {0, 0, false};

    std::array<double, 17> x{}, f{};
    std::array<std::array<double, 31>, 9> f_save{}, x_save{};
    std::array<double, 32> q_right{};
    auto mid = [](double l, double r) { return store((static_cast<Extended>(l) + r) / 2); };
    auto rule = [&](int from, double step) {
        return store((w0 * (static_cast<Extended>(f[from]) + f[from + 8]) +
                      w1 * (static_cast<Extended>(f[from + 1]) + f[from + 7]) +
                      w2 * (static_cast<Extended>(f[from + 2]) + f[from + 6]) +
                      w3 * (static_cast<Extended>(f[from + 3]) + f[from + 5]) +
                      w4 * static_cast<Extended>(f[from + 4])) * step);
    };

    int lev = 0;
    // nim numbers the intervals as a binary tree: the left half of n is 2n and the right half 2n +
    // 1.
    std::int64_t nim = 1;
    x[0] = a;
    x[16] = b;
    double q_prev = 0;
    f[0] = fn(x[0]);
    const double stone = store((static_cast<Extended>(b) - a) / 16);
    // The order matters, because each midpoint needs both neighbours already set: for j = 12, half
    // is 4 and the neighbours are 8 and 16.
    for (int j : {8, 4, 12, 2, 6, 10, 14}) {
        const int half = j & -j;
        x[j] = mid(x[j - half], x[j + half]);
    }
    for (int j = 2; j <= 16; j += 2) f[j] = fn(x[j]);
    nofun = 9;

    for (;;) {
        x[1] = mid(x[0], x[2]);
        f[1] = fn(x[1]);
        for (int j = 3; j <= 15; j += 2) {
            x[j] = mid(x[j - 1], x[j + 1]);
            f[j] = fn(x[j]);
        }
        nofun += 8;
        const double step = store((static_cast<Extended>(x[16]) - x[0]) / 16);
        const double q_left = rule(0, step);
        q_right[lev + 1] = rule(8, step);
        const double q_now = store(static_cast<Extended>(q_left) + q_right[lev + 1]);
        const double q_diff = store(static_cast<Extended>(q_now) - q_prev);
        // Replaces this interval's coarser estimate in the running total by the sum of its two
        // halves, so the relative tolerance follows the whole integral.
        area = store(static_cast<Extended>(area) + q_diff);
        const double est_err = store(std::fabs(static_cast<Extended>(q_diff)) / 1023);
        const Extended wanted = std::fmax(static_cast<Extended>(abs_err), rel_err * std::fabs(static_cast<Extended>(area)));
        // step / stone is this interval's share of the whole, so the allowed error is divided in
        // proportion to width.
        const double tol_err = store(wanted * (static_cast<Extended>(step) / stone));

        bool refine = false;
        if (lev < lev_min) {
            refine = true;
        } else if (lev >= lev_max) {
            flag = store(static_cast<Extended>(flag) + 1);
        } else if (nofun > no_fin) {
            // Once the limit is passed, later intervals stop at level lev_out, and the limit
            // doubles so that this branch is not taken again at once. flag grows by the fraction
            // still to be covered.
            no_fin = 2 * no_fin;
            lev_max = lev_out;
            flag = store(flag + (static_cast<Extended>(b) - x[0]) / (static_cast<Extended>(b) - a));
        } else if (!(est_err <= tol_err)) {
            refine = true;
        }

        if (refine) {
            nim = 2 * nim;
            ++lev;
            // The right half is saved under the new level before the shift below overwrites it.
            for (int i = 1; i <= 8; ++i) {
                f_save[i][lev] = f[i + 8];
                x_save[i][lev] = x[i + 8];
            }
            q_prev = q_left;
            // Spreads points 1 to 8 over the even places, from the top down so that none is
            // overwritten before it is read. The next pass fills the odd places.
            for (int i = 1; i <= 8; ++i) {
                f[18 - 2 * i] = f[9 - i];
                x[18 - 2 * i] = x[9 - i];
            }
            continue;
        }

        result = store(static_cast<Extended>(result) + q_now);
        err_est = store(static_cast<Extended>(err_est) + est_err);
        cor11 = store(cor11 + static_cast<Extended>(q_diff) / 1023);
        // Climbs out of finished right halves, then moves to the waiting sibling: after node 5,
        // nim goes to 2 and then 3, and level 1 is restored.
        while (nim % 2 != 0) {
            nim = nim / 2;
            --lev;
        }
        ++nim;
        if (lev <= 0) break;
        q_prev = q_right[lev];
        x[0] = x[16];
        f[0] = f[16];
        for (int i = 1; i <= 8; ++i) {
            f[2 * i] = f_save[i][lev];
            x[2 * i] = x_save[i][lev];
        }
    }

    result = store(static_cast<Extended>(result) + cor11);
    if (err_est != 0) {
        const double magnitude = std::fabs(result);
        // Doubles the estimate until adding it changes the result. For a result of 1, 1e-20 grows
        // to about 1.6e-16; a zero estimate is excluded because doubling would never end.
        while (static_cast<double>(magnitude + static_cast<Extended>(err_est)) == magnitude)
            err_est = store(2 * static_cast<Extended>(err_est));
    }
    return {result, err_est, flag != 0};
}

// ---------------------------------------------------------------- DERIV

DerivOutcome deriv(double x0, double h, const Probe& f)
{
    if (h == 0) h = from_bits(0x3E45798EE2308C3A);
    double t[12][12] = {};
    t[0][0] = 0;
    for (int i = 1; i <= 11; ++i) {
        const double above = f(store(static_cast<Extended>(x0) + h));
        const double below = f(store(static_cast<Extended>(x0) - h));
        // Column 1 holds central differences with h halved per row; later columns cancel further
        // error terms. For x^3 at 1 with h = 1, the rows give 4 and 3.25, and (3.25 - 4) / 3 +
        // 3.25 = 3.
        t[i][1] = store((static_cast<Extended>(above) - below) / (2 * static_cast<Extended>(h)));
        Extended c = 4;
        for (int j = 1; j <= i - 1; ++j) {
            t[i][j + 1] = store((static_cast<Extended>(t[i][j]) - t[i - 1][j]) / (c - 1) + t[i][j]);
            c = 4 * c;
        }
        // Column 0 is free for the error estimate, the change between successive diagonal entries.
        t[i][0] = store(std::fabs(static_cast<Extended>(t[i][i]) - t[i - 1][i - 1]));
        h = store(h / 2.0L);
    }
    double best = largest();
    int k = 5;
    // Picks the row with the smallest change, the earliest on a tie, since smaller h eventually
    // brings in rounding error. Row 5 stands if no estimate is below the starting bound.
    for (int i = 1; i <= 11; ++i)
        if (t[i][0] < best) {
            best = t[i][0];
            k = i;
        }
    return {t[k][k], best};
}

}  // namespace reference
