#pragma once

#include <utility>

// Rebuilds a wider side signal from a stereo pair, in single precision.
// Only the width stage calls it, and only while WIDTH is above 50 %.
//
// Not built yet: process() returns the pair unchanged.
class StereoEnhancer
{
public:
    void prepare (double sampleRate, double widthTarget);

    void setAmountTarget (float amount) noexcept { amountTarget = amount; }

    std::pair<float, float> process (float left, float right) noexcept { return { left, right }; }

private:
    float rate = 48000.0f;
    float amountTarget = 0.0f;
};
