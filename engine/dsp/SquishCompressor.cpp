#include "SquishCompressor.h"

#include "Smoothing.h"

namespace
{
constexpr double crossfadeSeconds = 0.025;
}

void SquishCompressor::prepare (double sampleRate)
{
    squishSmoothing = dsp::onePoleCoefficient (crossfadeSeconds, sampleRate);

    for (std::size_t m = 0; m < modeCount; ++m)
    {
        auto& detector = detectors[m];
        detector.modeEnvelope = 0.0;
        detector.modeAttack = std::exp (-1.0 / (settings[m].attackSeconds * sampleRate));
        detector.modeRelease = std::exp (-1.0 / (settings[m].releaseSeconds * sampleRate));
    }
    settle();
}

void SquishCompressor::settle() noexcept
{
    for (std::size_t m = 0; m < modeCount; ++m)
        detectors[m].modeWeight = static_cast<int> (m) + 1 == squishMode ? 1.0 : 0.0;
}
