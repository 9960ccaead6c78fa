#include "StereoEnhancer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;
} // namespace

// Anti-phase input (right = -left) has no mid, so nothing is synthesised and
// the output stays exactly anti-phase; the meter reads -1, the guard falls
// toward 0.4 with its 80 ms time constant and the correlation gate is shut.
TEST (StereoEnhancerTest, AntiPhaseInputPullsTheGuardDown)
{
    StereoEnhancer enhancer;
    enhancer.prepare (sampleRate, 1.0);

    const int guardTimeConstant = static_cast<int> (0.08 * sampleRate);
    for (int n = 1; n <= 12 * guardTimeConstant; ++n)
    {
        const auto x = static_cast<float> (0.5 * std::sin (2.0 * pi * 440.0 * n / sampleRate));
        const auto [left, right] = enhancer.process (x, -x);
        ASSERT_EQ (left, -right);
        if (n == guardTimeConstant)
        {
            EXPECT_NEAR (enhancer.getGuard(), 0.4 + 0.6 * std::exp (-1.0), 0.005);
        }
    }
    EXPECT_NEAR (enhancer.getCorrelation(), -1.0, 1e-6);
    EXPECT_NEAR (enhancer.getGuard(), 0.4, 1e-3);
}
