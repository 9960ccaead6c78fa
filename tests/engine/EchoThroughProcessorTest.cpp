/*
 * Runs whole signals through the processor and measures the echoes that come out: their timing,
 * level, channel and pitch. The tests set parameters, prepare the processor at 48 kHz and then
 * call render, mostly at full wet mix so that the dry input does not hide the repeats. Expected
 * positions are multiples of the default 300 ms delay, which is 14400 samples, with an allowance
 * for the wow of the tape. The last test changes the delay between two renders of one processor,
 * so its state has to carry over.
 */
#include "ProcessorHarness.h"
#include "Signals.h"
#include "engine/ParameterIds.h"

#include <gtest/gtest.h>

using harness::render;
using harness::setParameter;

namespace
{
constexpr double rate = 48000.0;

// Largest wow drift of the read position, as a share of the delay.
constexpr double wowShare = 0.0016;

// Adding 0.5 rounds to the nearest sample, so a product just under a whole number is not cut to
// the one below.
std::size_t samples (double seconds) { return static_cast<std::size_t> (seconds * rate + 0.5); }

struct EchoFixture : ::testing::Test
{
    CorvaneProcessor processor;

    void prepare() { processor.prepareToPlay (rate, 512); }

    // Mix 100 % so only the wet signal is heard.
    void wetOnly() { setParameter (processor, ID::mix, 100.0f); }
};
} // namespace

TEST_F (EchoFixture, ImpulseEchoesArriveEvery300ms)
{
    wetOnly();
    prepare();
    std::vector<float> impulse (1, 1.0f);
    const auto out = render (processor, { impulse, impulse }, samples (1.3));

    const std::size_t delay = samples (0.3);
    for (std::size_t k = 1; k <= 4; ++k)
    {
        // Searches a window one delay long, centred on the expected arrival: for k = 1, samples
        // 7200 to 21600. The allowance below grows with k because each pass adds its own drift:
        // 0.0016 * 14400 = 23 samples per pass, plus 2.
        const auto at = signals::argPeak (out[0], k * delay - delay / 2, delay);
        EXPECT_NEAR (static_cast<double> (at), static_cast<double> (k * delay), wowShare * static_cast<double> (delay) * static_cast<double> (k) + 2.0) << k;
        EXPECT_GT (std::abs (out[0][at]), 0.01) << k;
    }
    // Nothing before the first echo.
    EXPECT_LT (signals::peak (out[0], 10, delay - 100), 1e-6);
}

TEST_F (EchoFixture, BurstFallsByTheRepeatsGainPerRepeat)
{
    wetOnly();
    prepare();
    const auto burst = signals::burst (rate, 1000.0, 0.01, 0.2);
    const auto out = render (processor, { burst, burst }, samples (1.6));

    const std::size_t delay = samples (0.3);
    // The burst lasts 480 samples and the window 1440, starting 480 early, so a drifting echo
    // stays inside it. Two thirds of the window are silent, which is why the expected level is
    // scaled by sqrt (480 / 1440) = 0.577.
    double previous = signals::rms (out[0], delay - 480, 1440);
    EXPECT_NEAR (previous, signals::rms (burst, 0, burst.size()) * std::sqrt (480.0 / 1440.0), previous * 0.05);
    for (std::size_t k = 2; k <= 4; ++k)
    {
        // Each repeat is compared with the one before, not with the first, so small deviations do
        // not add up. The 5 % tolerance accepts ratios from about 0.463 to 0.512.
        const double level = signals::rms (out[0], k * delay - 480, 1440);
        // 0.975 * 0.5 per pass; the tape's gentle saturation and tone move it by a few percent.
        EXPECT_NEAR (level / previous, 0.4875, 0.4875 * 0.05) << k;
        previous = level;
    }
}

TEST_F (EchoFixture, FullRepeatsStaysBoundedBelow095)
{
    wetOnly();
    setParameter (processor, ID::echo, 100.0f);
    setParameter (processor, ID::time, 150.0f);
    prepare();

    // The fixed seed gives the same noise on every run. It is scaled to -1 to 1, the full range,
    // to push the feedback loop hard.
    juce::Random random (5);
    std::vector<float> noise (samples (1.0));
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;
    const auto out = render (processor, { noise, noise }, samples (15.0));
    // Looks at the full length of both channels, since the bound must hold during the noise as
    // well as in the tail.
    const double largest = std::max (signals::peak (out[0], 0, out[0].size()), signals::peak (out[1], 0, out[1].size()));
    EXPECT_LE (largest, 0.95 + 1e-6);
    EXPECT_GT (signals::peak (out[0], samples (14.0), samples (1.0)), 0.05); // still self-oscillating
}

