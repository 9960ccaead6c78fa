#include "AudioFiles.h"
#include "HostTestSupport.h"
#include "RenderCommand.h"

#include <cstring>
#include <sstream>

// varnelle-render as a user runs it: files in, files out, exit statuses.

namespace
{
struct CommandResult
{
    int status;
    std::string out, err;
};

CommandResult runCommand (std::vector<juce::String> arguments)
{
    std::ostringstream out, err;
    const int status = host::runRenderCommand (arguments, { out, err, false });
    return { status, out.str(), err.str() };
}

void writeFile (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readFile (const juce::File& file, double& rate, int& bits)
{
    juce::String error, warning;
    auto reader = host::openAudioFile (file, error, warning);
    EXPECT_NE (reader, nullptr) << error;
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    bits = static_cast<int> (reader->bitsPerSample);
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

TEST (RenderCommand, RendersWavAiffAndFlacToFloatWavWithTheInputsChannels)
{
    ScratchFolder scratch;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const struct { juce::AudioFormat& format; const char* name; int channels; int bits; } inputs[] = {
        { wav, "in.wav", 2, 24 },
        { aiff, "in.aiff", 1, 16 },
        { flac, "in.flac", 2, 16 },
    };

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name);
        auto signal = impulse (input.channels, 24000);
        signal.applyGain (0.5f);
        writeFile (input.format, scratch.file (input.name), signal, 48000.0, input.bits);

        const auto out = scratch.file ("out.wav");
        const auto result = runCommand ({ "--quiet", "--tail", "0.5", scratch.file (input.name).getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (result.status, 0) << result.err;
        EXPECT_EQ (result.err, "");

        double rate = 0.0;
        int bits = 0;
        const auto rendered = readFile (out, rate, bits);
        EXPECT_EQ (rendered.getNumChannels(), input.channels);
        EXPECT_EQ (rendered.getNumSamples(), 24000 + 24000);
        EXPECT_EQ (rate, 48000.0);
        EXPECT_EQ (bits, 32);
        EXPECT_NEAR (loudestMs (rendered, rate, 50.0, 550.0), 300.0, 0.0016 * 300.0 + 1.0);
    }
}

TEST (RenderCommand, MonoInstanceFeedsBothChannelsOfAStereoFile)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    juce::AudioBuffer<float> signal (2, 48000);
    signal.clear();
    signal.setSample (0, 0, 1.0f); // left only: the mono instance hears half of it
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, signal, 48000.0, error)) << error;

