#include "EchoEngine.h"
#include "GlidePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double delayMs = 300.0;
constexpr double periodSamples = delayMs * 0.001 * sampleRate;
constexpr double toneHz = 1000.0;
constexpr double pi = 3.14159265358979323846;

// The heard (wet) left channel for a steady 1 kHz tone: REPEATS 0, DRY/WET
// 100 %, so every output sample is the output tape read one delay back.
std::vector<double> renderWet (bool glideDown, double depth, double seconds, double rate = sampleRate)
{
    EchoEngine engine;
    engine.setTargets (delayMs, 0.0, 100.0, false, 0.0, 0.0, glideDown, false, false, false, false, false);
    engine.setGlideDepthTarget (depth);
    engine.prepare (rate);

    std::vector<double> wet (static_cast<std::size_t> (seconds * rate));
    for (std::size_t n = 0; n < wet.size(); ++n)
    {
        const auto x = static_cast<float> (0.25 * std::cos (2.0 * pi * toneHz * static_cast<double> (n) / rate));
        wet[n] = engine.processSample (x, x).first;
    }
    return wet;
}

// Times (in samples, linearly interpolated) of every upward zero crossing.
std::vector<double> upwardCrossings (const std::vector<double>& signal)
{
    std::vector<double> times;
    for (std::size_t n = 1; n < signal.size(); ++n)
        if (signal[n - 1] < 0.0 && signal[n] >= 0.0)
            times.push_back (static_cast<double> (n - 1) + signal[n - 1] / (signal[n - 1] - signal[n]));
    return times;
}

std::size_t firstSound (const std::vector<double>& signal)
{
    return static_cast<std::size_t> (std::find_if (signal.begin(), signal.end(), [] (double v) { return std::abs (v) > 1e-5; })
                                     - signal.begin());
}

// Heard pitch relative to the unbent reference, in cents, from the zero
// crossings that fall between two positions of the slide period (0..1 from
// the echo's arrival).
double pitchCents (const std::vector<double>& bentCrossings, const std::vector<double>& referenceCrossings,
                   double arrival, double period, double fromX, double toX)
{
    const double from = arrival + fromX * period, to = arrival + toX * period;
    auto span = [from, to] (const std::vector<double>& crossings)
    {
        const auto first = std::lower_bound (crossings.begin(), crossings.end(), from);
        auto last = std::lower_bound (crossings.begin(), crossings.end(), to) - 1;
        return static_cast<double> (last - first) / (*last - *first);
    };
    return 1200.0 * std::log2 (span (bentCrossings) / span (referenceCrossings));
}

} // namespace

// Reading the output tape with a moving extra delay bends the heard pitch;
// the nth zero crossing of the bent echo lies glideOffset samples after the
// nth crossing of the unbent one, so their difference is the heard delay shift.
TEST (GlidePlayerTest, GlideDownBendsThePitchAndKeepsTheEchoTiming)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const double period = delayMs * 0.001 * rate;
        const auto reference = renderWet (false, 1.0, 1.35, rate);
        const auto arrival = static_cast<double> (firstSound (reference));
        ASSERT_NEAR (arrival, period, 0.002 * period); // wow may move the head by up to 0.16 %

        const auto bentCrossings = upwardCrossings (renderWet (true, 1.0, 1.35, rate));
        const auto referenceCrossings = upwardCrossings (reference);
        // The render stops mid-cycle, where the bent echo may be one crossing ahead.
        const std::size_t paired = std::min (bentCrossings.size(), referenceCrossings.size());

        // -38 cents scaled by 1.35 is -51.3; the quintic return ramp leans about
        // +1 cent the other way this late in the period.
        EXPECT_NEAR (pitchCents (bentCrossings, referenceCrossings, arrival, period, 0.925, 0.955), -50.3, 1.0);
        // The ramp alone around mid-period: 1.875 x the row's total, about +20 cents.
        EXPECT_NEAR (pitchCents (bentCrossings, referenceCrossings, arrival, period, 0.45, 0.55), 20.0, 1.5);

        double largestShift = 0.0;
        for (std::size_t i = 0; i < paired; ++i)
            largestShift = std::max (largestShift, std::abs (bentCrossings[i] - referenceCrossings[i]));
        EXPECT_GT (largestShift, 0.002 * period); // the delay moves inside the period...
        EXPECT_LT (largestShift, 0.006 * period); // ...by at most about 0.5 % of it

        // ...and is back where it started at the end of every period.
        for (int periods = 1; periods <= 3; ++periods)
        {
            const double end = arrival + periods * period;
            const auto i = static_cast<std::size_t> (std::lower_bound (referenceCrossings.begin(), referenceCrossings.end(), end)
                                                     - referenceCrossings.begin());
            ASSERT_LT (i, paired);
            EXPECT_NEAR (bentCrossings[i] - referenceCrossings[i], 0.0, 0.02) << "period " << periods;
        }
    }
}