TEST_F (EchoFixture, PingPongAlternatesStartingLeftAtHalfLevel)
{
    wetOnly();
    setParameter (processor, ID::pingPong, 1.0f);
    prepare();

    const auto burst = signals::burst (rate, 1000.0, 0.01, 0.4);
    const std::vector<float> silence;
    const auto out = render (processor, { burst, silence }, samples (1.3));

    const std::size_t delay = samples (0.3);
    const double inputPeak = signals::peak (burst, 0, burst.size());
    for (std::size_t k = 1; k <= 4; ++k)
    {
        // Odd repeats are expected on the left and even ones on the right: k = 1 picks out[0] as
        // loud, k = 2 picks out[1].
        const auto& loud = out[(k - 1) % 2];
        const auto& quiet = out[k % 2];
        const double level = signals::peak (loud, k * delay - 480, 1440);
        EXPECT_GT (level, 100.0 * signals::peak (quiet, k * delay - 480, 1440)) << k;
        // Later repeats have also been through the feedback gain, so the half level applies to the
        // first one alone.
        if (k == 1)
        {
            EXPECT_NEAR (level, 0.5 * inputPeak, 0.5 * inputPeak * 0.05);
        }
    }
}

TEST_F (EchoFixture, MonoInstanceFeedsBothInputsAndIgnoresPingPongAndWidth)
{
    CorvaneProcessor stereo;
    for (auto* p : { &processor, &stereo })
    {
        setParameter (*p, ID::mix, 60.0f);
        setParameter (*p, ID::echo, 70.0f);
    }
    // The layout has to be set before prepareToPlay, which sets the processor up for its channels.
    ASSERT_TRUE (harness::setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    setParameter (processor, ID::pingPong, 1.0f);
    setParameter (processor, ID::width, 100.0f);
    processor.prepareToPlay (rate, 512);
    stereo.prepareToPlay (rate, 512);

    const auto burst = signals::burst (rate, 700.0, 0.02, 0.5);
    const auto mono = render (processor, { burst }, samples (1.0));
    const auto reference = render (stereo, { burst, burst }, samples (1.0));
    ASSERT_EQ (mono.size(), 1u);
    // Compared sample for sample without tolerance. The stereo reference keeps the default ping
    // pong and width, so any influence of the two settings on the mono instance would show.
    EXPECT_EQ (mono[0], reference[0]);
}

// In free mode a new "time" glides the tape speed, bending the pitch; in sync
// mode a new division crossfades two heads, so the pitch never moves.
TEST_F (EchoFixture, TimeChangeGlidesWhileDivisionChangeCrossfades)
{
    auto sine = [] (std::size_t n)
    {
        std::vector<float> x (n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = 0.5f * static_cast<float> (std::sin (2.0 * signals::pi * 1000.0 * static_cast<double> (i) / rate));
        return x;
    };
    auto frequencyRange = [] (const std::vector<float>& out, std::size_t start, std::size_t length)
    {
        double low = 1e9, high = 0.0;
        // Windows of 240 samples hold 5 periods of the 1 kHz tone and overlap by half. The
        // condition keeps each window inside the range; a range shorter than 240 gives no
        // measurement and returns the start values.
        for (std::size_t at = start; at + 240 <= start + length; at += 120)
        {
            const double f = signals::zeroCrossingFrequency (out, at, 240, rate);
            low = std::min (low, f);
            high = std::max (high, f);
        }
        return std::pair { low, high };
    };

    const auto input = sine (samples (2.0));
    const std::size_t change = samples (1.0);

    // Free: 300 -> 310 ms.
    wetOnly();
    // With no feedback a single delayed copy is heard, so repeats of different age cannot blur the
    // measured pitch.
    setParameter (processor, ID::echo, 0.0f);
    prepare();
    auto first = render (processor, { input, input }, change);
    setParameter (processor, ID::time, 310.0f);
    // Continues the same sine from the point of the change, so the input has no phase jump that
    // could pass for a pitch change.
    harness::Stereo rest { std::vector<float> (input.begin() + static_cast<long> (change), input.end()) };
    rest.push_back (rest[0]);
    auto second = render (processor, rest, change);
    // 200 ms covers five time constants of the glide. The pitch starts near 1000 * (1 - 10 / 40) =
    // 750 Hz and climbs back, so the lowest window must fall below 900.
    const auto [freeLow, freeHigh] = frequencyRange (second[0], 0, samples (0.2));
    EXPECT_LT (freeLow, 900.0); // a 10 ms glide with a 40 ms time constant slows the tape by up to 25 %
    (void) freeHigh;

    // Sync: "1/4" (500 ms) -> "1/8 D" (375 ms) at 120 bpm, 125 periods apart.
    CorvaneProcessor synced;
    setParameter (synced, ID::mix, 100.0f);
    setParameter (synced, ID::echo, 0.0f);
    setParameter (synced, ID::sync, 5.0f);
    synced.prepareToPlay (rate, 512);
    render (synced, { first[0], first[0] }, 0);
    first = render (synced, { input, input }, change);
    // The two delays differ by a whole number of periods, so both heads play the sine in phase and
    // the crossfade cannot cancel it.
    setParameter (synced, ID::sync, 4.0f);
    second = render (synced, rest, change);
    const auto [syncLow, syncHigh] = frequencyRange (second[0], 0, samples (0.2));
    EXPECT_NEAR (syncLow, 1000.0, 30.0);
    EXPECT_NEAR (syncHigh, 1000.0, 30.0);
    // The crossfade takes 40 ms and never drops the level.
    EXPECT_GT (signals::rms (second[0], 0, samples (0.1)), 0.5 * 0.7071 * 0.9);
}
