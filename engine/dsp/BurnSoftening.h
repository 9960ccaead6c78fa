#pragma once

#include "FastMath.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace dsp
{
// (1 + drivenW^2)^-0.35: the level-dependent gain of the burn curve, 24 per
// stereo sample, the engine's largest cost.
//
// Its product with w feeds a signal that leaves the plug-in as a 32-bit
// float, so it is computed in single precision, eight values to a 256-bit
// register: exp2(-0.35 log2 y) with y = 1 + drivenW^2 = 2^e m, as straight-
// line code a loop compiles to SIMD. Relative error below 1.8e-7 (about one
// float ulp; BurnSaturatorTest sweeps it): the log's and the exponential's
// fits are good to 8e-9 and 4e-9, the rest is float rounding, which the
// steps below keep to a few roundings:
// - -0.35 e is split exactly as -7e / 20 = n + r / 20 with n and r whole
//   numbers, so the large part of the exponent loses nothing;
// - 2^f is evaluated only for |f| <= 1/2 + 2^-20.
// Beyond |drivenW| = 2^62 (y past float's range; only an input near float's
// largest value gets there) the whole call takes the double forms of
// FastMath.h, good to 1e-13. Audio thread; allocates nothing.
namespace softening
{
using Floats = Lanes8f;
using Words = std::uint32_t __attribute__ ((vector_size (32)));
using SignedWords = std::int32_t __attribute__ ((vector_size (32)));

inline constexpr double floatRangeLimit = 4611686018427387904.0; // 2^62: y stays below 2^125

// inFloat's constants, each in all eight lanes. They are defined in
// BurnSaturator.cpp, out of the compiler's sight here, so each use reads its
// operand from memory as it is; as literals, GCC copies every constant to a
// register once per call (a broadcast, or three instructions for a whole
// number), some twenty instructions per stereo sample.
struct Constants
{
    Words sqrtHalfBits, exponentMask;
    Floats one, minusOne, log0, log1, log2, minusSeven, twentieth, shifter, minusShifter, twenty;
    Floats exp0, exp1, exp2, exp3, exp4, exp5;
};
extern const Constants constants;

VARNELLE_INLINE Floats inFloat (const Floats& drivenW) noexcept
{
    const Constants& c = constants;
    const Floats y = c.one + drivenW * drivenW;

    // Subtracting the bits of sqrt(1/2) moves the exponent up by one exactly
    // when the mantissa is at or above sqrt(2); y >= 1, so nothing goes negative.
    const Words yBits = bitCast<Words> (y);
    const Words offset = yBits - c.sqrtHalfBits;
    const Floats e = __builtin_convertvector (bitCast<SignedWords> (offset >> 23), Floats);
    const Floats m = bitCast<Floats> (yBits - (offset & c.exponentMask));

    // -0.35 log2 m = s Q(s^2), s = (m - 1) / (m + 1), |s| < 0.172: Q is a
    // degree-2 fit of -0.35 (2 / ln 2) atanh(s) / s (s Q within 1.1e-8 of
    // the exponent, 8e-9 relative in the power: a tenth of the float
    // roundings, where another degree would cost each register a step).
    const Floats s = (m + c.minusOne) / (m + c.one);
    const Floats s2 = s * s;
    const Floats logPart = s * (c.log0 + s2 * (c.log1 + s2 * c.log2));

    // -0.35 e = k / 20 with k = -7 e exact; n the nearest whole number to the
    // whole exponent, then f = (k - 20 n) / 20 + logPart, whose first term is
    // exact before the one rounding of the division. The shifter is
    // 1.5 * 2^23 + 127: adding it rounds to a whole number and leaves that
    // number plus the exponent bias in the low mantissa bits.
    const Floats k = e * c.minusSeven;
    const Floats shifted = (k * c.twentieth + logPart) + c.shifter;
    const Floats n = shifted + c.minusShifter;
    const Floats f = (k - c.twenty * n) / c.twenty + logPart;

    // 2^f, |f| <= 0.52: a degree-6 fit (error below 3.4e-9).
    const Floats power = c.one + f * (c.exp0 + f * (c.exp1 + f * (c.exp2 + f * (c.exp3 + f * (c.exp4 + f * c.exp5)))));
    // n + 127 lands in the exponent field (n lies in -44 .. 0, so n + 127 has
    // no ninth bit; the shift drops the bits above it).
    return power * bitCast<Floats> (bitCast<Words> (shifted) << 23);
}

// The double forms, for values past floatRangeLimit.
template <typename V>
VARNELLE_INLINE V inDouble (V drivenW) noexcept
{
    return fast::expNonPositive (-0.35 * fast::logPositive (1.0 + drivenW * drivenW));
}

// Written lane by lane, which compilers turn into one conversion per half.
VARNELLE_INLINE Floats pairToFloat (Lanes4 low, Lanes4 high) noexcept
{
    return Floats { static_cast<float> (low[0]), static_cast<float> (low[1]), static_cast<float> (low[2]), static_cast<float> (low[3]),
                    static_cast<float> (high[0]), static_cast<float> (high[1]), static_cast<float> (high[2]), static_cast<float> (high[3]) };
}

VARNELLE_INLINE Lanes4 lowHalf (Floats x) noexcept { return Lanes4 { x[0], x[1], x[2], x[3] }; }
VARNELLE_INLINE Lanes4 highHalf (Floats x) noexcept { return Lanes4 { x[4], x[5], x[6], x[7] }; }
} // namespace softening

// The largest of the lanes (x itself for a single instance): two shuffles
// and two maxima, fewer operations than testing a compare's four lanes.
template <typename V>
VARNELLE_INLINE double largestLane (V x) noexcept
{
    if constexpr (std::is_same_v<V, double>)
    {
        return x;
    }
    else
    {
        const Lanes4 halves = laneMax (x, __builtin_shufflevector (x, x, 2, 3, 0, 1));
        return laneMax (halves, __builtin_shufflevector (halves, halves, 1, 0, 3, 2))[0];
    }
}

// N values of one lane type (double, one instance; Lanes4, the engine's four
// tape chains) at once. Lanes4 values go two to a float register; single
// values fill one register with up to eight. Every value gets the same float
// arithmetic either way, so lanes and single instances agree bit for bit.
// allWithinFloatRange: the caller's promise that no |drivenW| exceeds
// softening::floatRangeLimit (it may know from a bound on its inputs, which
// is cheaper than checking every value); if false, each value is checked.
template <typename V, std::size_t N>
VARNELLE_INLINE std::array<V, N> burnSoftening (const std::array<V, N>& drivenW, bool allWithinFloatRange) noexcept
{
    static_assert (std::is_same_v<V, double> || std::is_same_v<V, Lanes4>);
    static_assert (std::is_same_v<V, Lanes4> ? N % 2 == 0 : N <= 8);
    auto inFloat = [] (const std::array<V, N>& values) VARNELLE_INLINE_LAMBDA
    {
        std::array<V, N> softening;
        if constexpr (std::is_same_v<V, double>)
        {
            softening::Floats floats {};
            for (std::size_t i = 0; i < N; ++i)
                floats[i] = static_cast<float> (values[i]);
            const auto result = softening::inFloat (floats);
            for (std::size_t i = 0; i < N; ++i)
                softening[i] = static_cast<double> (result[i]);
        }
        else
        {
            for (std::size_t i = 0; i < N; i += 2)
            {
                const auto result = softening::inFloat (softening::pairToFloat (values[i], values[i + 1]));
                softening[i] = softening::lowHalf (result);
                softening[i + 1] = softening::highHalf (result);
            }
        }
        return softening;
    };

    if (__builtin_expect (allWithinFloatRange, true))
        return inFloat (drivenW);

    // Each value past the limit from the double forms, the others as always
    // (so a value's result never depends on its neighbours).
    std::array<V, N> clamped;
    for (std::size_t i = 0; i < N; ++i)
        clamped[i] = laneMin (laneAbs (drivenW[i]), splat<V> (softening::floatRangeLimit));
    auto result = inFloat (clamped);
    // Unrolled, so the compiler keeps drivenW where the float pass reads it
    // instead of storing a second copy for this loop on every call.
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i)
    {
        const V wide = softening::inDouble (drivenW[i]);
        result[i] = laneAbs (drivenW[i]) <= softening::floatRangeLimit ? result[i] : wide;
    }
    return result;
}

