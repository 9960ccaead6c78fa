#include "WidthStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

struct StereoBlock
{
    std::vector<double> left, right;
};

// Partly correlated stereo noise: a common part plus an independent one.
StereoBlock stereoNoise (std::size_t length)
{
    std::mt19937 generator (11);
    std::uniform_real_distribution<double> distribution (-0.5, 0.5);
    StereoBlock block { std::vector<double> (length), std::vector<double> (length) };
    for (std::size_t n = 0; n < length; ++n)
    {
        const double common = distribution (generator);
        block.left[n] = common + 0.5 * distribution (generator);
        block.right[n] = common + 0.5 * distribution (generator);
    }
    return block;
}

WidthStage prepared (double width)
{
    WidthStage stage;
    stage.setTarget (width);
    stage.prepare (sampleRate);
    return stage;
}
} // namespace

// Below 50 % only the side is scaled (by 2w), the mid is kept; at exactly
// 50 % the pair is bit-identical.
TEST (WidthStageTest, NarrowsTheSideAndLeavesFiftyPercentUntouched)
{
    const auto input = stereoNoise (4800);
    for (double width : { 0.0, 0.25, 0.4, 0.5 })
    {
        auto stage = prepared (width);
        for (std::size_t n = 0; n < input.left.size(); ++n)
        {
            double left = input.left[n], right = input.right[n];
            stage.process (left, right);

            if (width == 0.5)
            {
                ASSERT_EQ (left, input.left[n]);
                ASSERT_EQ (right, input.right[n]);
            }
            if (width == 0.0)
            {
                ASSERT_EQ (left, right);
            }

            const double sideIn = input.left[n] - input.right[n];
            ASSERT_NEAR (left - right, 2.0 * width * sideIn, 1e-12) << "width " << width;
            ASSERT_NEAR (left + right, input.left[n] + input.right[n], 1e-12) << "width " << width;
        }
    }
}

// A mono wet signal has no side to lift, but the enhancer synthesises one from
// the mid: at most (0.12 + 0.18) x 0.99 of the level-matched mid above 180 Hz,
// which for a 1 kHz tone (two one-pole high-passes at 180 Hz: 0.969) is a side
// of 0.288 of the mid. On a steady tone the fast transient follower rides
// nearer the peaks than the slow one, which holds back about 5 % more. The
// side is partly in phase with the mid, so the correlation is at least that
// of an uncorrelated side, (1 - r^2) / (1 + r^2), and stays above the gate.
TEST (WidthStageTest, FullWidthMakesAMonoSignalStereo)
{
    auto stage = prepared (1.0);
    double midPower = 0.0, sidePower = 0.0, crossPower = 0.0, leftPower = 0.0, rightPower = 0.0;
    for (int n = 0; n < 3 * static_cast<int> (sampleRate); ++n)
    {
        const double x = 0.5 * std::sin (2.0 * pi * 1000.0 * n / sampleRate);
        double left = x, right = x;
        stage.process (left, right);
        ASSERT_TRUE (std::isfinite (left) && std::isfinite (right));
        if (n < 2 * static_cast<int> (sampleRate))
            continue;
        midPower += (left + right) * (left + right) * 0.25;
        sidePower += (left - right) * (left - right) * 0.25;
        crossPower += left * right;
        leftPower += left * left;
        rightPower += right * right;
    }
    const double sideToMid = std::sqrt (sidePower / midPower);
    EXPECT_GT (sideToMid, 0.25);
    EXPECT_LT (sideToMid, 0.288);

    const double correlation = crossPower / std::sqrt (leftPower * rightPower);
    EXPECT_GT (correlation, (1.0 - sideToMid * sideToMid) / (1.0 + sideToMid * sideToMid));
    EXPECT_LT (correlation, 0.95);
}

// Partly correlated noise that turns anti-phase for a second and back: the
// enhancer's guard falls and recovers, so its expected path over a span is
// left and rejoined.
StereoBlock turningAntiPhase (std::size_t length)
{
    auto block = stereoNoise (length);
    for (std::size_t n = length / 4; n < length / 4 + static_cast<std::size_t> (sampleRate); ++n)
        block.right[n] = -block.right[n];
    return block;
}

// The span form runs everything that does not hear the output's
// correlation over the whole span before the loop that closes it: it must
// give the per-sample form's every bit, for spans of every length up to the
// longest, at a settled width and while the width glides (down through 50 %
// and back up, where the span form steps sample by sample), on material that
// moves the guard.
TEST (WidthStageTest, SpansEqualSampleBySample)
{
    for (const auto& noise : { stereoNoise (48000), turningAntiPhase (3 * 48000) })
    {
        auto bySample = prepared (1.0), bySpan = prepared (1.0);
        std::size_t n = 0;
        for (const double width : { 1.0, 0.3, 0.8 })
        {
            bySample.setTarget (width);
            bySpan.setTarget (width);
            for (int round = 0; round < 40 * static_cast<int> (noise.left.size() / 48000); ++round)
            {
                for (int count = 1; count <= StereoEnhancer::maxSpan && n + static_cast<std::size_t> (count) <= noise.left.size(); count += (count < 8 ? 1 : 7))
                {
                    std::vector<double> left (noise.left.begin() + static_cast<long> (n), noise.left.begin() + static_cast<long> (n) + count);
                    std::vector<double> right (noise.right.begin() + static_cast<long> (n), noise.right.begin() + static_cast<long> (n) + count);
                    auto expectedLeft = left, expectedRight = right;
                    for (std::size_t i = 0; i < left.size(); ++i)
                        bySample.process (expectedLeft[i], expectedRight[i]);
                    bySpan.process (left.data(), right.data(), count);
                    ASSERT_EQ (left, expectedLeft) << "width " << width << ", span " << count << " at sample " << n;
                    ASSERT_EQ (right, expectedRight) << "width " << width << ", span " << count << " at sample " << n;
                    n += static_cast<std::size_t> (count);
                }
            }
        }
    }
}
