#include "WowGenerator.h"

#include "Smoothing.h"

void WowGenerator::prepare (double sampleRate)
{
    phaseStepSlow = dsp::twoPi * 0.47 / sampleRate;
    phaseStepMid = dsp::twoPi * 7.3 / sampleRate;
    phaseStepFast = dsp::twoPi * 17.1 / sampleRate;
    phaseSlow = phaseMid = phaseFast = 0.0;

    randomState = seed;
    driftCountdown = 0;
    drawIntervalSamples = static_cast<std::int32_t> (0.73 * sampleRate);
    driftTarget = 0.0;
    driftSmoothed = 0.0;
    driftSmoothing = dsp::onePoleCoefficient (0.35, sampleRate);
}
