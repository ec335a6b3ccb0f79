/*
 * Computes reference values for the calculator's operators and built-in functions, together with
 * the error lines they report. Each built-in has the same signature, two doubles and a Reports,
 * and is reached by name through one constant table; a function that needs fewer operands ignores
 * the rest. Intermediate steps are mostly carried out in Extended and rounded to double by store,
 * so the places where it is called are part of the result. A calculation ends in a value, in a
 * reported error with a substitute value, or in a thrown RunEnds or TooLong. COMB, PERM, GAMMA and
 * the error functions follow their algorithms step by step, since rounding and overflow along the
 * way matter as much as the final value.
 */
#include "reference.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace reference {

namespace {

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

const double kPi = from_bits(0x400921FB54442D18);
const double kE = from_bits(0x4005BF0A8B145769);
const double kDegree = from_bits(0x3F91DF46A2529D39);
const double kLn2 = from_bits(0x3FE62E42FEFA39EF);
const double kThird = from_bits(0x3FD5555555555555);
const double kLargest = from_bits(0x7FEFFFFFFFFFFFFF);
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Adds one line such as "exp: OVERFLOW error" and hands back the substitute, so that a caller can
// report and return in a single statement. The calculation goes on with that substitute; nothing
// is thrown.
double fail(Reports& r, const char* function, const char* kind, double substitute)
{
    r.add(std::string(function) + ": " + kind + " error");
    return substitute;
}

// ------------------------------------------------------ the library's own

double exp_of(double x, Reports& r)
{
    // The limit lies slightly below the logarithm of the largest double, so a few arguments whose
    // exponential would still fit are reported as well. NaN fails both comparisons and passes
    // through std::exp.
    if (x >= 709.7822265625) return fail(r, "exp", "OVERFLOW", kLargest);
    // Underflow is silent, and the cut comes just before results would become subnormal, so a
    // non-zero result is a normal double.
    if (x <= -708.39599609375) return 0;
    return std::exp(x);
}

// The name is the one to print in the report: LN and LOG2 pass "log", LOG passes "log10". Both
// zeros give the negative largest double rather than an infinity.
double ln_of(double x, const char* name, double (*f)(double), Reports& r)
{
    if (x == 0) return fail(r, name, "SING", -kLargest);
    if (x < 0) return fail(r, name, "DOMAIN", kNaN);
    return f(x);
}

// The standard functions are overloaded; these wrappers give each a plain double-to-double
// signature that can be passed as a function pointer.
double lib_log(double x) { return std::log(x); }
double lib_log10(double x) { return std::log10(x); }

double trig(double x, double (*f)(double))
{
    // From 2^52 on, infinities included, the result is NaN with no report. For SIND, COSD and TAND
    // the limit applies after the conversion to radians.
    if (std::fabs(x) >= 0x1p52) return kNaN;
    return f(x);
}

double lib_sin(double x) { return std::sin(x); }
double lib_cos(double x) { return std::cos(x); }
double lib_tan(double x) { return std::tan(x); }

double arc(double x, const char* name, double (*f)(double), Reports& r)
{
    if (std::fabs(x) > 1) return fail(r, name, "DOMAIN", kNaN);
    return f(x);
}

double lib_asin(double x) { return std::asin(x); }
double lib_acos(double x) { return std::acos(x); }

double atan2_of(double y, double x, Reports& r)
{
    if (y == 0 && x == 0) return fail(r, "atan2", "DOMAIN", kNaN);
    return std::atan2(y, x);
}

double to_radians(double x) { return store(x * static_cast<Extended>(kDegree)); }
// Dividing by a degree enlarges the value about 57 times, so a huge operand can overflow here and
// end the run through store. NaN passes unchanged, which the inverse functions in degrees rely on
// after a DOMAIN error.
double to_degrees(double x) { return store(x / static_cast<Extended>(kDegree)); }

double round_half_away(double x)
{
    // The sum is rounded to double before floor sees it, and this shows: the largest double below
    // 0.5 gives a sum that rounds to 1, so the result is 1 and not 0. Ordinary halves move away
    // from zero, 2.5 to 3 and -2.5 to -3. An infinite operand ends the run in store.
    if (x >= 0) return std::floor(store(x + 0.5L));
    return std::ceil(store(x - 0.5L));
}

// ------------------------------------------------------------ the table

double f_sin(double a, double, Reports&) { return trig(a, lib_sin); }
double f_cos(double a, double, Reports&) { return trig(a, lib_cos); }
double f_tan(double a, double, Reports&) { return trig(a, lib_tan); }
double f_asin(double a, double, Reports& r) { return arc(a, "asin", lib_asin, r); }
double f_acos(double a, double, Reports& r) { return arc(a, "acos", lib_acos, r); }
double f_atan(double a, double, Reports&) { return std::atan(a); }
double f_sind(double a, double, Reports&) { return trig(to_radians(a), lib_sin); }
double f_cosd(double a, double, Reports&) { return trig(to_radians(a), lib_cos); }
double f_tand(double a, double, Reports&) { return trig(to_radians(a), lib_tan); }
// A bad operand is reported under "asin", the name of the function underneath, and not as "asind".
double f_asind(double a, double, Reports& r) { return to_degrees(arc(a, "asin", lib_asin, r)); }
double f_acosd(double a, double, Reports& r) { return to_degrees(arc(a, "acos", lib_acos, r)); }
double f_atand(double a, double, Reports&) { return to_degrees(std::atan(a)); }

double f_sinh(double a, double, Reports& r)
{
    // The limit is near the logarithm of twice the largest double, because sinh and cosh are about
    // half the exponential there. The substitute keeps the operand's sign; cosh, being even, has
    // no need to.
    if (std::fabs(a) >= 710.4755859375) return fail(r, "sinh", "OVERFLOW", std::copysign(kLargest, a));
    return std::sinh(a);
}

double f_cosh(double a, double, Reports& r)
{
    if (std::fabs(a) >= 710.4755859375) return fail(r, "cosh", "OVERFLOW", kLargest);
    return std::cosh(a);
}

double f_tanh(double a, double, Reports&) { return std::tanh(a); }
double f_asinh(double a, double, Reports&) { return std::asinh(a); }

double f_acosh(double a, double, Reports& r)
{
    if (a < 1) return fail(r, "acosh", "DOMAIN", kLargest);
    return std::acosh(a);
}

double f_atanh(double a, double, Reports& r)
{
    // The poles at -1 and 1 count as DOMAIN errors too, and the substitute is positive on both
    // sides.
    if (a <= -1 || a >= 1) return fail(r, "atanh", "DOMAIN", kLargest);
    return std::atanh(a);
}

double f_abs(double a, double, Reports&) { return std::fabs(a); }
double f_exp(double a, double, Reports& r) { return exp_of(a, r); }
double f_ln(double a, double, Reports& r) { return ln_of(a, "log", lib_log, r); }
double f_log(double a, double, Reports& r) { return ln_of(a, "log10", lib_log10, r); }

double f_log2(double a, double, Reports& r)
{
    const double l = ln_of(a, "log", lib_log, r);
    // The substitute for zero is returned undivided: dividing the largest double by ln 2, which is
    // less than 1, would overflow in store and end the run instead of giving a value.
    if (a == 0) return l;
    return store(l / static_cast<Extended>(kLn2));
}

double f_sqrt(double a, double, Reports& r)
{
    if (a < 0) return fail(r, "sqrt", "DOMAIN", kNaN);
    return std::sqrt(a);
}

double f_cbrt(double a, double, Reports& r)
{
    if (a >= 0) return power(a, kThird, r);
    // power rejects a negative base with a fractional exponent, so the root is taken of the
    // magnitude and negated: for -8 it is minus the power of 8.
    return -power(-a, kThird, r);
}

double f_ceil(double a, double, Reports&) { return std::ceil(a); }
double f_floor(double a, double, Reports&) { return std::floor(a); }
double f_atan2(double a, double b, Reports& r) { return atan2_of(a, b, r); }
// The operands come in the order x, y, the reverse of ATAN2: ANGL(1, 0) is atan2(0, 1), which is
// 0.
double f_angl(double a, double b, Reports& r) { return atan2_of(b, a, r); }
double f_atan2d(double a, double b, Reports& r) { return to_degrees(atan2_of(a, b, r)); }
double f_angld(double a, double b, Reports& r) { return to_degrees(atan2_of(b, a, r)); }
double f_comb(double a, double b, Reports& r);
double f_perm(double a, double b, Reports& r);
double f_hypot(double a, double b, Reports&) { return std::hypot(a, b); }
double f_step(double a, double b, Reports&) { return a >= b ? 1 : 0; }
double f_erf(double a, double, Reports& r);
// f_erf and f_erfc call each other, so this one has to be declared before f_erf is defined.
double f_erfc(double a, double, Reports& r);
double f_gamma(double a, double, Reports& r);

double f_sgn(double a, double, Reports&)
{
    if (a > 0) return 1;
    if (a < 0) return -1;
    return 0;
}

double f_int(double a, double, Reports&) { return a >= 0 ? std::floor(a) : std::ceil(a); }
double f_round(double a, double, Reports&) { return round_half_away(a); }
double f_rtod(double a, double, Reports&) { return to_degrees(a); }
double f_dtor(double a, double, Reports&) { return to_radians(a); }
double f_pi(double, double, Reports&) { return kPi; }
double f_e(double, double, Reports&) { return kE; }

// -------------------------------------------- factorial, COMB, PERM, GAMMA

// Whole numbers in base 10^9, least significant limb first: the exact
// binomial coefficients, handed to strtod for the one correct rounding.
class Decimal {
public:
    explicit Decimal(std::uint32_t v) : limbs_{v} {}

