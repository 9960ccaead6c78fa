#include "Automation.h"
#include "HostTestSupport.h"
#include "HostedParameters.h"
#include "OfflineRender.h"
#include "Signals.h"

#include <cmath>

// Parameter changes during a render, as a DAW's automation makes them
// (varnelle-render --at): each format hears the change at its sample and
// the echo moves on without a click.

namespace
{
constexpr double rate = 48000.0;

// 1.0001 s is 48004.8 frames: the change lands on frame 48005, inside the
// 94th block of 512, so the render must split the block there.
constexpr const char* changeTime = "1.0001";
constexpr double changeFrame = 48005.0;

using Loader = std::unique_ptr<host::HostedPlugin> (*)();
const struct
{
    const char* name;
    Loader load;
} formats[] = { { "VST3", loadBuiltPlugin }, { "LV2", loadBuiltLv2 } };

juce::AudioBuffer<float> tone (double hz, double amplitude, double seconds)
{
    juce::AudioBuffer<float> buffer (2, static_cast<int> (std::llround (seconds * rate)));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, static_cast<float> (amplitude * std::sin (2.0 * signals::pi * hz * i / rate)));
    return buffer;
}

// Renders input through a fresh instance: the "ID=VALUE" settings before the
// render (--set), the "SECONDS:ID=VALUE" changes during it (--at). Returns
// the left channel.
std::vector<float> renderWith (Loader load, const juce::AudioBuffer<float>& input, const juce::StringArray& settings,
                               const juce::StringArray& changes, std::optional<double> bpm = std::nullopt)
{
    auto plugin = load();
    if (plugin == nullptr)
        return {};
    host::HostedParameters parameters (plugin->processor());
    for (const auto& setting : settings)
        EXPECT_EQ (parameters.set (setting.upToFirstOccurrenceOf ("=", false, false),
                                   setting.fromFirstOccurrenceOf ("=", false, false)),
                   "");

    std::vector<host::TimedSetting> timed (static_cast<size_t> (changes.size()));
    for (int i = 0; i < changes.size(); ++i)
        EXPECT_EQ (host::parseTimedSetting (changes[i], timed[static_cast<size_t> (i)]), "");

    host::RenderSettings render;
    render.sampleRate = rate;
    render.bpm = bpm;
    EXPECT_EQ (host::scheduleAutomation (timed, parameters, rate, input.getNumSamples(), render.automation), "");
    const auto output = host::renderBuffer (plugin->processor(), input, render);
    return { output.getReadPointer (0), output.getReadPointer (0) + output.getNumSamples() };
}

std::size_t frameAt (double ms) { return static_cast<std::size_t> (std::llround (changeFrame + ms * 0.001 * rate)); }

// Amplitude of a steady tone over one period centred on a frame.
double envelopeAt (const std::vector<float>& x, std::size_t centre, double hz)
{
    const auto period = static_cast<std::size_t> (std::llround (rate / hz));
    return std::sqrt (2.0) * signals::rms (x, centre - period / 2, period);
}

// The largest step between neighbouring samples in [from, to). A sine of
// amplitude A moves by at most A 2 pi f / sr per sample, so a glide down in
// pitch or a fade between two heads stays within the steady tone's steps;
// a click jumps by up to twice the amplitude.
double largestStep (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double largest = 0.0;
    for (std::size_t i = from + 1; i < to; ++i)
        largest = std::max (largest, std::abs (static_cast<double> (x[i]) - x[i - 1]));
    return largest;
}

