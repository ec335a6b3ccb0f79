#pragma once
#include <cstdint>

namespace tav::special {

// Whole numbers below 2^2176, enough for a binomial coefficient below 2^1025
// times a factor below 2^1025. Fixed size: nothing is allocated.
class WideNatural {
public:
    static constexpr int kLimbs = 68;

    explicit WideNatural(std::uint32_t v = 0) : limbs_{v} {}
    // `whole` must be a whole number, 0 <= whole < 2^1024.
    static WideNatural of_whole(double whole);

    void add(std::uint32_t v);
    void subtract(std::uint32_t v);  // requires *this >= v
    void multiply(const WideNatural& factor);
    void divide_exactly(std::uint32_t divisor);  // requires no remainder
    int bit_length() const;
    std::uint64_t low_64_bits() const;
    // The nearest double, ties to even; infinity beyond the double range.
    double nearest_double() const;

private:
    int used() const;
    std::uint32_t limbs_[kLimbs] = {};
};

// C(below + j, j) exactly, rounded once to the nearest double; infinity when
// it lies beyond the double range. `below` < 2^1025.
double exact_binomial(const WideNatural& below, std::uint32_t j);

}  // namespace tav::special
