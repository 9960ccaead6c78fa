#pragma once

#include "Lanes.h"

#include <cstdint>
#include <cstring>

// Branch-free replacements for std::sin, std::tanh, std::exp and std::log on
// the audio thread.
// The library calls are long serial chains that neither overlap nor
// vectorise; these are straight-line arithmetic, so a loop over several
// values compiles to SIMD code. Both stay within a few units in the last
// place of the library's double result (the engine's tests sweep the inputs
// the engine feeds them and assert 1e-7 relative; measured about 1e-15).
// exp, log and tanh take a lane type (double or Lanes4, see Lanes.h): each
// lane gets exactly the single value's arithmetic.
namespace dsp::fast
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

// Adding 1.5 * 2^52 rounds to an integer and leaves it in the low mantissa bits.
inline constexpr double roundingShifter = 6755399441055744.0;

// sin x for 0 <= x < 2^20 (the oscillators pass phases below 4 pi).
// x = k pi/2 + r, |r| <= pi/4, with pi/2 in three parts so that k * part is
// exact and r keeps its relative accuracy next to the zeros; then the Taylor
// series of sin r or cos r (cut below 1e-17) picked and signed by k mod 4.
template <typename V>
VARNELLE_INLINE V sine (V x) noexcept
{
    constexpr double halfPi1 = 1.57079632673412561417e+00; // 33 significant bits
    constexpr double halfPi2 = 6.07710050630396597660e-11; // 33 significant bits
    constexpr double halfPi3 = 2.02226624879595063154e-21;
    const V shifted = x * 0.63661977236758134308 + roundingShifter;
    const V k = shifted - roundingShifter;
    const auto quadrant = bitCast<LaneBits<V>> (shifted);
    const V r = ((x - k * halfPi1) - k * halfPi2) - k * halfPi3;

    const V r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    // sin r = r (1 - r^2/3! + ... - r^14/15!), cos r = 1 - r^2/2! + ... + r^16/16!
    const V s01 = 1.0 - r2 * (1.0 / 6.0), s23 = 1.0 / 120.0 - r2 * (1.0 / 5040.0);
    const V s45 = 1.0 / 362880.0 - r2 * (1.0 / 39916800.0), s67 = 1.0 / 6227020800.0 - r2 * (1.0 / 1307674368000.0);
    const V sinR = r * ((s01 + r4 * s23) + r8 * (s45 + r4 * s67));
    const V c01 = 1.0 - r2 * 0.5, c23 = 1.0 / 24.0 - r2 * (1.0 / 720.0);
    const V c45 = 1.0 / 40320.0 - r2 * (1.0 / 3628800.0), c67 = 1.0 / 479001600.0 - r2 * (1.0 / 87178291200.0);
    const V cosR = ((c01 + r4 * c23) + r8 * (c45 + r4 * c67)) + r8 * r8 * (1.0 / 20922789888000.0);

    const V value = (quadrant & 1) != 0 ? cosR : sinR;
    return bitCast<V> (bitCast<LaneBits<V>> (value) ^ ((quadrant & 2) << 62));
}

// exp z for -709 < z < 709 (named for the saturator's use, z <= 0; the
// compressor's make-up gains are small and positive): z = n ln 2 + r, |r| <= ln(2) / 2, Taylor series of
// exp r to r^12 (cut below 1e-16), 2^n from n's bits.
template <typename V>
VARNELLE_INLINE V expNonPositive (V z) noexcept
{
    constexpr double ln2High = 6.93147180369123816490e-01; // n * ln2High exact for |n| < 2^20
    constexpr double ln2Low = 1.90821492927058770002e-10;
    const V shifted = z * 1.4426950408889634 + roundingShifter;
    const V n = shifted - roundingShifter;
    const V r = (z - n * ln2High) - n * ln2Low;

    const V r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const V c01 = 1.0 + r, c23 = 1.0 / 2.0 + r * (1.0 / 6.0), c45 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const V c67 = 1.0 / 720.0 + r * (1.0 / 5040.0), c89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const V c1011 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    constexpr double c12 = 1.0 / 479001600.0;
    const V expR = ((c01 + r2 * c23) + r4 * (c45 + r2 * c67)) + r8 * ((c89 + r2 * c1011) + r4 * c12);

    // n + 1023 lands in the exponent field.
    return expR * bitCast<V> ((bitCast<LaneBits<V>> (shifted) + 1023) << 52);
}

