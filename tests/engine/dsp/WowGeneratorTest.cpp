#include "WowGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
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

TEST (WowGenerator, JumpAheadEqualsStepping)
{
    namespace xs = dsp::xorshift32;
    std::uint32_t stepped = WowGenerator::seed;
    std::uint64_t steps = 0;
    for (const std::uint64_t target : { 0ull, 1ull, 2ull, 31ull, 32ull, 33ull, 1000ull, 65537ull, 1234567ull })
    {
        for (; steps < target; ++steps)
            stepped = xs::step (stepped);
        EXPECT_EQ (xs::jump (WowGenerator::seed, target), stepped) << target;
        // The generator comes back to every state after 2^32 - 1 steps.
        EXPECT_EQ (xs::jump (WowGenerator::seed, target + xs::period), stepped) << target;
        EXPECT_EQ (xs::jump (WowGenerator::seed, target + 5 * xs::period), stepped) << target;
    }
}

namespace
{
// How far a seeked generator may lie from one run through every sample to
// position samples (deviation per unit depth). The run adds each phase step
// with a rounding of at most half an ulp of 2 pi, 2^-51 rad (the wrap is
// exact); the three phases move the deviation by at most 2 x 0.00018 +
// 0.00065 + 0.000035 + 0.000012 = 0.001057 per radian. The run's drift
// carries the one-pole's rounding, at most about 2^-52 per sample, kept
// for 0.35 s of samples; the seek's rebuilt start adds under 5e-17. The
// fast sine's own rounding adds a few ulps of its 1e-3 terms.
double seekTolerance (std::int64_t position, double sampleRate)
{
    const double phases = 0.001057 * static_cast<double> (position) * std::ldexp (1.0, -51);
    const double drift = 0.00032 * (std::ldexp (1.0, -52) * 0.35 * sampleRate + 5e-17);
    return phases + drift + 1e-18;
}
} // namespace

// A position reached by seeking gives the same wow as playing there from
// prepare(): on both sides of drift draws, past the drift's rebuilt
// draws, and hours into a session.
TEST (WowGenerator, SeekLandsWhereContinuousPlaybackIs)
{
    struct Case
    {
        double sampleRate;
        double hours; // the run's length
    };
    for (const Case c : { Case { 8000.0, 3.0 }, Case { 48000.0, 1.0 }, Case { 384000.0, 0.25 } })
    {
        WowGenerator probe;
        probe.prepare (c.sampleRate);
        const auto interval = static_cast<std::int64_t> (0.73 * c.sampleRate) + 1;
        const auto end = static_cast<std::int64_t> (c.hours * 3600.0 * c.sampleRate);
        std::vector<std::int64_t> positions { 0, 1, 2, interval - 1, interval, interval + 1, 5 * interval + 17,
                                              WowGenerator::drawsRebuilt * interval - 1, WowGenerator::drawsRebuilt * interval,
                                              (WowGenerator::drawsRebuilt + 1) * interval + 1, 1000 * interval - 3,
                                              end / 3, end / 2 + 12345, end - interval / 2 };
        std::sort (positions.begin(), positions.end());

        WowGenerator played;
        played.prepare (c.sampleRate);
        std::int64_t at = 0;
        double largest = 0.0;
        for (std::size_t p = 0; p < positions.size(); ++p)
        {
            const auto position = positions[p];
            for (; at < position; ++at)
                played.nextWowDeviation (1.0);

            WowGenerator seeked;
            seeked.prepare (c.sampleRate);
            seeked.seek (position);
            ASSERT_EQ (seeked.getPosition(), position);
            // Up to 64 samples on (short of the next position), so a draw
            // right after the position is compared too.
            const auto compared = p + 1 < positions.size() ? std::min<std::int64_t> (64, positions[p + 1] - position) : 64;
            double worst = 0.0;
            for (std::int64_t i = 0; i < compared; ++i, ++at)
                worst = std::max (worst, std::abs (seeked.nextWowDeviation (1.0) - played.nextWowDeviation (1.0)));
            EXPECT_LE (worst, seekTolerance (position + 64, c.sampleRate)) << c.sampleRate << " Hz at " << position;
            largest = std::max (largest, worst);
        }
        std::cout << "wow seeked against played at " << c.sampleRate << " Hz: largest difference " << largest << "\n";
    }
}

// At position 0 a seek is a prepare(): the sequence from prepare bit for bit,
// also from a generator that had been running.
TEST (WowGenerator, SeekToZeroIsPrepare)
{
    WowGenerator prepared, seeked;
    prepared.prepare (44100.0);
    seeked.prepare (44100.0);
    deviations (seeked, 1.0, 100000);
    seeked.seek (0);
    EXPECT_EQ (deviations (seeked, 1.0, 100000), deviations (prepared, 1.0, 100000));
}

// Positions far beyond any run (ten hours at 384 kHz; more draws than the
// random generator has states): seeking to P and playing on is seeking to
// the later position, drift draws included.
TEST (WowGenerator, FarPositionsPlayOnConsistently)
{
    const double rate = 384000.0;
    const auto interval = static_cast<std::int64_t> (0.73 * rate) + 1;
    for (const std::int64_t far : { static_cast<std::int64_t> (10.0 * 3600.0 * rate), (std::int64_t { 1 } << 32) * interval + 3 })
    {
        const std::int64_t start = far - far % interval - 100; // 100 samples before a draw
        WowGenerator played, seeked;
        played.prepare (rate);
        seeked.prepare (rate);
        played.seek (start);
        const auto run = deviations (played, 1.0, 300);
        seeked.seek (start + 250);
        for (std::size_t i = 250; i < run.size(); ++i)
            EXPECT_NEAR (seeked.nextWowDeviation (1.0), run[i], seekTolerance (300, rate)) << far;
    }
}
