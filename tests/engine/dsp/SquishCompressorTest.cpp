#include "SquishCompressor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// A full-scale sine at half the sample rate: every sample peaks at `level`,
// so the peak detector settles at exactly that level.
double halfRateSine (int n, double level) { return n % 2 == 0 ? level : -level; }

// Runs `samples` of a linked pair (left = x, right = -x) and returns the gain
// of the last sample.
template <typename Signal>
double settledGain (SquishCompressor& squish, int samples, Signal signal)
{
    double gain = 1.0;
    for (int n = 0; n < samples; ++n)
    {
        const double x = signal (n);
        double left = x, right = -x;
        squish.process (left, right);
        EXPECT_EQ (left, -right);
        if (x != 0.0)
            gain = left / x;
    }
    return gain;
}

SquishCompressor prepared (int mode, double rate = sampleRate)
{
    SquishCompressor squish;
    squish.setMode (mode);
    squish.prepare (rate);
    return squish;
}
} // namespace

// Full scale, 0 dBFS: SOFT is 12 dB over (6 dB reduction, 1 dB make-up),
// SQUISH 20 dB over (15 dB, 5 dB), SQUASH 28 dB over (24.5 dB, 9.5 dB).
// Far below every knee only the make-up remains.
TEST (SquishCompressorTest, SteadyStateGains)
{
    struct Case
    {
        int mode;
        double level, expectedGain;
    };
    for (const auto& c : { Case { 1, 1.0, dbToGain (-5.0) },   // 0.562
                           Case { 2, 1.0, dbToGain (-10.0) },  // 0.316
                           Case { 3, 1.0, dbToGain (-15.0) },  // 0.178
                           Case { 3, 0.001, dbToGain (9.5) },  // 2.985
                           Case { 1, 0.001, dbToGain (1.0) } })
    {
        for (double rate : { 8000.0, 48000.0, 384000.0 })
        {
            auto squish = prepared (c.mode, rate);
            const double gain = settledGain (squish, static_cast<int> (2.0 * rate), [&] (int n) { return halfRateSine (n, c.level); });
            EXPECT_NEAR (gain, c.expectedGain, 1e-4 * c.expectedGain) << "mode " << c.mode << " level " << c.level << " at " << rate;
        }
    }
}

// A 1 kHz sine at 0 dBFS: the detector attacks 22 times faster than it
// releases (SQUISH) and so settles below the peak, where the time-averaged
// pull up, over the part of each cycle above it, balances the pull down. Solved
// here from that balance on one cycle of |sin|, independently of the detector.
TEST (SquishCompressorTest, DetectorOfASineSettlesWhereAttackBalancesRelease)
{
    const auto& setting = SquishCompressor::settings[1];
    const double up = 1.0 - std::exp (-1.0 / (setting.attackSeconds * sampleRate));
    const double down = 1.0 - std::exp (-1.0 / (setting.releaseSeconds * sampleRate));
    auto imbalance = [&] (double level)
    {
        double sum = 0.0;
        for (int i = 0; i < 4800; ++i)
        {
            const double peak = std::abs (std::sin (pi * (i + 0.5) / 4800.0));
            sum += (peak > level ? up : down) * (peak - level);
        }
        return sum;
    };
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 50; ++i)
        (imbalance (0.5 * (low + high)) > 0.0 ? low : high) = 0.5 * (low + high);

    const double overDb = 20.0 * std::log10 (low) - setting.thresholdDb;
    const double expected = dbToGain (setting.makeUpDb - (1.0 - 1.0 / setting.ratio) * overDb);
    ASSERT_GT (expected, 0.33); // above the 0.316 of a constant full-scale peak

    auto squish = prepared (2);
    const double gain = settledGain (squish, 96000, [] (int n) { return std::sin (2.0 * pi * 1000.0 * n / sampleRate); });
    EXPECT_NEAR (gain, expected, 0.003);
}

TEST (SquishCompressorTest, OffPassesThePairUnchanged)
{
    auto squish = prepared (0);
    for (int n = 0; n < 4800; ++n)
    {
        const double x = 0.9 * std::sin (0.01 * n), y = 0.5 * std::cos (0.013 * n);
        double left = x, right = y;
        squish.process (left, right);
        ASSERT_EQ (left, x);
        ASSERT_EQ (right, y);
    }

    // From SQUISH the weight fades out (25 ms) and snaps to 0 below 1e-9,
    // after about 0.52 s; then the pair is untouched again.
    squish = prepared (2);
    squish.setMode (0);
    settledGain (squish, 26000, [] (int n) { return halfRateSine (n, 0.7); });
    double left = 0.7, right = -0.3;
    squish.process (left, right);
    EXPECT_EQ (left, 0.7);
    EXPECT_EQ (right, -0.3);
}

// All detectors run all the time, so SOFT -> SQUASH blends two settled gains
// (0.562 -> 0.178) with a 25 ms time constant: no step, and 63 % of the way
// after 25 ms.
TEST (SquishCompressorTest, SwitchingModesNeverStepsTheGain)
{
    auto squish = prepared (1);
    const double softGain = settledGain (squish, 48000, [] (int n) { return halfRateSine (n, 1.0); });
    const double squashGain = dbToGain (-15.0);
    const double k = 1.0 - std::exp (-1.0 / (0.025 * sampleRate));

    squish.setMode (3);
    double previous = softGain;
    for (int n = 1; n <= 1200; ++n)
    {
        const double gain = settledGain (squish, 1, [n] (int) { return halfRateSine (n, 1.0); });
        // Each weight moves by at most k of its distance per sample.
        ASSERT_LE (std::abs (gain - previous), 1.01 * k * (softGain - squashGain) + 1e-12) << "sample " << n;
        previous = gain;
    }
    EXPECT_NEAR (previous, softGain + (squashGain - softGain) * (1.0 - std::exp (-1.0)), 0.002);
}

// The span form computes a mode heard alone four samples at a time: it must
// give the per-sample form's every bit, for spans of every length up to the
// longest (groups of four with and without a remainder), through a mode
// change and its crossfade (about 28000 samples per mode, so each mode
// also settles and runs alone), off and back, on noise bursts.
TEST (SquishCompressorTest, SpansEqualSampleBySample)
{
    auto bySample = prepared (2), bySpan = prepared (2);
    std::uint32_t seed = 7;
    int n = 0;
    for (const int mode : { 2, 3, 0, 1 })
    {
        bySample.setMode (mode);
        bySpan.setMode (mode);
        for (int round = 0; round < 80; ++round)
        {
            for (int count = 1; count <= SquishCompressor::maxSpan; count += (count < 8 ? 1 : 7))
            {
                std::array<double, SquishCompressor::maxSpan> left {}, right {};
                for (int i = 0; i < count; ++i, ++n)
                {
                    seed = seed * 1664525u + 1013904223u;
                    const double burst = (n / 2000) % 2 == 0 ? 1.5 : 0.01;
                    left[static_cast<std::size_t> (i)] = burst * (static_cast<double> (seed) / 4294967296.0 - 0.5);
                    right[static_cast<std::size_t> (i)] = -0.7 * left[static_cast<std::size_t> (i)];
                }
                auto expectedLeft = left, expectedRight = right;
                for (int i = 0; i < count; ++i)
                    bySample.process (expectedLeft[static_cast<std::size_t> (i)], expectedRight[static_cast<std::size_t> (i)]);
                bySpan.process (left.data(), right.data(), count);
                ASSERT_EQ (left, expectedLeft) << "mode " << mode << ", span " << count;
                ASSERT_EQ (right, expectedRight) << "mode " << mode << ", span " << count;
            }
        }
    }
}
