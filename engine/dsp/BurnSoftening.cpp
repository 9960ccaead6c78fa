#include "BurnSoftening.h"

#include <cstdint>
#include <cstring>

// The burn saturator needs 24 of these powers per stereo sample, half the
// engine's time when done with std::exp and std::log one by one. The library
// calls are long serial chains the CPU cannot overlap and the compiler cannot
// vectorise; this loop is straight-line arithmetic on the bits of the double,
// so GCC turns it into SIMD code and independent values run side by side.
// y^-0.35 = exp(-0.35 ln y), with
//   ln y = e ln 2 + 2 atanh(s), y = 2^e m, m in [sqrt(1/2), sqrt(2)), s = (m - 1) / (m + 1), |s| < 0.172,
//   exp z = 2^n exp(r), n = round(z / ln 2), |r| <= ln(2) / 2.
// Both series are plain Taylor series (no tables), cut where the next term is
// below 1e-16, and evaluated by Estrin's scheme for a short dependency chain.
namespace
{
std::uint64_t bitsOf (double value) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

double fromBits (std::uint64_t bits) noexcept
{
    double value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// ln 2 split so that n * ln2High is exact for |n| < 2^20.
constexpr double ln2High = 6.93147180369123816490e-01;
constexpr double ln2Low = 1.90821492927058770002e-10;
constexpr double twoTo52 = 4503599627370496.0;
// Adding 1.5 * 2^52 rounds to an integer and leaves it in the low mantissa bits.
constexpr double roundingShifter = 6755399441055744.0;

// ln y for finite y >= 1.
double logAtLeastOne (double y) noexcept
{
    // Subtracting the bits of sqrt(1/2) moves the exponent up by one exactly
    // when the mantissa is at or above sqrt(2), so e and m need no branch.
    const std::uint64_t offset = bitsOf (y) - 0x3fe6a09e667f3bcdull;
    const double e = fromBits ((offset >> 52) | 0x4330000000000000ull) - twoTo52;
    const double m = fromBits (bitsOf (y) - (offset & 0xfff0000000000000ull));

    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    // atanh(s) / s - 1 = s^2 / 3 + s^4 / 5 + ... + s^18 / 19
    const double p01 = 1.0 / 3.0 + s2 * (1.0 / 5.0), p23 = 1.0 / 7.0 + s2 * (1.0 / 9.0);
    const double p45 = 1.0 / 11.0 + s2 * (1.0 / 13.0), p67 = 1.0 / 15.0 + s2 * (1.0 / 17.0);
    const double series = (p01 + s4 * p23) + s8 * ((p45 + s4 * p67) + s8 * (1.0 / 19.0));
    const double lnM = 2.0 * s + 2.0 * s * s2 * series;

    return (e * ln2High + lnM) + e * ln2Low;
}

// exp z for -709 < z <= 0.
double expNonPositive (double z) noexcept
{
    const double shifted = z * 1.4426950408889634 + roundingShifter;
    const double n = shifted - roundingShifter;
    const double r = (z - n * ln2High) - n * ln2Low;

    // 1 + r + r^2 / 2! + ... + r^12 / 12!
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double c01 = 1.0 + r, c23 = 1.0 / 2.0 + r * (1.0 / 6.0), c45 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const double c67 = 1.0 / 720.0 + r * (1.0 / 5040.0), c89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const double c1011 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0), c12 = 1.0 / 479001600.0;
    const double expR = ((c01 + r2 * c23) + r4 * (c45 + r2 * c67)) + r8 * ((c89 + r2 * c1011) + r4 * c12);

    // 2^n from n's bits in the shifted value: n + 1023 lands in the exponent field.
    return expR * fromBits ((bitsOf (shifted) + 1023) << 52);
}
} // namespace

namespace dsp
{
void burnSoftening (const double* drivenW, double* softening, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        softening[i] = expNonPositive (-0.35 * logAtLeastOne (1.0 + drivenW[i] * drivenW[i]));
}
} // namespace dsp
