#pragma once

#include "FastMath.h"
#include "Smoothing.h"
#include "XorShift32.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Tape speed instability: returns a small relative speed error once per
// sample; every tape read scales its delay by (1 + deviation). Slow wow at
// 0.47 Hz with its second harmonic, flutter at 7.3 and 17.1 Hz, and a random
// drift toward a new target every 0.73 s. The random generator has a fixed
// seed, so the pattern is the same after every prepare() at a given rate,
// and the pattern is a function of the sample count since prepare: seek()
// puts the generator where it would be after that many samples, so a
// host's timeline position always gets the same wow, however playback got
// there. Audio thread: nextWowDeviation() and seek(); prepare() in
// EchoEngine::prepare.
class WowGenerator
{
public:
    static constexpr std::uint32_t seed = 0x54415045u;

    // |deviation| never exceeds this times the depth.
    static constexpr double maxDeviationPerDepth = 0.00018 + 0.00065 + 0.000035 + 0.000012 + 0.00032;

    void prepare (double sampleRate);

    // The state after samplePosition (>= 0) samples from prepare(), for the
    // next nextWowDeviation(). The phases are reduced from the exact product,
    // so they differ from a run through every sample only by that run's
    // rounding (at most 2^-51 rad per sample); the drift is rebuilt from its
    // last draws (see drawsRebuilt). No allocation: audio thread.
    void seek (std::int64_t samplePosition) noexcept;

    // Samples since prepare(), or since the position of the last seek().
    std::int64_t getPosition() const noexcept { return position; }

    // The drift's one-pole decays by at least exp(-0.73 / 0.35) = 0.1242 over
    // each draw interval (the interval is 0.73 s truncated to samples, plus
    // one). Rebuilt from zero over the 18 whole intervals before the current
    // one, the error of that start, at most 1, shrinks below 0.1242^18 =
    // 5.0e-17: under half an ulp of a drift near 1, so no later sample can
    // tell. Hence the current draw and the 18 before it.
    static constexpr std::int64_t drawsRebuilt = 19;

    // wowDepth: 0.65 .. 1.35 from the tape tone update.
    VARNELLE_INLINE double nextWowDeviation (double wowDepth) noexcept
    {
        const Step next = step();
        return perDepth (next.sines[0], next.sines[1], next.sines[2], next.sines[3], next.drift) * wowDepth;
    }

    // The next count samples' deviations per unit of depth, each as
    // nextWowDeviation would compute it before the depth's multiply. With
    // fourAtOnce, four samples' sums are formed at once, across time (where
    // four doubles are one register; with two, the turning costs more than
    // it saves).
    template <bool fourAtOnce>
    VARNELLE_INLINE void nextDeviationsPerDepth (double* deviations, int count) noexcept
    {
        int i = 0;
        for (; fourAtOnce && i + 4 <= count; i += 4)
        {
            const Step a = step(), b = step(), c = step(), d = step();
            // The four steps' sines, turned so that each vector holds one
            // oscillator over the four samples.
            const dsp::Lanes4 evenAB = __builtin_shufflevector (a.sines, b.sines, 0, 4, 2, 6), oddAB = __builtin_shufflevector (a.sines, b.sines, 1, 5, 3, 7);
            const dsp::Lanes4 evenCD = __builtin_shufflevector (c.sines, d.sines, 0, 4, 2, 6), oddCD = __builtin_shufflevector (c.sines, d.sines, 1, 5, 3, 7);
            const dsp::Lanes4 sum = perDepth (__builtin_shufflevector (evenAB, evenCD, 0, 1, 4, 5), __builtin_shufflevector (oddAB, oddCD, 0, 1, 4, 5),
                                              __builtin_shufflevector (evenAB, evenCD, 2, 3, 6, 7), __builtin_shufflevector (oddAB, oddCD, 2, 3, 6, 7),
                                              dsp::Lanes4 { a.drift, b.drift, c.drift, d.drift });
            std::memcpy (deviations + i, &sum, sizeof sum);
        }
        for (; i < count; ++i)
        {
            const Step next = step();
            deviations[i] = perDepth (next.sines[0], next.sines[1], next.sines[2], next.sines[3], next.drift);
        }
    }

private:
    // One sample's four sines (the slow wow's second harmonic, the slow wow,
    // the two flutters) and its drift.
    struct Step
    {
        dsp::Lanes4 sines;
        double drift;
    };

    VARNELLE_INLINE Step step() noexcept
    {
        // Past 2 pi a lane takes 2 pi off, else 0 (exact: phase - 0 is the
        // phase); as a mask rather than a choice, which the baseline build
        // would make lane by lane.
        phases += phaseSteps;
        const auto wrapped = dsp::bitCast<dsp::LaneBits<dsp::Lanes4>> (dsp::splat<dsp::Lanes4> (dsp::twoPi)) & (phases >= dsp::twoPi);
        phases -= dsp::bitCast<dsp::Lanes4> (wrapped);

        const std::int32_t remaining = driftCountdown;
        driftCountdown = remaining - 1;
        if (remaining <= 0)
        {
            randomState = dsp::xorshift32::step (randomState);
            driftTarget = driftTargetOf (randomState);
            driftCountdown = drawIntervalSamples;
        }
        driftSmoothed += (driftTarget - driftSmoothed) * driftSmoothing;
        ++position;

        // The four sines as the lanes of one vector: the second harmonic at
        // twice the slow wow's phase (exact).
        return { dsp::fast::sine (phases * dsp::Lanes4 { 2.0, 1.0, 1.0, 1.0 }), driftSmoothed };
    }

    // The deviation per unit depth: one sample, or several as lanes.
    template <typename V>
    VARNELLE_INLINE static V perDepth (V secondHarmonic, V slow, V mid, V fast, V drift) noexcept
    {
        return 0.00018 * secondHarmonic + 0.00065 * slow + 0.000035 * mid + 0.000012 * fast + 0.00032 * drift;
    }

    // A random state as a drift target, -1 .. 1.
    static double driftTargetOf (std::uint32_t state) noexcept { return 2.0 * static_cast<double> (state) / 4294967295.0 - 1.0; }

    // The phases (0 .. 2 pi) of the slow wow (twice: once for its second
    // harmonic), the 7.3 Hz and the 17.1 Hz flutter as the lanes of one
    // vector, each lane stepped as a single phase would be; radians per sample.
    dsp::Lanes4 phaseSteps {};
    dsp::Lanes4 phases {};

    std::uint32_t randomState = 1;
    std::int32_t driftCountdown = 0;
    std::int32_t drawIntervalSamples = 0; // 0.73 s, truncated
    double driftTarget = 0.0;
    double driftSmoothed = 0.0;
    double driftSmoothing = 0.0; // 0.35 s
    double drawIntervalDecay = 0.0; // (1 - driftSmoothing) to the power of the draw interval

    std::int64_t position = 0;
};
