#pragma once

#include "BurnSoftening.h"
#include "FastMath.h"
#include "Lanes.h"
#include "Smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

// Tape saturation on the way onto tape. The engine runs four instances per
// sample (loop and output chain of each channel) as the lanes of one vector;
// they share coefficients but never state. BURN crossfades from a gentle tanh curve to a six-times
// sub-stepped, level-dependent, asymmetric curve whose output darkens as it is
// driven harder. The envelope and emphasis move on every call, also at BURN 0,
// and the output lowpass is caught up when BURN rises, so raising BURN starts
// from settled states.
// Audio thread: saturate(); prepare() runs in EchoEngine::prepare.
// Cost: six powers per instance and sample while BURN is above 0, the
// engine's largest; see BurnSoftening.h for how they are kept cheap.

// The burned curve's numbers for the BURN they were last worked out for,
// each in every lane (see BurnSaturator::inLanes). BURN comes smoothed and
// settles, so most samples reuse them; at BURN 0 `burn` is 0, so the first
// sample above 0 works them out and catches the output lowpass up. They
// hang on the sample rate too, so a state starts afresh (value-initialised,
// as EchoEngine::prepare does) whenever the saturator is prepared again.
struct BurnCurve
{
    double burn = -1.0;             // none yet
    dsp::Lanes4 amount {};          // burn in every lane, for the crossfade
    dsp::Lanes4 drive {};           // k
    dsp::Lanes4 drivenAsymmetry {}; // k a
    dsp::Lanes4 meanOfDriven {};    // 1 / (6 k): the mean of the (k w) s as one of the w s
    dsp::Lanes4 darkening {};       // how far the output corner moves: (dark - bright) BURN^2
};

// The states of one instance (V = double) or of several as lanes (V =
// dsp::Lanes4, see Lanes.h); the lanes of one state always move together.
template <typename V>
struct BurnLanes
{
    V previousInput {};
    V emphasisState {}; // 1800 Hz lowpass at the sub-step rate
    V outputState {};   // darkening output lowpass
    V envelope {};      // peak follower of the sub-step signal

    // At BURN 0 the output lowpass is not heard, so its six powers per sample
    // are skipped; the lowpass (17 kHz at BURN 0) keeps only 0.11 of its value
    // per sample, so replaying the last 16 inputs when BURN rises again
    // restores it to within 1e-15 of its value. The ring holds each of those
    // inputs with the states it met.
    static constexpr std::size_t historyLength = 16;
    struct Entry
    {
        V input {}, previousInput {}, emphasisState {}, envelope {};
    };
    std::array<Entry, historyLength> history {};
    std::size_t historyPosition = 0;
    std::size_t samplesSinceBurned = 0; // at BURN 0, counted up to historyLength + 1 (some dropped)
    BurnCurve curve;
};

using BurnState = BurnLanes<double>;

class BurnSaturator
{
public:
    static constexpr std::size_t subSteps = 6;

    void prepare (double sampleRate);

    // Drive of the clean tanh curve, 0.5 .. 0.62, set by the tape tone update.
    void setDrive (double satDrive) noexcept
    {
        drive = satDrive;
        driveInLanes = dsp::splat<dsp::Lanes4> (satDrive);
    }
    double getDrive() const noexcept { return drive; }

    double getBrightCoefficient() const noexcept { return brightCoefficient; }

    // One instance. burn: smoothed BURN amount, 0..1.
    double saturate (double x, BurnState& state, double burn) const noexcept
    {
        process (x, state, burn);
        return x;
    }

    // Replaces each lane of x by its saturated value; the engine passes its
    // four tape chains as the lanes of one vector.
    template <typename V>
    VARNELLE_INLINE void process (V& x, BurnLanes<V>& state, double burn) const noexcept
    {
        if (burn == 0.0)
        {
            followAtBurnZero (x, state);
            x = cleanCurve (x);
        }
        else
        {
            if (state.curve.burn != burn)
            {
                if (state.samplesSinceBurned > 0)
                    catchUpOutput (state);
                state.curve = curveFor (burn);
            }
            burnAndFollow (x, state);
            const V clean = cleanCurve (x);
            x = clean + (state.outputState - clean) * inLanes<V> (state.curve.amount);
        }
    }

private:
    template <typename V>
    VARNELLE_INLINE V cleanCurve (V x) const noexcept
    {
        const V k = inLanes<V> (driveInLanes);
        return dsp::fast::tanhOneFormula (k * x) / k;
    }

