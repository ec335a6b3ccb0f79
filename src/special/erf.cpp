#include "special/erf.h"

#include <cmath>

#include "runtime/faults.h"
#include "runtime/mathlib.h"
#include "special/horner.h"

namespace tav::special {
namespace {

// Where each function switches to the other one.
constexpr double kSwitchOver = 2;

// erf(x) = x * sum a[i] t^i with t = x^2/2 - 1, for |x| <= 2.
constexpr double kErfTerms[20] = {
    0x1.5990d95f8c2b3p-1,  // 0.674933236039655
    -0x1.0b60e85d30896p-2,  // -0.2611118609312454
    0x1.e962f50e23151p-4,  // 0.11947913860985195
    -0x1.8ea53db5a718ep-5,  // -0.048662777449155134
    0x1.18a17bf1510c6p-6,  // 0.017128344571816688
    -0x1.5712a483d193ep-8,  // -0.0052348758361573915
    0x1.705616d993317p-10,  // 0.0014050914236520323
    -0x1.5f6c68418c117p-12,  // -0.000335143533535935
    0x1.2d27beea81c10p-14,  // 7.180100843849646e-05
    -0x1.d3f5942e31b4bp-17,  // -1.3946273693566559e-05
    0x1.4c4be9223b29ap-19,  // 2.475802049697819e-06
    -0x1.b256c011c0cf1p-22,  // -4.045095930301312e-07
    0x1.06d55bcc560a4p-24,  // 6.11956771414692e-08
    -0x1.28185132acae5p-27,  // -8.617498358430798e-09
    0x1.37f033cac8888p-30,  // 1.13482488917751e-09
    -0x1.349155f460699p-33,  // -1.4032035224456712e-10
    0x1.1f4e27be623d6p-36,  // 1.6331415164389066e-11
    -0x1.fa7fcb1943309p-40,  // -1.7994466105262306e-12
    0x1.bc225aa8ce794p-43,  // 1.9723520410360488e-13
    -0x1.6029187794c25p-46,  // -1.9548836415668507e-14
};

// erfc(x) = e^(-x^2) / |x| * sum b[i] t^i with t = (10.5 - x^2) / (2.5 + x^2),
// for |x| >= 2.
constexpr double kErfcTerms[22] = {
    0x1.14b7ce18a9cd0p-1,  // 0.5404648213488148
    -0x1.ac778f697882dp-6,  // -0.026151552248741595
    -0x1.7a3d2d9b762e8p-9,  // -0.0028857343838634038
    -0x1.15889c392822ap-11,  // -0.0005293533969457688
    -0x1.66568c03b9f08p-14,  // -8.543445442976358e-05
    -0x1.25713bf5711a7p-16,  // -1.749052531409422e-05
    -0x1.9ae5a863b9e15p-19,  // -3.061421965589381e-06
    -0x1.70ed04153809bp-21,  // -6.871779329141623e-07
    -0x1.fc8671ec4e9f7p-24,  // -1.1840024400226912e-07
    -0x1.0586f2d31b501p-25,  // -3.0445766485050835e-08
    -0x1.34919e6bf1de4p-28,  // -4.490267362746573e-09
    -0x1.abd68a9886f7fp-30,  // -1.5564657671501534e-09
    -0x1.0c4eaea264993p-33,  // -1.2201205764025495e-10
    -0x1.be92ff1816ecbp-34,  // -1.0153921833240473e-10
    0x1.5deda7fa8f32bp-38,  // 4.972780863031908e-12
    -0x1.344708612b62ap-37,  // -8.761772722097716e-12
    0x1.d5a91b89f4354p-39,  // 3.337139108765542e-12
    -0x1.113d7973f3ce0p-39,  // -1.9414879266916494e-12
    -0x1.50c6a0ad32a90p-42,  // -2.991170770890939e-13
    0x1.d91e291f53d6dp-43,  // 2.1010651661939755e-13
    0x1.7f4b80839c351p-42,  // 3.404342849574056e-13
    -0x1.8689c638de58fp-43,  // -1.7343379216321953e-13
};

double erf_series(double x)
{
    double t = to_double(static_cast<long double>(x) * x / 2 - 1);
    return to_double(static_cast<long double>(x) * horner(kErfTerms, t));
}

double erfc_series(double x2)
{
    double t = to_double((10.5L - x2) / (2.5L + x2));
    return horner(kErfcTerms, t);
}

}  // namespace

double erf(double x, MessageSink& err)
{
    double magnitude = std::fabs(x);
    if (magnitude > kSwitchOver) {
        double r = to_double(1 - static_cast<long double>(erfc(magnitude, err)));
        return x < 0 ? -r : r;
    }
    return erf_series(x);
}

double erfc(double x, MessageSink& err)
{
    if (std::isnan(x)) return x;
    double magnitude = std::fabs(x);
    if (magnitude < kSwitchOver) return to_double(1 - static_cast<long double>(erf(x, err)));
    bool negative = x < 0;
    long double square = static_cast<long double>(x) * x;
    // Far beyond the point where the exponential is cut off to 0, and
    // beyond the double range the square would be stored in.
    if (square > kLargest) return negative ? 2 : 0;
    double x2 = to_double(square);
    double r = to_double(static_cast<long double>(math::exp(-x2, err)) * erfc_series(x2) / magnitude);
    return negative ? to_double(2 - static_cast<long double>(r)) : r;
}

}  // namespace tav::special
