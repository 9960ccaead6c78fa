#include "BurnSaturator.h"

#include "Smoothing.h"

namespace dsp::softening
{
namespace
{
constexpr Floats inAllLanes (float x) { return Floats {} + x; }
constexpr Words inAllLanes (std::uint32_t x) { return Words {} + x; }
} // namespace

// 1.5 * 2^23 + 127: adding it rounds to a whole number, and leaves that
// number plus 127, the exponent bias, in the low mantissa bits.
constexpr float shifter = 12583039.0f;

const Constants constants {
    inAllLanes (0x3f3504f3u), inAllLanes (0xff800000u), // sqrt(1/2), the sign and exponent
    inAllLanes (1.0f), inAllLanes (-1.0f),
    inAllLanes (-1.00988695f), inAllLanes (-0.336514949f), inAllLanes (-0.209636856f),
    inAllLanes (-7.0f), inAllLanes (0.05f), inAllLanes (shifter), inAllLanes (-shifter), inAllLanes (20.0f),
    inAllLanes (0.693147214f), inAllLanes (0.240226510f), inAllLanes (0.0555031300f),
    inAllLanes (0.00961804436f), inAllLanes (0.00134058971f), inAllLanes (0.000154661790f),
};
} // namespace dsp::softening

void BurnSaturator::prepare (double sampleRate)
{
    attack = dsp::splat<dsp::Lanes4> (dsp::onePoleCoefficient (0.004, sampleRate));
    release = dsp::splat<dsp::Lanes4> (dsp::onePoleCoefficient (0.08, sampleRate));
    brightCoefficient = dsp::lowpassCoefficient (17000.0, sampleRate);
    bright = dsp::splat<dsp::Lanes4> (brightCoefficient);
    darkCoefficient = dsp::lowpassCoefficient (3000.0, sampleRate);

    // Sub-step by sub-step, the emphasis e moves as e += (u - e) c with
    // u = x0 + t step: e - x0 = a^j (e0 - x0) + g step, where a = 1 - c and
    // g follows g = a g + c t; the lead e - u takes t off g (held as a tenth).
    // The emphasis lowpass: 1800 Hz at six times the rate.
    const double subLowpassCoefficient = dsp::lowpassCoefficient (1800.0, subSteps * sampleRate);
    const double keep = 1.0 - subLowpassCoefficient;
    double fromStart = 1.0, fromStep = 0.0;
    for (std::size_t j = 0; j < subSteps; ++j)
    {
        const double t = static_cast<double> (j + 1) / subSteps;
        fromStart *= keep;
        fromStep = keep * fromStep + subLowpassCoefficient * t;
        leadFromStart[j] = dsp::splat<dsp::Lanes4> (0.1 * fromStart);
        leadFromStep[j] = dsp::splat<dsp::Lanes4> (0.1 * (fromStep - t));
    }
}