    // Requires a finite, non-negative whole number. The digits are cut into groups of nine from
    // the right: 12345678901 becomes the limbs 345678901 and 12. The longest double has 309
    // digits, which fits the buffer.
    static Decimal of_whole(double x)
    {
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", x);
        Decimal d(0);
        d.limbs_.clear();
        const std::string s(text);
        for (std::size_t end = s.size(); end > 0;) {
            const std::size_t begin = end >= 9 ? end - 9 : 0;
            d.limbs_.push_back(static_cast<std::uint32_t>(std::stoul(s.substr(begin, end - begin))));
            end = begin;
        }
        return d;
    }

    Decimal plus(std::uint32_t v) const
    {
        Decimal d = *this;
        std::uint64_t carry = v;
        for (std::size_t i = 0; carry; ++i) {
            // A carry out of the top limb needs a new one: 999999999 plus 1 becomes the limbs 0
            // and 1.
            if (i == d.limbs_.size()) d.limbs_.push_back(0);
            const std::uint64_t sum = d.limbs_[i] + carry;
            d.limbs_[i] = static_cast<std::uint32_t>(sum % kBase);
            carry = sum / kBase;
        }
        return d;
    }

    // Requires *this >= v.
    Decimal minus(std::uint32_t v) const
    {
        Decimal d = *this;
        std::int64_t borrow = v;
        for (std::size_t i = 0; borrow; ++i) {
            std::int64_t limb = static_cast<std::int64_t>(d.limbs_[i]) - borrow;
            borrow = 0;
            // A loop and not a single step, because v may exceed 10^9 and then several units have
            // to be borrowed from the next limb.
            while (limb < 0) {
                limb += kBase;
                ++borrow;
            }
            d.limbs_[i] = static_cast<std::uint32_t>(limb);
        }
        d.trim();
        return d;
    }

