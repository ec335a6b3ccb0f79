/*
 * Computes C(below + j, j) exactly as an integer and rounds it to a double once, at the end. The
 * product is first tried in 128 bits; if below is wider than 64 bits or a partial product
 * overflows, the work starts again from 1 on WideNatural, an array of 32-bit limbs with the lowest
 * first. Each step there multiplies by below + i and then divides by i, in that order, since only
 * the product is sure to be divisible.
 */
#include "special/exact_binomial.h"

#include <cmath>
#include <limits>

namespace tav::special {

WideNatural WideNatural::of_whole(double whole)
{
    WideNatural n;
    if (whole == 0) return n;
    int exponent = 0;
    const double fraction = std::frexp(whole, &exponent);
    std::uint64_t mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    // The mantissa is scaled to 53 bits, so 6 (0.75 * 2^3) gets shift -50 and moves back down to
    // 6.
    int shift = exponent - 53;
    if (shift < 0) {
        mantissa >>= -shift;  // a whole number: only zero bits go
        shift = 0;
    }
    // At most 53 + 31 = 84 bits, hence three limbs.
    const unsigned __int128 placed = static_cast<unsigned __int128>(mantissa) << (shift % 32);
    for (int i = 0; i < 3 && shift / 32 + i < kLimbs; ++i)
        n.limbs_[shift / 32 + i] = static_cast<std::uint32_t>(placed >> (32 * i));
    return n;
}

void WideNatural::add(std::uint32_t v)
{
    std::uint64_t carry = v;
    for (int i = 0; carry != 0 && i < kLimbs; ++i) {
        const std::uint64_t sum = limbs_[i] + carry;
        limbs_[i] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
    }
}

void WideNatural::subtract(std::uint32_t v)
{
    std::uint64_t borrow = v;
    for (int i = 0; borrow != 0 && i < kLimbs; ++i) {
        const std::uint64_t limb = limbs_[i];
        // The subtraction wraps modulo 2^32, which gives the right limb once the borrow is passed
        // on.
        limbs_[i] = static_cast<std::uint32_t>(limb - borrow);
        borrow = limb < borrow ? 1 : 0;
    }
}

int WideNatural::used() const
{
    int n = kLimbs;
    while (n > 0 && limbs_[n - 1] == 0) --n;
    return n;
}

void WideNatural::multiply(const WideNatural& factor)
{
    const int mine = used(), theirs = factor.used();
    const int length = mine + theirs < kLimbs ? mine + theirs : kLimbs;
    // A separate buffer keeps both operands intact while they are read, so a number may be
    // multiplied by itself.
    std::uint32_t product[kLimbs];
    for (int i = 0; i < length; ++i) product[i] = 0;
    for (int i = 0; i < mine; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < theirs && i + j < kLimbs; ++j) {
            // Cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
            const std::uint64_t cur =
                product[i + j] + static_cast<std::uint64_t>(limbs_[i]) * factor.limbs_[j] + carry;
            product[i + j] = static_cast<std::uint32_t>(cur);
            carry = cur >> 32;
        }
        // No earlier row has reached this limb, so the carry is stored, not added.
        if (i + theirs < kLimbs) product[i + theirs] = static_cast<std::uint32_t>(carry);
    }
    for (int i = 0; i < length; ++i) limbs_[i] = product[i];
}

void WideNatural::divide_exactly(std::uint32_t divisor)
{
    std::uint64_t rest = 0;
    for (int i = used(); i-- > 0;) {
        // rest is below divisor, so the quotient fits one limb; the last remainder is dropped.
        const std::uint64_t cur = (rest << 32) | limbs_[i];
        limbs_[i] = static_cast<std::uint32_t>(cur / divisor);
        rest = cur % divisor;
    }
}

int WideNatural::bit_length() const
{
    const int n = used();
    if (n == 0) return 0;
    // used() guarantees a nonzero top limb, as __builtin_clz is undefined for 0.
    return 32 * (n - 1) + (32 - __builtin_clz(limbs_[n - 1]));
}

std::uint64_t WideNatural::low_64_bits() const
{
    return static_cast<std::uint64_t>(limbs_[1]) << 32 | limbs_[0];
}

double WideNatural::nearest_double() const
{
    const int length = bit_length();
    if (length == 0) return 0;
    if (length > 1025) return std::numeric_limits<double>::infinity();
    // The 64 bits from the top one down, and whether any bit below is set.
    std::uint64_t top = 0;
    bool sticky = false;
    for (int bit = length - 1; bit >= 0; --bit) {
        const bool set = (limbs_[bit / 32] >> (bit % 32)) & 1;
        if (bit >= length - 64)
            top |= static_cast<std::uint64_t>(set) << (bit - (length - 64));
        else if (set)
            sticky = true;
    }
    std::uint64_t mantissa = top >> 11;
    const std::uint64_t rest = top & 0x7FF;
    // Rounds to nearest, ties to even: 0x400 is exactly half a unit of the mantissa. A carry to
    // 2^53 is still an exact double.
    if (rest > 0x400 || (rest == 0x400 && (sticky || (mantissa & 1)))) ++mantissa;
    return std::ldexp(static_cast<double>(mantissa), length - 53);
}

namespace {

// The multiplicative scheme in 128-bit integers, while every partial
// product fits; false when one does not.
bool binomial_in_128_bits(std::uint64_t below, std::uint32_t j, double& result)
{
    unsigned __int128 c = 1;
    for (std::uint32_t i = 1; i <= j; ++i) {
        const unsigned __int128 factor = static_cast<unsigned __int128>(below) + i;
        // The check covers the product before its division, so this can fail even where the
        // quotient would fit.
        if (__builtin_mul_overflow(c, factor, &c)) return false;
        c /= i;
    }
    result = static_cast<double>(c);  // rounds to nearest, ties to even
    return true;
}

}  // namespace

double exact_binomial(const WideNatural& below, std::uint32_t j)
{
    double small = 0;
    if (below.bit_length() <= 64 && binomial_in_128_bits(below.low_64_bits(), j, small)) return small;
    // C(below + i, i) = C(below + i - 1, i - 1) * (below + i) / i, a whole
    // number at every step.
    WideNatural c(1);
    for (std::uint32_t i = 1; i <= j; ++i) {
        WideNatural factor = below;
        factor.add(i);
        c.multiply(factor);
        c.divide_exactly(i);
        // Later factors (below + i) / i are never less than 1, so the value cannot shrink back
        // into range.
        if (c.bit_length() > 1025) return std::numeric_limits<double>::infinity();
    }
    return c.nearest_double();
}

}  // namespace tav::special
