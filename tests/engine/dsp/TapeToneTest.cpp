#include "SineProbe.h"
#include "TapeTone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Gain of a one-pole lowpass y += (x - y) c with c = 1 - exp(-2 pi fc / sr).
double onePoleGain (double cornerHz, double frequencyHz, double sampleRate)
{
    const double c = 1.0 - std::exp (-probe::twoPi * cornerHz / sampleRate);
    return std::abs (c / (1.0 - (1.0 - c) * std::polar (1.0, -probe::twoPi * frequencyHz / sampleRate)));
}

// Gain of the 30 Hz DC tracker's complement, s - lowpass(s).
double dcRemovalGain (double frequencyHz, double sampleRate)
{
    const double c = 1.0 - std::exp (-probe::twoPi * 30.0 / sampleRate);
    const auto z1 = std::polar (1.0, -probe::twoPi * frequencyHz / sampleRate);
    return std::abs (1.0 - c / (1.0 - (1.0 - c) * z1));
}

// The head bump is the bilinear image of the analog peaking section
// (s^2 + s A / Q + 1) / (s^2 + s / (A Q) + 1), A = 10^(0.85 / 40), Q = 0.55,
// prewarped to land on bumpHz.
double bumpGain (double bumpHz, double frequencyHz, double sampleRate)
{
    const double a = std::pow (10.0, 0.85 / 40.0), q = 0.55;
    const double omega = std::tan (probe::twoPi * frequencyHz / (2.0 * sampleRate)) / std::tan (probe::twoPi * bumpHz / (2.0 * sampleRate));
    const std::complex<double> s (0.0, omega);
    return std::abs ((s * s + s * a / q + 1.0) / (s * s + s / (a * q) + 1.0));
}

// Renders one second after half a second of settling and returns the gain at
// frequencyHz (whole Hz, so the window holds whole periods).
template <typename Stage>
double measureGain (Stage&& stage, double frequencyHz, double sampleRate)
{
    const auto settle = static_cast<std::size_t> (sampleRate / 2), window = static_cast<std::size_t> (sampleRate);
    const auto input = probe::sine (frequencyHz, 0.5, sampleRate, settle + window);
    std::vector<double> out (input.size());
    for (std::size_t n = 0; n < input.size(); ++n)
        out[n] = stage (input[n]);
    return probe::amplitudeAt (out, settle, window, frequencyHz, sampleRate) / 0.5;
}

struct ToneCase
{
    double timeSeconds, sampleRate, cornerHz, bumpHz, wowDepth, satDrive;
};
} // namespace

// The tone lowpass has its corner where the delay puts it (capped at 0.45 sr),
// the bump peaks at +0.85 dB on its frequency, half an octave to either side
// it has the width of Q 0.55, and the wow depth and clean drive follow the
// same delay.
TEST (TapeTone, CornerBumpAndDepthFollowTheDelay)
{
    const ToneCase cases[] = {
        { 0.02, 48000.0, 16000.0, 95.0, 0.65, 0.5 },
        { 0.08, 48000.0, 16000.0, 95.0, 0.65, 0.5 },
        { 0.8, 48000.0, 10000.0, 55.0, 1.35, 0.62 },
        { 3.0, 48000.0, 8000.0, 45.0, 1.35, 0.62 },
        { 3.0, 8000.0, 3600.0, 45.0, 1.35, 0.62 },
        { 0.08, 8000.0, 3600.0, 95.0, 0.65, 0.5 },
        { 0.08, 384000.0, 16000.0, 95.0, 0.65, 0.5 },
    };
    const double bumpPeak = std::pow (10.0, 0.85 / 20.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.timeSeconds << " s at " << c.sampleRate << " Hz");
        TapeTone tone;
        tone.prepare (c.sampleRate);
        tone.update (c.timeSeconds);

        ToneState toneState;
        const double toneGain = measureGain ([&] (double x) { return tone.toneAndDc (x, toneState); }, c.cornerHz, c.sampleRate);
        EXPECT_NEAR (toneGain, onePoleGain (c.cornerHz, c.cornerHz, c.sampleRate) * dcRemovalGain (c.cornerHz, c.sampleRate), 1e-5);

        for (const double hz : { c.bumpHz, std::round (c.bumpHz / 1.41421356), std::round (c.bumpHz * 1.41421356) })
        {
            HeadBumpState bumpState;
            const double gain = measureGain ([&] (double x) { return tone.headBump (x, bumpState); }, hz, c.sampleRate);
            EXPECT_NEAR (gain, bumpGain (c.bumpHz, hz, c.sampleRate), 1e-5) << hz;
            if (hz != c.bumpHz)
                EXPECT_LT (gain, bumpPeak - 1e-3) << hz;
            else
                EXPECT_NEAR (gain, bumpPeak, 1e-5);
        }

        EXPECT_NEAR (tone.getWowDepth(), c.wowDepth, 1e-12);
        EXPECT_NEAR (tone.getSatDrive(), c.satDrive, 1e-12);
    }
}

// A DC offset leaves the tone stage within a few 30 Hz time constants, and the
// ghost band-pass passes the middle while cutting DC and the top.
TEST (TapeTone, RemovesDcAndBandLimitsTheGhost)
{
    const double sampleRate = 48000.0;
    TapeTone tone;
    tone.prepare (sampleRate);
    tone.update (0.3);

    ToneState toneState;
    GhostState ghostState;
    double toneOut = 0.0, ghostOut = 0.0;
    for (int n = 0; n < 24000; ++n)
    {
        toneOut = tone.toneAndDc (0.5, toneState);
        ghostOut = tone.ghost (0.5, ghostState);
    }
    EXPECT_LT (std::abs (toneOut), 1e-12);
    EXPECT_LT (std::abs (ghostOut), 1e-12);

    for (const double hz : { 30.0, 300.0, 2200.0, 8000.0 })
    {
        GhostState state;
        const double gain = measureGain ([&] (double x) { return tone.ghost (x, state); }, hz, sampleRate);
        EXPECT_NEAR (gain, onePoleGain (2200.0, hz, sampleRate) * dcRemovalGain (hz, sampleRate), 1e-5) << hz;
    }
}