    Decimal times(const Decimal& other) const
    {
        std::vector<std::uint64_t> acc(limbs_.size() + other.limbs_.size() + 1, 0);
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < other.limbs_.size(); ++j) {
                // Old limb, product and carry together stay below 10^18, so the sum fits 64 bits
                // and the carry is again below 10^9.
                const std::uint64_t cur = acc[i + j] + std::uint64_t{limbs_[i]} * other.limbs_[j] + carry;
                acc[i + j] = cur % kBase;
                carry = cur / kBase;
            }
            for (std::size_t k = i + other.limbs_.size(); carry; ++k) {
                const std::uint64_t cur = acc[k] + carry;
                acc[k] = cur % kBase;
                carry = cur / kBase;
            }
        }
        Decimal d(0);
        d.limbs_.assign(acc.begin(), acc.end());
        d.trim();
        return d;
    }

    // Division that leaves no remainder.
    Decimal over(std::uint32_t v) const
    {
        Decimal d = *this;
        std::uint64_t rest = 0;
        // Long division from the top limb down. The remainder is below v, so each quotient digit
        // is below 10^9 and the product with the base fits 64 bits.
        for (std::size_t i = d.limbs_.size(); i-- > 0;) {
            const std::uint64_t cur = rest * kBase + d.limbs_[i];
            d.limbs_[i] = static_cast<std::uint32_t>(cur / v);
            rest = cur % v;
        }
        if (rest != 0) throw std::logic_error("binomial step left a remainder");
        d.trim();
        return d;
    }

    // An upper bound: a partly filled top limb counts as nine digits.
    std::size_t digits() const { return 9 * limbs_.size(); }

    double nearest_double() const
    {
        std::string s = std::to_string(limbs_.back());
        for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
            char part[16];
            // Lower limbs need their leading zeros: the limbs 5 and 12 stand for 12000000005, not
            // 125.
            std::snprintf(part, sizeof part, "%09u", limbs_[i]);
            s += part;
        }
        return std::strtod(s.c_str(), nullptr);
    }