// ln y for normal, finite y > 0: y = 2^e m, m in [sqrt(1/2), sqrt(2)),
// s = (m - 1) / (m + 1), |s| < 0.172, ln m = 2 atanh(s) by its Taylor series
// to s^19 (cut below 1e-16).
template <typename V>
VARNELLE_INLINE V logPositive (V y) noexcept
{
    constexpr double ln2High = 6.93147180369123816490e-01;
    constexpr double ln2Low = 1.90821492927058770002e-10;
    using Bits = LaneBits<V>;
    // Subtracting the bits of sqrt(1/2) moves the exponent up by one exactly
    // when the mantissa is at or above sqrt(2), so e and m need no branch.
    // Flipping the sign bit before a plain shift gives e + 2048 (AVX2 has no
    // arithmetic shift of 64-bit lanes); adding that to the rounding
    // shifter's bits converts it to a double.
    const Bits yBits = bitCast<Bits> (y);
    const Bits offset = yBits - 0x3fe6a09e667f3bcdull;
    const V e = bitCast<V> (((offset ^ 0x8000000000000000ull) >> 52) + bitsOf (roundingShifter)) - (roundingShifter + 2048.0);
    const V m = bitCast<V> (yBits - (offset & 0xfff0000000000000ull));

    const V s = (m - 1.0) / (m + 1.0);
    const V s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    // atanh(s) / s - 1 = s^2 / 3 + s^4 / 5 + ... + s^18 / 19
    const V p01 = 1.0 / 3.0 + s2 * (1.0 / 5.0), p23 = 1.0 / 7.0 + s2 * (1.0 / 9.0);
    const V p45 = 1.0 / 11.0 + s2 * (1.0 / 13.0), p67 = 1.0 / 15.0 + s2 * (1.0 / 17.0);
    const V series = (p01 + s4 * p23) + s8 * ((p45 + s4 * p67) + s8 * (1.0 / 19.0));
    const V lnM = 2.0 * s + 2.0 * s * s2 * series;

    return (e * ln2High + lnM) + e * ln2Low;
}

// tanh x for finite x. Below |x| = 1/8 its Taylor series (to x^15, cut below
// 1e-17 relative); above, (1 - e) / (1 + e) with e = exp(-2|x|), where the
// subtraction loses at most a factor 3.5 of relative accuracy. Past |x| = 20
// tanh is 1 in double.
template <typename V>
VARNELLE_INLINE V tanh (V x) noexcept
{
    const V a = laneAbs (x);
    const V x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const V t01 = -1.0 / 3.0 + x2 * (2.0 / 15.0), t23 = -17.0 / 315.0 + x2 * (62.0 / 2835.0);
    const V t45 = -1382.0 / 155925.0 + x2 * (21844.0 / 6081075.0);
    constexpr double t6 = -929569.0 / 638512875.0;
    const V series = x + x * x2 * ((t01 + x4 * t23) + x8 * (t45 + x4 * t6));

    const V e = expNonPositive (-2.0 * laneMin (a, splat<V> (20.0)));
    const V large = (1.0 - e) / (1.0 + e);
    using Bits = LaneBits<V>;
    const V signedLarge = bitCast<V> (bitCast<Bits> (large) | (bitCast<Bits> (x) & 0x8000000000000000ull));
    return a < 0.125 ? series : signedLarge;
}

// tanh x for finite x in one formula, so no second branch is computed and
// thrown away: tanh x = -m / (2 + m) with m = expm1(-2x), whose relative
// accuracy near 0 needs no Taylor branch of its own. x is clamped to
// [-20, 20] (tanh is 1 in double past 20), so 2^n stays in range; both signs
// go through expm1, so no sign has to be put back. -2x = n ln 2 + r,
// |r| <= ln(2) / 2, expm1 r = r + r^2 q(r) with q a degree-9 Chebyshev fit
// of (expm1 r - r) / r^2 (error below 1.1e-16, so 5e-17 relative in
// expm1 r); m = 2^n expm1(r) + (2^n - 1), whose product and 2^n - 1 are
// exact (n >= -58 rounds 2^n - 1 by 2^-58 at most), and 2 + m is formed
// beside m, not from it, so each rounds once. About 30 operations against
// the 50 of tanh above (fewer, but in a longer chain); within a few units
// in the last place alike.
template <typename V>
VARNELLE_INLINE V tanhOneFormula (V x) noexcept
{
    constexpr double ln2High = 6.93147180369123816490e-01; // n * ln2High exact for |n| < 2^20
    constexpr double ln2Low = 1.90821492927058770002e-10;
    const V t = -2.0 * laneClamp (x, -20.0, 20.0);
    const V shifted = t * 1.4426950408889634 + roundingShifter;
    const V n = shifted - roundingShifter;
    const V r = (t - n * ln2High) - n * ln2Low;

    // Horner's order: each step takes one constant, which x86 reads from
    // memory within the multiply-add (a pair of constants costs a load).
    V q = 2.762007588032101e-07 + r * 2.5100375832820886e-08;
    for (const double c : { 2.755726848030948e-06, 2.4801521322367984e-05, 1.9841269863040545e-04, 1.3888888917196719e-03,
                            8.333333333330065e-03, 4.1666666666624164e-02, 1.6666666666666669e-01, 5.000000000000001e-01 })
        q = c + r * q;
    const V expm1R = r + (r * r) * q;

    // n + 1023 lands in the exponent field.
    const V scale = bitCast<V> ((bitCast<LaneBits<V>> (shifted) + 1023) << 52);
    const V minusM = (1.0 - scale) - scale * expm1R;
    const V twoPlusM = scale * expm1R + (scale + 1.0);
    return minusM / twoPlusM;
}
} // namespace dsp::fast
