#pragma once

#include <algorithm>
#include <cmath>

// Tape saturation on the way onto tape. The engine runs four instances per
// sample (loop and output chain of each channel); they share coefficients but
// never state. BURN crossfades from a gentle tanh curve to a six-times
// sub-stepped, level-dependent, asymmetric curve whose output darkens as it is
// driven harder. Every state moves on every call, also at BURN 0, so raising
// BURN starts from settled states.
// Audio thread: saturate(); prepare() runs in EchoEngine::prepare.
struct BurnState
{
    double previousInput = 0.0;
    double emphasisState = 0.0; // 1800 Hz lowpass at the sub-step rate
    double outputState = 0.0;   // darkening output lowpass
    double envelope = 0.0;      // peak follower of the sub-step signal
};

class BurnSaturator
{
public:
    static constexpr int subSteps = 6;

    void prepare (double sampleRate);

    // Drive of the clean tanh curve, 0.5 .. 0.62, set by the tape tone update.
    void setDrive (double satDrive) noexcept { drive = satDrive; }
    double getDrive() const noexcept { return drive; }

    double getBrightCoefficient() const noexcept { return brightCoefficient; }

    // burn: smoothed BURN amount, 0..1.
    double saturate (double x, BurnState& state, double burn) const noexcept
    {
        const double curveDrive = 1.0 + 1.5 * burn + 3.0 * burn * burn;
        const double asymmetry = 0.055 * burn * burn;
        const double x0 = state.previousInput;

        // Interpolating toward the new sample at six times the rate keeps the
        // curve's harmonics from folding back as harshly.
        double sum = 0.0;
        for (int j = 1; j <= subSteps; ++j)
        {
            const double u = x0 + (static_cast<double> (j) / subSteps) * (x - x0);
            const double magnitude = std::abs (u);
            const double envelopeRate = magnitude > state.envelope ? attackCoefficient : releaseCoefficient;
            state.envelope += (magnitude - state.envelope) * envelopeRate;
            state.emphasisState += (u - state.emphasisState) * subLowpassCoefficient;

            // Louder signal leans further toward the lowpassed version.
            const double level = std::clamp (state.envelope, 0.0, 1.0);
            const double v = u + (state.emphasisState - u) * (0.04 + 0.1 * level);
            const double w = v + asymmetry * v * v;
            const double kw = curveDrive * w;
            // w / (1 + (k w)^2)^0.35, with the power as exp and log: a third
            // cheaper than std::pow here, and within 1e-14 of it.
            sum += w * std::exp (-0.35 * std::log (1.0 + kw * kw));
        }
        state.previousInput = x;

        // The output corner falls from 17 kHz toward 3 kHz as both BURN and
        // the level rise.
        const double levelAboveFloor = std::clamp ((state.envelope - 0.06) / 0.94, 0.0, 1.0);
        const double outputCoefficient = brightCoefficient
                                         + (darkCoefficient - brightCoefficient) * burn * burn * levelAboveFloor;
        state.outputState += (sum / subSteps - state.outputState) * outputCoefficient;

        const double clean = std::tanh (drive * x) / drive;
        if (burn > 0.0)
            return clean + (state.outputState - clean) * burn;
        return clean;
    }

private:
    double subLowpassCoefficient = 0.0; // 1800 Hz at six times the rate
    double attackCoefficient = 0.0;     // 4 ms, applied at every sub-step
    double releaseCoefficient = 0.0;    // 80 ms, applied at every sub-step
    double brightCoefficient = 0.0;     // 17 kHz
    double darkCoefficient = 0.0;       // 3 kHz
    double drive = 0.4;
};
