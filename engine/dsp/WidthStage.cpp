/*
 * Puts the smoothed width and the enhancer's amount on the same target at once; prepare also sets
 * the rate-dependent smoothing.
 */
#include "WidthStage.h"

#include "Smoothing.h"

namespace
{
constexpr double widthSmoothingSeconds = 0.03;
}

void WidthStage::prepare (double sampleRate)
{
    widthSmoothed = widthTarget;
    widthSmoothing = dsp::onePoleCoefficient (widthSmoothingSeconds, sampleRate);
    enhancer.prepare (sampleRate, widthTarget);
}

void WidthStage::settle() noexcept
{
    widthSmoothed = widthTarget;
    enhancer.settleAmount (widthTarget);
}
