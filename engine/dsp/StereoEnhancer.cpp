#include "StereoEnhancer.h"

namespace
{
float timeCoefficient (float seconds, float rate)
{
    // The share of the old value kept per sample: 0.045 s at 48 kHz gives exp (-1 / 2160), about
    // 0.99954.
    return std::exp (-1.0f / (seconds * rate));
}
} // namespace

void StereoEnhancer::prepare (double sampleRate, double widthTarget)
{
    rate = static_cast<float> (std::max (1.0, sampleRate));

    splitLowpasses = {};
    const float splitCorners[] = { 120.0f, 350.0f, 2000.0f, 8000.0f, 180.0f };
    for (std::size_t lane = 0; lane < 5; ++lane)
        splitLowpasses.prepareLane (lane, splitCorners[lane], rate);
    midLow180b.prepareLane (0, 180.0f, rate);
    midBandLowpasses = {};
    const float bandCorners[] = { 750.0f, 3200.0f, 9000.0f };
    for (std::size_t lane = 0; lane < 3; ++lane)
        midBandLowpasses.prepareLane (lane, bandCorners[lane], rate);

    dcCoef = std::exp (-twoPi * 8.0f / rate);
    harmonicPrevious = harmonicState = 0.0f;
    // The same tanh as process(), so the shaper deviates by exactly 0 at 0.
    shaperOffset = dsp::fastf::tanh (0.075f);
    shaperSlope = (1.0f - shaperOffset * shaperOffset) * 1.12f;

    // Attack and release in ms: loudness, mid, side, mid high, synthesised,
    // fast and slow mid magnitude; lane 7 idles.
    followers = {};
    const float followerTimes[][2] = { { 45.0f, 420.0f }, { 70.0f, 850.0f }, { 70.0f, 850.0f }, { 70.0f, 850.0f },
                                       { 18.0f, 420.0f }, { 1.5f, 65.0f }, { 32.0f, 310.0f } };
    for (std::size_t lane = 0; lane < 7; ++lane)
        followers.prepareLane (lane, followerTimes[lane][0], followerTimes[lane][1], rate);

    combDelay.reset();
    allpassState = 0.0f;
    networks.reset();

    phaseA = phaseB = 0.0f;
    phaseStepA = 0.035f / rate;
    phaseStepB = 0.011f / rate;
    powerLeft = powerRight = 1e-9f;
    powerCross = 0.0f;
    correlation = 1.0f;
    guard = 1.0f;

    // The gate's ends as the loop computes it: (c + 0.1) / 0.55 clamped to
    // 0..1, whose smoothstep is exactly 1 at 1 and 0 at 0.
    auto gatePosition = [] (float c) { return (c + 0.1f) / 0.55f; };
    gateOpensAt = 0.45f;
    while (gatePosition (std::nextafter (gateOpensAt, -1.0f)) >= 1.0f)
        gateOpensAt = std::nextafter (gateOpensAt, -1.0f);
    while (gatePosition (gateOpensAt) < 1.0f)
        gateOpensAt = std::nextafter (gateOpensAt, 1.0f);
    gateShutsAt = -0.1f;
    while (gatePosition (std::nextafter (gateShutsAt, 1.0f)) <= 0.0f)
        gateShutsAt = std::nextafter (gateShutsAt, 1.0f);
    while (gatePosition (gateShutsAt) > 0.0f)
        gateShutsAt = std::nextafter (gateShutsAt, -1.0f);

    meterCoef = timeCoefficient (0.240f, rate);
    amountCoef = timeCoefficient (0.045f, rate);
    guardDownCoef = timeCoefficient (0.080f, rate);
    guardUpCoef = timeCoefficient (0.900f, rate);

    settleAmount (widthTarget);
}

void StereoEnhancer::settleAmount (double widthTarget) noexcept
{
    // WIDTH 0.5 or less gives 0, 0.75 gives 0.5 and 1 gives 1.
    amountTarget = amountSmoothed = static_cast<float> (std::clamp (std::max (2.0 * widthTarget - 1.0, 0.0), 0.0, 1.0));
}
