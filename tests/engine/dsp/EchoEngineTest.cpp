#include "AllocationCounter.h"
#include "BurstNoise.h"
#include "EchoEngine.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

namespace
{
// The tests fill this by position, as in { 250.0, 0.0, 100.0 } for time, echo and mix, so
// reordering the fields would silently change what they set.
struct Settings
{
    double timeMs = 300.0, echo = 50.0, mix = 30.0;
    bool pingPong = false;
    double memory = 0.0, burn = 0.0;
};

// Holds all six glide switches off, which the precedence test below expects to give glide type 0.
void apply (EchoEngine& engine, const Settings& s)
{
    engine.setTargets (s.timeMs, s.echo, s.mix, s.pingPong, s.memory, s.burn, false, false, false, false, false, false);
}

// Renders a mono signal into both inputs, padded with silence to totalSamples.
std::vector<float> renderLeft (EchoEngine& engine, const std::vector<float>& input, std::size_t totalSamples)
{
    std::vector<float> out (totalSamples);
    // An empty input renders pure silence, which the smoothing test uses to let time pass; an
    // input longer than totalSamples is cut off.
    for (std::size_t i = 0; i < totalSamples; ++i)
    {
        const float x = i < input.size() ? input[i] : 0.0f;
        out[i] = engine.processSample (x, x).first;
    }
    return out;
}
} // namespace

TEST (EchoEngine, RepeatsCurveIsContinuousAndReachesSelfOscillation)
{
    // The curve has joints at 0.8 and 0.95. Each is probed at the joint and 1e-9 beyond it, so a
    // jump between neighbouring segments would exceed the 1e-8 tolerance. The end value 1.12 is
    // above unity, which is what lets the loop sustain itself.
    EXPECT_DOUBLE_EQ (EchoEngine::repeatsGain (0.0), 0.0);
    EXPECT_DOUBLE_EQ (EchoEngine::repeatsGain (0.5), 0.4875);
    EXPECT_NEAR (EchoEngine::repeatsGain (0.8), 0.78, 1e-12);
    EXPECT_NEAR (EchoEngine::repeatsGain (0.8 + 1e-9), 0.78, 1e-8);
    EXPECT_NEAR (EchoEngine::repeatsGain (0.95), 0.96, 1e-12);
    EXPECT_NEAR (EchoEngine::repeatsGain (0.95 + 1e-9), 0.96, 1e-8);
    EXPECT_NEAR (EchoEngine::repeatsGain (1.0), 1.12, 1e-12);
}

TEST (EchoEngine, RunawayLimiterIsTransparentBelowUnityAndHoldsAbove)
{
    // With a gain below 1 the limiter must be a plain multiplication, whatever the size or sign of
    // the sample.
    for (double x : { -2.0, -0.3, 0.0, 0.7, 5.0 })
        EXPECT_DOUBLE_EQ (EchoEngine::runawayLimit (x, 0.99), x * 0.99);

    // Large values are held near N / (4 sqrt(N^2 - 0.999^2)).
    const double n = 1.12;
    // For N = 1.12 this is 1.12 / (4 x sqrt (0.256399)), about 0.553, so an input of 1000 comes
    // out near 0.553 instead of 1120.
    const double ceiling = n / (4.0 * std::sqrt (n * n - 0.998001));
    EXPECT_NEAR (EchoEngine::runawayLimit (1000.0, n), ceiling, 1e-4);
    EXPECT_LT (EchoEngine::runawayLimit (0.5, n), 0.5 * n);
}

