/*
 * Turns the fixed settings' times into per-sample detector coefficients, clears the detectors and
 * puts the mode weights straight on the mode set last, with no crossfade.
 */
#include "SquishCompressor.h"

#include "Smoothing.h"

namespace
{
constexpr double crossfadeSeconds = 0.025;
}

void SquishCompressor::prepare (double sampleRate)
{
    squishSmoothing = dsp::onePoleCoefficient (crossfadeSeconds, sampleRate);

    modeEnvelope = dsp::Lanes4 {};
    // Lane 3 keeps 0 in both, so it just copies the peak.
    modeAttack = modeRelease = dsp::Lanes4 {};
    for (std::size_t m = 0; m < modeCount; ++m)
    {
        modeAttack[m] = std::exp (-1.0 / (settings[m].attackSeconds * sampleRate));
        modeRelease[m] = std::exp (-1.0 / (settings[m].releaseSeconds * sampleRate));
    }
    settle();
}

void SquishCompressor::settle() noexcept
{
    for (std::size_t m = 0; m < 4; ++m)
        modeWeight[m] = static_cast<int> (m) + 1 == squishMode ? 1.0 : 0.0;
}