    const auto result = runCommand ({ "--mono", "--set", "pingPong=on", "--quiet", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    double rate = 0.0;
    int bits = 0;
    const auto rendered = readFile (out, rate, bits);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    for (int i = 0; i < rendered.getNumSamples(); ++i)
        ASSERT_EQ (rendered.getSample (0, i), rendered.getSample (1, i)) << i;
    // Ping-pong needs two output channels, so the mono echo stays put.
    EXPECT_NEAR (loudestMs (rendered, rate, 50.0, 550.0), 300.0, 0.0016 * 300.0 + 1.0);
}

TEST (RenderCommand, PresetThenSetTempoAndRateShapeTheRender)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, impulse (2, 96000), 96000.0, error)) << error;

    // "24 DUB IN A JAR" syncs to 1/4; the later --set frees the time at 250 ms.
    auto result = runCommand ({ "--preset", "dub in a jar", "--set", "sync=FREE", "--set=time=250", "--set", "mix=100",
                                "--quiet", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    double rate = 0.0;
    int bits = 0;
    auto rendered = readFile (out, rate, bits);
    EXPECT_NEAR (loudestMs (rendered, rate, 50.0, 450.0), 250.0, 0.0016 * 250.0 + 1.0);

    // Run at 48 kHz without resampling: OUT is stamped 48 kHz and the echo of
    // the 1/4 note at 100 BPM lies 600 ms (28800 samples) in.
    result = runCommand ({ "--set", "sync=5", "--bpm", "100", "--sample-rate", "48000", "--block", "100",
                           "--quiet", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    rendered = readFile (out, rate, bits);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (rendered.getNumSamples(), 96000);
    EXPECT_NEAR (loudestMs (rendered, 48000.0, 50.0, 900.0), 600.0, 0.0016 * 600.0 + 1.0);
}

TEST (RenderCommand, AtChangesTheTimePartWayThroughInBothFormats)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    auto clicks = impulse (2, 48000);
    clicks.setSample (0, 24000, 1.0f);
    clicks.setSample (1, 24000, 1.0f);
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, clicks, 48000.0, error)) << error;

    // The click at 0 s echoes after 100 ms; TIME glides to 400 ms from 0.25 s
    // on (40 ms time constant), so the click at 0.5 s echoes at 0.9 s.
    for (const auto* plugin : { VARNELLE_BUILT_BUNDLE, VARNELLE_BUILT_LV2_BUNDLE })
    {
        SCOPED_TRACE (plugin);
        const auto result = runCommand ({ "--plugin", plugin, "--set", "time=100", "--set", "mix=100", "--set", "echo=0",
                                          "--at", "0.25:time=400", "--quiet", in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (result.status, 0) << result.err;
        double rate = 0.0;
        int bits = 0;
        const auto rendered = readFile (out, rate, bits);
        EXPECT_NEAR (loudestMs (rendered, rate, 50.0, 240.0), 100.0, 0.0016 * 100.0 + 1.0);
        EXPECT_NEAR (loudestMs (rendered, rate, 600.0, 1000.0), 900.0, 0.0016 * 400.0 + 1.0);
    }
}

TEST (RenderCommand, SavedStateRestoresTheSettings)
{
    ScratchFolder scratch;
    const auto state = scratch.file ("echo.state");
    auto result = runCommand ({ "--set", "time=420", "--set", "squish=SQUASH", "--save-state", state.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    ASSERT_TRUE (state.existsAsFile());

    result = runCommand ({ "--state", state.getFullPathName(), "--list-params" });
    ASSERT_EQ (result.status, 0) << result.err;
    const auto listing = juce::StringArray::fromLines (juce::String (result.out).trimEnd());
    EXPECT_TRUE (listing[1].startsWith (" 0  time")) << listing[1];
    EXPECT_TRUE (listing[1].trimEnd().endsWith ("420")) << listing[1];
    EXPECT_TRUE (listing[18].trimEnd().endsWith ("SQUASH")) << listing[18];
    EXPECT_EQ (listing.size(), 21); // heading, nineteen parameters, Bypass
}

TEST (RenderCommand, BadInputGivesOneLineAnExitStatusAndNoOutput)
{
    ScratchFolder scratch;
    const auto good = scratch.file ("good.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (good, impulse (2, 4800), 48000.0, error)) << error;

    const auto empty = scratch.file ("empty.wav");
    ASSERT_TRUE (host::writeFloatWav (empty, juce::AudioBuffer<float> (2, 0), 48000.0, error)) << error;
    const auto text = scratch.file ("text.wav");
    text.replaceWithText ("not audio at all");
    const auto sixChannels = scratch.file ("six.wav");
    ASSERT_TRUE (host::writeFloatWav (sixChannels, juce::AudioBuffer<float> (6, 100), 48000.0, error)) << error;

    // A bundle folder without a module, and one whose module is not a library.
    const auto emptyBundle = scratch.file ("Empty.vst3");
    emptyBundle.createDirectory();
    const auto fakeBundle = scratch.file ("Fake.vst3");
    host::moduleBinaryIn (fakeBundle).create();
    host::moduleBinaryIn (fakeBundle).replaceWithText ("not a library");

    // LV2 bundles declaring no plug-in and two.
    const juce::String prefix ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n");
    const auto emptyLv2 = scratch.file ("Empty.lv2"), twoPluginLv2 = scratch.file ("Two.lv2");
    emptyLv2.getChildFile ("manifest.ttl").create();
    emptyLv2.getChildFile ("manifest.ttl").replaceWithText (prefix);
    twoPluginLv2.getChildFile ("manifest.ttl").create();
    twoPluginLv2.getChildFile ("manifest.ttl").replaceWithText (prefix + "<urn:one> a lv2:Plugin ; lv2:binary <one.so> .\n"
                                                                         "<urn:two> a lv2:Plugin ; lv2:binary <two.so> .\n");
    // A VST3 state, which the LV2 build does not take.
    const auto vst3State = scratch.file ("vst3.state");
    ASSERT_EQ (runCommand ({ "--quiet", "--save-state", vst3State.getFullPathName() }).status, 0);

    // Damaged copies: files cut short (in the VST3 state's case with a stray
    // UTF-8 lead byte after the cut, which once sent the framework's XML
    // parser past the end of its text).
    auto cutShort = [&] (const juce::File& source, const char* name, size_t bytes, const char* appended) {
        juce::MemoryBlock data;
        source.loadFileAsData (data);
        data.setSize (bytes);
        data.append (appended, std::strlen (appended));
        const auto damaged = scratch.file (name);
        damaged.replaceWithData (data.getData(), data.getSize());
        return damaged;
    };
    const auto damagedVst3State = cutShort (vst3State, "damaged-vst3.state", vst3State.getSize() / 2, "\xe2");
    const auto lv2State = scratch.file ("lv2.state");
    ASSERT_EQ (runCommand ({ "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--quiet", "--save-state", lv2State.getFullPathName() }).status, 0);
    const auto damagedLv2State = cutShort (lv2State, "damaged-lv2.state", lv2State.getSize() / 2, "");
    // A WAV header that declares a second of audio, and not one frame after it.
    const auto headerOnly = cutShort (good, "header-only.wav", static_cast<size_t> (good.getSize()) - 4800 * 2 * sizeof (float), "");

    const auto goodPath = good.getFullPathName();
    const auto outPath = scratch.file ("out.wav").getFullPathName();
    const struct { std::vector<juce::String> arguments; int status; const char* mentions; } cases[] = {
        { { scratch.file ("missing.wav").getFullPathName(), outPath }, 1, "no such file" },
        { { text.getFullPathName(), outPath }, 1, "not a WAV, AIFF or FLAC file" },
        { { empty.getFullPathName(), outPath }, 1, "zero samples" },
        { { sixChannels.getFullPathName(), outPath }, 1, "6 channels" },
        { { scratch.file ("").getFullPathName(), outPath }, 1, "is a folder" },
        { { "--plugin", emptyBundle.getFullPathName(), goodPath, outPath }, 1, "holds no module" },
        { { "--plugin", fakeBundle.getFullPathName(), goodPath, outPath }, 1, "cannot be loaded" },
        { { "--plugin", good.getFullPathName(), goodPath, outPath }, 1, "neither a VST3 bundle" },
        { { "--plugin", "https://ombrin-plugins.example/none", goodPath, outPath }, 1, "no LV2 plug-in" },
        { { "--plugin", emptyLv2.getFullPathName(), goodPath, outPath }, 1, "declares no LV2 plug-in" },
        { { "--plugin", twoPluginLv2.getFullPathName(), goodPath, outPath }, 1, "holds 2 LV2 plug-ins" },
        { { "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--state", vst3State.getFullPathName(), goodPath, outPath }, 1, "not a plug-in state blob" },
        { { "--state", text.getFullPathName(), goodPath, outPath }, 1, "not a plug-in state blob" },
        { { "--state", damagedVst3State.getFullPathName(), goodPath, outPath }, 1, "not a plug-in state blob" },
        { { "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--state", damagedLv2State.getFullPathName(), goodPath, outPath }, 1, "not a plug-in state blob" },
        { { headerOnly.getFullPathName(), outPath }, 1, "holds no audio data (its header declares 4800 frames" },
        { { goodPath, scratch.file ("no/such/folder/out.wav").getFullPathName() }, 1, "does not exist" },
        { { "--set", "time=900", goodPath, outPath }, 2, "80 to 800" },
        { { "--set", "colour=red", goodPath, outPath }, 2, "unknown parameter \"colour\"" },
        { { "--set", "time", goodPath, outPath }, 2, "ID=VALUE" },
        { { "--preset", "nope", goodPath, outPath }, 2, "unknown preset" },
        { { "--at", "0.2:time=400", goodPath, outPath }, 2, "past the end" },
        { { "--at", "-1:time=400", goodPath, outPath }, 2, "0 or more" },
        { { "--at", "soon:time=400", goodPath, outPath }, 2, "not a time" },
        { { "--at", "0.05:colour=red", goodPath, outPath }, 2, "unknown parameter \"colour\"" },
        { { "--at", "0.05:time=400", "--list-params", goodPath }, 2, "give IN" },
        { { "--block", "0", goodPath, outPath }, 2, "--block" },
        { { "--block", "2.5", goodPath, outPath }, 2, "whole number" },
        { { "--block", "1.2e27", goodPath, outPath }, 2, "--block" },
        { { "--sample-rate", "fast", goodPath, outPath }, 2, "--sample-rate" },
        { { "--bpm", "0", goodPath, outPath }, 2, "--bpm" },
        { { "--tail", "-1", goodPath, outPath }, 2, "--tail" },
        { { "--colour", goodPath, outPath }, 2, "unknown option --colour" },
        { { "--tail" }, 2, "needs a value" },
        { { goodPath }, 2, "missing OUT" },
        { {}, 2, "missing IN and OUT" },
    };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (juce::StringArray (entry.arguments.data(), static_cast<int> (entry.arguments.size())).joinIntoString (" "));
        const auto result = runCommand (entry.arguments);
        EXPECT_EQ (result.status, entry.status);
        EXPECT_NE (result.err.find (entry.mentions), std::string::npos) << result.err;
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE (juce::File (outPath).exists());
    }
}

TEST (RenderCommand, WavCutShortRendersTheFramesItHoldsAndSaysSo)
{
    ScratchFolder scratch;
    const auto whole = scratch.file ("whole.wav"), cut = scratch.file ("cut.wav"), out = scratch.file ("out.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (whole, impulse (2, 48000), 48000.0, error)) << error;

    // 12000 whole frames and half of the next one are left.
    const auto headerBytes = static_cast<size_t> (whole.getSize()) - 48000 * 2 * sizeof (float);
    juce::MemoryBlock data;
    ASSERT_TRUE (whole.loadFileAsData (data));
    data.setSize (headerBytes + 12000 * 2 * sizeof (float) + sizeof (float));
    ASSERT_TRUE (cut.replaceWithData (data.getData(), data.getSize()));

    const auto result = runCommand ({ "--quiet", cut.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_NE (result.err.find ("warning: " + cut.getFullPathName().toStdString() + " is cut short: its header declares 48000 frames"),
               std::string::npos)
        << result.err;
    EXPECT_NE (result.err.find ("it holds 12000 frames (0.250 s)"), std::string::npos) << result.err;

    double rate = 0.0;
    int bits = 0;
    EXPECT_EQ (readFile (out, rate, bits).getNumSamples(), 12000);
}

TEST (RenderCommand, RendersThroughTheLv2ByBundleOrUriAsThroughTheVst3)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, impulse (2, 24000), 48000.0, error)) << error;

    const auto lv2Folder = juce::File (VARNELLE_BUILT_LV2_BUNDLE).getParentDirectory();
    ScopedLv2Path path (lv2Folder.getFullPathName());
    const struct { const char* name; juce::String plugin; } plugins[] = {
        { "vst3.wav", VARNELLE_BUILT_BUNDLE },
        { "lv2-bundle.wav", VARNELLE_BUILT_LV2_BUNDLE },
        { "lv2-uri.wav", VARNELLE_LV2_URI },
    };
    for (const auto& plugin : plugins)
    {
        SCOPED_TRACE (plugin.name);
        const auto result = runCommand ({ "--plugin", plugin.plugin, "--tail", "0.5", "--quiet", in.getFullPathName(),
                                          scratch.file (plugin.name).getFullPathName() });
        ASSERT_EQ (result.status, 0) << result.err;
    }
    juce::MemoryBlock reference;
    ASSERT_TRUE (scratch.file ("vst3.wav").loadFileAsData (reference));
    for (const auto* name : { "lv2-bundle.wav", "lv2-uri.wav" })
    {
        juce::MemoryBlock other; // loading appends
        ASSERT_TRUE (scratch.file (name).loadFileAsData (other));
        EXPECT_TRUE (other == reference) << name;
    }

    // The LV2's own IDs, its Bypass ("enabled" port) among them.
    const auto listing = runCommand ({ "--plugin", VARNELLE_LV2_URI, "--set", "time=420", "--list-params" });
    ASSERT_EQ (listing.status, 0) << listing.err;
    const auto lines = juce::StringArray::fromLines (juce::String (listing.out).trimEnd());
    EXPECT_EQ (lines.size(), 21);
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("enabled     Bypass")) << listing.out;
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("time        TIME              300      80 to 800")) << listing.out;
    EXPECT_TRUE (lines.joinIntoString ("\n").trimEnd().endsWith ("50")) << listing.out;
}

TEST (RenderCommand, Lv2RendersAMonoFileThroughItsStereoPorts)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("mono.wav"), out = scratch.file ("out.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, impulse (1, 48000), 48000.0, error)) << error;

    const auto result = runCommand ({ "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--quiet", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    double rate = 0.0;
    int bits = 0;
    const auto rendered = readFile (out, rate, bits);
    EXPECT_EQ (rendered.getNumChannels(), 1);
    EXPECT_NEAR (loudestMs (rendered, rate, 50.0, 550.0), 300.0, 0.0016 * 300.0 + 1.0);

    // Asking for a mono instance outright is refused.
    const auto refused = runCommand ({ "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--mono", in.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (refused.status, 1);
    EXPECT_NE (refused.err.find ("refuses a mono instance"), std::string::npos) << refused.err;
}

TEST (RenderCommand, Lv2BundleShadowedByAnInstalledCopyIsRefused)
{
    // A copy in a folder of LV2_PATH comes first, so a host would load that
    // one for the URI, not the bundle asked for.
    ScratchFolder scratch;
    const auto installed = scratch.file ("installed").getChildFile ("Varnelle.lv2");
    ASSERT_TRUE (juce::File (VARNELLE_BUILT_LV2_BUNDLE).copyDirectoryTo (installed));
    ScopedLv2Path path (installed.getParentDirectory().getFullPathName());

    const auto refused = runCommand ({ "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--list-params" });
    EXPECT_EQ (refused.status, 1);
    EXPECT_NE (refused.err.find ("also in " + installed.getFullPathName().toStdString()), std::string::npos) << refused.err;

    // By URI, or by the installed copy's own path, it loads.
    EXPECT_EQ (runCommand ({ "--plugin", VARNELLE_LV2_URI, "--list-params" }).status, 0);
    EXPECT_EQ (runCommand ({ "--plugin", installed.getFullPathName(), "--list-params" }).status, 0);
}

TEST (RenderCommand, FailedRenderLeavesAnExistingOutputAlone)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, impulse (2, 4800), 48000.0, error)) << error;
    out.replaceWithText ("previous render");

    EXPECT_EQ (runCommand ({ "--set", "mix=101", in.getFullPathName(), out.getFullPathName() }).status, 2);
    EXPECT_EQ (out.loadFileAsString(), "previous render");
    // Nothing but OUT itself is left beside it.
    EXPECT_EQ (scratch.file ("").getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (RenderCommand, DemoIsAFewSecondsOfMusicThatRenders)
{
    ScratchFolder scratch;
    const auto demo = scratch.file ("demo.wav"), out = scratch.file ("demo-out.wav");
    ASSERT_EQ (runCommand ({ "--generate-demo", demo.getFullPathName(), "--quiet" }).status, 0);

    double rate = 0.0;
    int bits = 0;
    const auto signal = readFile (demo, rate, bits);
    EXPECT_EQ (signal.getNumChannels(), 2);
    EXPECT_NEAR (signal.getNumSamples() / rate, 4.8, 1.0e-3);
    EXPECT_NEAR (signal.getMagnitude (0, signal.getNumSamples()), std::pow (10.0f, -3.0f / 20.0f), 1.0e-3f);

    const auto result = runCommand ({ "--preset", "08 EIGHTH NOTE PICNIC", "--bpm", "100", "--tail", "2", "--quiet",
                                      demo.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    const auto rendered = readFile (out, rate, bits);
    EXPECT_EQ (rendered.getNumSamples(), signal.getNumSamples() + 96000);
}

TEST (RenderCommand, TheBuiltToolReportsItsExitStatus)
{
    juce::ChildProcess help;
    ASSERT_TRUE (help.start (juce::StringArray { VARNELLE_RENDER_EXECUTABLE, "--help" }));
    const auto text = help.readAllProcessOutput();
    ASSERT_TRUE (help.waitForProcessToFinish (10000));
    EXPECT_EQ (help.getExitCode(), 0u);
    for (const auto* option : { "--set", "--at", "--preset", "--state", "--save-state", "--sample-rate", "--block", "--mono", "--bpm",
                                "--tail", "--list-params", "--list-presets", "--quiet", "--bench", "--plugin", "--generate-demo",
                                "Ogg Vorbis" })
        EXPECT_TRUE (text.contains (option)) << option;

    juce::ChildProcess bad;
    ASSERT_TRUE (bad.start (juce::StringArray { VARNELLE_RENDER_EXECUTABLE, "--bpm", "-5", "in.wav", "out.wav" },
                            juce::ChildProcess::wantStdErr));
    const auto message = bad.readAllProcessOutput();
    ASSERT_TRUE (bad.waitForProcessToFinish (10000));
    EXPECT_EQ (bad.getExitCode(), 2u);
    EXPECT_TRUE (message.contains ("--bpm")) << message;
}

TEST (RenderCommand, ArgumentsThatAreNotUtf8AreRefused)
{
    // A lead byte with nothing after it once made the conversion read past
    // the argument's end.
    const struct
    {
        const char* bytes;
        std::optional<juce::String> text;
    } cases[] = {
        { "", juce::String() },
        { "--set", juce::String ("--set") },
        { "caf\xc3\xa9", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) },
        { "\xe2", std::nullopt },
        { "time=\xe2\x82", std::nullopt },
        { "\xff", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (host::argumentText (c.bytes), c.text) << c.bytes;
}
