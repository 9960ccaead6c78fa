/*
 * Turns requested corner frequencies into limited targets and one-pole gains for the per-sample
 * code in the header. New corners only move the targets and clear the settled flags, so control()
 * glides there, while prepare() and settle() jump at once.
 */
#include "EchoFilter.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double cornerSmoothingSeconds = 0.025;

// Gain G of a trapezoidal one-pole; corners above 0.45 * rate act as 0.45 * rate.
double sectionGain (double lnCornerHz, double sampleRate)
{
    // The cap keeps the tangent's argument at or below 0.45 pi, short of its pole at pi / 2; at
    // 8000 Hz, a 20000 Hz corner acts as 3600 Hz.
    const double cornerHz = std::min (0.45 * sampleRate, std::exp (lnCornerHz));
    const double g = std::tan (dsp::pi * cornerHz / sampleRate);
    return g / (1.0 + g);
}
} // namespace

FilterCorners sanitiseCorners (double filterHp, double filterLp) noexcept
{
    double highPass = std::isfinite (filterHp) ? std::clamp (filterHp, EchoFilter::minCornerHz, EchoFilter::maxCornerHz) : EchoFilter::minCornerHz;
    double lowPass = std::isfinite (filterLp) ? std::clamp (filterLp, EchoFilter::minCornerHz, EchoFilter::maxCornerHz) : EchoFilter::maxCornerHz;

    // Crossed corners of 4000 and 1000 Hz both become 2000 Hz.
    if (highPass > lowPass)
        highPass = lowPass = std::sqrt (highPass * lowPass);

    return { highPass, lowPass };
}

EchoFilter::EchoFilter() noexcept
    : lnHighPassTarget (std::log (minCornerHz)),
      lnLowPassTarget (std::log (maxCornerHz))
{
}

void EchoFilter::setCorners (double filterHp, double filterLp) noexcept
{
    const auto sanitised = sanitiseCorners (filterHp, filterLp);
    // Unchanged corners must leave the flags alone, or control() would resume gliding every block.
    if (sanitised.highPassHz == corners.highPassHz && sanitised.lowPassHz == corners.lowPassHz)
        return;
    corners = sanitised;
    lnHighPassTarget = std::log (corners.highPassHz);
    lnLowPassTarget = std::log (corners.lowPassHz);
    glidesSettled = false;
    coefficientsCurrent = false;
}

void EchoFilter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    filterTick = 0;
    filterSmoothing = dsp::onePoleCoefficient (cornerSmoothingSeconds, sampleRate);
    settle();
}

void EchoFilter::settle() noexcept
{
    lnHighPass = std::log (corners.highPassHz);
    lnLowPass = std::log (corners.lowPassHz);
    highPassMix = corners.highPassHz > minCornerHz ? 1.0 : 0.0;
    lowPassMix = corners.lowPassHz < maxCornerHz ? 1.0 : 0.0;
    updateCoefficients();
    // The next control() step finds nothing moving and sets this itself.
    glidesSettled = false;
    coefficientsCurrent = true;
}

void EchoFilter::updateCoefficients() noexcept
{
    highPassCoef = sectionGain (lnHighPass, sampleRate);
    lowPassCoef = sectionGain (lnLowPass, sampleRate);
}
