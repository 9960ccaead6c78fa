#pragma once

#include "FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Branch-free replacements for the single-precision library calls of the
// stereo enhancer's per-sample path: tanh, log10 and the sine and cosine of
// its slow oscillators.
// The library calls are serial chains behind a call, which neither overlap
// nor vectorise; these are straight-line arithmetic (polynomials, bit
// manipulation, min and masks; no select a compiler could turn into a
// branch). Each widens its float argument to double, evaluates to 3e-11
// relative or better and rounds once at the end, so the float result is
// within 0.501 units in the last place of the exact value: the correctly
// rounded float or, next to a tie, its neighbour (FastMathFloatTest sweeps
// them and asserts at most 2 ulp). FMA contraction, as in the engine's AVX2
// and AVX-512 builds of the sample loop, only changes double roundings of
// some 2^-29 float ulp, so no build moves them past that bound.
namespace dsp::fastf
{
// The bit helpers and the rounding shifter of the double forms.
using fast::bitsOf;
using fast::fromBits;
using fast::roundingShifter;

// tanh x for any float x (infinities give +-1), from m = expm1(-2|x|):
// tanh |x| = -m / (2 + m), one formula from 0 up, since expm1 keeps its
// relative accuracy near 0 where exp(-2|x|) - 1 would cancel. Past |x| = 9.5
// tanh rounds to 1 in float, so |x| is clamped there. -2|x| log2(e) = n + f,
// |f| <= 1/2, n an integer; 2^f - 1 = f P(f) with P a degree-7 Chebyshev
// fit (error below 4e-12, 6e-12 relative); m = 2^n (2^f - 1) + (2^n - 1),
// whose product and 2^n - 1 are exact, so only the sum rounds.
// Also for several arguments, widened to double, as the lanes of a vector
// (V = Lanes4), each lane with exactly the single value's arithmetic; the
// result is still in double, for the caller to round.
template <typename V>
VARNELLE_INLINE V tanhOf (V x) noexcept
{
    using Bits = LaneBits<V>;
    // (For a single value as std::fabs and std::copysign, which stay in
    // vector registers; the bit forms go through integer registers.)
    V a;
    if constexpr (std::is_same_v<V, double>)
        a = laneMin (std::fabs (x), 9.5);
    else
        a = laneMin (laneAbs (x), splat<V> (9.5));
    const V t = a * -2.8853900817779268; // -2 log2(e): t's roundings cost m 2e-14 relative at most
    const V shifted = t + roundingShifter;
    const V f = t - (shifted - roundingShifter);

    constexpr double p0 = 6.93147180556832413528e-1, p1 = 2.40226506958885021339e-1;
    constexpr double p2 = 5.55041090632586661187e-2, p3 = 9.61812913523613973569e-3;
    constexpr double p4 = 1.33334784736854152811e-3, p5 = 1.54034751865307858465e-4;
    constexpr double p6 = 1.53037007113656939392e-5, p7 = 1.32508055175022493889e-6;
    const V f2 = f * f, f4 = f2 * f2;
    const V p01 = p0 + f * p1, p23 = p2 + f * p3, p45 = p4 + f * p5, p67 = p6 + f * p7;
    const V powerMinusOne = f * ((p01 + f2 * p23) + f4 * (p45 + f2 * p67));

    // n + 1023 lands in the exponent field.
    const V scale = bitCast<V> ((bitCast<Bits> (shifted) + 1023) << 52);
    const V m = scale * powerMinusOne + (scale - 1.0);
    const V twoPlusM = scale * powerMinusOne + (scale + 1.0); // 2 + m beside m, not after it
    // m carries the sign of x (a copysign, as bits).
    if constexpr (std::is_same_v<V, double>)
        return std::copysign (m, x) / twoPlusM;
    else
    {
        const V signedM = bitCast<V> ((bitCast<Bits> (m) & 0x7fffffffffffffffull) | (bitCast<Bits> (x) & 0x8000000000000000ull));
        return signedM / twoPlusM;
    }
}

inline float tanh (float value) noexcept
{
    return static_cast<float> (tanhOf (static_cast<double> (value)));
}

// log10 y for float y > 0, subnormals included (the enhancer passes
// loudness + 1e-7). y = 2^e m, m in [sqrt(1/2), sqrt(2)), s = (m - 1) / (m + 1),
// |s| < 0.172, ln m = 2 atanh(s) = 2 s (1 + s^2 Q(s^2)) with Q a degree-3
// Chebyshev fit (error below 6e-10, so 2e-11 relative in ln m); m - 1 is
// exact, so results near y = 1 keep their relative accuracy.
inline float log10Positive (float value) noexcept
{
    constexpr double log10Of2 = 3.01029995663981195214e-01;
    const double y = value;
    // Subtracting the bits of sqrt(1/2) moves the exponent up by one exactly
    // when the mantissa is at or above sqrt(2), so e and m need no branch; the
    // shift keeps e's sign, and adding e's bits to the rounding shifter's
    // converts it to a double.
    const auto offset = static_cast<std::int64_t> (bitsOf (y) - 0x3fe6a09e667f3bcdull);
    const double e = fromBits (static_cast<std::uint64_t> (offset >> 52) + bitsOf (roundingShifter)) - roundingShifter;
    const double m = fromBits (bitsOf (y) - (static_cast<std::uint64_t> (offset) & 0xfff0000000000000ull));

    const double s = (m - 1.0) / (m + 1.0);
    // log10 m = 2 log10(e) atanh(s): the coefficients are Q's times 2 log10(e).
    constexpr double twoLog10OfE = 8.68588963806503655302e-01;
    constexpr double q0 = 2.89529654115021610001e-1, q1 = 1.73718321904855501001e-1;
    constexpr double q2 = 1.23994639341802138657e-1, q3 = 1.01322931722654764769e-1;
    const double s2 = s * s, s4 = s2 * s2;
    const double log10M = s * (twoLog10OfE + s2 * ((q0 + s2 * q1) + s4 * (q2 + s2 * q3)));

    return static_cast<float> (e * log10Of2 + log10M);
}

// sin 2 pi c for a phase c in cycles, |c| < 2^50 (the oscillators keep
// theirs in [0, 1)). Working in cycles makes the reduction exact:
// c = j / 2 + r with |r| <= 1/4 leaves no rounding, so the zeros at half
// cycles come out exact and their neighbours keep full relative accuracy.
// Then sin 2 pi c = (-1)^j r S(r^2), S a degree-5 Chebyshev fit (error below
// 1.1e-10, 3e-11 relative). Takes a double so that a float phase plus a
// quarter cycle, for the cosine, is exact (for phases above 2^-28; below,
// the cosine is 1 either way).
// Also for several phases as the lanes of a vector (V = Lanes4), each lane
// with exactly the single value's arithmetic.
template <typename V>
VARNELLE_INLINE V sinOfCycles (V cycles) noexcept
{
    const V shifted = cycles * 2.0 + roundingShifter;
    const V r = cycles - (shifted - roundingShifter) * 0.5;

    constexpr double s0 = 6.28318530707226406276, s1 = -4.1341702116744000156e+1, s2 = 8.16052261740296610626e+1;
    constexpr double s3 = -7.67042798760426214966e+1, s4 = 4.20097793031539072763e+1, s5 = -1.43939662954559405866e+1;
    const V u = r * r, u2 = u * u;
    const V sinR = r * ((s0 + u * s1) + u2 * ((s2 + u * s3) + u2 * (s4 + u * s5)));

    // j's lowest bit is the lowest mantissa bit of `shifted`; it flips the sign.
    using Bits = LaneBits<V>;
    return bitCast<V> (bitCast<Bits> (sinR) ^ (bitCast<Bits> (shifted) << 63));
}

inline float sinCycles (float cycles) noexcept
{
    return static_cast<float> (sinOfCycles (static_cast<double> (cycles)));
}

inline float cosCycles (float cycles) noexcept
{
    return static_cast<float> (sinOfCycles (static_cast<double> (cycles) + 0.25));
}

// N sines at once, for phases (or phases plus a quarter) given in double: one
// loop over the same straight-line code, which compilers turn into vector code.
template <std::size_t N>
inline std::array<float, N> sinCycles (const std::array<double, N>& cycles) noexcept
{
    std::array<float, N> sines {};
    for (std::size_t i = 0; i < N; ++i)
        sines[i] = static_cast<float> (sinOfCycles (cycles[i]));
    return sines;
}
} // namespace dsp::fastf
