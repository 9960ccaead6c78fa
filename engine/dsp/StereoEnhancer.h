#pragma once

#include "FastMathFloat.h"
#include "Smoothing.h"

#include "EnvelopeFollower.h"
#include "MicroDelay.h"
#include "PhaseNetwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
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

    VARNELLE_INLINE std::pair<float, float> process (float left, float right) noexcept
    {
        advancePhases();
        // The three sines (the second oscillator's cosine as the sine a
        // quarter cycle on) side by side.
        const auto [sinA, sinB, cosB] = dsp::fastf::sinCycles<3> ({ phaseA, phaseB, static_cast<double> (phaseB) + 0.25 });
        return processWithSines (left, right, sinA, sinB, cosB);
    }

    // count (at most maxSpan) samples in place, as process() on each. The
    // slow oscillators depend on nothing else, so their sines for the whole
    // span come first, four samples to a vector (spans shorter than that go
    // sample by sample).
    VARNELLE_INLINE void process (float* left, float* right, int count) noexcept
    {
        if (count < 4)
        {
            for (int i = 0; i < count; ++i)
                std::tie (left[i], right[i]) = process (left[i], right[i]);
            return;
        }

        std::array<double, maxSpan + 3> cyclesA, cyclesB;
        for (int i = 0; i < count; ++i)
        {
            advancePhases();
            cyclesA[static_cast<std::size_t> (i)] = phaseA;
            cyclesB[static_cast<std::size_t> (i)] = phaseB;
        }
        // The last vector's spare lanes repeat the last phases; their sines
        // are not used.
        for (auto i = static_cast<std::size_t> (count); i % 4 != 0; ++i)
        {
            cyclesA[i] = phaseA;
            cyclesB[i] = phaseB;
        }
        std::array<float, maxSpan + 3> sinesA, sinesB, cosinesB;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); i += 4)
        {
            using dsp::Lanes4;
            const Lanes4 a { cyclesA[i], cyclesA[i + 1], cyclesA[i + 2], cyclesA[i + 3] };
            const Lanes4 b { cyclesB[i], cyclesB[i + 1], cyclesB[i + 2], cyclesB[i + 3] };
            const Lanes4 sinA = dsp::fastf::sinOfCycles (a), sinB = dsp::fastf::sinOfCycles (b), cosB = dsp::fastf::sinOfCycles (b + 0.25);
            for (std::size_t j = 0; j < 4; ++j)
            {
                sinesA[i + j] = static_cast<float> (sinA[j]);
                sinesB[i + j] = static_cast<float> (sinB[j]);
                cosinesB[i + j] = static_cast<float> (cosB[j]);
            }
        }
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
            std::tie (left[i], right[i]) = processWithSines (left[i], right[i], sinesA[i], sinesB[i], cosinesB[i]);
    }

    // Left/right correlation of the output, -1..1, as of the last call.
    float getCorrelation() const noexcept { return correlation; }
    float getGuard() const noexcept { return guard; }

