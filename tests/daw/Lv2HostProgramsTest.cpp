#include "AudioFiles.h"
#include "BuildPaths.h"
#include "DawAudio.h"
#include "RenderCommand.h"
#include "ShellStatusChild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

// Varnelle's LV2 in the LV2 hosts Debian ships beside Ardour, driven by their
// own programs as a user drives them: lv2file and ecasound render a file
// through the bundle this build made (found through LV2_PATH, see
// CMakeLists.txt). Each render must hold the same samples as varnelle-render
// gives for the same input and settings through the same bundle.

namespace
{
using namespace dawaudio;
constexpr int frames = 48000; // 1 s
constexpr double defaultDelayMs = 300.0;
// The wow moves an echo by at most 0.0016 of the delay; the tape's tone
// filters delay the burst's 1 kHz by a fraction of a millisecond more.
constexpr double echoToleranceMs = 0.0016 * defaultDelayMs + 0.5;

using Run = ShellStatusChild::Result;

// The time limit belongs to the child itself, so no host outlives the test;
// timeout passes a host's own signal on, and the status tells a crash.
Run run (const juce::StringArray& arguments)
{
    juce::StringArray command { "timeout", "--kill-after=5", "60" };
    command.addArray (arguments);
    return ShellStatusChild::run (command);
}

struct Lv2HostPrograms : ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("varnelle-lv2-hosts", "");
    juce::File input = folder.getChildFile ("in.wav");

    void SetUp() override
    {
        folder.createDirectory();
        juce::String error;
        ASSERT_TRUE (host::writeFloatWav (input, burst (frames), sampleRate, error)) << error;
    }
    void TearDown() override { folder.deleteRecursively(); }

    // varnelle-render through the same bundle, with the given options.
    juce::AudioBuffer<float> rendered (std::vector<juce::String> options)
    {
        const auto out = folder.getChildFile ("render.wav");
        options.insert (options.begin(), { "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--quiet" });
        options.push_back (input.getFullPathName());
        options.push_back (out.getFullPathName());
        std::ostringstream stdOut, stdErr;
        EXPECT_EQ (host::runRenderCommand (options, { stdOut, stdErr, false }), 0) << stdErr.str();
        return readWav (out);
    }

    // The host's render against the renderer's: the same samples (both are
    // 32-bit float files of one binary's output), and the first echo one
    // delay after the burst (delayMs 0: not checked).
    void expectSameAsRenderer (const juce::AudioBuffer<float>& host, const juce::AudioBuffer<float>& reference, double delayMs)
    {
        ASSERT_EQ (host.getNumChannels(), 2);
        ASSERT_EQ (host.getNumSamples(), reference.getNumSamples());
        float largest = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < host.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (host.getSample (channel, i) - reference.getSample (channel, i)));
        EXPECT_LE (largest, 1.0e-6f);

        if (delayMs == 0.0)
            return;
        const auto delayFrames = static_cast<int> (delayMs * 0.001 * sampleRate);
        const double dry = energyCentre (host, 0, burstStart, burstStart + burstFrames);
        const double echo = energyCentre (host, 0, burstStart + delayFrames - burstFrames, burstStart + delayFrames + 2 * burstFrames);
        EXPECT_NEAR (1000.0 * (echo - dry) / sampleRate, delayMs, echoToleranceMs);
    }
};
} // namespace

