#pragma once

#include <algorithm>
#include <cmath>

// Attack/release one-pole follower, single precision, for the stereo enhancer.
// The caller feeds it whatever it measures (a magnitude or a square).
class EnvelopeFollower
{
public:
    void prepare (float attackMs, float releaseMs, float rate) noexcept
    {
        attack = coefficient (attackMs, rate);
        release = coefficient (releaseMs, rate);
        state = 0.0f;
    }

    float process (float x) noexcept
    {
        const float k = x > state ? attack : release;
        state = (1.0f - k) * x + k * state;
        return state;
    }

    float getState() const noexcept { return state; }

private:
    static float coefficient (float timeMs, float rate) noexcept
    {
        return std::exp (-1.0f / std::max (1.0f, timeMs * 0.001f * rate));
    }

    float attack = 0.0f, release = 0.0f, state = 0.0f;
};
