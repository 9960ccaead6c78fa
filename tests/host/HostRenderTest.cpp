#include "HostTestSupport.h"
#include "HostedParameters.h"
#include "OfflineRender.h"

// What a DAW hears when it bounces audio through the plug-in.

namespace
{
constexpr double rate = 48000.0;

// Every tape read wavers by at most 0.0016 of the delay (wow and drift at
// their deepest); the tape tone filters may move a smeared impulse's peak
// by up to about 1 ms more.
double echoToleranceMs (double delayMs) { return 0.0016 * delayMs + 1.0; }

juce::AudioBuffer<float> render (host::HostedPlugin& plugin, const juce::AudioBuffer<float>& input,
                                 std::optional<double> bpm = std::nullopt, int blockSize = 512, juce::int64 tailFrames = 0)
{
    host::RenderSettings settings;
    settings.sampleRate = rate;
    settings.blockSize = blockSize;
    settings.bpm = bpm;
    settings.tailFrames = tailFrames;
    return host::renderBuffer (plugin.processor(), input, settings);
}
} // namespace

TEST (HostRender, ImpulseAtDefaultsEchoesAfter300Ms)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto output = render (*plugin, impulse (2, static_cast<int> (rate)));
    EXPECT_NEAR (loudestMs (output, rate, 50.0, 550.0), 300.0, echoToleranceMs (300.0));
}

TEST (HostRender, QuarterNoteAtPlayHeadTempo100EchoesAfter600Ms)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    host::HostedParameters parameters (plugin->processor());
    ASSERT_EQ (parameters.set ("sync", juce::String ("1/4")), "");

    const auto output = render (*plugin, impulse (2, static_cast<int> (rate)), 100.0);
    EXPECT_NEAR (loudestMs (output, rate, 50.0, 900.0), 600.0, echoToleranceMs (600.0));

    // Without a tempo from the host the division falls back to 120 BPM.
    auto fresh = loadBuiltPlugin();
    host::HostedParameters freshParameters (fresh->processor());
    ASSERT_EQ (freshParameters.set ("sync", juce::String ("5")), "");
    const auto fallback = render (*fresh, impulse (2, static_cast<int> (rate)));
    EXPECT_NEAR (loudestMs (fallback, rate, 50.0, 900.0), 500.0, echoToleranceMs (500.0));
}

TEST (HostRender, SettingsMadeBeforePrepareApplyFromTheFirstSample)
{
    auto quiet = loadBuiltPlugin();
    auto plain = loadBuiltPlugin();
    ASSERT_TRUE (quiet != nullptr && plain != nullptr);
    host::HostedParameters parameters (quiet->processor());
    ASSERT_EQ (parameters.set ("output", juce::String ("-24")), "");

    const auto input = impulse (2, 4096);
    const auto quieter = render (*quiet, input);
    const auto reference = render (*plain, input);
    ASSERT_GT (std::abs (reference.getSample (0, 0)), 0.1f);
    // -24 dB is a gain of 10^(-1.2), from sample 0 on: no ramp from 0 dB.
    EXPECT_NEAR (quieter.getSample (0, 0) / reference.getSample (0, 0), std::pow (10.0, -1.2), 1.0e-4);
}

TEST (HostRender, BlockSizeAndTailDoNotChangeTheSound)
{
    auto large = loadBuiltPlugin();
    auto odd = loadBuiltPlugin();
    ASSERT_TRUE (large != nullptr && odd != nullptr);

    juce::AudioBuffer<float> input (2, 10007);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, random.nextFloat() - 0.5f);

    const juce::int64 tail = 24000;
    const auto a = render (*large, input, std::nullopt, 512, tail);
    const auto b = render (*odd, input, std::nullopt, 7, tail);
    ASSERT_EQ (a.getNumSamples(), input.getNumSamples() + tail);
    ASSERT_EQ (b.getNumSamples(), a.getNumSamples());

    float largestDifference = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largestDifference = std::max (largestDifference, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    EXPECT_LT (largestDifference, 1.0e-5f);
    // The tail carries the echoes of the input's last part.
    EXPECT_GT (a.getMagnitude (input.getNumSamples() + 4800, 9600), 1.0e-3f);
}