private:
    static constexpr std::uint64_t kBase = 1000000000;

    void trim()
    {
        while (limbs_.size() > 1 && limbs_.back() == 0) limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

// C(below + j, j), exact, rounded once; beyond the double range the run ends.
double exact_binomial(const Decimal& below, std::uint32_t j)
{
    Decimal c(1);
    for (std::uint32_t i = 1; i <= j; ++i) {
        // Multiplying before dividing keeps every step whole, since c is then C(below + i, i).
        // With below = 3 and j = 2 it goes 1, 4, 10, and 10 is C(5, 2).
        c = c.times(below.plus(i)).over(i);
        // More than 340 means at least 38 limbs, hence a value of at least 10^333. The
        // coefficients never shrink as i grows, so the result cannot come back into the double
        // range.
        if (c.digits() > 340) throw RunEnds{};
    }
    const double v = c.nearest_double();
    if (std::isinf(v)) throw RunEnds{};
    return v;
}

// Whether a whole number held in a double is odd, from its bits: the
// significand shifted down to the units place. From 2^53 on the units place
// lies below the significand's last bit, and the number is even.
bool is_odd(double whole)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(whole) & ~(std::uint64_t{1} << 63);
    const int exponent = static_cast<int>(bits >> 52);
    if (exponent < 1023) return false;  // below 1: only 0 is whole
    const int below_units = 1075 - exponent;
    if (below_units < 0) return false;
    const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    return (significand >> below_units) & 1;
}

// The product of COMB is zero after factor `done`; the factors after it
// and after floor(m) are negative, each flips the zero. An infinite count
// leaves it as it is.
double flipped_zero(double zero, double m, double done, double count)
{
    // The product can underflow to zero before the factors turn negative, so counting starts at
    // the later of the two points. COMB(3, 5) has m = 4 and reaches zero at i = 4; the one factor
    // left is negative and gives -0.
    const double first = std::fmax(done, std::floor(m));
    if (std::isinf(count) || count <= first) return zero;
    return is_odd(count) != is_odd(first) ? -zero : zero;
}

// The product loop of COMB, r = ((m - i) / i) * r, for at most `limit`
// factors. Once the product is zero every further factor only flips its
// sign.
double comb_loop(double n, double count, double limit)
{
    const double m = store(n + 1.0L);
    double r = 1;
    for (double i = 1; i <= count && i <= limit; i = i + 1) {
        // The product is rounded after every factor, so a partial product that overflows ends the
        // run even where the complete product would fit. A count of 0 skips the loop and gives 1.
        r = store((m - static_cast<Extended>(i)) / i * r);
        if (r == 0) return flipped_zero(r, m, i, count);
    }
    return r;
}

// ln Γ(x + a) - ln Γ(x) by its asymptotic series in 1/x.
Extended log_gamma_ratio(Extended x, Extended a)
{
    // A series for large x, meant for x well above a; the smallest one its caller starts from is
    // 2^18 + 1.
    return a * std::log(x) + a * (a - 1) / (2 * x) - a * (a - 1) * (2 * a - 1) / (12 * x * x) +
           a * a * (a - 1) * (a - 1) / (12 * x * x * x);
}

// COMB of a non-whole n < -1 with 2^53 factors or more, after the loop has
// been run for `done` of them to the magnitude `reached`: every factor is
// 1 + a/i in magnitude. Rounding changes each stored product by less than
// 2^-53 of itself (2^-52 is allowed for), so that the exact product's
// logarithm bounds the loop's both ways; and the product stops growing for
// good once a/i is below 2^-54 (2^-55 is allowed for). Where the bounds do
// not decide, the statement is left out.
double comb_of_growing_product(double a, double reached, double done, double count)
{
    const Extended limit = 1024 * std::log(2.0L);
    // Logarithm of the product after i factors: the magnitude reached plus the growth since then,
    // moved down (side -1) or up (side +1) by the rounding allowance.
    const auto log_at = [&](Extended i, int side) {
        const Extended growth = log_gamma_ratio(i + 1, a) - log_gamma_ratio(done + 1, a);
        return std::log(static_cast<Extended>(reached)) + growth + side * (i - done) * 0x1p-52L;
    };
    // The allowance grows in proportion to i but the product's logarithm far more slowly, so the
    // lower bound rises and then falls. Trying each power of two finds a point near its peak.
    // Passing 1024 ln 2 anywhere proves an overflow.
    for (Extended i = 0x1p20L; i <= 0x1p64L; i *= 2)
        if (log_at(std::fmin(i, count), -1) > limit) throw RunEnds{};
    // The upper bound is taken where growth has stopped, or at the count if that comes first. NaN
    // here stands for a product that stays finite.
    if (log_at(std::fmin(a * 0x1p55L, count), +1) < limit) return kNaN;
    throw TooLong{};
}