// Rising zero crossings in [from, to), interpolated, in frames.
std::vector<double> risingCrossings (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::vector<double> crossings;
    for (std::size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back (static_cast<double> (i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    return crossings;
}
} // namespace

TEST (HostAutomation, TimeChangeGlidesThePitchAlongTheFortyMillisecondCurve)
{
    // Only the first echo is heard (DRY/WET 100, REPEATS 0). When TIME goes
    // from 300 to 310 ms the delay follows D(t) = 300 + 10 (1 - e^(-t / 40 ms))
    // from the change on, so the tone is heard at f (1 - dD/dt): a quarter
    // lower at once, back at f some 200 ms later, and never a jump. Over a
    // stretch from a to b it plays f (1 - (D(b) - D(a)) / (b - a)).
    // 1050 Hz puts 10.5 cycles into those 10 ms: a jump would flip the wave.
    constexpr double hz = 1050.0, tau = 0.040 * rate, shift = 0.010 * rate;
    auto delayShift = [&] (double frame) { return frame <= changeFrame ? 0.0 : shift * (1.0 - std::exp (-(frame - changeFrame) / tau)); };
    // Wow and flutter move the speed by at most 0.0032 of the tone at 310 ms.
    const double tolerance = 0.0032 * hz + 0.2;

    const auto input = tone (hz, 0.25, 1.5);
    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        const auto out = renderWith (format.load, input, { "mix=100", "echo=0" }, { juce::String (changeTime) + ":time=310" });
        ASSERT_EQ (out.size(), static_cast<size_t> (input.getNumSamples()));

        double lowest = hz;
        for (double ms = -20.0; ms < 200.0; ms += 5.0)
        {
            const auto crossings = risingCrossings (out, frameAt (ms), frameAt (ms + 5.0));
            ASSERT_GE (crossings.size(), 3u) << ms;
            const double first = crossings.front(), last = crossings.back();
            const double heard = rate * static_cast<double> (crossings.size() - 1) / (last - first);
            const double expected = hz * (1.0 - (delayShift (last) - delayShift (first)) / (last - first));
            EXPECT_NEAR (heard, expected, tolerance) << "5 ms from " << ms << " ms";
            lowest = std::min (lowest, heard);
        }
        EXPECT_LT (lowest, 0.8 * hz);

        const double steady = largestStep (out, frameAt (-200.0), frameAt (-10.0));
        EXPECT_LE (largestStep (out, frameAt (-10.0), frameAt (200.0)), steady * 1.01);
    }
}

TEST (HostAutomation, SyncDivisionChangeCrossfadesTheHeadsOverFortyMilliseconds)
{
    // At 120 BPM the change from 1/4 to 1/8 moves the heard head from 500 to
    // 250 ms through a 40 ms smoothstep crossfade of two heads, so the level
    // only follows how the two reads add up: 100 Hz puts 25 cycles into the
    // 250 ms, so both heads agree and the level holds; 102 Hz puts 25.5, so
    // they cancel halfway, 20 ms after the change, and are whole again after
    // 40 ms. Wow moves the heads apart by at most 0.4 ms (15 degrees at
    // 100 Hz), which costs under 1 % halfway through.
    for (const double hz : { 100.0, 102.0 })
        for (const auto& format : formats)
        {
            SCOPED_TRACE (juce::String (format.name) + " " + juce::String (hz) + " Hz");
            const auto out = renderWith (format.load, tone (hz, 0.25, 1.6), { "mix=100", "echo=0", "sync=1/4" },
                                         { juce::String (changeTime) + ":sync=1/8" }, 120.0);
            ASSERT_FALSE (out.empty());

            const double steadyLevel = envelopeAt (out, frameAt (-50.0), hz);
            ASSERT_GT (steadyLevel, 0.2);
            double lowest = steadyLevel, lowestMs = -100.0;
            for (double ms = -10.0; ms <= 80.0; ms += 0.5)
                if (const double level = envelopeAt (out, frameAt (ms), hz); level < lowest)
                {
                    lowest = level;
                    lowestMs = ms;
                }

            if (hz == 100.0)
            {
                EXPECT_GT (lowest, 0.99 * steadyLevel) << "at " << lowestMs << " ms";
            }
            else
            {
                // One 10 ms period of the fading wave averages to about a fifth.
                EXPECT_LT (lowest, 0.3 * steadyLevel);
                EXPECT_NEAR (lowestMs, 20.0, 1.5);
                EXPECT_GT (envelopeAt (out, frameAt (-5.5), hz), 0.98 * steadyLevel) << "the fade starts at the change";
                EXPECT_GT (envelopeAt (out, frameAt (45.5), hz), 0.98 * steadyLevel) << "and is over 40 ms later";
            }

            // The fade's own slope adds under 1 % to the tone's steps.
            const double steadyStep = largestStep (out, frameAt (-200.0), frameAt (-10.0));
            EXPECT_LE (largestStep (out, frameAt (-10.0), frameAt (80.0)), steadyStep * 1.02);
        }
}

TEST (HostAutomation, SquishModeSwitchBlendsTheGainsWithoutAClick)
{
    // SOFT to SQUASH: all three detectors run all the time, so the gain moves
    // from SOFT's to SQUASH's as e^(-t / 25 ms) and passes halfway after
    // 25 ln 2 = 17.3 ms. SQUASH presses a -6 dBFS tone much harder.
    constexpr double hz = 200.0;
    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        const auto out = renderWith (format.load, tone (hz, 0.5, 1.4), { "mix=100", "echo=0", "squish=SOFT" },
                                     { juce::String (changeTime) + ":squish=SQUASH" });
        ASSERT_FALSE (out.empty());

        const double before = envelopeAt (out, frameAt (-20.0), hz);
        const double after = envelopeAt (out, frameAt (250.0), hz);
        EXPECT_LT (after, 0.7 * before);

        const double halfway = 0.5 * (before + after);
        double crossedMs = -1.0;
        for (double ms = -10.0; ms <= 60.0 && crossedMs < 0.0; ms += 0.25)
            if (envelopeAt (out, frameAt (ms), hz) < halfway)
                crossedMs = ms;
        EXPECT_NEAR (crossedMs, 25.0 * std::log (2.0), 1.5);

        const double steady = largestStep (out, frameAt (-200.0), frameAt (-10.0));
        EXPECT_LE (largestStep (out, frameAt (-10.0), frameAt (250.0)), steady * 1.01);
    }
}

