#pragma once

#include "FastMath.h"
#include "Smoothing.h"

#include <cmath>
#include <cstdint>

// Tape speed instability: returns a small relative speed error once per
// sample; every tape read scales its delay by (1 + deviation). Slow wow at
// 0.47 Hz with its second harmonic, flutter at 7.3 and 17.1 Hz, and a random
// drift toward a new target every 0.73 s. The random generator has a fixed
// seed, so the pattern is the same after every prepare() at a given rate.
// Audio thread: nextWowDeviation(); prepare() in EchoEngine::prepare.
class WowGenerator
{
public:
    static constexpr std::uint32_t seed = 0x54415045u;

    // |deviation| never exceeds this times the depth.
    static constexpr double maxDeviationPerDepth = 0.00018 + 0.00065 + 0.000035 + 0.000012 + 0.00032;

    void prepare (double sampleRate);

    // wowDepth: 0.65 .. 1.35 from the tape tone update.
    VARNELLE_INLINE double nextWowDeviation (double wowDepth) noexcept
    {
        phaseSlow = advance (phaseSlow, phaseStepSlow);
        phaseMid = advance (phaseMid, phaseStepMid);
        phaseFast = advance (phaseFast, phaseStepFast);

        const std::int32_t remaining = driftCountdown;
        driftCountdown = remaining - 1;
        if (remaining <= 0)
        {
            randomState ^= randomState << 13;
            randomState ^= randomState >> 17;
            randomState ^= randomState << 5;
            driftTarget = 2.0 * static_cast<double> (randomState) / 4294967295.0 - 1.0;
            driftCountdown = drawIntervalSamples;
        }
        driftSmoothed += (driftTarget - driftSmoothed) * driftSmoothing;

        // The four sines as the lanes of one vector.
        const dsp::Lanes4 sines = dsp::fast::sine (dsp::Lanes4 { 2.0 * phaseSlow, phaseSlow, phaseMid, phaseFast });
        return (0.00018 * sines[0] + 0.00065 * sines[1] + 0.000035 * sines[2] + 0.000012 * sines[3] + 0.00032 * driftSmoothed)
               * wowDepth;
    }

private:

    static double advance (double phase, double step) noexcept
    {
        phase += step;
        if (phase >= dsp::twoPi)
            phase -= dsp::twoPi;
        return phase;
    }

    // Radians per sample.
    double phaseStepSlow = 0.0, phaseStepMid = 0.0, phaseStepFast = 0.0;
    double phaseSlow = 0.0, phaseMid = 0.0, phaseFast = 0.0;

    std::uint32_t randomState = 1;
    std::int32_t driftCountdown = 0;
    std::int32_t drawIntervalSamples = 0; // 0.73 s, truncated
    double driftTarget = 0.0;
    double driftSmoothed = 0.0;
    double driftSmoothing = 0.0; // 0.35 s
};
