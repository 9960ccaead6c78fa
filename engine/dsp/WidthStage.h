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
        const double w = nextWidth();
        if (w == 0.5)
            return;
        if (w < 0.5)
        {
            narrow (left, right, w);
            return;
        }
        const double amount = std::max (2.0 * w - 1.0, 0.0);
        enhancer.setAmountTarget (amountTargetOf (amount));
        const auto [enhancedLeft, enhancedRight] = enhancer.process (static_cast<float> (left), static_cast<float> (right));
        blend (left, right, enhancedLeft, enhancedRight, amount);
    }

    // count (at most StereoEnhancer::maxSpan) samples of the wet pair in
    // place, as process() on each. Once the width has settled above 0.5 the
    // smoothing moves nothing and the enhancer's amount target is the same
    // for every sample, so the enhancer takes the span at once.
    VARNELLE_INLINE void process (double* left, double* right, int count) noexcept
    {
        if (widthSmoothed != widthTarget)
        {
            glide (left, right, count);
            return;
        }
        if (widthTarget <= 0.5)
        {
            for (int i = 0; i < count; ++i)
                process (left[i], right[i]);
            return;
        }

        const double amount = std::max (2.0 * widthSmoothed - 1.0, 0.0);
        enhancer.setAmountTarget (amountTargetOf (amount));
        std::array<float, StereoEnhancer::maxSpan> enhancedLeft, enhancedRight;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            enhancedLeft[i] = static_cast<float> (left[i]);
            enhancedRight[i] = static_cast<float> (right[i]);
        }
        enhancer.process (enhancedLeft.data(), enhancedRight.data(), count);
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
            blend (left[i], right[i], enhancedLeft[i], enhancedRight[i], amount);
    }

private:
    // A span while the width glides, as process() on each sample: the width
    // steps sample by sample, and each run of samples above 0.5 goes through
    // the enhancer at once, with its amount target for each.
    VARNELLE_INLINE void glide (double* left, double* right, int count) noexcept
    {
        std::array<double, StereoEnhancer::maxSpan> widths;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
            widths[i] = nextWidth();

        std::array<float, StereoEnhancer::maxSpan> enhancedLeft, enhancedRight, amounts;
        for (std::size_t i = 0; i < static_cast<std::size_t> (count);)
        {
            const double w = widths[i];
            if (w <= 0.5)
            {
                if (w < 0.5)
                    narrow (left[i], right[i], w);
                ++i;
                continue;
            }
            std::size_t end = i;
            for (; end < static_cast<std::size_t> (count) && widths[end] > 0.5; ++end)
            {
                const auto run = end - i;
                enhancedLeft[run] = static_cast<float> (left[end]);
                enhancedRight[run] = static_cast<float> (right[end]);
                amounts[run] = amountTargetOf (std::max (2.0 * widths[end] - 1.0, 0.0));
            }
            enhancer.process (enhancedLeft.data(), enhancedRight.data(), amounts.data(), static_cast<int> (end - i));
            for (std::size_t n = i; n < end; ++n)
                blend (left[n], right[n], enhancedLeft[n - i], enhancedRight[n - i], std::max (2.0 * widths[n] - 1.0, 0.0));
            i = end;
        }
    }

    // One step of the width's smoothing, which lands on the target once
    // within 1e-9 of it.
    VARNELLE_INLINE double nextWidth() noexcept
    {
        widthSmoothed += (widthTarget - widthSmoothed) * widthSmoothing;
        if (std::abs (widthTarget - widthSmoothed) < 1e-9)
            widthSmoothed = widthTarget;
        return widthSmoothed;
    }

    VARNELLE_INLINE static float amountTargetOf (double amount) noexcept { return std::clamp (static_cast<float> (amount), 0.0f, 1.0f); }

    // Below 0.5 the side is scaled by 2w.
    VARNELLE_INLINE static void narrow (double& left, double& right, double w) noexcept
    {
        const double mid = (left + right) * 0.5;
        double side = (left - right) * 0.5;
        side *= 2.0 * w;
        left = mid + side;
        right = mid - side;
    }

    // The side toward the enhancer's by amount; the mid stays.
    VARNELLE_INLINE static void blend (double& left, double& right, float enhancedLeft, float enhancedRight, double amount) noexcept
    {
        const double mid = (left + right) * 0.5;
        double side = (left - right) * 0.5;
        const double enhancedSide = (static_cast<double> (enhancedLeft) - static_cast<double> (enhancedRight)) * 0.5;
        side += (enhancedSide - side) * amount;
        left = mid + side;
        right = mid - side;
    }

    double widthTarget = 0.5;
    double widthSmoothed = 0.5;
    double widthSmoothing = 0.0;
    StereoEnhancer enhancer;
};