private:
    static constexpr float twoPi = static_cast<float> (dsp::twoPi);

    static float smoothstep (float t) noexcept { return t * t * (3.0f - 2.0f * t); }

    VARNELLE_INLINE void advancePhases() noexcept
    {
        phaseA += phaseStepA;
        if (phaseA >= 1.0f)
            phaseA -= 1.0f;
        phaseB += phaseStepB;
        if (phaseB >= 1.0f)
            phaseB -= 1.0f;
    }

    // One sample, with the slow oscillators' sines of this sample.
    VARNELLE_INLINE std::pair<float, float> processWithSines (float left, float right, float sinA, float sinB, float cosB) noexcept
    {
        amountSmoothed += (amountTarget - amountSmoothed) * (1.0f - amountCoef);
        const float a = std::clamp (amountSmoothed, 0.0f, 1.0f);
        const float shaped = ((0.55f * a + 0.33f) * a + 0.12f) * a;

        const float mid = (left + right) * 0.5f;
        const float side = (left - right) * 0.5f;

        // The side's four band splits and the mid's first 180 Hz lowpass are
        // lanes 0..4 of one vector of lowpasses.
        const dsp::Lanes8f lows = splitLowpasses.process (dsp::Lanes8f { side, side, side, side, mid, 0.0f, 0.0f, 0.0f });
        const float side120 = lows[0], side350 = lows[1], side2k = lows[2], side8k = lows[3];
        const float b0 = side120, b1 = side350 - side120, b2 = side2k - side350, b3 = side8k - side2k, b4 = side - side8k;

        // The mid high-passed twice at 180 Hz, split into three bands (lanes).
        const float mid180 = lows[4];
        const float mid180b = midLow180b.process (mid - mid180);
        const float midHigh = mid - mid180 - mid180b;
        const dsp::Lanes4f bands = midBandLowpasses.process (dsp::Lanes4f { midHigh, midHigh, midHigh, 0.0f });
        const float n1 = bands[0], n2 = bands[1], n3 = bands[2];

        // The three phase networks as lanes 0..2, each with its own input and
        // slowly modulated coefficients.
        const float ps = 0.012f * sinB;
        const float pc = 0.009f * cosB;
        using dsp::Lanes4f;
        const Lanes4f phased = networks.process (Lanes4f { n1, n2 - n1, 0.28f * (midHigh - n3) + (n3 - n2), 0.0f },
                                                 { Lanes4f { 0.72f + ps, 0.68f - pc, 0.52f + pc, 0.0f },
                                                   Lanes4f { 0.55f, 0.42f, 0.28f, 0.0f },
                                                   Lanes4f { 0.31f + pc, 0.15f + ps, -0.12f - ps, 0.0f },
                                                   Lanes4f { -0.62f - pc, ps - 0.7f, -0.58f - ps, 0.0f },
                                                   Lanes4f { -0.28f, -0.36f, -0.22f, 0.0f },
                                                   Lanes4f { 0.18f - ps, 0.24f + pc, 0.34f + pc, 0.0f } });
        const float synthesised = 0.34f * phased[0] + 0.78f * phased[1] + 0.52f * phased[2];

        // Every level the enhancer follows, as lanes of one follower: none of
        // their inputs waits for another's output.
        const float midMagnitude = std::abs (mid);
        const dsp::Lanes8f levels = followers.process (dsp::Lanes8f { std::abs (0.35f * std::abs (side) + 0.65f * midMagnitude), mid * mid,
                                                                      side * side, midHigh * midHigh, synthesised * synthesised,
                                                                      midMagnitude, midMagnitude, 0.0f });
        const float loudness = levels[0], midPower = levels[1], sidePower = levels[2], midHighPower = levels[3];
        const float synthPower = levels[4], fast = levels[5], slow = levels[6];

        // Slightly less drive for loud material: 1.04 below -34 dBFS, 0.94 above -7 dBFS.
        const float loudPosition = std::clamp ((20.0f * dsp::fastf::log10Positive (loudness + 1e-7f) + 34.0f) / 27.0f, 0.0f, 1.0f);
        const float loud = 1.04f - 0.1f * smoothstep (loudPosition);

        // Falls fast and recovers slowly as the output turns anti-phase.
        float guardTarget = 1.0f;
        if (correlation < 0.05f)
        {
            guardTarget = 0.75f + 0.25f * std::clamp ((correlation + 0.25f) / 0.3f, 0.0f, 1.0f);
            if (correlation < -0.25f)
                guardTarget = 0.4f + 0.35f * std::clamp ((correlation + 1.0f) / 0.75f, 0.0f, 1.0f);
        }
        const float guardCoef = guardTarget < guard ? guardDownCoef : guardUpCoef;
        guard = (1.0f - guardCoef) * guardTarget + guardCoef * guard;

        const float drive = shaped * 0.55f * loud * guard;
        const float lifted = b0 + (1.0f + 0.18f * drive) * b1 + (1.0f + 0.75f * drive) * b2
                           + (1.0f + 1.45f * drive) * b3 + (1.0f + 0.8f * drive) * b4;

        // Harmonics: the tanh shaper's deviation from its tangent at 0, DC removed.
        const float bend = (dsp::fastf::tanh (1.12f * lifted + 0.075f) - shaperOffset) / shaperSlope - lifted;
        harmonicState = harmonicState * dcCoef + (bend - harmonicPrevious);
        harmonicPrevious = bend;
        const float harmonics = harmonicState;

        const float comb = (sinA + 1.0f) * 0.000013f;
        const float high = b3 + b4;
        const float comb1 = combDelay1.process (high, (comb + 0.00002f) * rate);
        const float comb2 = combDelay2.process (high, (0.000054f - comb) * rate);

        const float allpassIn = 0.65f * b3 + b2;
        const float allpassOut = allpassState - 0.61f * allpassIn;
        allpassState = 0.61f * allpassOut + allpassIn;

        const float enhanced = lifted + 0.024f * drive * harmonics + 0.03f * drive * (comb1 - comb2)
                             + 0.028f * drive * (allpassOut - allpassIn);

        // Material that is already wide gets less.
        const float widthRatio = std::clamp ((std::sqrt (sidePower + 1e-12f) / (std::sqrt (midPower + 1e-12f) + 1e-6f) - 0.06f) / 0.46f, 0.0f, 1.0f);
        const float wide = 1.0f - smoothstep (widthRatio);

        // A sharp rise of the mid lowers the synthesised part by up to 58 %.
        const float transient = std::clamp ((fast - 1.08f * slow) / (slow + 0.018f), 0.0f, 1.0f);
        const float calm = 1.0f - 0.58f * smoothstep (transient);

        const float gate = smoothstep (std::clamp ((correlation + 0.1f) / 0.55f, 0.0f, 1.0f));

        // Level-match the synthesised side to the mid's high part (at most +18 dB).
        const float match = std::min (8.0f, std::sqrt (midHighPower + 1e-12f) / (std::sqrt (synthPower + 1e-12f) + 1e-6f));

        const float newSide = ((0.12f + 0.18f * shaped) * wide * gate * calm * guard * match * synthesised + enhanced)
                            * (1.0f - 0.01f * shaped);

        const float outLeft = mid + newSide;
        const float outRight = mid - newSide;

        powerLeft = (1.0f - meterCoef) * outLeft * outLeft + meterCoef * powerLeft;
        powerRight = (1.0f - meterCoef) * outRight * outRight + meterCoef * powerRight;
        powerCross = (1.0f - meterCoef) * outLeft * outRight + meterCoef * powerCross;
        correlation = std::clamp (powerCross / (std::sqrt (powerLeft * powerRight) + 1e-12f), -1.0f, 1.0f);

        return { outLeft, outRight };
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
    MicroDelay combDelay1, combDelay2;
    float allpassState = 0.0f;
    PhaseNetwork<dsp::Lanes4f> networks;

    float phaseA = 0.0f, phaseB = 0.0f;
    float phaseStepA = 0.0f, phaseStepB = 0.0f; // 0.035 and 0.011 Hz, cycles per sample
    float powerLeft = 1e-9f, powerRight = 1e-9f, powerCross = 0.0f;
    float correlation = 1.0f;
    float guard = 1.0f;

    float meterCoef = 0.0f, amountCoef = 0.0f, guardDownCoef = 0.0f, guardUpCoef = 0.0f;
};
