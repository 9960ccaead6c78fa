#pragma once

#include "Lanes.h"

#include <array>

// Two chains of three first-order allpasses fed by the same input; half their
// difference is a decorrelated copy of the input, used by the enhancer to
// synthesise side content from the mid. Four networks at once, each with its
// own input and coefficients: the float vector of eight holds chain one of
// every network in lanes 0..3 and chain two in lanes 4..7, so both chains
// step together, three vector allpasses per sample.
class PhaseNetwork
{
public:
    using Lanes = dsp::Lanes8f;
    using Inputs = dsp::Lanes4f; // one per network

    // Per allpass step: chain one's coefficient of each network in lanes
    // 0..3, chain two's in lanes 4..7.
    using Coefficients = std::array<Lanes, 3>;

    void reset() noexcept { states.fill (Lanes {}); }

    VARNELLE_INLINE Inputs process (Inputs input, const Coefficients& k) noexcept
    {
        Lanes chain = __builtin_shufflevector (input, input, 0, 1, 2, 3, 0, 1, 2, 3);
        for (std::size_t i = 0; i < 3; ++i)
            chain = allpass (chain, k[i], states[i]);
        const Inputs chainOne = __builtin_shufflevector (chain, chain, 0, 1, 2, 3);
        const Inputs chainTwo = __builtin_shufflevector (chain, chain, 4, 5, 6, 7);
        return (chainOne - chainTwo) * 0.5f;
    }

private:
    VARNELLE_INLINE static Lanes allpass (Lanes u, Lanes k, Lanes& state) noexcept
    {
        const Lanes y = state - k * u;
        state = u + k * y;
        return y;
    }

    std::array<Lanes, 3> states {};
};