// The same, checking every value.
template <typename V, std::size_t N>
VARNELLE_INLINE std::array<V, N> burnSoftening (const std::array<V, N>& drivenW) noexcept
{
    V largest = laneAbs (drivenW[0]);
    for (std::size_t i = 1; i < N; ++i)
        largest = laneMax (largest, laneAbs (drivenW[i]));
    return burnSoftening (drivenW, largestLane (largest) <= softening::floatRangeLimit);
}

namespace softening
{
// softenedSum's other path, rare for lanes. (Out of line it would save the
// hot path a second stack copy of drivenW, but a call in the sample loop
// costs the whole loop more, the BURN 0 path included.)
template <typename V, std::size_t N>
VARNELLE_INLINE V sumOfChecked (const std::array<V, N>& drivenW, bool allWithinFloatRange) noexcept
{
    const auto softened = burnSoftening (drivenW, allWithinFloatRange);
    V sum = drivenW[0] * softened[0];
    for (std::size_t j = 1; j < N; ++j)
        sum += drivenW[j] * softened[j];
    return sum;
}
} // namespace softening

// The sum of drivenW[j] times its softening, j in order (the first a
// product, each next one added to it), as burnAndFollow takes it. For lanes
// in float range each pair's softenings go straight into the sum from the
// float pass, where the array form stores and reloads all of them: the same
// values and roundings, some dozen fewer instructions per stereo sample.
template <typename V, std::size_t N>
VARNELLE_INLINE V softenedSum (const std::array<V, N>& drivenW, bool allWithinFloatRange) noexcept
{
    if constexpr (std::is_same_v<V, Lanes4>)
    {
        if (__builtin_expect (allWithinFloatRange, true))
        {
            auto softenedPair = [&drivenW] (std::size_t i) VARNELLE_INLINE_LAMBDA { return softening::inFloat (softening::pairToFloat (drivenW[i], drivenW[i + 1])); };
            const auto first = softenedPair (0);
            V sum = drivenW[0] * softening::lowHalf (first);
            sum += drivenW[1] * softening::highHalf (first);
#pragma GCC unroll 8
            for (std::size_t i = 2; i < N; i += 2)
            {
                const auto result = softenedPair (i);
                sum += drivenW[i] * softening::lowHalf (result);
                sum += drivenW[i + 1] * softening::highHalf (result);
            }
            return sum;
        }
    }
    return softening::sumOfChecked (drivenW, allWithinFloatRange);
}

// count values, six at a time as the saturator passes them (for the tests).
inline void burnSoftening (const double* drivenW, double* softening, std::size_t count) noexcept
{
    for (std::size_t start = 0; start < count; start += 6)
    {
        std::array<double, 6> group {};
        const std::size_t n = std::min<std::size_t> (6, count - start);
        for (std::size_t i = 0; i < n; ++i)
            group[i] = drivenW[start + i];
        const auto result = burnSoftening (group);
        for (std::size_t i = 0; i < n; ++i)
            softening[start + i] = result[i];
    }
}
} // namespace dsp
