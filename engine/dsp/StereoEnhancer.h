#pragma once

#include "FastMathFloat.h"
#include "Smoothing.h"

#include "EnvelopeFollower.h"
#include "MicroDelay.h"
#include "PhaseNetwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

// Rebuilds a wider side signal from a stereo pair, in single precision: lifts
// the existing side in four bands, adds a little harmonic and comb movement,
// and synthesises decorrelated side from the mid through slowly modulated
// allpass networks, held back for loud, transient, already wide or anti-phase
// material. Only the width stage calls it, and only while WIDTH is above 50 %.
// Audio thread: process(); prepare() allocates nothing but runs only in
// EchoEngine::prepare.
class StereoEnhancer
{
public:
    void prepare (double sampleRate, double widthTarget);

    // Enhancement amount 0..1, followed with a 45 ms time constant.
    void setAmountTarget (float amount) noexcept { amountTarget = amount; }

    // The amount for a WIDTH (0..1) at once, as prepare sets it.
    void settleAmount (double widthTarget) noexcept;

    // The longest span process (left, right, count) takes.
    static constexpr int maxSpan = 64;
    static_assert (maxSpan <= MicroDelay::maxSpan);

    // One sample: a span of one, so that both forms share every operation.
    VARNELLE_INLINE std::pair<float, float> process (float left, float right) noexcept
    {
        process (&left, &right, 1);
        return { left, right };
    }

    // count (1..maxSpan) samples in place. Only the output's correlation
    // feeds back (through the guard into the drive, and through the gate),
    // so everything that does not hear it runs over the whole span first:
    // the slow oscillators, the recursive filters, networks, followers, comb
    // and allpass, each a loop of its own, the level measures as loops the
    // compiler vectorises, and, while the correlation keeps the guard's
    // target at 1, the shaper for the drive of the guard's expected path. A
    // last pass, sample by sample, closes the loop through the meters.
    VARNELLE_INLINE void process (float* left, float* right, int count) noexcept { process (left, right, nullptr, count); }

    // The same with an amount target for each sample (as setAmountTarget
    // before each), for a WIDTH that glides.
    VARNELLE_INLINE void process (float* left, float* right, const float* amountTargets, int count) noexcept
    {
        Span span;
        runOscillators (span, count);
        runFilters (span, left, right, count);
        runCombAndAllpass (span, count);
        measureLevels (span, amountTargets, count);
        const bool guardExpected = correlation >= 0.05f;
        if (guardExpected)
            shapeAtExpectedGuard (span, count);
        closeLoop (span, left, right, count, guardExpected);
    }

    // Left/right correlation of the output, -1..1, as of the last call.
    float getCorrelation() const noexcept { return correlation; }
    float getGuard() const noexcept { return guard; }

private:
    static constexpr float twoPi = static_cast<float> (dsp::twoPi);

    // Room for the last vector of eight of a span that is not a multiple of eight.
    static constexpr std::size_t spanRoom = maxSpan + 7;
    using SpanFloats = std::array<float, spanRoom>;

    // What the passes hand on, per sample of the span (on the stack).
    struct Span
    {
        SpanFloats sinA, sinB, cosB; // the slow oscillators
        SpanFloats mid, synthesised;
        // As the filters give them, a vector per sample, and then as rows
        // over the span: the side's lowpasses (120, 350, 2000, 8000 Hz), and
        // the followers' levels (loudness, mid, side, mid high, synthesised,
        // fast and slow mid magnitude).
        std::array<std::array<float, 8>, spanRoom> lowLanes, levelLanes;
        std::array<SpanFloats, 4> low;
        SpanFloats side, midHigh;
        std::array<SpanFloats, 5> band; // b0..b4 of the side
        std::array<SpanFloats, 7> level;
        SpanFloats combDifference, allpassDifference;
        SpanFloats loudness, widthRatio, transient; // log10 of the loudness; the other two unclamped
        SpanFloats shaped, unguardedDrive, sideScale, calm, match, outScale;
        SpanFloats expectedGuard, expectedLifted, shaperInput, shaperOutput, expectedBend;
        // With the guard as expected: the drive's weights of the harmonics,
        // comb and allpass, and (with the gate open) the synthesised side's.
        SpanFloats expectedHarmonicWeight, expectedCombWeight, expectedAllpassWeight, expectedSynthWeight;
    };

