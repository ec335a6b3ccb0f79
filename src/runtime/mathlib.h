#pragma once
#include "runtime/constants.h"
#include "runtime/message_sink.h"

// The elementary functions of the language. Functions that can fail check
// their argument before calling the platform library, write the report
// "<library function>: <DOMAIN|SING|OVERFLOW> error" and return the
// substitute value; the others never report.
namespace tav::math {

inline constexpr double kPi = 0x1.921fb54442d18p+1;
inline constexpr double kE = 0x1.5bf0a8b145769p+1;
inline constexpr double kDegree = 0x1.1df46a2529d39p-6;  // pi / 180
inline constexpr double kLn2 = 0x1.62e42fefa39efp-1;

// Arguments of exp at or above this overflow; at or below the underflow
// limit the result is 0 without a report.
inline constexpr double kExpOverflow = 0x1.62e42p+9;      // 709.7822265625
inline constexpr double kExpUnderflow = -0x1.6232bp+9;    // -708.39599609375
// sin, cos and tan give up (silently, not a number) at this magnitude.
inline constexpr double kTrigLimit = 0x1p52;
// sinh and cosh overflow at this magnitude.
inline constexpr double kHyperbolicLimit = 0x1.633cep+9;  // 710.4755859375

double sin(double x);
double cos(double x);
double tan(double x);
double asin(double x, MessageSink& err);
double acos(double x, MessageSink& err);
double atan(double x);

double sind(double x);
double cosd(double x);
double tand(double x);
double asind(double x, MessageSink& err);
double acosd(double x, MessageSink& err);
double atand(double x);

double sinh(double x, MessageSink& err);
double cosh(double x, MessageSink& err);
double tanh(double x);
double asinh(double x);
double acosh(double x, MessageSink& err);
double atanh(double x, MessageSink& err);

double abs(double x);
double exp(double x, MessageSink& err);
double ln(double x, MessageSink& err);
double log10(double x, MessageSink& err);
double log2(double x, MessageSink& err);
double sqrt(double x, MessageSink& err);
double cbrt(double x, MessageSink& err);
double ceil(double x);
double floor(double x);

// The "^" operator.
double power(double base, double exponent, MessageSink& err);

// Two-argument arctangent with `y` as the ordinate; ANGL swaps the roles.
double atan2(double y, double x, MessageSink& err);
double angl(double a, double b, MessageSink& err);
double atan2d(double y, double x, MessageSink& err);
double angld(double a, double b, MessageSink& err);
double hypot(double a, double b);
double step(double a, double b);

double sgn(double x);
double trunc_int(double x);  // INT: toward zero
// ROUND: halves away from zero, x +- 0.5 rounded to double first.
double round_half_away(double x);
double rtod(double x);
double dtor(double x);

}  // namespace tav::math