// A non-whole n and a count the loop's double counter cannot reach: for
// m > 0 the factors after 2m lie between 1/2 and 1 in magnitude, so that
// the product neither grows nor becomes 0 after them.
double comb_beyond_the_counter(double n, double count)
{
    const double m = store(n + 1.0L);
    if (m > 0) {
        const double r = comb_loop(n, count, std::floor(2 * m));
        // A zero already has its final sign from the loop. Any other product stays finite and
        // non-zero, and NaN is returned in its place.
        return r == 0 ? r : kNaN;
    }
    constexpr double kFollowed = 0x1p18;
    const double r = comb_loop(n, count, kFollowed);
    return comb_of_growing_product(-m, std::fabs(r), kFollowed, count);
}

// Whole n: the loop is followed as far as it could overflow; the value
// itself is the exact binomial coefficient, rounded once.
double comb_of_whole(double n, double count)
{
    constexpr double kFollowed = 20000;
    // Run even when its value goes unused: a partial product that overflows throws RunEnds here,
    // before the exact coefficient is worked out.
    const double from_loop = comb_loop(n, count, kFollowed);
    if (n >= 0 && count > n) return from_loop;  // a signed zero
    const bool negative = n < 0;
    // For negative n the coefficient is (-1)^count times C(count - n - 1, count), and by symmetry
    // the smaller lower index is used. COMB(-3, 3) has other = 2, so j = 2 and below = 3: C(5, 2)
    // = 10, and the odd count makes it -10.
    const Extended other = negative ? -static_cast<Extended>(n) - 1 : n - static_cast<Extended>(count);
    const Extended j = std::fmin(static_cast<Extended>(count), other);
    // below is never less than j, which gives the bound of 2^j. The test also keeps the conversion
    // to 32 bits in range.
    if (j > 5000) throw RunEnds{};  // at least 2^5000
    const auto small = static_cast<std::uint32_t>(j);
    Decimal below(0);
    if (count <= other)
        below = negative ? Decimal::of_whole(-n).minus(1) : Decimal::of_whole(n).minus(small);
    else
        below = Decimal::of_whole(count);
    const double magnitude = exact_binomial(below, small);
    return negative && is_odd(count) ? -magnitude : magnitude;
}

double f_comb(double n, double k, Reports&)
{
    if (std::isnan(n) || std::isnan(k)) return n + k;
    const double count = round_half_away(k);
    if (count < 0) return 0;
    // Whole n must be handled first, for any count: it takes the exact path and is not subject to
    // the count limits below. Only fractional n has to be followed factor by factor.
    if (std::floor(n) == n) return comb_of_whole(n, count);
    if (count >= 0x1p53) return comb_beyond_the_counter(n, count);
    if (count > 1e6) throw TooLong{};
    return comb_loop(n, count, count);
}

double f_perm(double n, double k, Reports& r)
{
    if (std::isnan(n) || std::isnan(k)) return n + k;
    const double count = round_half_away(k);
    double top = round_half_away(n);
    // Both operands are already rounded here, so PERM(4.6, 5) is accepted as 5 over 5.
    if (top < count || top < 0 || count < 0) return fail(r, "perm", "DOMAIN", 0);
    double p = 1;
    // PERM(5, 2) is 5 * 4 = 20. A huge count does not make the loop long: 171 descending factors
    // already exceed the double range, and store ends the run.
    for (double i = 1; i <= count; i = i + 1) {
        p = store(static_cast<Extended>(p) * top);
        top = store(top - 1.0L);
    }
    return p;
}

