#pragma once

#include "Lanes.h"

#include <array>

// Two chains of three first-order allpasses fed by the same input; half their
// difference is a decorrelated copy of the input, used by the enhancer to
// synthesise side content from the mid. One network (V = float) or one per
// lane of a float vector, each with its own input and coefficients.
template <typename V = float>
class PhaseNetwork
{
public:
    // (k1, k2, k3) for chain one, (k4, k5, k6) for chain two.
    using Coefficients = std::array<V, 6>;

    void reset() noexcept { states.fill (V {}); }

    VARNELLE_INLINE V process (V input, const Coefficients& k) noexcept
    {
        V chainOne = input, chainTwo = input;
        for (std::size_t i = 0; i < 3; ++i)
        {
            chainOne = allpass (chainOne, k[i], states[i]);
            chainTwo = allpass (chainTwo, k[i + 3], states[i + 3]);
        }
        return (chainOne - chainTwo) * 0.5f;
    }

private:
    VARNELLE_INLINE static V allpass (V u, V k, V& state) noexcept
    {
        const V y = state - k * u;
        state = u + k * y;
        return y;
    }

    std::array<V, 6> states {};
};
