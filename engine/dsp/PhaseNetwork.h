#pragma once

#include <array>

// Two chains of three first-order allpasses fed by the same input; half their
// difference is a decorrelated copy of the input, used by the enhancer to
// synthesise side content from the mid.
class PhaseNetwork
{
public:
    // (k1, k2, k3) for chain one, (k4, k5, k6) for chain two.
    using Coefficients = std::array<float, 6>;

    void reset() noexcept { states.fill (0.0f); }

    float process (float input, const Coefficients& k) noexcept
    {
        float chainOne = input, chainTwo = input;
        for (std::size_t i = 0; i < 3; ++i)
        {
            chainOne = allpass (chainOne, k[i], states[i]);
            chainTwo = allpass (chainTwo, k[i + 3], states[i + 3]);
        }
        return (chainOne - chainTwo) * 0.5f;
    }

private:
    static float allpass (float u, float k, float& state) noexcept
    {
        const float y = state - k * u;
        state = u + k * y;
        return y;
    }

    std::array<float, 6> states {};
};
