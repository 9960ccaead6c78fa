#pragma once

#include "Smoothing.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Several instances of one stage as the lanes of one vector. The engine runs
// four tape chains per sample (loop left, loop right, output left, output
// right); held as one vector of four doubles, each step of a stage is one
// vector operation for all four, compares are masks and choices selects, so
// the chains overlap in the processor instead of running one after the other.
//
// A stage's code is written once for a lane type V: double (one instance, as
// the tests and the single-channel paths use it), Lanes2 or Lanes4. Each lane does
// exactly the operations a single instance does, in the same order, so lanes
// and single instances give the same bits in the same build.
//
// GCC and Clang lower the 32-byte vector to two SSE2 registers on the x86-64
// baseline and to one AVX register where the engine's sample loop is built for
// AVX2 or AVX-512; on aarch64 to two NEON registers. Everything that takes a
// lane vector is forced inline, so it never crosses a call between builds for
// different units.
namespace dsp
{
using Lanes4 = double __attribute__ ((vector_size (32)));
using Lanes4Mask = std::int64_t __attribute__ ((vector_size (32))); // a compare's result: all ones where true
using Lanes8 = double __attribute__ ((vector_size (64))); // two Lanes4 side by side: one register with AVX-512
using Lanes2 = double __attribute__ ((vector_size (16)));
using Lanes4f = float __attribute__ ((vector_size (16))); // the stereo enhancer's float lanes
using Lanes8f = float __attribute__ ((vector_size (32)));

// The unsigned 64-bit integers as wide as a lane type, for bit work. (GCC
// ignores a vector size that depends on a template parameter, so each lane
// type names its own.)
template <typename V>
struct LaneTraits;
template <>
struct LaneTraits<double> { using Bits = std::uint64_t; };
template <>
struct LaneTraits<Lanes2> { using Bits = std::uint64_t __attribute__ ((vector_size (16))); };
template <>
struct LaneTraits<Lanes4> { using Bits = std::uint64_t __attribute__ ((vector_size (32))); };
template <>
struct LaneTraits<Lanes8> { using Bits = std::uint64_t __attribute__ ((vector_size (64))); };

template <typename V>
using LaneBits = typename LaneTraits<V>::Bits;

// The same bits seen as another type of the same size.
template <typename To, typename From>
VARNELLE_INLINE To bitCast (From value) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To result;
    std::memcpy (&result, &value, sizeof result);
    return result;
}

// Sets one lane of a vector, or the value itself for a single instance.
template <typename V, typename T>
inline void setLane (V& lanes, std::size_t lane, T value) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        lanes = value;
    else
        lanes[lane] = value;
}

// A value in every lane (exact: x - 0 is x, -0 included).
template <typename V>
VARNELLE_INLINE V splat (double x) noexcept
{
    return x - V {};
}

// The comparisons below give bool for double and a mask for a vector; the
// choice a ? b : c then works alike on both.
template <typename V>
VARNELLE_INLINE V laneAbs (V x) noexcept
{
    return bitCast<V> (bitCast<LaneBits<V>> (x) & 0x7fffffffffffffffull);
}

// As std::min and std::max: the first argument where the two compare equal.
template <typename V>
VARNELLE_INLINE V laneMin (V a, V b) noexcept
{
    return b < a ? b : a;
}

template <typename V>
VARNELLE_INLINE V laneMax (V a, V b) noexcept
{
    return a < b ? b : a;
}

// As std::clamp.
template <typename V>
VARNELLE_INLINE V laneClamp (V x, double low, double high) noexcept
{
    const V lo = splat<V> (low), hi = splat<V> (high);
    return x < lo ? lo : (hi < x ? hi : x);
}
} // namespace dsp