const double kStirling[6] = {
    from_bits(0x3FB5555555555545), from_bits(0xBF66C16C16B2ACEC), from_bits(0x3F4A019FA29F7264),
    from_bits(0xBF4380D01E4F7B8C), from_bits(0x3F4B68B992738FBF), from_bits(0xBF5AC321034783F9)};
const double kP[8] = {
    from_bits(0xC0E4AE361076BD24), from_bits(0xC0D465B7278E2E8D), from_bits(0xC0C11D5AEB0A3EB3),
    from_bits(0xC09F621C0F169A87), from_bits(0xC07B75497FB5EF7C), from_bits(0xC0490DE9AD492516),
    from_bits(0xC01AFAD45CDD0692), from_bits(0x0000000000000000)};
const double kQ[8] = {
    from_bits(0xC0E4AE361076BD24), from_bits(0xC0A748C54A1857BD), from_bits(0x40C36A2759609F66),
    from_bits(0xC097E26DD92D7B10), from_bits(0xC07F3074D854A256), from_bits(0x4067AFF188C245EF),
    from_bits(0xC03714E08F8B02B5), from_bits(0x3FF0000000000000)};
const double kLnSqrtTwoPi = from_bits(0x3FED67F1C864BEB5);
const double kGammaLimit = from_bits(0x406573FA2F05A709);

double gamma_rational(double x)
{
    // The recurrence moves x into [2, 3], where the quotient of polynomials applies: 4.5 becomes
    // 2.5 * 3.5 times the value at 2.5. Each step is rounded on the way back. A tiny positive x
    // can overflow in this division and end the run.
    if (x < 2) return store(static_cast<Extended>(gamma_rational(store(x + 1.0L))) / x);
    if (x > 3) return store(gamma_rational(store(x - 1.0L)) * (x - 1.0L));
    const double z = store(x - 2.0L);
    double p = 0, q = 0;
    // Horner's scheme from the highest coefficient down, so both tables list the constant term
    // first.
    for (int i = 7; i >= 0; --i) {
        p = store(kP[i] + static_cast<Extended>(p) * z);
        q = store(kQ[i] + static_cast<Extended>(q) * z);
    }
    return store(static_cast<Extended>(p) / q);
}

double gamma_stirling(double x, Reports& r)
{
    if (x >= kGammaLimit) return fail(r, "gamma", "OVERFLOW", kLargest);
    const double z = store(1 / (static_cast<Extended>(x) * x));
    double s = 0;
    for (int i = 5; i >= 0; --i) s = store(kStirling[i] + static_cast<Extended>(s) * z);
    // The logarithm of the result is built up with a rounding after each term and exponentiated at
    // the end. Regrouping the terms would change the last bits, which the exponential magnifies.
    double t = store(ln_of(x, "log", lib_log, r) * (x - 0.5L));
    t = store(static_cast<Extended>(t) - x);
    t = store(static_cast<Extended>(t) + kLnSqrtTwoPi);
    t = store(t + static_cast<Extended>(s) / x);
    return exp_of(t, r);
}

double gamma_negative(double x, Reports& r)
{
    // Zero and the negative whole numbers are poles; this test also keeps the divisions below from
    // meeting a zero x.
    if (std::ceil(x) == x) return fail(r, "gamma", "DOMAIN", kLargest);
    // Shifts x by a whole number to just above 2 and up to 3. For -1.5 this is 2.5, and the value
    // there is then divided by -1.5, -0.5, 0.5 and 1.5.
    const double y = store(x - static_cast<Extended>(std::ceil(x)) + 3);
    double g = gamma_rational(y);
    while (x < y) {
        g = store(static_cast<Extended>(g) / x);
        // Once the quotient has underflowed it stays zero, and leaving here spares a very negative
        // x a long walk up to y.
        if (g == 0) break;
        x = store(x + 1.0L);
    }
    return g;
}

double f_gamma(double x, double, Reports& r)
{
    if (std::isnan(x)) return x;
    if (x <= 0) return gamma_negative(x, r);
    if (x > 8) return gamma_stirling(x, r);
    return gamma_rational(x);
}

// ------------------------------------------------------- error functions

