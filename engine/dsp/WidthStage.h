#pragma once

#include "StereoEnhancer.h"

#include <algorithm>
#include <array>
#include <cmath>

// WIDTH of the wet signal: below 0.5 the side is narrowed, exactly 0.5 leaves
// the pair untouched (the enhancer is not run), above 0.5 the side blends
// toward the stereo enhancer's while the mid stays.
// Audio thread: process(); setTarget() once per block; prepare() in
// EchoEngine::prepare.
class WidthStage
{
public:
    // WIDTH as 0..1 (0.5 = unchanged); non-finite is neutral.
    void setTarget (double widthUnit) noexcept { widthTarget = std::isfinite (widthUnit) ? std::clamp (widthUnit, 0.0, 1.0) : 0.5; }
    double getTarget() const noexcept { return widthTarget; }

    void prepare (double sampleRate);

    // The width and the enhancer's amount on the target at once, as prepare
    // does; the enhancer's filters keep their states.
    void settle() noexcept;

    VARNELLE_INLINE void process (double& left, double& right) noexcept
    {
        widthSmoothed += (widthTarget - widthSmoothed) * widthSmoothing;
        if (std::abs (widthTarget - widthSmoothed) < 1e-9)
            widthSmoothed = widthTarget;

        const double w = widthSmoothed;
        if (w == 0.5)
            return;

        const double mid = (left + right) * 0.5;
        double side = (left - right) * 0.5;

        if (w < 0.5)
        {
            side *= 2.0 * w;
        }
        else
        {
            const double amount = std::max (2.0 * w - 1.0, 0.0);
            enhancer.setAmountTarget (std::clamp (static_cast<float> (amount), 0.0f, 1.0f));
            const auto [enhancedLeft, enhancedRight] = enhancer.process (static_cast<float> (left), static_cast<float> (right));
            const double enhancedSide = (static_cast<double> (enhancedLeft) - static_cast<double> (enhancedRight)) * 0.5;
            side += (enhancedSide - side) * amount;
        }

        left = mid + side;
        right = mid - side;
    }

    // count (at most StereoEnhancer::maxSpan) samples of the wet pair in
    // place, as process() on each. Once the width has settled above 0.5 the
    // smoothing moves nothing and the enhancer's amount target is the same
    // for every sample, so the enhancer takes the span at once.
    VARNELLE_INLINE void process (double* left, double* right, int count) noexcept
    {
        if (widthSmoothed != widthTarget || widthTarget <= 0.5)
        {
            for (int i = 0; i < count; ++i)
                process (left[i], right[i]);
            return;
        }

        const double amount = std::max (2.0 * widthSmoothed - 1.0, 0.0);
        enhancer.setAmountTarget (std::clamp (static_cast<float> (amount), 0.0f, 1.0f));
        std::array<float, StereoEnhancer::maxSpan> enhancedLeft, enhancedRight;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            enhancedLeft[i] = static_cast<float> (left[i]);
            enhancedRight[i] = static_cast<float> (right[i]);
        }
        enhancer.process (enhancedLeft.data(), enhancedRight.data(), count);
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            const double mid = (left[i] + right[i]) * 0.5;
            double side = (left[i] - right[i]) * 0.5;
            const double enhancedSide = (static_cast<double> (enhancedLeft[i]) - static_cast<double> (enhancedRight[i])) * 0.5;
            side += (enhancedSide - side) * amount;
            left[i] = mid + side;
            right[i] = mid - side;
        }
    }

private:
    double widthTarget = 0.5;
    double widthSmoothed = 0.5;
    double widthSmoothing = 0.0;
    StereoEnhancer enhancer;
};
