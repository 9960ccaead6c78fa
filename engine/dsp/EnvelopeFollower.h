#pragma once

#include "Lanes.h"

#include <algorithm>
#include <cmath>

// Attack/release one-pole follower, single precision, for the stereo enhancer:
// one (V = float) or one per lane of a float vector, each lane with its own
// times. The caller feeds it whatever it measures (a magnitude or a square).
template <typename V = float>
class EnvelopeFollower
{
public:
    // Times in ms for one lane (lane 0 of a single follower); the state restarts at 0.
    void prepareLane (std::size_t lane, float attackMs, float releaseMs, float rate) noexcept
    {
        dsp::setLane (attack, lane, coefficient (attackMs, rate));
        dsp::setLane (release, lane, coefficient (releaseMs, rate));
        dsp::setLane (state, lane, 0.0f);
    }

    VARNELLE_INLINE V process (V x) noexcept
    {
        const V k = x > state ? attack : release;
        state = (1.0f - k) * x + k * state;
        return state;
    }

    V getState() const noexcept { return state; }

private:
    static float coefficient (float timeMs, float rate) noexcept
    {
        return std::exp (-1.0f / std::max (1.0f, timeMs * 0.001f * rate));
    }

    V attack {}, release {}, state {};
};
