#pragma once

#include "BurnSoftening.h"
#include "FastMath.h"
#include "Smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>

// Tape saturation on the way onto tape. The engine runs four instances per
// sample (loop and output chain of each channel); they share coefficients but
// never state. BURN crossfades from a gentle tanh curve to a six-times
// sub-stepped, level-dependent, asymmetric curve whose output darkens as it is
// driven harder. The envelope and emphasis move on every call, also at BURN 0,
// and the output lowpass is caught up when BURN rises, so raising BURN starts
// from settled states.
// Audio thread: saturate(); prepare() runs in EchoEngine::prepare.
// Cost: six powers per instance and sample while BURN is above 0, the
// engine's largest; see BurnSoftening.h for how they are kept cheap.
struct BurnState
{
    double previousInput = 0.0;
    double emphasisState = 0.0; // 1800 Hz lowpass at the sub-step rate
    double outputState = 0.0;   // darkening output lowpass
    double envelope = 0.0;      // peak follower of the sub-step signal

    // At BURN 0 the output lowpass is not heard, so its six powers per sample
    // are skipped; the lowpass (17 kHz at BURN 0) keeps only 0.11 of its value
    // per sample, so replaying the last 16 inputs when BURN rises again
    // restores it to within 1e-15 of its value. The ring holds each of those
    // inputs with the states it met.
    static constexpr std::size_t historyLength = 16;
    struct Entry
    {
        double input = 0.0, previousInput = 0.0, emphasisState = 0.0, envelope = 0.0;
    };
    std::array<Entry, historyLength> history {};
    std::size_t historyPosition = 0;
    std::size_t samplesSinceBurned = 0; // at BURN 0, counted up to historyLength + 1 (some dropped)
};

class BurnSaturator
{
public:
    static constexpr std::size_t subSteps = 6;

    void prepare (double sampleRate);

    // Drive of the clean tanh curve, 0.5 .. 0.62, set by the tape tone update.
    void setDrive (double satDrive) noexcept { drive = satDrive; }
    double getDrive() const noexcept { return drive; }

    double getBrightCoefficient() const noexcept { return brightCoefficient; }

    // One instance. burn: smoothed BURN amount, 0..1.
    double saturate (double x, BurnState& state, double burn) const noexcept
    {
        std::array<double, 1> sample { x };
        saturate (sample, { &state }, burn);
        return sample[0];
    }

    // N instances at once, each sample replaced by its saturated value; the
    // engine passes its four. Same result as N single calls: the instances'
    // sub-step recursions are interleaved and all N * 6 powers computed in
    // one batch only so that the CPU can overlap them.
    template <std::size_t N>
    VARNELLE_INLINE void saturate (std::array<double, N>& samples, const std::array<BurnState*, N>& states, double burn) const noexcept
    {
        if (burn == 0.0)
        {
            followAtBurnZero (samples, states);
        }
        else
        {
            for (BurnState* state : states)
                if (state->samplesSinceBurned > 0)
                    catchUpOutput (*state);
            burnAndFollow (samples, states, burn);
        }

        // The clean curve, for all instances at once.
        for (std::size_t i = 0; i < N; ++i)
        {
            const double clean = dsp::fast::tanh (drive * samples[i]) / drive;
            samples[i] = burn > 0.0 ? clean + (states[i]->outputState - clean) * burn : clean;
        }
    }

private:
    // The burned curve: updates every state, the output lowpass included.
    template <std::size_t N>
    VARNELLE_INLINE void burnAndFollow (const std::array<double, N>& samples, const std::array<BurnState*, N>& states, double burn) const noexcept
    {
        const double curveDrive = 1.0 + 1.5 * burn + 3.0 * burn * burn;
        const double asymmetry = 0.055 * burn * burn;

        std::array<double, N> x0, envelope, emphasis;
        for (std::size_t i = 0; i < N; ++i)
        {
            x0[i] = states[i]->previousInput;
            envelope[i] = states[i]->envelope;
            emphasis[i] = states[i]->emphasisState;
        }

        // Interpolating toward the new sample at six times the rate keeps the
        // curve's harmonics from folding back as harshly. Value j of instance
        // i sits at i * subSteps + j.
        std::array<double, N * subSteps> w, drivenW, softening;
        for (std::size_t j = 0; j < subSteps; ++j)
        {
            for (std::size_t i = 0; i < N; ++i)
            {
                const double u = subStep (x0[i], samples[i], j, envelope[i], emphasis[i]);

                // Louder signal leans further toward the lowpassed version.
                const double level = std::clamp (envelope[i], 0.0, 1.0);
                const double v = u + (emphasis[i] - u) * (0.04 + 0.1 * level);
                w[i * subSteps + j] = v + asymmetry * v * v;
                drivenW[i * subSteps + j] = curveDrive * w[i * subSteps + j];
            }
        }

        // y = w / (1 + (k w)^2)^0.35
        dsp::burnSoftening (drivenW.data(), softening.data(), N * subSteps);

        for (std::size_t i = 0; i < N; ++i)
        {
            double sum = 0.0;
            for (std::size_t j = 0; j < subSteps; ++j)
                sum += w[i * subSteps + j] * softening[i * subSteps + j];

            BurnState& state = *states[i];
            state.previousInput = samples[i];
            state.envelope = envelope[i];
            state.emphasisState = emphasis[i];

            // The output corner falls from 17 kHz toward 3 kHz as both BURN and
            // the level rise.
            const double levelAboveFloor = std::clamp ((state.envelope - 0.06) / 0.94, 0.0, 1.0);
            const double outputCoefficient = brightCoefficient
                                             + (darkCoefficient - brightCoefficient) * burn * burn * levelAboveFloor;
            state.outputState += (sum / subSteps - state.outputState) * outputCoefficient;
        }
    }

