#include "WowGenerator.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace
{
// The phase after `samples` steps of stepRadians, in 0 .. 2 pi. The product's
// rounding error is recovered with an FMA and fmod is exact, so the result is
// as close as a double gets even hours into a session. A count is exact as a
// double up to 2^53 samples, centuries at any rate.
double phaseAfter (std::int64_t samples, double stepRadians) noexcept
{
    const auto count = static_cast<double> (samples);
    const double product = count * stepRadians;
    const double productError = std::fma (count, stepRadians, -product);
    double phase = std::fmod (product, dsp::twoPi) + productError;
    if (phase < 0.0)
        phase += dsp::twoPi;
    if (phase >= dsp::twoPi)
        phase -= dsp::twoPi;
    return phase;
}
} // namespace

void WowGenerator::prepare (double sampleRate)
{
    const double stepSlow = dsp::twoPi * 0.47 / sampleRate;
    phaseSteps = dsp::Lanes4 { stepSlow, stepSlow, dsp::twoPi * 7.3 / sampleRate, dsp::twoPi * 17.1 / sampleRate };
    phases = dsp::Lanes4 {};

    randomState = seed;
    driftCountdown = 0;
    drawIntervalSamples = static_cast<std::int32_t> (0.73 * sampleRate);
    driftTarget = 0.0;
    driftSmoothed = 0.0;
    driftSmoothing = dsp::onePoleCoefficient (0.35, sampleRate);
    drawIntervalDecay = std::pow (1.0 - driftSmoothing, static_cast<double> (drawIntervalSamples) + 1.0);
    position = 0;
}

void WowGenerator::seek (std::int64_t samplePosition) noexcept
{
    position = samplePosition;
    const double slow = phaseAfter (samplePosition, phaseSteps[0]);
    phases = dsp::Lanes4 { slow, slow, phaseAfter (samplePosition, phaseSteps[2]), phaseAfter (samplePosition, phaseSteps[3]) };

    randomState = seed;
    driftCountdown = 0;
    driftTarget = 0.0;
    driftSmoothed = 0.0;
    if (samplePosition <= 0)
        return;

    // Draw d happens on sample d * interval (counted from 0) and holds until
    // the next one; samples 0 .. samplePosition - 1 have made `draws` draws.
    const std::int64_t interval = static_cast<std::int64_t> (drawIntervalSamples) + 1;
    const std::int64_t lastSample = samplePosition - 1;
    const std::int64_t draws = lastSample / interval + 1;
    driftCountdown = static_cast<std::int32_t> (drawIntervalSamples - lastSample % interval);

    // The one-pole over a stretch of n samples toward a fixed target, in one
    // step: x = target + (x - target) (1 - k)^n. The draws before `first` are
    // forgotten to within drawsRebuilt's bound; from the first draw on,
    // nothing is forgotten.
    const std::int64_t first = std::max<std::int64_t> (0, draws - drawsRebuilt);
    std::uint32_t state = dsp::xorshift32::jump (seed, static_cast<std::uint64_t> (first));
    double smoothed = 0.0, target = 0.0;
    for (std::int64_t draw = first; draw < draws; ++draw)
    {
        state = dsp::xorshift32::step (state);
        target = driftTargetOf (state);
        const std::int64_t held = std::min (interval, samplePosition - draw * interval);
        const double decay = held == interval ? drawIntervalDecay : std::pow (1.0 - driftSmoothing, static_cast<double> (held));
        smoothed = target + (smoothed - target) * decay;
    }
    randomState = state;
    driftTarget = target;
    driftSmoothed = smoothed;
}
