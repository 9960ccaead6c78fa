/*
 * Derives the filter and envelope coefficients from the sample rate.
 */
#include "BurnSaturator.h"

#include "Smoothing.h"

void BurnSaturator::prepare (double sampleRate)
{
    // This lowpass moves once per sub-step, so 48 kHz gives it a 288 kHz rate.
    subLowpassCoefficient = dsp::lowpassCoefficient (1800.0, subSteps * sampleRate);
    attackCoefficient = dsp::onePoleCoefficient (0.004, sampleRate);
    releaseCoefficient = dsp::onePoleCoefficient (0.08, sampleRate);
    brightCoefficient = dsp::lowpassCoefficient (17000.0, sampleRate);
    darkCoefficient = dsp::lowpassCoefficient (3000.0, sampleRate);
}