TEST (EchoEngine, OverloadClipHoldsTheWetSignalBelow095AtFullRepeats)
{
    // The clip needs both conditions: at repeats 0.95 even 3.0 passes unchanged, and at full
    // repeats a sample at the 0.85 knee is still untouched.
    EXPECT_DOUBLE_EQ (EchoEngine::overloadClip (3.0, 0.95), 3.0);
    EXPECT_DOUBLE_EQ (EchoEngine::overloadClip (0.85, 1.0), 0.85);
    for (double x : { 0.9, 1.5, 40.0 })
    {
        EXPECT_LE (EchoEngine::overloadClip (x, 1.0), 0.95 + 1e-12); // 0.85 + 0.1 rounds up by an ulp
        EXPECT_GT (EchoEngine::overloadClip (x, 1.0), 0.85);
        // The curve must be odd, as unequal treatment of the two polarities would add an offset to
        // the signal.
        EXPECT_DOUBLE_EQ (EchoEngine::overloadClip (-x, 1.0), -EchoEngine::overloadClip (x, 1.0));
    }
    // Half way into the top 5 %, half of the clip applies.
    const double clipped = 0.85 + 0.1 * std::tanh (0.15 / 0.1);
    // Repeats 0.975 lies midway between 0.95 and 1.0. The full clip takes 1.0 to 0.85 + 0.1 x tanh
    // (1.5), about 0.9405, and half of that change gives about 0.9703.
    EXPECT_NEAR (EchoEngine::overloadClip (1.0, 0.975), 1.0 + (clipped - 1.0) * 0.5, 1e-12);
}

TEST (EchoEngine, PassesAudioThroughUntilPrepared)
{
    EchoEngine engine;
    const auto [l, r] = engine.processSample (0.25f, -0.5f);
    EXPECT_EQ (l, 0.25f);
    EXPECT_EQ (r, -0.5f);
    // Even the unprepared pass-through replaces NaN and infinity with 0.
    const auto [nl, nr] = engine.processSample (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    EXPECT_EQ (nl, 0.0f);
    EXPECT_EQ (nr, 0.0f);
}

TEST (EchoEngine, TapesAreSizedForTheRate)
{
    EchoEngine engine;
    // One engine is prepared again at each rate, so the lengths must follow the latest call. The
    // 3.02 s loop tape is slightly longer than the 3 s limit on the delay time.
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 })
    {
        engine.prepare (rate);
        EXPECT_EQ (engine.getOutputTapeLength(), static_cast<std::size_t> (std::ceil (6.0 * rate)));
        EXPECT_EQ (engine.getLoopTapeLength(), static_cast<std::size_t> (std::ceil (3.02 * rate)) + 4);
    }
}

// Names the build in failure messages; gtest finds it beside the enum.
void PrintTo (EchoEngine::VectorUnits units, std::ostream* out)
{
    *out << (units == EchoEngine::VectorUnits::avx512 ? "AVX-512" : units == EchoEngine::VectorUnits::avx2 ? "AVX2" : "baseline");
}

// prepare runs AVX2 wherever the processor has it, never AVX-512 (no faster on
// four double lanes, slower where it lowers the clock) and never a build the
// processor lacks, which would stop the host on an illegal instruction. A build
// forced for a test holds only until the next prepare.
TEST (EchoEngine, PrepareChoosesAvx2WhereThereAndNothingTheProcessorLacks)
{
    using Units = EchoEngine::VectorUnits;
    const auto expected = EchoEngine::processorHas (Units::avx2) ? Units::avx2 : Units::baseline;

    EchoEngine engine;
    engine.prepare (48000.0);
    EXPECT_EQ (engine.getVectorUnits(), expected);
    EXPECT_TRUE (EchoEngine::processorHas (engine.getVectorUnits()));

    // Forcing a build the processor lacks must fall back to baseline, so this loop can run on a
    // machine without AVX2 or AVX-512.
    for (const auto forced : { Units::baseline, Units::avx2, Units::avx512 })
    {
        engine.useVectorUnits (forced);
        EXPECT_EQ (engine.getVectorUnits(), EchoEngine::processorHas (forced) ? forced : Units::baseline)
            << "forced " << testing::PrintToString (forced);
        engine.prepare (44100.0);
        EXPECT_EQ (engine.getVectorUnits(), expected) << "after forcing " << testing::PrintToString (forced);
    }
}

