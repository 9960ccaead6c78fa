#pragma once

// The colour of one pass through a tape: a delay-dependent lowpass, 30 Hz DC
// removal, a low head bump on the output tape, and the band-limited ghost of
// what the output tape held one ring length ago (MEMORY). update() also sets
// the wow depth and the clean saturation drive, since all follow the delay.
// Audio thread: everything but prepare().
//
// Not built yet: the tone, DC and bump stages pass their input unchanged and
// the ghost is the raw old sample.
struct ToneState
{
    double lowpass = 0.0;
    double dc = 0.0;
};

struct HeadBumpState
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

struct GhostState
{
    double lowpass = 0.0;
    double dc = 0.0;
};

class TapeTone
{
public:
    void prepare (double sampleRate);

    // Recomputes the coefficients for a delay time in seconds. Called by
    // prepare and every 32nd sample.
    void update (double timeSeconds) noexcept;

    // Tone lowpass then DC removal; both chains.
    double toneAndDc (double y, ToneState& state) const noexcept
    {
        (void) state;
        return y;
    }

    // Peaking bump, output chain only.
    double headBump (double x, HeadBumpState& state) const noexcept
    {
        (void) state;
        return x;
    }

    // Band-pass of the six-second-old output tape sample.
    double ghost (double oldSample, GhostState& state) const noexcept
    {
        (void) state;
        return oldSample;
    }

    double getWowDepth() const noexcept { return wowDepth; }
    double getSatDrive() const noexcept { return satDrive; }

private:
    double sampleRate = 48000.0;
    double wowDepth = 1.0;
    double satDrive = 0.4;
};
