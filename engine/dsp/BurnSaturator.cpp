#include "BurnSaturator.h"

#include "Smoothing.h"

void BurnSaturator::prepare (double sampleRate)
{
    subLowpassCoefficient = dsp::lowpassCoefficient (1800.0, subSteps * sampleRate);
    attack = dsp::splat<dsp::Lanes4> (dsp::onePoleCoefficient (0.004, sampleRate));
    release = dsp::splat<dsp::Lanes4> (dsp::onePoleCoefficient (0.08, sampleRate));
    brightCoefficient = dsp::lowpassCoefficient (17000.0, sampleRate);
    bright = dsp::splat<dsp::Lanes4> (brightCoefficient);
    darkCoefficient = dsp::lowpassCoefficient (3000.0, sampleRate);

    // Sub-step by sub-step, the emphasis e moves as e += (u - e) c with
    // u = x0 + t step: e - x0 = a^j (e0 - x0) + g step, where a = 1 - c and
    // g follows g = a g + c t; the lead e - u takes t off g (held as a tenth).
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
