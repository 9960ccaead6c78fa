#include "StereoEnhancer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;
} // namespace

// Anti-phase input (right = -left) has no mid, so nothing is synthesised and
// the output stays exactly anti-phase; the meter reads -1, the guard falls
// toward 0.4 with its 80 ms time constant and the correlation gate is shut.
// The same sample by sample and in the longest spans, where everything but
// the correlation's loop runs ahead over the span.
TEST (StereoEnhancerTest, AntiPhaseInputPullsTheGuardDown)
{
    for (const int span : { 1, StereoEnhancer::maxSpan })
    {
        StereoEnhancer enhancer;
        enhancer.prepare (sampleRate, 1.0);

        const int guardTimeConstant = static_cast<int> (0.08 * sampleRate); // a whole number of spans
        std::vector<float> left (static_cast<std::size_t> (span)), right (static_cast<std::size_t> (span));
        for (int n = 0; n < 12 * guardTimeConstant; n += span)
        {
            for (int i = 0; i < span; ++i)
            {
                left[static_cast<std::size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * pi * 440.0 * (n + i + 1) / sampleRate));
                right[static_cast<std::size_t> (i)] = -left[static_cast<std::size_t> (i)];
            }
            enhancer.process (left.data(), right.data(), span);
            for (int i = 0; i < span; ++i)
                ASSERT_EQ (left[static_cast<std::size_t> (i)], -right[static_cast<std::size_t> (i)]) << "span " << span;
            if (n + span == guardTimeConstant)
            {
                EXPECT_NEAR (enhancer.getGuard(), 0.4 + 0.6 * std::exp (-1.0), 0.005) << "span " << span;
            }
        }
        EXPECT_NEAR (enhancer.getCorrelation(), -1.0, 1e-6) << "span " << span;
        EXPECT_NEAR (enhancer.getGuard(), 0.4, 1e-3) << "span " << span;
    }
}