TEST (HostAutomation, TimesRoundToTheNearestSampleAndLieInsideTheRender)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    const host::HostedParameters parameters (plugin->processor());
    constexpr juce::int64 totalFrames = 48000; // one second at 48 kHz

    const struct { const char* text; juce::int64 frame; const char* mentions; } cases[] = {
        { "0:time=400", 0, nullptr },
        { "0.00001:time=400", 0, nullptr },   // 0.48 frames
        { "0.00002:time=400", 1, nullptr },   // 0.96 frames
        { "0.99998:sync=1/8", 47999, nullptr }, // the last frame
        { "0.99999:time=400", 0, "past the end" }, // rounds to frame 48000
        { "7200:time=400", 0, "past the end" },
        { "1e300:time=400", 0, "past the end" },
        { "-0.5:time=400", 0, "0 or more" },
        { "soon:time=400", 0, "not a time" },
        { "nan:time=400", 0, "not a time" },
        { "0.5:colour=red", 0, "unknown parameter \"colour\"" },
        { "0.5:time=900", 0, "80 to 800" },
        { "0.5:sync=1/5", 0, "not a valid SYNC value" },
        { "0.5:time", 0, "SECONDS:ID=VALUE" },
        { "time=400", 0, "SECONDS:ID=VALUE" },
        { ":time=400", 0, "SECONDS:ID=VALUE" },
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.text);
        host::TimedSetting setting;
        auto message = host::parseTimedSetting (entry.text, setting);
        std::vector<host::ParameterChange> automation;
        if (message.isEmpty())
            message = host::scheduleAutomation ({ setting }, parameters, 48000.0, totalFrames, automation);

        if (entry.mentions != nullptr)
        {
            EXPECT_TRUE (message.contains (entry.mentions)) << message;
            continue;
        }
        ASSERT_EQ (message, "");
        ASSERT_EQ (automation.size(), 1u);
        EXPECT_EQ (automation[0].frame, entry.frame);
    }

    // Changes come in time order; two at one sample keep the order given,
    // so the later one is what the plug-in ends up with.
    std::vector<host::TimedSetting> settings (3);
    const char* texts[] = { "0.5:time=600", "0.25:time=400", "0.5:time=500" };
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ (host::parseTimedSetting (texts[i], settings[i]), "");
    std::vector<host::ParameterChange> automation;
    ASSERT_EQ (host::scheduleAutomation (settings, parameters, 48000.0, totalFrames, automation), "");
    ASSERT_EQ (automation.size(), 3u);
    const auto* time = parameters.find ("time");
    ASSERT_NE (time, nullptr);
    const juce::int64 frames[] = { 12000, 24000, 24000 };
    const char* values[] = { "400", "600", "500" };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (automation[i].frame, frames[i]);
        EXPECT_EQ (automation[i].parameter, time->parameter);
        EXPECT_EQ (automation[i].value, time->parameter->getValueForText (values[i])) << values[i];
    }
}