    // The burned curve: updates every state, the output lowpass included.
    // state.curve must be the one for the BURN in hand.
    template <typename V>
    VARNELLE_INLINE void burnAndFollow (V x, BurnLanes<V>& state) const noexcept
    {
        const V curveDrive = inLanes<V> (state.curve.drive), drivenAsymmetry = inLanes<V> (state.curve.drivenAsymmetry);

        const V x0 = state.previousInput, step = x - x0, startLead = state.emphasisState - x0;
        const V subStep = step * (1.0 / subSteps);
        V envelope = state.envelope, u = x0, leadTenth {};

        // Interpolating toward the new sample at six times the rate keeps the
        // curve's harmonics from folding back as harshly. Each sub-step adds a
        // sixth of the step (one add, where x0 + t step would take a
        // multiply-add and a copy); the last lands within a few units in
        // the last place of x.
        std::array<V, subSteps> drivenW;
        V firstMagnitude {}, magnitude {};
        for (std::size_t j = 0; j < subSteps; ++j)
        {
            u += subStep;
            magnitude = dsp::laneAbs (u);
            firstMagnitude = j == 0 ? magnitude : firstMagnitude;
            envelope = followed (envelope, magnitude);
            leadTenth = emphasisLeadTenth (startLead, step, j);

            // Louder signal leans further toward the lowpassed version, by
            // 0.04 + 0.1 level of the lead. The envelope follows magnitudes
            // from 0, so it is never below 0.
            const V level = dsp::laneMin (envelope, inLanes<V> (fullLevel));
            const V v = u + leadTenth * (level + inLanes<V> (leanFloor));
            // k w with w = v + a v^2, the asymmetric curve's input, as one
            // multiply-add and a multiply; the sum below takes w s as
            // (k w) s and divides by k once.
            drivenW[j] = v * (curveDrive + drivenAsymmetry * v);
        }

        // y = w / (1 + (k w)^2)^0.35; the six powers are independent of each
        // other, so they run side by side. Every v lies between its
        // interpolated input and the emphasis, a mean of the starting
        // emphasis and the inputs so far, and the inputs run from the first
        // sub-step's to the last's; so |k w| <= 5.5 (M + 0.055 M^2) with M
        // the largest of those three magnitudes: below 2^30, that keeps k w
        // within the float range of the powers, which one test on M shows.
        const V largestInput = dsp::laneMax (dsp::laneMax (firstMagnitude, magnitude), dsp::laneAbs (state.emphasisState));
        const V sum = dsp::softenedSum (drivenW, dsp::largestLane (largestInput) <= 0x1p30);

        state.previousInput = x;
        state.envelope = envelope;
        state.emphasisState = u + leadTenth * 10.0;

        // The output corner falls from 17 kHz toward 3 kHz as both BURN and
        // the level rise.
        const V levelAboveFloor = dsp::laneMin (dsp::laneMax (envelope * inLanes<V> (floorScale) - inLanes<V> (floorOffset), inLanes<V> (noLevel)),
                                                inLanes<V> (fullLevel));
        const V outputCoefficient = inLanes<V> (bright) + inLanes<V> (state.curve.darkening) * levelAboveFloor;
        state.outputState += (sum * inLanes<V> (state.curve.meanOfDriven) - state.outputState) * outputCoefficient;
    }

    BurnCurve curveFor (double burn) const noexcept
    {
        const double drive = 1.0 + 1.5 * burn + 3.0 * burn * burn;
        BurnCurve curve;
        curve.burn = burn;
        curve.amount = dsp::splat<dsp::Lanes4> (burn);
        curve.drive = dsp::splat<dsp::Lanes4> (drive);
        curve.drivenAsymmetry = dsp::splat<dsp::Lanes4> (drive * (0.055 * burn * burn));
        curve.meanOfDriven = dsp::splat<dsp::Lanes4> (1.0 / (static_cast<double> (subSteps) * drive));
        curve.darkening = dsp::splat<dsp::Lanes4> ((darkCoefficient - brightCoefficient) * burn * burn);
        return curve;
    }