const std::uint64_t kA[20] = {
    0x3FE5990D95F8C2B3, 0xBFD0B60E85D30896, 0x3FBE962F50E23151, 0xBFA8EA53DB5A718E,
    0x3F918A17BF1510C6, 0xBF75712A483D193E, 0x3F5705616D993317, 0xBF35F6C68418C117,
    0x3F12D27BEEA81C10, 0xBEED3F5942E31B4B, 0x3EC4C4BE9223B29A, 0xBE9B256C011C0CF1,
    0x3E706D55BCC560A4, 0xBE428185132ACAE5, 0x3E137F033CAC8888, 0xBDE349155F460699,
    0x3DB1F4E27BE623D6, 0xBD7FA7FCB1943309, 0x3D4BC225AA8CE794, 0xBD16029187794C25};
const std::uint64_t kB[22] = {
    0x3FE14B7CE18A9CD0, 0xBF9AC778F697882D, 0xBF67A3D2D9B762E8, 0xBF415889C392822A,
    0xBF166568C03B9F08, 0xBEF25713BF5711A7, 0xBEC9AE5A863B9E15, 0xBEA70ED04153809B,
    0xBE7FC8671EC4E9F7, 0xBE60586F2D31B501, 0xBE334919E6BF1DE4, 0xBE1ABD68A9886F7F,
    0xBDE0C4EAEA264993, 0xBDDBE92FF1816ECB, 0x3D95DEDA7FA8F32B, 0xBDA344708612B62A,
    0x3D8D5A91B89F4354, 0xBD8113D7973F3CE0, 0xBD550C6A0AD32A90, 0x3D4D91E291F53D6D,
    0x3D57F4B80839C351, 0xBD48689C638DE58F};

double f_erf(double x, double, Reports& r)
{
    const double m = std::fabs(x);
    // f_erf hands over only above 2 and f_erfc only below 2, so the two cannot call each other
    // endlessly; at exactly 2 each uses its own series.
    if (m > 2) {
        const double c = store(1 - static_cast<Extended>(f_erfc(m, 0, r)));
        return x < 0 ? -c : c;
    }
    // Maps x squared from 0 to 4 onto -1 to 1, the variable of the polynomial. The factor x at the
    // end makes the result odd.
    const double t = store(static_cast<Extended>(x) * x / 2 - 1);
    double s = from_bits(kA[19]);
    for (int i = 18; i >= 0; --i) s = store(from_bits(kA[i]) + static_cast<Extended>(s) * t);
    return store(static_cast<Extended>(x) * s);
}

double f_erfc(double x, double, Reports& r)
{
    if (std::isnan(x)) return x;
    const double m = std::fabs(x);
    if (m < 2) return store(1 - static_cast<Extended>(f_erf(x, 0, r)));
    const bool negative = x < 0;
    // Beyond 1.34E154 the square leaves the double range; the exponential
    // gave 0 long before.
    const Extended square = static_cast<Extended>(x) * x;
    // A plain cast is used for the test because store would throw RunEnds on the infinity.
    if (std::isinf(static_cast<double>(square))) return negative ? 2 : 0;
    const double x2 = store(square);
    // Maps the whole tail onto a bounded range: 1 at x = 2, falling towards -1 as x grows. The
    // polynomial is then scaled by exp(-x2) / m, and negative x uses erfc(x) = 2 - erfc(-x).
    const double t = store((10.5L - x2) / (2.5L + x2));
    double s = from_bits(kB[21]);
    for (int i = 20; i >= 0; --i) s = store(from_bits(kB[i]) + static_cast<Extended>(s) * t);
    const double c = store(static_cast<Extended>(exp_of(-x2, r)) * s / m);
    return negative ? store(2 - static_cast<Extended>(c)) : c;
}