TEST (HostRender, StateSavedThroughTheHostRestoresIntoANewInstance)
{
    auto original = loadBuiltPlugin();
    ASSERT_NE (original, nullptr);
    host::HostedParameters parameters (original->processor());
    const std::pair<const char*, const char*> settings[] = {
        { "time", "420" }, { "echo", "72.5" }, { "sync", "1/8 D" }, { "pingPong", "on" },
        { "filterHp", "300" }, { "filterLp", "4200" }, { "squish", "2" }, { "glideUp2", "1" },
        { "output", "-3.5" }, { "jumpVol", "40" },
    };
    for (const auto& [id, value] : settings)
        ASSERT_EQ (parameters.set (id, juce::String (value)), "");

    const auto blob = original->saveState();
    // The blob is the plug-in's own: the framework's XML-in-binary container.
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "CORVANE");

    auto restored = loadBuiltPlugin();
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (restored->restoreState (blob));
    host::HostedParameters restoredParameters (restored->processor());
    for (size_t i = 0; i < parameters.all().size(); ++i)
    {
        const auto& before = parameters.all()[i];
        const auto& after = restoredParameters.all()[i];
        EXPECT_NEAR (after.parameter->getValue(), before.parameter->getValue(), 1.0e-6f) << before.id;
        EXPECT_EQ (after.currentText(), before.currentText()) << before.id;
    }

    juce::MemoryBlock notState ("not a state", 11);
    EXPECT_FALSE (restored->restoreState (notState));
}

TEST (HostRender, MonoInstanceRendersAMonoFile)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->useChannels (1));
    const auto output = render (*plugin, impulse (1, static_cast<int> (rate)));
    ASSERT_EQ (output.getNumChannels(), 1);
    EXPECT_NEAR (loudestMs (output, rate, 50.0, 550.0), 300.0, echoToleranceMs (300.0));
}

namespace
{
constexpr double clickSeconds[] = { 0.1, 0.6, 1.1, 2.1 };

int frameAt (double seconds) { return static_cast<int> (std::lround (seconds * rate)); }

// Clicks at clickSeconds of a 2.6 s session timeline, from frame start on.
juce::AudioBuffer<float> clicksFrom (int start)
{
    juce::AudioBuffer<float> input (2, frameAt (2.6) - start);
    input.clear();
    for (const double seconds : clickSeconds)
        for (int channel = 0; channel < 2; ++channel)
            if (frameAt (seconds) >= start)
                input.setSample (channel, frameAt (seconds) - start, 0.5f);
    return input;
}

// The largest difference within each click's echo (250 to 350 ms after it)
// between two renders, each indexed from its own start frame.
double echoDifference (const juce::AudioBuffer<float>& a, int startA, const juce::AudioBuffer<float>& b, int startB)
{
    double largest = 0.0;
    for (const double seconds : clickSeconds)
    {
        const int click = frameAt (seconds);
        if (click < std::max (startA, startB))
            continue;
        for (int frame = click + frameAt (0.25); frame < click + frameAt (0.35); ++frame)
            for (int channel = 0; channel < 2; ++channel)
                largest = std::max (largest, std::abs (static_cast<double> (a.getSample (channel, frame - startA)) - b.getSample (channel, frame - startB)));
    }
    return largest;
}
} // namespace

// A range bounced on its own, from part-way through the session, holds the
// echoes of the full bounce sample for sample, in both formats: the wow
// follows the play head's position, not the instance's last prepare.
// REPEATS 0 gives each click one echo, so the range holds the same echoes
// as the full bounce; what an earlier click leaves in the filters half a
// second later is below 1e-30 (the two are equal here). A wow moved by a
// quarter of a millisecond changes the echoes by about 0.1.
TEST (HostRender, RangeBouncedAloneLinesUpWithTheFullBounce)
{
    for (const bool lv2 : { false, true })
    {
        auto plugin = lv2 ? loadBuiltLv2() : loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr);
        host::HostedParameters parameters (plugin->processor());
        ASSERT_EQ (parameters.set ("echo", juce::String ("0")), "");

        host::RenderSettings settings;
        settings.sampleRate = rate;
        const auto full = host::renderBuffer (plugin->processor(), clicksFrom (0), settings);
        for (const int start : { frameAt (0.55) + 37, frameAt (2.05) })
        {
            settings.timelineStart = start;
            const auto range = host::renderBuffer (plugin->processor(), clicksFrom (start), settings);
            EXPECT_LE (echoDifference (range, start, full, 0), 1e-7) << (lv2 ? "LV2" : "VST3") << " from " << start;
            // And the same range again from the same instance.
            const auto again = host::renderBuffer (plugin->processor(), clicksFrom (start), settings);
            EXPECT_EQ (echoDifference (again, start, range, start), 0.0) << (lv2 ? "LV2" : "VST3") << " from " << start;
        }
    }
}
