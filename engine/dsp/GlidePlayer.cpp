#include "GlidePlayer.h"

#include "Smoothing.h"

namespace
{
// Depth scale of every curve, and the share of the period over which a row
// fades back to unity speed before the period ends.
constexpr double centsScale = 1.35;
constexpr double endFade = 0.04;
constexpr double glideSmoothingSeconds = 0.025;
constexpr double silenceSeconds = 0.005;

// From `from` cents, move by `by` cents with a smoothstep between x0 and x0 + span.
double ease (double x, double x0, double span, double from, double by)
{
    return from + by * dsp::smoothstep (std::clamp ((x - x0) / span, 0.0, 1.0));
}

// One slide up or down by 38 cents, then a partial return, then (three-slide
// shapes) a last slide; sign +1 for the up shapes.
double oneSlide (double x, double sign)
{
    return ease (x, 0.62, 0.30, 0.0, sign * 38.0);
}

double twoSlides (double x, double sign, double returnCents)
{
    if (x < 0.72)
        return ease (x, 0.35, 0.20, 0.0, sign * 38.0);
    return ease (x, 0.72, 0.22, sign * 38.0, -sign * returnCents);
}

double threeSlides (double x, double sign)
{
    if (x < 0.62)
        return ease (x, 0.22, 0.16, 0.0, sign * 38.0);
    if (x < 0.86)
        return ease (x, 0.62, 0.14, sign * 38.0, -sign * 29.0);
    return ease (x, 0.86, 0.12, sign * 9.0, sign * 38.0);
}
} // namespace

double GlidePlayer::slideCents (int type, double x) noexcept
{
    x = std::clamp (x, 0.0, 1.0);
    switch (type)
    {
        case 1: return oneSlide (x, -1.0);
        case 2: return twoSlides (x, -1.0, 29.0);
        case 3: return threeSlides (x, -1.0);
        case 4: return oneSlide (x, 1.0);
        case 5: return twoSlides (x, 1.0, 40.0);
        case 6: return threeSlides (x, 1.0);
        default: return 0.0;
    }
}

void GlidePlayer::buildSlideTables (double sampleRate)
{
    tables.assign ((slideTypes + 1) * rowLength, 0.0);

    for (int type = 1; type <= slideTypes; ++type)
    {
        double* row = tables.data() + static_cast<std::size_t> (type) * rowLength;

        // The extra delay that plays the curve is the running integral of
        // 1 - speed, speed = 2^(cents / 1200); trapezoidal steps.
        double previousSlip = 0.0;
        for (std::size_t j = 1; j < rowLength; ++j)
        {
            const double x = static_cast<double> (j) / tableSegments;
            const double fade = dsp::smoothstep (std::clamp ((1.0 - x) / endFade, 0.0, 1.0));
            const double cents = slideCents (type, x) * centsScale * fade;
            const double slip = 1.0 - std::exp2 (cents / 1200.0);
            row[j] = row[j - 1] + (slip + previousSlip) * 0.5 / tableSegments;
            previousSlip = slip;
        }

        // A quintic ramp of the total brings the row back to 0 at the period's
        // end with zero slope at both ends, so the echo keeps its timing.
        const double total = row[tableSegments];
        for (std::size_t j = 1; j < rowLength; ++j)
        {
            const double x = static_cast<double> (j) / tableSegments;
            row[j] -= x * x * x * (10.0 + x * (-15.0 + 6.0 * x)) * total;
        }
        row[tableSegments] = 0.0;
    }

    glideSampleRate = sampleRate;
    glideSmoothing = dsp::onePoleCoefficient (glideSmoothingSeconds, sampleRate);
    silenceSamples = static_cast<int> (silenceSeconds * sampleRate);

    weights = {};
    settledType = 0;
    glideDepth = 1.0;
    glidePhase = glidePeriod = glideOffset = 0.0;
    smoothingSettled = false;
    smoothingHeld = false;
    silenceCount = 0;
    parked = true;
}