// lv2file gives no bounded block length; its blocks of 10000 frames are
// longer than any length the plug-in was promised, so they reach the
// framework in pieces. Its -P applies a factory preset from the bundle
// (the preset's port values, then its state), -p sets a control port.
TEST_F (Lv2HostPrograms, Lv2fileRendersAsTheRenderer)
{
    struct Case
    {
        juce::StringArray options;
        std::vector<juce::String> renderer;
        double delayMs;
    };
    const Case cases[] = {
        { {}, {}, defaultDelayMs },
        { { "-b", "10000" }, {}, defaultDelayMs },
        { { "-P", "24 DUB IN A JAR" }, { "--preset", "24 DUB IN A JAR" }, 0.0 },
        { { "-p", "time:500", "-p", "mix:50", "-p", "burn:40", "-p", "filterLp:3000", "-p", "squish:2" },
          { "--set", "time=500", "--set", "mix=50", "--set", "burn=40", "--set", "filterLp=3000", "--set", "squish=2" },
          500.0 },
        // A port set after the preset overrides the preset's value.
        { { "-P", "24 DUB IN A JAR", "-p", "time:250", "-p", "sync:0" },
          { "--preset", "24 DUB IN A JAR", "--set", "time=250", "--set", "sync=0" },
          0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        const auto out = folder.getChildFile ("lv2file.wav");
        juce::StringArray command { "lv2file", "-i", input.getFullPathName(), "-o", out.getFullPathName() };
        command.addArray (c.options);
        command.add (VARNELLE_LV2_URI);
        const auto result = run (command);
        ASSERT_EQ (result.status, 0) << result.output;
        expectSameAsRenderer (readWav (out), rendered (c.renderer), c.delayMs);
    }
}

// ecasound sets every control port from its command line, in port order,
// and gives the ones left out 0, not their defaults: Latency (an output),
// Free Wheeling 0 and Enabled 1, or the plug-in is bypassed; then the
// nineteen parameters in their order.
TEST_F (Lv2HostPrograms, EcasoundRendersAsTheRenderer)
{
    struct Case
    {
        const char* ports;
        std::vector<juce::String> renderer;
        double delayMs;
    };
    const Case cases[] = {
        // time, echo, mix, pingPong, memory, burn, sync, six glide arrows,
        // output, filterHp, filterLp, width, squish, jumpVol
        { "300,50,30,0,0,0,0,0,0,0,0,0,0,0,20,20000,50,0,100", {}, defaultDelayMs },
        { "640,35,60,0,20,30,0,0,0,0,0,0,0,-3,120,6000,80,1,100",
          { "--set", "time=640", "--set", "echo=35", "--set", "mix=60", "--set", "memory=20", "--set", "burn=30", "--set",
            "output=-3", "--set", "filterHp=120", "--set", "filterLp=6000", "--set", "width=80", "--set", "squish=1" },
          640.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ports);
        const auto out = folder.getChildFile ("ecasound.wav");
        const auto result = run ({ "ecasound", "-q", "-f:f32_le,2,48000", "-i", input.getFullPathName(), "-o", out.getFullPathName(),
                                   juce::String ("-elv2:" VARNELLE_LV2_URI ",0,0,1,") + c.ports });
        ASSERT_EQ (result.status, 0) << result.output;
        expectSameAsRenderer (readWav (out), rendered (c.renderer), c.delayMs);
    }
}

namespace
{
// Audacity on a private display (CTest's lv2_in_audacity), driven through
// its script pipe by audacity-script.py: the file imported, the effect
// applied to all of it with the given parameters, and exported.
struct AudacityHost : Lv2HostPrograms
{
    juce::AudioBuffer<float> applied (const juce::String& effect)
    {
        const auto out = folder.getChildFile ("audacity.wav");
        juce::StringArray command { "timeout", "--kill-after=10", "400", "python3", VARNELLE_AUDACITY_SCRIPT };
        command.add ("Import2: Filename=\"" + input.getFullPathName() + "\"");
        command.add ("SelectAll:");
        command.add (effect);
        command.add ("Export2: Filename=\"" + out.getFullPathName() + "\" NumChannels=2");
        const auto [status, output] = ShellStatusChild::run (command);
        EXPECT_EQ (status, 0) << output;
        EXPECT_TRUE (out.existsAsFile()) << output;
        return out.existsAsFile() ? readWav (out) : juce::AudioBuffer<float>();
    }
};
} // namespace

// The effect applied through Audacity's own effect command, at the
// defaults: its script pipe applies an LV2 effect only so (3.2.4 hands the
// plug-in its defaults on the ports, whatever parameters or preset the
// command names, and no state). Audacity reports its transport playing at
// frame 0 with every block; the wow is not pulled back there, so the render
// is the renderer's.
TEST_F (AudacityHost, AppliesTheEffectAsTheRenderer)
{
    const auto host = applied ("Varnelle:");
    ASSERT_EQ (host.getNumChannels(), 2);
    expectSameAsRenderer (host, rendered ({}), defaultDelayMs);
}
