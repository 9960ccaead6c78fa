#include "StereoEnhancer.h"

#include <algorithm>

void StereoEnhancer::prepare (double sampleRate, double widthTarget)
{
    rate = static_cast<float> (std::max (1.0, sampleRate));
    amountTarget = static_cast<float> (std::clamp (std::max (2.0 * widthTarget - 1.0, 0.0), 0.0, 1.0));
}
