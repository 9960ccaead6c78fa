/*
 * Derives the tape's filter coefficients, wow depth and saturation drive. prepare stores the rate
 * and sets the two fixed filters; update reads that rate, so it has to come after.
 */
#include "TapeTone.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double headBumpGainDb = 0.85;
constexpr double headBumpQ = 0.55;
} // namespace

void TapeTone::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    dcTracker = dsp::lowpassCoefficient (30.0, sampleRate);
    ghostLowpass = dsp::lowpassCoefficient (2200.0, sampleRate);
}

void TapeTone::update (double timeSeconds) noexcept
{
    // 0 at 80 ms (and below), 1 at 800 ms (and above).
    const double base = std::clamp ((timeSeconds - 0.08) / 0.72, 0.0, 1.0);

    double bumpHz, cornerHz;
    if (timeSeconds <= 0.8)
    {
        // From 95 Hz and 16 kHz at 80 ms down to 55 Hz and 10 kHz at 800 ms, where the other
        // branch starts, so nothing jumps there.
        bumpHz = 95.0 - 40.0 * std::sqrt (base);
        cornerHz = 16000.0 - 6000.0 * std::pow (base, 0.75);
    }
    else
    {
        // Past 0.8 s the tape keeps darkening, more slowly, until 3 s.
        const double beyond = std::sqrt (std::clamp ((timeSeconds - 0.8) / 2.2, 0.0, 1.0));
        bumpHz = 55.0 - 10.0 * beyond;
        cornerHz = 10000.0 - 2000.0 * beyond;
    }

    // Keeps the corner below half the sample rate: at 22050 Hz it is held to 9922.5 Hz.
    cornerHz = std::min (cornerHz, 0.45 * sampleRate);
    toneLowpass = dsp::lowpassCoefficient (cornerHz, sampleRate);

    // Peaking equaliser, +0.85 dB at bumpHz.
    const double w0 = dsp::twoPi * bumpHz / sampleRate;
    // Divided by 40, not 20, because the gain at the peak is the square of this.
    const double amplitude = std::pow (10.0, headBumpGainDb / 40.0);
    const double alpha = std::sin (w0) / (2.0 * headBumpQ);
    const double a0 = 1.0 + alpha / amplitude;
    bump.b0 = (1.0 + alpha * amplitude) / a0;
    bump.b1 = -2.0 * std::cos (w0) / a0;
    bump.b2 = (1.0 - alpha * amplitude) / a0;
    bump.a1 = bump.b1;
    bump.a2 = (1.0 - alpha / amplitude) / a0;

    // 0.65 to 1.35, and the drive 0.5 to 0.62; both stop growing at 0.8 s, where base reaches 1.
    wowDepth = 0.65 + 0.7 * base;
    satDrive = 0.5 + 0.12 * base;
}
