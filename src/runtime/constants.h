#pragma once

namespace tav {

// The largest double: the usual substitute result of an evaluation error.
inline constexpr double kLargest = 0x1.fffffffffffffp+1023;
// 1/3 rounded to double: the cube root's exponent and the root finder's
// growth of its step exponent.
inline constexpr double kOneThird = 0x1.5555555555555p-2;

}  // namespace tav