    // F: float, or dsp::Lanes8f for eight samples at once.
    template <typename F>
    VARNELLE_INLINE static F smoothstep (F t) noexcept
    {
        return t * t * (3.0f - 2.0f * t);
    }

    // As std::clamp (low <= high), but by value, and as a lane-wise choice on
    // a vector. (A compiler does not vectorise a loop over the scalar clamp
    // and smoothstep: it splits the clamp's ends into branches.)
    template <typename F>
    VARNELLE_INLINE static F clampOf (F x, float low, float high) noexcept
    {
        const F lowest = low - F {}, highest = high - F {};
        const F raised = x < lowest ? lowest : x;
        return highest < raised ? highest : raised;
    }

    VARNELLE_INLINE void advancePhases() noexcept
    {
        phaseA += phaseStepA;
        if (phaseA >= 1.0f)
            phaseA -= 1.0f;
        phaseB += phaseStepB;
        if (phaseB >= 1.0f)
            phaseB -= 1.0f;
    }

    // The slow oscillators depend on nothing else: their sines for the whole
    // span, four samples to a vector (the second oscillator's cosine as the
    // sine a quarter cycle on).
    VARNELLE_INLINE void runOscillators (Span& span, int count) noexcept
    {
        std::array<double, spanRoom> cyclesA, cyclesB;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            advancePhases();
            cyclesA[i] = phaseA;
            cyclesB[i] = phaseB;
        }
        // The last vector's spare lanes repeat the last phases; their sines
        // are not used.
        for (auto i = static_cast<std::size_t> (count); i % 4 != 0; ++i)
        {
            cyclesA[i] = phaseA;
            cyclesB[i] = phaseB;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); i += 4)
        {
            using dsp::Lanes4;
            const Lanes4 a { cyclesA[i], cyclesA[i + 1], cyclesA[i + 2], cyclesA[i + 3] };
            const Lanes4 b { cyclesB[i], cyclesB[i + 1], cyclesB[i + 2], cyclesB[i + 3] };
            const Lanes4 sinA = dsp::fastf::sinOfCycles (a), sinB = dsp::fastf::sinOfCycles (b), cosB = dsp::fastf::sinOfCycles (b + 0.25);
            for (std::size_t j = 0; j < 4; ++j)
            {
                span.sinA[i + j] = static_cast<float> (sinA[j]);
                span.sinB[i + j] = static_cast<float> (sinB[j]);
                span.cosB[i + j] = static_cast<float> (cosB[j]);
            }
        }
    }

    // The recursive filters and networks, sample by sample, each step a
    // vector of lanes, then the followers. The states are copied in and out, so that the
    // loop keeps them in registers.
    VARNELLE_INLINE void runFilters (Span& span, const float* left, const float* right, int count) noexcept
    {
        using dsp::Lanes4f;
        using dsp::Lanes8f;
        auto splits = splitLowpasses;
        auto low180b = midLow180b;
        auto bandLowpasses = midBandLowpasses;
        auto phaseNetworks = networks;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f;

            // The side's four band splits and the mid's first 180 Hz lowpass
            // are lanes 0..4 of one vector of lowpasses.
            const Lanes8f lows = splits.process (Lanes8f { side, side, side, side, mid, 0.0f, 0.0f, 0.0f });
            storeLanes (span.lowLanes[i], lows);

            // The mid high-passed twice at 180 Hz, split into three bands (lanes).
            const float mid180 = lows[4];
            const float mid180b = low180b.process (mid - mid180);
            const float midHigh = mid - mid180 - mid180b;
            const Lanes4f bands = bandLowpasses.process (Lanes4f { midHigh, midHigh, midHigh, 0.0f });

            const Lanes4f phased = phaseNetworks.process (networkInputsOf (bands, midHigh), networkCoefficientsOf (span.sinB[i], span.cosB[i]));
            const float synthesised = 0.34f * phased[0] + 0.78f * phased[1] + 0.52f * phased[2];

            span.mid[i] = mid;
            span.side[i] = side;
            span.midHigh[i] = midHigh;
            span.synthesised[i] = synthesised;
        }
        splitLowpasses = splits;
        midLow180b = low180b;
        midBandLowpasses = bandLowpasses;
        networks = phaseNetworks;

        // The spare lanes of the last vector of eight hold silence.
        const auto padded = (static_cast<std::size_t> (count) + 7) & ~std::size_t { 7 };
        for (auto i = static_cast<std::size_t> (count); i < padded; ++i)
        {
            span.lowLanes[i].fill (0.0f);
            span.mid[i] = span.side[i] = span.midHigh[i] = span.synthesised[i] = 0.0f;
        }

        // Every level the enhancer follows, as lanes of one follower: none
        // of their inputs waits for another's output, so the inputs are
        // rows over the span, turned into a vector per sample.
        std::array<SpanFloats, 7> levelInputs;
        for (std::size_t i = 0; i < padded; ++i)
        {
            const float mid = span.mid[i], side = span.side[i], midHigh = span.midHigh[i], synthesised = span.synthesised[i];
            const float midMagnitude = std::abs (mid);
            levelInputs[0][i] = std::abs (0.35f * std::abs (side) + 0.65f * midMagnitude);
            levelInputs[1][i] = mid * mid;
            levelInputs[2][i] = side * side;
            levelInputs[3][i] = midHigh * midHigh;
            levelInputs[4][i] = synthesised * synthesised;
            levelInputs[5][i] = midMagnitude;
            levelInputs[6][i] = midMagnitude;
        }
        for (std::size_t i = 0; i < padded; i += 8)
            transposeEight ([&] (std::size_t row) VARNELLE_INLINE_LAMBDA { return row < 7 ? lanesAt (levelInputs[row], i) : Lanes8f {}; },
                            [&] (std::size_t j, Lanes8f lanes) VARNELLE_INLINE_LAMBDA { storeLanes (span.levelLanes[i + j], lanes); });
        // (The spare samples' levels stay their silent inputs.)
        auto levelFollowers = followers;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
            storeLanes (span.levelLanes[i], levelFollowers.process (lanesOf (span.levelLanes[i])));
        followers = levelFollowers;

        for (std::size_t i = 0; i < padded; i += 8)
        {
            transposeEight ([&] (std::size_t j) VARNELLE_INLINE_LAMBDA { return lanesOf (span.lowLanes[i + j]); },
                            [&] (std::size_t row, Lanes8f lanes) VARNELLE_INLINE_LAMBDA { if (row < 4) storeLanesAt (span.low[row], i, lanes); });
            transposeEight ([&] (std::size_t j) VARNELLE_INLINE_LAMBDA { return lanesOf (span.levelLanes[i + j]); },
                            [&] (std::size_t row, Lanes8f lanes) VARNELLE_INLINE_LAMBDA { if (row < 7) storeLanesAt (span.level[row], i, lanes); });
        }

        // b0 = side120, b1 = side350 - side120, b2 = side2k - side350,
        // b3 = side8k - side2k, b4 = side - side8k.
        for (std::size_t i = 0; i < padded; ++i)
        {
            span.band[0][i] = span.low[0][i];
            span.band[1][i] = span.low[1][i] - span.low[0][i];
            span.band[2][i] = span.low[2][i] - span.low[1][i];
            span.band[3][i] = span.low[3][i] - span.low[2][i];
            span.band[4][i] = span.side[i] - span.low[3][i];
        }
    }

    // Eight vectors of eight (load (j), j = 0..7) transposed: store (k, v)
    // gets lane k of each. Three rounds of pairwise interleaves.
    template <typename Load, typename Store>
    VARNELLE_INLINE static void transposeEight (Load load, Store store) noexcept
    {
        using dsp::Lanes8f;
        auto interleaveLow = [] (Lanes8f a, Lanes8f b) VARNELLE_INLINE_LAMBDA { return __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13); };
        auto interleaveHigh = [] (Lanes8f a, Lanes8f b) VARNELLE_INLINE_LAMBDA { return __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15); };
        auto pairsLow = [] (Lanes8f a, Lanes8f b) VARNELLE_INLINE_LAMBDA { return __builtin_shufflevector (a, b, 0, 1, 8, 9, 4, 5, 12, 13); };
        auto pairsHigh = [] (Lanes8f a, Lanes8f b) VARNELLE_INLINE_LAMBDA { return __builtin_shufflevector (a, b, 2, 3, 10, 11, 6, 7, 14, 15); };
        const Lanes8f r0 = load (0), r1 = load (1), r2 = load (2), r3 = load (3), r4 = load (4), r5 = load (5), r6 = load (6), r7 = load (7);
        const Lanes8f t0 = interleaveLow (r0, r1), t1 = interleaveHigh (r0, r1), t2 = interleaveLow (r2, r3), t3 = interleaveHigh (r2, r3);
        const Lanes8f t4 = interleaveLow (r4, r5), t5 = interleaveHigh (r4, r5), t6 = interleaveLow (r6, r7), t7 = interleaveHigh (r6, r7);
        // u[k] (k < 4) holds lanes k and k + 4 of samples 0..3, u[k + 4] of samples 4..7.
        const std::array<Lanes8f, 8> u { pairsLow (t0, t2), pairsHigh (t0, t2), pairsLow (t1, t3), pairsHigh (t1, t3),
                                         pairsLow (t4, t6), pairsHigh (t4, t6), pairsLow (t5, t7), pairsHigh (t5, t7) };
        for (std::size_t k = 0; k < 4; ++k)
        {
            store (k, __builtin_shufflevector (u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11));
            store (k + 4, __builtin_shufflevector (u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15));
        }
    }

    VARNELLE_INLINE static dsp::Lanes8f lanesOf (const std::array<float, 8>& values) noexcept
    {
        dsp::Lanes8f lanes;
        std::memcpy (&lanes, values.data(), sizeof lanes);
        return lanes;
    }

    VARNELLE_INLINE static void storeLanes (std::array<float, 8>& to, dsp::Lanes8f lanes) noexcept
    {
        std::memcpy (to.data(), &lanes, sizeof lanes);
    }

    // The three networks' inputs: the mid's lowest band, the next one, and the
    // band above with 0.28 of what lies above it (lane 3 idles at 0).
    VARNELLE_INLINE static dsp::Lanes4f networkInputsOf (dsp::Lanes4f bands, float midHigh) noexcept
    {
        using dsp::Lanes4f;
        const Lanes4f steps = bands - __builtin_shufflevector (bands, Lanes4f {}, 4, 0, 1, 4); // n1, n2 - n1, n3 - n2, 0
        return steps + Lanes4f { 0.0f, 0.0f, 0.28f, 0.0f } * (midHigh - bands);
    }

    // The networks' coefficients (PhaseNetwork's lane order), the first and
    // third steps moved by the second oscillator, 0.012 of its sine and 0.009
    // of its cosine. A lane with no movement adds 0, which leaves it exact.
    VARNELLE_INLINE static PhaseNetwork::Coefficients networkCoefficientsOf (float sinB, float cosB) noexcept
    {
        using dsp::Lanes8f;
        const Lanes8f s = sinB - Lanes8f {}, c = cosB - Lanes8f {};
        return { Lanes8f { 0.72f, 0.68f, 0.52f, 0.0f, -0.62f, -0.7f, -0.58f, 0.0f } + Lanes8f { 0.012f, 0.0f, 0.0f, 0.0f, 0.0f, 0.012f, -0.012f, 0.0f } * s
                     + Lanes8f { 0.0f, -0.009f, 0.009f, 0.0f, -0.009f, 0.0f, 0.0f, 0.0f } * c,
                 Lanes8f { 0.55f, 0.42f, 0.28f, 0.0f, -0.28f, -0.36f, -0.22f, 0.0f },
                 Lanes8f { 0.31f, 0.15f, -0.12f, 0.0f, 0.18f, 0.24f, 0.34f, 0.0f } + Lanes8f { 0.0f, 0.012f, -0.012f, 0.0f, -0.012f, 0.0f, 0.0f, 0.0f } * s
                     + Lanes8f { 0.009f, 0.0f, 0.0f, 0.0f, 0.0f, 0.009f, 0.009f, 0.0f } * c };
    }

    // The comb movement of the top bands (one ring, read at two delays) and
    // the allpass of the middle ones.
    VARNELLE_INLINE void runCombAndAllpass (Span& span, int count) noexcept
    {
        SpanFloats high, delay1, delay2, comb1, comb2, allpassIn;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            high[i] = span.band[3][i] + span.band[4][i];
            const float comb = (span.sinA[i] + 1.0f) * 0.000013f;
            delay1[i] = (comb + 0.00002f) * rate;
            delay2[i] = (0.000054f - comb) * rate;
            allpassIn[i] = 0.65f * span.band[3][i] + span.band[2][i];
        }
        combDelay.write (high.data(), count);
        combDelay.read (delay1.data(), comb1.data(), count);
        combDelay.read (delay2.data(), comb2.data(), count);
        combDelay.advance (count);
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
            span.combDifference[i] = comb1[i] - comb2[i];

        float state = allpassState;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            const float allpassOut = state - 0.61f * allpassIn[i];
            state = 0.61f * allpassOut + allpassIn[i];
            span.allpassDifference[i] = allpassOut - allpassIn[i];
        }
        allpassState = state;
    }

    VARNELLE_INLINE float nextAmount() const noexcept { return amountSmoothed + (amountTarget - amountSmoothed) * (1.0f - amountCoef); }

    // The measures that need no feedback, each a loop over the span.
    VARNELLE_INLINE void measureLevels (Span& span, const float* amountTargets, int count) noexcept
    {
        // Once a step of the amount's smoothing leaves it where it is, it
        // stays there: one shape for the span.
        if (amountTargets == nullptr && nextAmount() == amountSmoothed)
            std::fill_n (span.shaped.begin(), count, shapedOf (amountSmoothed));
        else
            for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
            {
                if (amountTargets != nullptr)
                    amountTarget = amountTargets[i];
                amountSmoothed = nextAmount();
                span.shaped[i] = shapedOf (amountSmoothed);
            }

        // The spare lanes of the last vector of eight measure silence.
        const auto padded = (static_cast<std::size_t> (count) + 7) & ~std::size_t { 7 };
        for (auto i = static_cast<std::size_t> (count); i < padded; ++i)
            span.shaped[i] = 0.0f;

        // The logarithm, square roots and divisions, a loop the compiler
        // vectorises.
        for (std::size_t i = 0; i < padded; ++i)
        {
            const auto& level = span.level;
            span.loudness[i] = dsp::fastf::log10Positive (level[0][i] + 1e-7f);
            span.widthRatio[i] = (std::sqrt (level[2][i] + 1e-12f) / (std::sqrt (level[1][i] + 1e-12f) + 1e-6f) - 0.06f) / 0.46f;
            span.transient[i] = (level[5][i] - 1.08f * level[6][i]) / (level[6][i] + 0.018f);
            // Level-match the synthesised side to the mid's high part (at most +18 dB).
            span.match[i] = std::min (8.0f, std::sqrt (level[3][i] + 1e-12f) / (std::sqrt (level[4][i] + 1e-12f) + 1e-6f));
        }

        // The clamps and smoothsteps, eight samples to a vector.
        for (std::size_t i = 0; i < padded; i += 8)
        {
            using dsp::Lanes8f;
            const Lanes8f shaped = lanesAt (span.shaped, i);

            // Slightly less drive for loud material: 1.04 below -34 dBFS, 0.94 above -7 dBFS.
            const Lanes8f loudPosition = clampOf ((20.0f * lanesAt (span.loudness, i) + 34.0f) / 27.0f, 0.0f, 1.0f);
            const Lanes8f loud = 1.04f - 0.1f * smoothstep (loudPosition);
            storeLanesAt (span.unguardedDrive, i, shaped * 0.55f * loud);

            // Material that is already wide gets less.
            const Lanes8f wide = 1.0f - smoothstep (clampOf (lanesAt (span.widthRatio, i), 0.0f, 1.0f));
            storeLanesAt (span.sideScale, i, (0.12f + 0.18f * shaped) * wide);

            // A sharp rise of the mid lowers the synthesised part by up to 58 %.
            storeLanesAt (span.calm, i, 1.0f - 0.58f * smoothstep (clampOf (lanesAt (span.transient, i), 0.0f, 1.0f)));

            storeLanesAt (span.outScale, i, 1.0f - 0.01f * shaped);
        }
    }

    VARNELLE_INLINE static dsp::Lanes8f lanesAt (const SpanFloats& values, std::size_t i) noexcept
    {
        dsp::Lanes8f lanes;
        std::memcpy (&lanes, &values[i], sizeof lanes);
        return lanes;
    }

    VARNELLE_INLINE static void storeLanesAt (SpanFloats& values, std::size_t i, dsp::Lanes8f lanes) noexcept
    {
        std::memcpy (&values[i], &lanes, sizeof lanes);
    }

    VARNELLE_INLINE static float shapedOf (float amount) noexcept
    {
        const float a = clampOf (amount, 0.0f, 1.0f);
        return ((0.55f * a + 0.33f) * a + 0.12f) * a;
    }

    // The side lifted in its upper bands by the drive.
    VARNELLE_INLINE static float liftedOf (const std::array<SpanFloats, 5>& b, std::size_t i, float drive) noexcept
    {
        return b[0][i] + (1.0f + 0.18f * drive) * b[1][i] + (1.0f + 0.75f * drive) * b[2][i] + (1.0f + 1.45f * drive) * b[3][i]
             + (1.0f + 0.8f * drive) * b[4][i];
    }

    // Harmonics: the tanh shaper's deviation from its tangent at 0 (before
    // the DC blocker), from the shaper's output.
    VARNELLE_INLINE static float shaperInputOf (float lifted) noexcept { return 1.12f * lifted + 0.075f; }
    VARNELLE_INLINE float bendOf (float lifted, float shaped) const noexcept { return (shaped - shaperOffset) / shaperSlope - lifted; }

    // While the output's correlation stays at or above 0.05 the guard's
    // target is 1, so its path over the span follows from where it starts (at
    // rest at 1 or recovering toward it), and with it the drive, the lifted
    // side and the shaper, four tanh to a vector. closeLoop takes them for
    // every sample whose guard comes out exactly as expected.
    VARNELLE_INLINE void shapeAtExpectedGuard (Span& span, int count) noexcept
    {
        const float target = guardTargetOf (correlation);
        float g = guard;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            g = nextGuard (target, g, guardDownCoef, guardUpCoef);
            span.expectedGuard[i] = g;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            const float drive = span.unguardedDrive[i] * span.expectedGuard[i];
            span.expectedHarmonicWeight[i] = 0.024f * drive;
            span.expectedCombWeight[i] = 0.03f * drive;
            span.expectedAllpassWeight[i] = 0.028f * drive;
            // The gate's 1 left out of the product, where it changes nothing.
            span.expectedSynthWeight[i] = span.sideScale[i] * span.calm[i] * span.expectedGuard[i] * span.match[i];
            span.expectedLifted[i] = liftedOf (span.band, i, drive);
            span.shaperInput[i] = shaperInputOf (span.expectedLifted[i]);
        }
        for (auto i = static_cast<std::size_t> (count); i % 4 != 0; ++i)
            span.shaperInput[i] = 0.0f;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); i += 4)
        {
            dsp::Lanes4f in;
            std::memcpy (&in, &span.shaperInput[i], sizeof in);
            const auto out = __builtin_convertvector (dsp::fastf::tanhOf (__builtin_convertvector (in, dsp::Lanes4)), dsp::Lanes4f);
            std::memcpy (&span.shaperOutput[i], &out, sizeof out);
        }
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
            span.expectedBend[i] = bendOf (span.expectedLifted[i], span.shaperOutput[i]);
    }

    // One step of the guard toward its target: 80 ms down, 900 ms up.
    VARNELLE_INLINE static float nextGuard (float target, float g, float downCoef, float upCoef) noexcept
    {
        const float coefficient = target < g ? downCoef : upCoef;
        return (1.0f - coefficient) * target + coefficient * g;
    }

    // Falls fast and recovers slowly as the output turns anti-phase.
    VARNELLE_INLINE static float guardTargetOf (float correlation) noexcept
    {
        float guardTarget = 1.0f;
        if (correlation < 0.05f)
        {
            guardTarget = 0.75f + 0.25f * clampOf ((correlation + 0.25f) / 0.3f, 0.0f, 1.0f);
            if (correlation < -0.25f)
                guardTarget = 0.4f + 0.35f * clampOf ((correlation + 1.0f) / 0.75f, 0.0f, 1.0f);
        }
        return guardTarget;
    }

    // Sample by sample: the guard and the gate from the previous sample's
    // correlation, the drive, shaper and outputs, then the meters.
    VARNELLE_INLINE void closeLoop (Span& span, float* left, float* right, int count, bool guardExpected) noexcept
    {
        float g = guard, c = correlation;
        float pl = powerLeft, pr = powerRight, px = powerCross;
        float harmonics = harmonicState, previousBend = harmonicPrevious;
        const float down = guardDownCoef, up = guardUpCoef, dc = dcCoef, meter = meterCoef;
        const float gateOpenAt = gateOpensAt, gateShutAt = gateShutsAt;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            g = nextGuard (guardTargetOf (c), g, down, up);

            // Fully open from about 0.45 up, shut from -0.1 down.
            const float gate = c >= gateOpenAt ? 1.0f : c <= gateShutAt ? 0.0f : smoothstep (clampOf ((c + 0.1f) / 0.55f, 0.0f, 1.0f));

            const bool onExpectedPath = guardExpected && g == span.expectedGuard[i];
            float lifted, bend, harmonicWeight, combWeight, allpassWeight, synthWeight;
            if (onExpectedPath)
            {
                lifted = span.expectedLifted[i];
                bend = span.expectedBend[i];
                harmonicWeight = span.expectedHarmonicWeight[i];
                combWeight = span.expectedCombWeight[i];
                allpassWeight = span.expectedAllpassWeight[i];
            }
            else
            {
                const float drive = span.unguardedDrive[i] * g;
                lifted = liftedOf (span.band, i, drive);
                bend = bendOf (lifted, dsp::fastf::tanh (shaperInputOf (lifted)));
                harmonicWeight = 0.024f * drive;
                combWeight = 0.03f * drive;
                allpassWeight = 0.028f * drive;
            }
            if (onExpectedPath && gate == 1.0f)
                synthWeight = span.expectedSynthWeight[i];
            else
                synthWeight = span.sideScale[i] * gate * span.calm[i] * g * span.match[i];

            // DC removed from the harmonics.
            harmonics = harmonics * dc + (bend - previousBend);
            previousBend = bend;

            const float enhanced = lifted + harmonicWeight * harmonics + combWeight * span.combDifference[i] + allpassWeight * span.allpassDifference[i];
            const float newSide = (synthWeight * span.synthesised[i] + enhanced) * span.outScale[i];

            const float outLeft = span.mid[i] + newSide;
            const float outRight = span.mid[i] - newSide;

            pl = (1.0f - meter) * outLeft * outLeft + meter * pl;
            pr = (1.0f - meter) * outRight * outRight + meter * pr;
            px = (1.0f - meter) * outLeft * outRight + meter * px;
            c = clampOf (px / (std::sqrt (pl * pr) + 1e-12f), -1.0f, 1.0f);

            left[i] = outLeft;
            right[i] = outRight;
        }
        guard = g;
        correlation = c;
        powerLeft = pl;
        powerRight = pr;
        powerCross = px;
        harmonicState = harmonics;
        harmonicPrevious = previousBend;
    }

    // One lowpass (V = float) or one per lane, each with its own corner.
    template <typename V>
    struct OnePoleLowpass
    {
        V k {}, state {};

        void prepareLane (std::size_t lane, float cornerHz, float rate) noexcept
        {
            dsp::setLane (k, lane, std::exp (-twoPi * cornerHz / rate));
            dsp::setLane (state, lane, 0.0f);
        }

        VARNELLE_INLINE V process (V x) noexcept
        {
            state = (1.0f - k) * x + k * state;
            return state;
        }
    };

    float rate = 48000.0f;
    float amountTarget = 0.0f, amountSmoothed = 0.0f;

    OnePoleLowpass<dsp::Lanes8f> splitLowpasses; // side 120, 350, 2000, 8000 Hz; mid 180 Hz
    OnePoleLowpass<float> midLow180b;
    OnePoleLowpass<dsp::Lanes4f> midBandLowpasses; // 750, 3200, 9000 Hz

    float dcCoef = 0.0f, harmonicPrevious = 0.0f, harmonicState = 0.0f;
    float shaperOffset = 0.0f, shaperSlope = 1.0f; // tanh(0.075) and (1 - tanh^2(0.075)) * 1.12

    EnvelopeFollower<dsp::Lanes8f> followers; // loudness, mid, side, mid high, synthesised, fast, slow
    MicroDelay combDelay; // both comb taps read the same ring
    float allpassState = 0.0f;
    PhaseNetwork networks;

    float phaseA = 0.0f, phaseB = 0.0f;
    float phaseStepA = 0.0f, phaseStepB = 0.0f; // 0.035 and 0.011 Hz, cycles per sample
    float powerLeft = 1e-9f, powerRight = 1e-9f, powerCross = 0.0f;
    float correlation = 1.0f;
    float guard = 1.0f;
    // The correlations from which the gate is exactly 1 (up) or 0 (down).
    float gateOpensAt = 0.45f, gateShutsAt = -0.1f;

    float meterCoef = 0.0f, amountCoef = 0.0f, guardDownCoef = 0.0f, guardUpCoef = 0.0f;
};