    // BURN 0: the envelope and emphasis move exactly as in burnAndFollow, the
    // output lowpass waits; each input goes into the history for the catch-up.
    template <typename V>
    VARNELLE_INLINE void followAtBurnZero (V x, BurnLanes<V>& state) const noexcept
    {
        using State = BurnLanes<V>;
        state.history[state.historyPosition] = { x, state.previousInput, state.emphasisState, state.envelope };
        state.historyPosition = (state.historyPosition + 1) % State::historyLength;
        state.samplesSinceBurned = std::min (state.samplesSinceBurned + 1, State::historyLength + 1);
        state.curve.burn = 0.0; // so the first sample above 0 catches up

        const V x0 = state.previousInput, step = x - x0;
        const V subStep = step * (1.0 / subSteps);
        V envelope = state.envelope, u = x0;
        for (std::size_t j = 0; j < subSteps; ++j)
        {
            u += subStep;
            envelope = followed (envelope, dsp::laneAbs (u));
        }
        state.previousInput = x;
        state.envelope = envelope;
        state.emphasisState = u + emphasisLeadTenth (state.emphasisState - x0, step, subSteps - 1) * 10.0;
    }

    // Runs the skipped samples (at most the last 16) through the burned curve
    // at BURN 0, from the output lowpass's last computed value if no sample
    // was dropped, else from 0 (a stale value could be far louder than the
    // signal now); the other states come out as they are.
    template <typename V>
    void catchUpOutput (BurnLanes<V>& state) const noexcept
    {
        using State = BurnLanes<V>;
        const std::size_t count = std::min (state.samplesSinceBurned, State::historyLength);
        State replay;
        replay.curve = curveFor (0.0);
        replay.outputState = state.samplesSinceBurned <= State::historyLength ? state.outputState : V {};
        for (std::size_t n = 0; n < count; ++n)
        {
            const auto& entry = state.history[(state.historyPosition + State::historyLength - count + n) % State::historyLength];
            if (n == 0)
            {
                replay.previousInput = entry.previousInput;
                replay.emphasisState = entry.emphasisState;
                replay.envelope = entry.envelope;
            }
            burnAndFollow (entry.input, replay);
        }
        state.outputState = replay.outputState;
        state.samplesSinceBurned = 0;
    }

    // The envelope after meeting a sub-step's magnitude: attack while that
    // is above it, else release.
    template <typename V>
    VARNELLE_INLINE V followed (V envelope, V magnitude) const noexcept
    {
        const V envelopeRate = magnitude > envelope ? inLanes<V> (attack) : inLanes<V> (release);
        return envelope + (magnitude - envelope) * envelopeRate;
    }

    // A tenth of the emphasis lowpass minus the input at sub-step j (the
    // tenth folds the lean's 0.1 into the mix). The lowpass and the
    // interpolation are linear, so that is a fixed mix of where the emphasis
    // started above x0 (startLead) and of the step: two operations, where
    // moving the lowpass and subtracting takes three.
    template <typename V>
    VARNELLE_INLINE V emphasisLeadTenth (V startLead, V step, std::size_t j) const noexcept
    {
        return startLead * inLanes<V> (leadFromStart[j]) + step * inLanes<V> (leadFromStep[j]);
    }

    // A coefficient held in every lane, as the lane type: the multiplies and
    // choices then read it from memory as it is, where a single value would
    // first have to be copied to each lane.
    template <typename V>
    VARNELLE_INLINE static V inLanes (const dsp::Lanes4& c) noexcept
    {
        if constexpr (std::is_same_v<V, double>)
            return c[0];
        else
            return c;
    }

    dsp::Lanes4 attack {};              // 4 ms, applied at every sub-step
    dsp::Lanes4 release {};             // 80 ms, applied at every sub-step
    double brightCoefficient = 0.0;     // 17 kHz
    dsp::Lanes4 bright {};              // the same in every lane
    double darkCoefficient = 0.0;       // 3 kHz
    double drive = 0.4;
    dsp::Lanes4 driveInLanes = dsp::splat<dsp::Lanes4> (0.4); // the same in every lane
    // emphasisLeadTenth's mix for each sub-step, from the lowpass coefficient.
    std::array<dsp::Lanes4, subSteps> leadFromStart {}, leadFromStep {};
    // 1, the level at which the lean stops growing. A value the compiler
    // cannot see turns the lane minimum into one instruction (against a
    // literal, GCC compares and blends).
    dsp::Lanes4 fullLevel = dsp::splat<dsp::Lanes4> (1.0);
    dsp::Lanes4 noLevel {}; // 0, for the same reason
    // The lean's 0.4 and the output corner's level scale 1 / 0.94 and offset
    // 0.06 / 0.94, held the same way: each use then reads its operand from
    // memory, where a literal is first broadcast to a register every sample.
    dsp::Lanes4 leanFloor = dsp::splat<dsp::Lanes4> (0.4);
    dsp::Lanes4 floorScale = dsp::splat<dsp::Lanes4> (1.0 / 0.94);
    dsp::Lanes4 floorOffset = dsp::splat<dsp::Lanes4> (0.06 / 0.94);
};