TEST (EchoEngine, TargetsAreLimitedAndNonFiniteValuesFallBack)
{
    EchoEngine engine;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The time goes in as milliseconds and is read back in seconds, limited to 0.02 to 3.0. NaN
    // lands on the lower limit, as 10 ms does.
    engine.setTargets (nan, nan, nan, false, nan, nan, false, false, false, false, false, false);
    EXPECT_DOUBLE_EQ (engine.getTimeTarget(), 0.02);
    engine.setTargets (10.0, 0, 0, false, 0, 0, false, false, false, false, false, false);
    EXPECT_DOUBLE_EQ (engine.getTimeTarget(), 0.02);
    engine.setTargets (5000.0, 0, 0, false, 0, 0, false, false, false, false, false, false);
    EXPECT_DOUBLE_EQ (engine.getTimeTarget(), 3.0);
}

TEST (EchoEngine, GlideSwitchPrecedence)
{
    struct Case
    {
        bool down, up, down2, down3, up2, up3;
        int expected;
    };
    // Results 1 to 3 are the down switches and 4 to 6 the up switches. A stronger switch beats a
    // plain one of the other direction: up with down2 gives 2, and down and up with up2 give 5.
    // With all six on, down3 wins.
    const Case cases[] = {
        { false, false, false, false, false, false, 0 },
        { true, false, false, false, false, false, 1 },
        { false, true, false, false, false, false, 4 },
        { true, false, false, true, false, false, 3 },
        { false, true, true, false, false, false, 2 },
        { false, false, false, false, true, true, 6 },
        { true, true, false, false, true, false, 5 },
        { true, true, true, true, true, true, 3 },
    };
    EchoEngine engine;
    for (const auto& c : cases)
    {
        engine.setTargets (300, 50, 30, false, 0, 0, c.down, c.up, c.down2, c.down3, c.up2, c.up3);
        EXPECT_EQ (engine.getGlideType(), c.expected);
    }
}

// With REPEATS and MEMORY at 0 the loop carries only the injection: exactly
// one echo, one delay time after the input, at every supported rate.
TEST (EchoEngine, SingleEchoOneDelayTimeLater)
{
    for (double rate : { 8000.0, 44100.0, 96000.0 })
    {
        EchoEngine engine;
        apply (engine, { 250.0, 0.0, 100.0 });
        engine.prepare (rate);

        // 500 Hz stays well inside the tone lowpass even at 8 kHz (3600 Hz corner).
        const auto input = signals::burst (rate, 500.0, 0.01, 0.25);
        const auto delay = static_cast<std::size_t> (0.25 * rate);
        const auto out = renderLeft (engine, input, 3 * delay + input.size());

        // The wow drifts the read position by at most 0.0016 of the delay.
        const double centreIn = signals::energyCentre (input, 0, input.size());
        // The search window runs from half a delay to one and a half delays, centred on the
        // expected echo; at 8 kHz that is samples 1000 to 3000 for a delay of 2000. Comparing
        // energy centres cancels the burst's own length, and the tolerance there is 0.0016 x 2000
        // + 1 = 4.2 samples.
        const double arrival = signals::energyCentre (out, delay / 2, delay);
        EXPECT_NEAR (arrival - centreIn, static_cast<double> (delay), 0.0016 * static_cast<double> (delay) + 1.0) << rate;
        EXPECT_NEAR (signals::peak (out, delay / 2, delay), 0.25, 0.25 * 0.05) << rate;
        // This window is centred on two delays, where a second repeat would appear if the loop fed
        // anything back.
        EXPECT_LT (signals::peak (out, delay + delay / 2, delay), 1e-4) << rate;
    }
}

TEST (EchoEngine, NonFiniteInputNeverReachesTheTape)
{
    EchoEngine engine;
    apply (engine, { 100.0, 60.0, 50.0 });
    engine.prepare (48000.0);

    // One second spans ten delays of 100 ms with the repeats up, so a bad value stored on the tape
    // would come round again and fail the comparison; NaN is not equal to 0 either.
    std::vector<float> input (48000, 0.0f);
    input[10] = std::numeric_limits<float>::quiet_NaN();
    input[20] = std::numeric_limits<float>::infinity();
    input[30] = -std::numeric_limits<float>::infinity();
    const auto out = renderLeft (engine, input, input.size());
    for (float y : out)
        ASSERT_EQ (y, 0.0f);
}

