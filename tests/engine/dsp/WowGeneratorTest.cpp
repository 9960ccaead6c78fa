#include "WowGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
std::vector<double> deviations (WowGenerator& wow, double depth, std::size_t count)
{
    std::vector<double> out (count);
    for (auto& d : out)
        d = wow.nextWowDeviation (depth);
    return out;
}
} // namespace

// The seed is fixed: two generators, and one generator prepared again, give
// the same sequence, drift included (the first draw happens on sample one).
TEST (WowGenerator, SequenceRepeatsAfterEveryPrepare)
{
    WowGenerator a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    const auto first = deviations (a, 1.0, 96000);
    EXPECT_EQ (first, deviations (b, 1.0, 96000));

    a.prepare (48000.0);
    EXPECT_EQ (first, deviations (a, 1.0, 96000));

    // The drift is already moving on the second sample: the oscillators alone
    // are below 1e-6 there.
    EXPECT_GT (std::abs (first[1]), 1e-8);
}

// The pattern is set in seconds, not samples: at 96 kHz every other value
// matches the 48 kHz sequence. Only the drift draws (every 35041 and 70081
// samples) slip apart, by 1/96000 s per draw: after 20 s (27 draws) that is
// 2.9e-4 s, and the smoothed drift moves at most 2 / 0.35 per second, so the
// two differ by at most 0.00032 * 5.7 * 2.9e-4 = 5.3e-7.
TEST (WowGenerator, PatternFollowsTimeAtEveryRate)
{
    WowGenerator slow, fast;
    slow.prepare (48000.0);
    fast.prepare (96000.0);
    const auto at48k = deviations (slow, 1.0, 48000 * 20);
    const auto at96k = deviations (fast, 1.0, 96000 * 20);

    // Sample n at 48 kHz and sample 2n + 1 at 96 kHz are both at (n + 1) / 48000 s.
    double largest = 0.0;
    for (std::size_t n = 0; n < at48k.size(); ++n)
        largest = std::max (largest, std::abs (at48k[n] - at96k[2 * n + 1]));
    EXPECT_LT (largest, 5.3e-7);
}

// |deviation| <= (0.00018 + 0.00065 + 0.000035 + 0.000012 + 0.00032) x depth:
// about 0.0016 at the deepest setting, and the wow really moves within it.
TEST (WowGenerator, StaysWithinTheBoundForTheDepth)
{
    for (const double depth : { 0.65, 1.0, 1.35 })
    {
        WowGenerator wow;
        wow.prepare (44100.0);
        const auto seq = deviations (wow, depth, 44100 * 20);
        const auto [low, high] = std::minmax_element (seq.begin(), seq.end());
        EXPECT_LE (std::max (-*low, *high), 0.001197 * depth) << depth;
        EXPECT_GT (*high - *low, 0.001 * depth) << depth;
    }
}