TEST (GlidePlayerTest, JumpVolZeroGivesNoBend)
{
    const auto bent = renderWet (true, 0.0, 1.0);
    const auto reference = renderWet (false, 1.0, 1.0);

    const auto bentCrossings = upwardCrossings (bent);
    const auto referenceCrossings = upwardCrossings (reference);
    ASSERT_EQ (bentCrossings.size(), referenceCrossings.size());
    for (std::size_t i = 0; i < bentCrossings.size(); ++i)
        ASSERT_NEAR (bentCrossings[i], referenceCrossings[i], 0.001);
}

// Every shape at the longest period: the extra delay stays within about
// 0.5 % of the period (15 ms at 3 s) and is back at 0 as each period ends;
// all switches off lets it decay to 0.
TEST (GlidePlayerTest, EveryShapeStaysSmallAndReturnsToZero)
{
    constexpr double periodSeconds = 3.0;
    constexpr double longPeriod = periodSeconds * sampleRate;

    for (int type = 1; type <= GlidePlayer::slideTypes; ++type)
    {
        GlidePlayer player;
        player.buildSlideTables (sampleRate);

        double largest = 0.0;
        for (int n = 0; n < 2 * static_cast<int> (longPeriod); ++n)
        {
            const double offset = player.nextGlideOffset (type, periodSeconds, 0.5, 1.0);
            largest = std::max (largest, std::abs (offset));
            if (n % static_cast<int> (longPeriod) == static_cast<int> (longPeriod) - 1)
            {
                EXPECT_NEAR (offset, 0.0, 0.01) << "type " << type << " at sample " << n;
            }
        }
        EXPECT_LT (largest, 0.0055 * longPeriod) << "type " << type;
        EXPECT_GT (largest, 0.002 * longPeriod) << "type " << type;

        for (int n = 0; n < static_cast<int> (sampleRate); ++n)
            player.nextGlideOffset (0, periodSeconds, 0.5, 1.0);
        EXPECT_NEAR (player.getGlideOffset(), 0.0, 1e-6) << "type " << type;
    }
}

// 5 ms of silence at the head (240 samples at 48 kHz) parks the player; the
// next sound starts the shape from its beginning. A shorter gap does not.
TEST (GlidePlayerTest, SlideRestartsAfterFiveMillisecondsOfSilence)
{
    struct Case
    {
        int silentSamples;
        bool restarts;
    };
    for (const auto& c : { Case { 240, true }, Case { 239, false }, Case { 4800, true } })
    {
        GlidePlayer player;
        player.buildSlideTables (sampleRate);

        const int soundBefore = static_cast<int> (0.7 * periodSamples);
        for (int n = 0; n < soundBefore; ++n)
            player.nextGlideOffset (1, delayMs * 0.001, 0.3, 1.0);
        for (int n = 0; n < c.silentSamples; ++n)
            player.nextGlideOffset (1, delayMs * 0.001, 0.0, 1.0);

        player.nextGlideOffset (1, delayMs * 0.001, 0.3, 1.0);
        const double phaseAfterFirstSound = player.getGlidePhase();
        if (c.restarts)
        {
            EXPECT_NEAR (phaseAfterFirstSound, 1.0 / periodSamples, 1e-12) << c.silentSamples;
        }
        else
        {
            EXPECT_NEAR (phaseAfterFirstSound, (soundBefore + c.silentSamples + 1) / periodSamples, 1e-9) << c.silentSamples;
        }
    }
}

// Spans that hold their inputs (as the engine's settled spans do) play as
// calls that check the smoothing every sample, also where a span begins
// with the depth or the period still moving, or moves them on unheld.
TEST (GlidePlayerTest, HeldSpansPlayAsUnheld)
{
    struct Span
    {
        bool held;
        double periodSeconds, depth;
        int type;
    };
    const Span spans[] = { { true, 0.3, 1.0, 1 },  { true, 0.3, 1.0, 1 },  { true, 0.3, 0.4, 1 }, { false, 0.31, 0.4, 1 },
                           { true, 0.31, 0.4, 4 }, { true, 0.31, 0.4, 4 }, { true, 0.5, 0.4, 0 } };
    GlidePlayer held, checked;
    held.buildSlideTables (sampleRate);
    checked.buildSlideTables (sampleRate);
    int n = 0;
    for (int round = 0; round < 400; ++round)
    {
        const auto& span = spans[static_cast<std::size_t> (round / 60) % std::size (spans)];
        held.holdSmoothing (span.held, span.periodSeconds, span.depth);
        for (int i = 0; i < 64; ++i, ++n)
        {
            const double level = (n / 3000) % 3 == 2 ? 0.0 : 0.3;
            const double expected = checked.nextGlideOffset (span.type, span.periodSeconds, level, span.depth);
            const double offset = span.held ? held.nextGlideOffset<true> (span.type, span.periodSeconds, level, span.depth)
                                            : held.nextGlideOffset (span.type, span.periodSeconds, level, span.depth);
            ASSERT_EQ (offset, expected) << "sample " << n;
        }
    }
}