TEST (EchoEngine, DryWetZeroIsBitExact)
{
    EchoEngine engine;
    // Repeats, ping-pong, memory and burn are all turned up, so the wet path has plenty to leak if
    // the mix is not exactly 0. The check starts at the very first sample, which leaves no time
    // for the mix to settle.
    apply (engine, { 300.0, 80.0, 0.0, true, 50.0, 50.0 });
    engine.prepare (44100.0);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < 44100; ++i)
    {
        const float l = noise (random), r = noise (random);
        const auto [outL, outR] = engine.processSample (l, r);
        ASSERT_EQ (outL, l);
        ASSERT_EQ (outR, r);
    }
}

TEST (EchoEngine, FullRepeatsSelfOscillatesButStaysBounded)
{
    EchoEngine engine;
    apply (engine, { 120.0, 100.0, 100.0 });
    engine.prepare (48000.0);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    double largest = 0.0, lateLevel = 0.0;
    // One second of noise starts the loop, then 19 s of silence follow. The last second begins 18
    // s after the input stops, or 150 passes of 120 ms; a loop gain of 0.96 would have shrunk the
    // signal to about 0.002 by then, far below the 0.05 required.
    for (int i = 0; i < 48000 * 20; ++i)
    {
        const float x = i < 48000 ? noise (random) : 0.0f;
        const auto [l, r] = engine.processSample (x, x);
        largest = std::max ({ largest, static_cast<double> (std::abs (l)), static_cast<double> (std::abs (r)) });
        if (i >= 48000 * 19)
            lateLevel = std::max (lateLevel, static_cast<double> (std::abs (l)));
    }
    EXPECT_LE (largest, 0.95);
    EXPECT_GT (lateLevel, 0.05); // still ringing 18 s after the input stopped
}

TEST (EchoEngine, NoAllocationAfterPrepare)
{
    // Without a working counter, the before and after counts would prove nothing, so the test is
    // skipped rather than passed.
    if (! allocations::counted())
        GTEST_SKIP() << allocations::notCountedReason;
    EchoEngine engine;
    engine.setTargets (420.0, 90.0, 60.0, true, 80.0, 70.0, false, false, false, true, false, false);
    engine.setFilterCorners (300.0, 5000.0);
    engine.setSquishMode (3);
    engine.setWidthTarget (1.0);
    engine.prepare (48000.0);

    // Taken after prepare, which may allocate; from here on, the setters and the processing may
    // not.
    const auto before = allocations::count();
    for (int i = 0; i < 48000 * 2; ++i)
    {
        const float x = static_cast<float> (std::sin (i * 0.05));
        // Integer division holds the time for 4800 samples and then adds 10 ms, rising from 300 to
        // 490 ms, so the glide keeps getting new targets. Sync flips every 24000 samples, starting
        // off.
        engine.setTargets (300.0 + (i / 4800) * 10.0, 90.0, 60.0, true, 80.0, 70.0, false, false, false, true, false, false);
        engine.setSynced ((i / 24000) % 2 == 1);
        engine.processSample (x, -x);
    }
    EXPECT_EQ (allocations::count(), before);
}