// Each row starts with the name in the language and the number of operands, and ends with the
// function to call.
const std::vector<Function> kFunctions = {
    {"SIN", 1, false, f_sin},       {"COS", 1, false, f_cos},       {"TAN", 1, false, f_tan},
    {"ASIN", 1, false, f_asin},     {"ACOS", 1, false, f_acos},     {"ATAN", 1, false, f_atan},
    {"SIND", 1, false, f_sind},     {"COSD", 1, false, f_cosd},     {"TAND", 1, false, f_tand},
    {"ASIND", 1, false, f_asind},   {"ACOSD", 1, false, f_acosd},   {"ATAND", 1, false, f_atand},
    {"SINH", 1, false, f_sinh},     {"COSH", 1, false, f_cosh},     {"TANH", 1, false, f_tanh},
    {"ASINH", 1, false, f_asinh},   {"ACOSH", 1, false, f_acosh},   {"ATANH", 1, false, f_atanh},
    {"ABS", 1, false, f_abs},       {"EXP", 1, false, f_exp},       {"LN", 1, false, f_ln},
    {"LOG", 1, false, f_log},       {"LOG2", 1, false, f_log2},     {"SQRT", 1, false, f_sqrt},
    {"CBRT", 1, false, f_cbrt},     {"CEIL", 1, false, f_ceil},     {"FLOOR", 1, false, f_floor},
    {"ATAN2", 2, true, f_atan2},    {"ANGL", 2, false, f_angl},     {"ATAN2D", 2, true, f_atan2d},
    {"ANGLD", 2, false, f_angld},   {"COMB", 2, true, f_comb},      {"PERM", 2, true, f_perm},
    {"HYPOT", 2, true, f_hypot},    {"STEP", 2, true, f_step},      {"ERF", 1, false, f_erf},
    {"ERFC", 1, false, f_erfc},     {"GAMMA", 1, false, f_gamma},   {"SGN", 1, false, f_sgn},
    {"INT", 1, false, f_int},       {"ROUND", 1, false, f_round},   {"RTOD", 1, false, f_rtod},
    {"DTOR", 1, false, f_dtor},     {"PI", 0, false, f_pi},         {"E", 0, false, f_e},
};

}  // namespace

// The one place where an extended result becomes a double: overflow to infinity throws RunEnds,
// while NaN passes through.
double store(Extended v)
{
    const double d = static_cast<double>(v);
    if (std::isinf(d)) throw RunEnds{};
    return d;
}

// The line comes without its newline; one with a newline inside would make the line count wrong.
void Reports::add(std::string_view line)
{
    text_ += line;
    text_ += '\n';
    ++lines_;
}

const std::vector<Function>& functions() { return kFunctions; }

// The match is exact, so names must be in capitals as in the table; an unknown name throws. The
// reference returned stays valid, since the table is constant.
const Function& function(std::string_view name)
{
    for (const Function& f : kFunctions)
        if (name == f.name) return f;
    throw std::invalid_argument(std::string(name));
}

double power(double base, double exponent, Reports& r)
{
    // Tested first because std::pow gives 1 for NaN to the power 0 and for 1 to the power NaN;
    // here NaN wins.
    if (std::isnan(base) || std::isnan(exponent)) return base + exponent;
    if (base == 0) {
        if (exponent == 0) return fail(r, "pow", "DOMAIN", 1);
        if (exponent < 0) return fail(r, "pow", "DOMAIN", kLargest);
        return std::pow(base, exponent);
    }
    const bool integral = std::floor(exponent) == exponent;
    // Reported under "log" and not "pow"; the range errors below likewise appear under "exp".
    if (base < 0 && !integral) return fail(r, "log", "DOMAIN", kNaN);
    const bool negative = base < 0 && is_odd(exponent);
    const Extended log_of_power = exponent * std::log(std::fabs(static_cast<Extended>(base)));
    // Uses the same limits as exp_of, applied to the logarithm of the magnitude, with the sign put
    // on separately. (-2)^1025 has a logarithm of about 710.48 and an odd exponent, so it gives
    // the negative largest double.
    if (log_of_power >= 709.7822265625L) return fail(r, "exp", "OVERFLOW", negative ? -kLargest : kLargest);
    if (log_of_power <= -708.39599609375L) return negative ? -0.0 : 0.0;
    return std::pow(base, exponent);
}

double remainder_of(double left, double right)
{
    // A zero divisor gives 0 without a report, where fmod would give NaN. Otherwise the result
    // takes the sign of the left operand: -7 and 3 give -1.
    if (right == 0) return 0;
    return std::fmod(left, right);
}

double factorial(double x, Reports& r)
{
    if (std::isnan(x)) return x;
    if (x < 0) {
        // A negative operand gives the factorial of its magnitude, so -3 yields 6 plus a DOMAIN
        // line. The recursion comes before the report, which puts a possible OVERFLOW line first.
        const double f = factorial(-x, r);
        r.add("factorial: DOMAIN error");
        return f;
    }
    // From 170.5 on the operand would round to 171, whose factorial exceeds the double range.
    // Reporting it here keeps store from ending the run in the loop.
    if (x >= 170.5) return fail(r, "factorial", "OVERFLOW", kLargest);
    const double n = round_half_away(x);
    double f = 1;
    for (double i = 2; i <= n; i = i + 1) f = store(i * static_cast<Extended>(f));
    return f;
}

double largest() { return kLargest; }

}  // namespace reference
