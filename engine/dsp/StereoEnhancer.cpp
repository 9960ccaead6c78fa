#include "StereoEnhancer.h"

namespace
{
float timeCoefficient (float seconds, float rate)
{
    return std::exp (-1.0f / (seconds * rate));
}
} // namespace

void StereoEnhancer::prepare (double sampleRate, double widthTarget)
{
    rate = static_cast<float> (std::max (1.0, sampleRate));

    sideLow120.prepare (120.0f, rate);
    sideLow350.prepare (350.0f, rate);
    sideLow2000.prepare (2000.0f, rate);
    sideLow8000.prepare (8000.0f, rate);
    midLow180a.prepare (180.0f, rate);
    midLow180b.prepare (180.0f, rate);
    midLow750.prepare (750.0f, rate);
    midLow3200.prepare (3200.0f, rate);
    midLow9000.prepare (9000.0f, rate);

    dcCoef = std::exp (-twoPi * 8.0f / rate);
    harmonicPrevious = harmonicState = 0.0f;
    // The same tanh as process(), so the shaper deviates by exactly 0 at 0.
    shaperOffset = dsp::fastf::tanh (0.075f);
    shaperSlope = (1.0f - shaperOffset * shaperOffset) * 1.12f;

    e1.prepare (45.0f, 420.0f, rate);
    e2.prepare (70.0f, 850.0f, rate);
    e3.prepare (70.0f, 850.0f, rate);
    e4.prepare (70.0f, 850.0f, rate);
    e5.prepare (18.0f, 420.0f, rate);
    e6.prepare (1.5f, 65.0f, rate);
    e7.prepare (32.0f, 310.0f, rate);

    combDelay1.reset();
    combDelay2.reset();
    allpassState = 0.0f;
    network1.reset();
    network2.reset();
    network3.reset();

    phaseA = phaseB = 0.0f;
    powerLeft = powerRight = 1e-9f;
    powerCross = 0.0f;
    correlation = 1.0f;
    guard = 1.0f;

    meterCoef = timeCoefficient (0.240f, rate);
    amountCoef = timeCoefficient (0.045f, rate);
    guardDownCoef = timeCoefficient (0.080f, rate);
    guardUpCoef = timeCoefficient (0.900f, rate);

    settleAmount (widthTarget);
}

void StereoEnhancer::settleAmount (double widthTarget) noexcept
{
    amountTarget = amountSmoothed = static_cast<float> (std::clamp (std::max (2.0 * widthTarget - 1.0, 0.0), 0.0, 1.0));
}
