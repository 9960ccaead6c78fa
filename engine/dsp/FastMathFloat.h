#pragma once

#include <cstdint>
#include <cstring>

// Branch-free replacements for the single-precision library calls of the
// stereo enhancer's per-sample path: tanh, log10 and the sine and cosine of
// its slow oscillators.
// The library calls are long serial chains behind a call, which neither
// overlap nor vectorise; these are straight-line arithmetic (polynomials, bit
// manipulation, selects). Each widens its float argument to double, evaluates
// to about 1e-11 relative and rounds once at the end, so the float result is
// within 0.51 units in the last place of the exact value, at most 1 ulp from
// the correctly rounded float (tests/engine/dsp/FastMathFloatTest.cpp sweeps
// them and asserts at most 2). FMA contraction, as in the engine's AVX2 and
// AVX-512 builds of the sample loop, changes only the double roundings, some
// 2^-29 of a float ulp each, so no build can move them past that bound.
namespace dsp::fastf
{
inline std::uint64_t bitsOf (double value) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

inline double fromBits (std::uint64_t bits) noexcept
{
    double value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

inline constexpr std::uint64_t signBit = 0x8000000000000000ull;

// Adding 1.5 * 2^52 rounds to an integer and leaves it in the low mantissa bits.
inline constexpr double roundingShifter = 6755399441055744.0;

// exp z for -708 < z <= 0 (tanh passes -19..-0.25): z = n ln 2 + r,
// |r| <= ln(2) / 2, with ln 2 in two parts so that n * part is exact; the
// Taylor series of exp r to r^11 (cut below 7e-15), 2^n from n's bits.
inline double expNonPositive (double z) noexcept
{
    constexpr double ln2High = 6.93147180369123816490e-01; // n * ln2High exact for |n| < 2^20
    constexpr double ln2Low = 1.90821492927058770002e-10;
    const double shifted = z * 1.4426950408889634 + roundingShifter;
    const double n = shifted - roundingShifter;
    const double r = (z - n * ln2High) - n * ln2Low;

    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double c01 = 1.0 + r, c23 = 1.0 / 2.0 + r * (1.0 / 6.0), c45 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const double c67 = 1.0 / 720.0 + r * (1.0 / 5040.0), c89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const double c1011 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const double expR = ((c01 + r2 * c23) + r4 * (c45 + r2 * c67)) + r8 * (c89 + r2 * c1011);

    // n + 1023 lands in the exponent field.
    return expR * fromBits ((bitsOf (shifted) + 1023) << 52);
}

// tanh x for any float x (infinities give +-1). Below |x| = 1/8 its Taylor
// series to x^11 (cut below 6e-14 relative); above, (1 - e) / (1 + e) with
// e = exp(-2|x|), where the subtraction loses at most a factor 3.5 of
// relative accuracy. Past |x| = 9.5, tanh rounds to 1 in float.
inline float tanh (float value) noexcept
{
    const double x = value;
    const double a = fromBits (bitsOf (x) & ~signBit);
    const double x2 = x * x, x4 = x2 * x2;
    const double t01 = -1.0 / 3.0 + x2 * (2.0 / 15.0), t23 = -17.0 / 315.0 + x2 * (62.0 / 2835.0);
    const double t4 = -1382.0 / 155925.0;
    const double series = x + x * x2 * ((t01 + x4 * t23) + x4 * x4 * t4);

    const double e = expNonPositive (-2.0 * (a < 9.5 ? a : 9.5));
    const double large = (1.0 - e) / (1.0 + e);
    const double signedLarge = fromBits (bitsOf (large) | (bitsOf (x) & signBit));
    return static_cast<float> (a < 0.125 ? series : signedLarge);
}

// log10 y for float y > 0, subnormals included (the enhancer passes
// loudness + 1e-7). y = 2^e m, m in [sqrt(1/2), sqrt(2)), s = (m - 1) / (m + 1),
// |s| < 0.172, ln m = 2 atanh(s) by its Taylor series to s^13 (cut below
// 2e-12 relative); m - 1 is exact, so results near y = 1 keep their relative
// accuracy.
inline float log10Positive (float value) noexcept
{
    constexpr double ln2 = 6.93147180559945309417e-01;
    constexpr double log10OfE = 4.34294481903251827651e-01;
    const double y = value;
    // Subtracting the bits of sqrt(1/2) moves the exponent up by one exactly
    // when the mantissa is at or above sqrt(2), so e and m need no branch; the
    // shift keeps e's sign, and adding e's bits to the rounding shifter's
    // converts it to a double.
    const auto offset = static_cast<std::int64_t> (bitsOf (y) - 0x3fe6a09e667f3bcdull);
    const double e = fromBits (static_cast<std::uint64_t> (offset >> 52) + bitsOf (roundingShifter)) - roundingShifter;
    const double m = fromBits (bitsOf (y) - (static_cast<std::uint64_t> (offset) & 0xfff0000000000000ull));

    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s, s4 = s2 * s2;
    // atanh(s) / s - 1 = s^2 / 3 + s^4 / 5 + ... + s^12 / 13
    const double p01 = 1.0 / 3.0 + s2 * (1.0 / 5.0), p23 = 1.0 / 7.0 + s2 * (1.0 / 9.0);
    const double p45 = 1.0 / 11.0 + s2 * (1.0 / 13.0);
    const double series = (p01 + s4 * p23) + s4 * s4 * p45;
    const double lnM = 2.0 * s + 2.0 * s * s2 * series;

    return static_cast<float> ((e * ln2 + lnM) * log10OfE);
}

struct SinCos
{
    float sin, cos;
};

// sin and cos of 2 pi c for a phase c in cycles, |c| < 2^20 (the oscillators
// keep theirs in [0, 1)). Working in cycles makes the reduction exact:
// c = k / 4 + r with |r| <= 1/8 leaves no rounding, so the zeros at half
// cycles come out exact and their neighbours keep full relative accuracy.
// Then x = 2 pi r, |x| <= pi/4, the Taylor series of sin x to x^11 and of
// cos x to x^12 (cut below 1e-11), swapped and signed by k mod 4.
inline SinCos sinCosCycles (float cycles) noexcept
{
    constexpr double twoPi = 6.28318530717958647693;
    const double c = cycles;
    const double shifted = c * 4.0 + roundingShifter;
    const double k = shifted - roundingShifter;
    const auto quadrant = bitsOf (shifted);
    const double x = (c - k * 0.25) * twoPi;

    const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    // sin x = x (1 - x^2/3! + ... - x^10/11!), cos x = 1 - x^2/2! + ... + x^12/12!
    const double s01 = 1.0 - x2 * (1.0 / 6.0), s23 = 1.0 / 120.0 - x2 * (1.0 / 5040.0);
    const double s45 = 1.0 / 362880.0 - x2 * (1.0 / 39916800.0);
    const double sinX = x * ((s01 + x4 * s23) + x8 * s45);
    const double c01 = 1.0 - x2 * 0.5, c23 = 1.0 / 24.0 - x2 * (1.0 / 720.0);
    const double c45 = 1.0 / 40320.0 - x2 * (1.0 / 3628800.0), c6 = 1.0 / 479001600.0;
    const double cosX = (c01 + x4 * c23) + x8 * (c45 + x4 * c6);

    // Quadrant k: sin(x + k pi/2) is sin x, cos x, -sin x, -cos x for k mod 4
    // = 0..3, and cos(x + k pi/2) is cos x, -sin x, -cos x, sin x.
    const bool odd = (quadrant & 1) != 0;
    const double sinValue = fromBits (bitsOf (odd ? cosX : sinX) ^ ((quadrant & 2) << 62));
    const double cosValue = fromBits (bitsOf (odd ? sinX : cosX) ^ (((quadrant + 1) & 2) << 62));
    return { static_cast<float> (sinValue), static_cast<float> (cosValue) };
}

inline float sinCycles (float cycles) noexcept
{
    return sinCosCycles (cycles).sin;
}
} // namespace dsp::fastf