    // BURN 0: the envelope and emphasis move exactly as in burnAndFollow, the
    // output lowpass waits; each input goes into the history for the catch-up.
    template <std::size_t N>
    VARNELLE_INLINE void followAtBurnZero (const std::array<double, N>& samples, const std::array<BurnState*, N>& states) const noexcept
    {
        for (std::size_t i = 0; i < N; ++i)
        {
            BurnState& state = *states[i];
            state.history[state.historyPosition] = { samples[i], state.previousInput, state.emphasisState, state.envelope };
            state.historyPosition = (state.historyPosition + 1) % BurnState::historyLength;
            state.samplesSinceBurned = std::min (state.samplesSinceBurned + 1, BurnState::historyLength + 1);

            double envelope = state.envelope, emphasis = state.emphasisState;
            for (std::size_t j = 0; j < subSteps; ++j)
                subStep (state.previousInput, samples[i], j, envelope, emphasis);
            state.previousInput = samples[i];
            state.envelope = envelope;
            state.emphasisState = emphasis;
        }
    }

    // Runs the skipped samples (at most the last 16) through the burned curve
    // at BURN 0, from the output lowpass's last computed value if no sample
    // was dropped, else from 0 (a stale value could be far louder than the
    // signal now); the other states come out as they are.
    void catchUpOutput (BurnState& state) const noexcept
    {
        const std::size_t count = std::min (state.samplesSinceBurned, BurnState::historyLength);
        BurnState replay;
        replay.outputState = state.samplesSinceBurned <= BurnState::historyLength ? state.outputState : 0.0;
        for (std::size_t n = 0; n < count; ++n)
        {
            const auto& entry = state.history[(state.historyPosition + BurnState::historyLength - count + n) % BurnState::historyLength];
            if (n == 0)
            {
                replay.previousInput = entry.previousInput;
                replay.emphasisState = entry.emphasisState;
                replay.envelope = entry.envelope;
            }
            burnAndFollow (std::array<double, 1> { entry.input }, std::array<BurnState*, 1> { &replay }, 0.0);
        }
        state.outputState = replay.outputState;
        state.samplesSinceBurned = 0;
    }

    // Sub-step j (0..5) on the way from x0 to x: moves the envelope and the
    // emphasis lowpass, returns the interpolated value.
    double subStep (double x0, double x, std::size_t j, double& envelope, double& emphasis) const noexcept
    {
        const double u = x0 + (static_cast<double> (j + 1) / subSteps) * (x - x0);
        const double magnitude = std::abs (u);
        const double envelopeRate = magnitude > envelope ? attackCoefficient : releaseCoefficient;
        envelope += (magnitude - envelope) * envelopeRate;
        emphasis += (u - emphasis) * subLowpassCoefficient;
        return u;
    }

    double subLowpassCoefficient = 0.0; // 1800 Hz at six times the rate
    double attackCoefficient = 0.0;     // 4 ms, applied at every sub-step
    double releaseCoefficient = 0.0;    // 80 ms, applied at every sub-step
    double brightCoefficient = 0.0;     // 17 kHz
    double darkCoefficient = 0.0;       // 3 kHz
    double drive = 0.4;
};