// The smoothing stops stepping once it has settled; a new target must start
// it again: the time glides toward the new one with its 40 ms time
// constant, and the mix follows too (DRY/WET 0 is then dry, bit for bit).
TEST (EchoEngine, SettledSmoothingFollowsANewTarget)
{
    EchoEngine engine;
    apply (engine, { 300.0, 50.0, 30.0 });
    engine.prepare (48000.0);
    renderLeft (engine, {}, 96000);
    // Two seconds are 50 time constants, and the comparison is exact because the smoothed time
    // must rest on the target itself, not merely close to it.
    ASSERT_EQ (engine.getTimeSmoothed(), 0.3);

    apply (engine, { 600.0, 50.0, 0.0 });
    // 1920 samples are 40 ms, one time constant, so 1/e of the 0.3 s step is still to go: 0.6 -
    // 0.1104, about 0.4896 s.
    renderLeft (engine, {}, 1920);
    EXPECT_NEAR (engine.getTimeSmoothed(), 0.6 - 0.3 * std::exp (-1.0), 1e-6);

    renderLeft (engine, {}, 96000);
    // The earlier silence let the mix fall from 30 to 0; a mix still visibly above 0 would scale
    // these samples and break the exact match.
    const auto out = renderLeft (engine, { 0.25f, -0.5f, 0.125f }, 3);
    EXPECT_EQ (out, (std::vector<float> { 0.25f, -0.5f, 0.125f }));
}

namespace
{
// Settings that change every changeEvery samples: sync on and off (each
// change a crossfade), the time, MEMORY from 0 and back, REPEATS into
// self-oscillation, ping-pong, a glide, the filter (also alone), mix 0. The engine
// prepares part of each span's work ahead when nothing moves, so spans
// that settle, unsettle and fade are all met.
void changeSettings (EchoEngine& engine, int change)
{
    switch (change % 5)
    {
        case 0:
            engine.setSynced (true);
            engine.setTargets (375.0, 97.0, 60.0, true, 60.0, 40.0, false, false, false, false, false, false);
            break;
        case 1:
            engine.setSynced (false);
            engine.setFilterCorners (300.0, 5000.0);
            engine.setTargets (420.0, 50.0, 45.0, false, 0.0, 0.0, false, true, false, false, false, false);
            break;
        case 2:
            engine.setSynced (true);
            engine.setTargets (500.0, 80.0, 0.0, false, 100.0, 90.0, true, false, false, false, false, false);
            break;
        case 3:
            engine.setSynced (false);
            engine.setFilterCorners (20.0, 20000.0);
            engine.setTargets (260.0, 70.0, 30.0, true, 30.0, 0.0, false, false, false, false, false, false);
            break;
        default: // the filter alone, everything else settled
            engine.setFilterCorners (150.0, 9000.0);
            break;
    }
}

std::vector<float> renderChanging (int blockSize, bool perSample, bool baseline)
{
    constexpr double rate = 48000.0;
    constexpr std::size_t changeEvery = 7 * 512; // a block boundary for every size tested
    constexpr std::size_t frames = 98 * changeEvery; // 7.1 s: past the six seconds MEMORY looks back
    EchoEngine engine;
    changeSettings (engine, 0);
    engine.prepare (rate);
    if (baseline)
        engine.useBaselineVectorUnits();

    const auto input = burstNoise (frames, rate);
    std::vector<float> left (frames), right (frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        left[i] = input[2 * i];
        right[i] = input[2 * i + 1];
    }
    for (std::size_t start = 0; start < frames; start += static_cast<std::size_t> (blockSize))
    {
        if (start % changeEvery == 0)
            changeSettings (engine, static_cast<int> (start / changeEvery));
        if (perSample)
            std::tie (left[start], right[start]) = engine.processSample (left[start], right[start]);
        else
            engine.processBlock (left.data() + start, right.data() + start, left.data() + start, right.data() + start, blockSize);
    }
    left.insert (left.end(), right.begin(), right.end());
    return left;
}
} // namespace

// Every block size renders the same bits, in the build prepare chose and
// in the baseline build sample by sample.
TEST (EchoEngine, ChangingSettingsRenderTheSameAtAnyBlockSize)
{
    const auto reference = renderChanging (512, false, false);
    for (const int blockSize : { 1, 7, 64 })
        EXPECT_EQ (renderChanging (blockSize, false, false), reference) << "blocks of " << blockSize;
    EXPECT_EQ (renderChanging (1, true, true), renderChanging (512, false, true)) << "sample by sample";
}
