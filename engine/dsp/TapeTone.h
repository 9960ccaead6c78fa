#pragma once

#include "Lanes.h"

// The colour of one pass through a tape: a delay-dependent lowpass, 30 Hz DC
// removal, a low head bump on the output tape, and the band-limited ghost of
// what the output tape held one ring length ago (MEMORY). update() also sets
// the wow depth and the clean saturation drive, since all follow the delay.
// Audio thread: everything but prepare().
// One chain (V = double) or several as lanes (V = dsp::Lanes4, see Lanes.h).
template <typename V>
struct ToneLanes
{
    V lowpass {};
    V dc {};
};

template <typename V>
struct HeadBumpLanes
{
    V x1 {}, x2 {}, y1 {}, y2 {};
};

using ToneState = ToneLanes<double>;
using HeadBumpState = HeadBumpLanes<double>;

template <typename V>
struct GhostLanes
{
    V lowpass {};
    V dc {};
};

using GhostState = GhostLanes<double>;

// Biquad coefficients with a0 normalised to 1.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

class TapeTone
{
public:
    void prepare (double sampleRate);

    // Recomputes the coefficients for a delay time in seconds: longer delays
    // sound darker, with a lower bump and deeper wow. Called by prepare and
    // every 32nd sample.
    void update (double timeSeconds) noexcept;

    // Tone lowpass then DC removal; both chains.
    template <typename V>
    VARNELLE_INLINE V toneAndDc (V y, ToneLanes<V>& state) const noexcept
    {
        state.lowpass += (y - state.lowpass) * toneLowpass;
        state.dc += (state.lowpass - state.dc) * dcTracker;
        return state.lowpass - state.dc;
    }

    // Peaking bump, direct form I; output chain only.
    template <typename V>
    VARNELLE_INLINE V headBump (V x, HeadBumpLanes<V>& state) const noexcept
    {
        const auto& c = bump;
        const V y = c.b0 * x + c.b1 * state.x1 + c.b2 * state.x2 - c.a1 * state.y1 - c.a2 * state.y2;
        state.x2 = state.x1;
        state.x1 = x;
        state.y2 = state.y1;
        state.y1 = y;
        return y;
    }

    // Band-pass (about 30 .. 2200 Hz) of the six-second-old output tape
    // sample; one channel or both as lanes.
    template <typename V>
    VARNELLE_INLINE V ghost (V oldSample, GhostLanes<V>& state) const noexcept
    {
        state.lowpass += (oldSample - state.lowpass) * ghostLowpass;
        state.dc += (state.lowpass - state.dc) * dcTracker;
        return state.lowpass - state.dc;
    }

    double getWowDepth() const noexcept { return wowDepth; }
    double getSatDrive() const noexcept { return satDrive; }
    double getToneLowpass() const noexcept { return toneLowpass; }
    const BiquadCoefficients& getHeadBump() const noexcept { return bump; }

private:
    double sampleRate = 48000.0;
    double dcTracker = 0.0;    // 30 Hz
    double ghostLowpass = 0.0; // 2200 Hz
    double toneLowpass = 0.0;
    BiquadCoefficients bump;
    double wowDepth = 1.0;
    double satDrive = 0.4;
};
