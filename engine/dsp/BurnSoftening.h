#pragma once

#include "FastMath.h"

#include <array>
#include <cstddef>
#include <type_traits>

namespace dsp
{
// (1 + drivenW^2)^-0.35, for one value or lane vector, or for count values: the level-dependent
// gain of the burn curve, 24 per stereo sample, the engine's largest cost.
// As exp(-0.35 ln y) with the straight-line forms of FastMath.h, so the loop
// compiles to SIMD code and independent values run side by side. drivenW must
// be finite. Relative error below 1e-13 against std::pow (about 1e-16 for the
// levels audio reaches). Inline, so the engine's wide-vector build of its
// sample loop gets wide code here too. Audio thread; allocates nothing.
template <typename V>
VARNELLE_INLINE V burnSoftening (V drivenW) noexcept
{
    return fast::expNonPositive (-0.35 * fast::logPositive (1.0 + drivenW * drivenW));
}

// Several values of one lane type at once. With pairLanes, four-lane values
// go two to a Lanes8, which AVX-512 holds in one register, halving the
// softening's instructions there; narrower builds gain nothing from the
// pairing and pay for it, so they leave it off.
template <bool pairLanes, typename V, std::size_t N>
VARNELLE_INLINE std::array<V, N> burnSoftening (const std::array<V, N>& drivenW) noexcept
{
    std::array<V, N> softening;
    if constexpr (pairLanes && std::is_same_v<V, Lanes4> && N % 2 == 0)
    {
        for (std::size_t i = 0; i < N; i += 2)
        {
            const auto pair = bitCast<Lanes8> (std::array<Lanes4, 2> { drivenW[i], drivenW[i + 1] });
            const auto result = bitCast<std::array<Lanes4, 2>> (burnSoftening (pair));
            softening[i] = result[0];
            softening[i + 1] = result[1];
        }
    }
    else
    {
        for (std::size_t i = 0; i < N; ++i)
            softening[i] = burnSoftening (drivenW[i]);
    }
    return softening;
}

inline void burnSoftening (const double* drivenW, double* softening, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        softening[i] = burnSoftening (drivenW[i]);
}
} // namespace dsp
