/*
 * Runs the offline render command on files built in scratch folders and checks its exit status,
 * its messages and the files it leaves. Most tests call it inside the test process through
 * runCommand, which keeps output and error text apart; the tests of signals, start-up and the
 * process's exit status start the built executable instead. The byte builders make WAV, AIFF and
 * FLAC input that ordinary writers would not produce, and readFile opens the results again with
 * the host code's own reader. Some tests change process-wide state, such as the working directory,
 * the file size limit, a signal handler or the LV2 search path, and put it back before the next
 * test can see it.
 */
#include "AudioFiles.h"
#include "HostTestSupport.h"
#include "Lv2Plugins.h"
#include "PrivateFolders.h"
#include "RenderCommand.h"
#include "ShellStatusChild.h"
#include "VstModuleInfo.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// varnelle-render as a user runs it: files in, files out, exit statuses.

namespace
{
// What one run gave back. In the tests below status 0 is success, 1 a file or plug-in that cannot
// be used or written, and 2 arguments that are refused.
struct CommandResult
{
    int status;
    std::string out, err;
};

// Calls the command as a function, so a limit, working directory or search path a test has set
// applies to it as well. Both streams are strings local to the call, so no text carries over from
// one run to the next.
CommandResult runCommand (std::vector<juce::String> arguments)
{
    std::ostringstream out, err;
    const int status = host::runRenderCommand (arguments, { out, err, false });
    return { status, out.str(), err.str() };
}

// Writes the whole buffer in the given format and bit depth. A failed ASSERT ends this helper
// alone, not the test that called it.
void writeFile (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    // JUCE opens an existing file for output with the position at its end, so an old file would
    // stay in front of the new audio.
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream from the moment it is created. Releasing it before the null check
    // would leak it on failure, and not releasing it at all would delete it twice.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// A WAV file with this format chunk and frames of bytes 0x11, by hand, for
// sample formats no writer makes; dataFirst puts the data chunk first.
juce::MemoryBlock wavBytes (int tag, int channels, int bits, int blockAlign, int rate, int frames, bool dataFirst = false)
{
    // The format body is the plain 16 bytes of 2 + 2 + 4 + 4 + 2 + 2, without an extension. The
    // arguments are written as given, even when they contradict each other, since the callers want
    // headers that a reader has to judge.
    juce::MemoryOutputStream format, data, file;
    format.writeShort (static_cast<short> (tag));
    format.writeShort (static_cast<short> (channels));
    format.writeInt (rate);
    // Multiplied unsigned because the fast.wav case gives 2147483647 * 2 = 4294967294, which fits
    // uint32_t but would overflow a signed int.
    format.writeInt (static_cast<int> (static_cast<uint32_t> (rate) * static_cast<uint32_t> (blockAlign))); // bytes per second, wrapping as a 32-bit field
    format.writeShort (static_cast<short> (blockAlign));
    format.writeShort (static_cast<short> (bits));
    data.writeRepeatedByte (0x11, static_cast<size_t> (frames * blockAlign));

    juce::MemoryOutputStream chunks;
    // Writes the ID, the little-endian size and the body. No pad byte follows, so a body has to
    // have an even size for the next chunk to start where RIFF expects it; the calls in this test
    // file all give even ones, such as 100 frames of 1 byte or 100 of 6.
    auto chunk = [&] (const char* id, const juce::MemoryOutputStream& body) {
        chunks.write (id, 4);
        chunks.writeInt (static_cast<int> (body.getDataSize()));
        chunks.write (body.getData(), body.getDataSize());
    };
    chunk (dataFirst ? "data" : "fmt ", dataFirst ? data : format);
    chunk (dataFirst ? "fmt " : "data", dataFirst ? format : data);
    file.write ("RIFF", 4);
    // The RIFF size counts the "WAVE" tag and the chunks but not the first 8 bytes. For 100 frames
    // of 6 bytes that is 4 + 24 + 608 = 636.
    file.writeInt (static_cast<int> (chunks.getDataSize() + 4));
    file.write ("WAVE", 4);
    file << chunks.getMemoryBlock();
    return file.getMemoryBlock();
}

// An AIFF (or with a compression type, AIFF-C) file of 48 kHz and frames of
// bytes 0x11.
juce::MemoryBlock aiffBytes (int channels, int bits, const char* compression, int frames)
{
    // Samples take whole bytes: 12 bits round up to (12 + 7) / 8 = 2 bytes, so 100 mono frames
    // fill 200 bytes.
    const int bytesPerFrame = channels * ((bits + 7) / 8);
    juce::MemoryOutputStream common, chunks, file;
    common.writeShortBigEndian (static_cast<short> (channels));
    common.writeIntBigEndian (frames);
    common.writeShortBigEndian (static_cast<short> (bits));
    // AIFF stores its sample rate as an 80-bit extended float, hence ten bytes rather than an
    // integer.
    const uint8_t rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    common.write (rate48k, sizeof (rate48k));
    // The compression type and its name lengthen the COMM body from 18 to 24 bytes. The form type
    // further down has to change with it, to AIFC, or a reader would not look for these fields.
    if (compression != nullptr)
    {
        common.write (compression, 4);
        common.writeShort (0); // empty name, padded
    }
    // AIFF sizes are big-endian, unlike those of the WAV builder. Here too no pad byte is written,
    // so bodies need an even size.
    auto chunk = [&] (const char* id, const void* body, size_t size) {
        chunks.write (id, 4);
        chunks.writeIntBigEndian (static_cast<int> (size));
        chunks.write (body, size);
    };
    chunk ("COMM", common.getData(), common.getDataSize());
    // The sound chunk starts with two 4-byte fields ahead of the samples, so 200 bytes of samples
    // make a body of 208.
    juce::MemoryOutputStream sound;
    sound.writeIntBigEndian (0); // offset
    sound.writeIntBigEndian (0); // block size
    sound.writeRepeatedByte (0x11, static_cast<size_t> (frames * bytesPerFrame));
    chunk ("SSND", sound.getData(), sound.getDataSize());
    file.write ("FORM", 4);
    file.writeIntBigEndian (static_cast<int> (chunks.getDataSize() + 4));
    file.write (compression != nullptr ? "AIFC" : "AIFF", 4);
    file << chunks.getMemoryBlock();
    return file.getMemoryBlock();
}

// Returns the file so that a call can stand inside a table of arguments. It checks with EXPECT
// because ASSERT needs a function that returns void.
juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

// Where a FLAC file's audio frames begin: after its last metadata block.
size_t flacAudioStart (const juce::MemoryBlock& flac)
{
    const auto* bytes = static_cast<const uint8_t*> (flac.getData());
    // Skips the four-byte "fLaC" marker in front of the first metadata block.
    size_t position = 4;
    for (bool last = false; ! last && position + 4 <= flac.getSize();)
    {
        // The top bit of a block's first byte marks the last metadata block. The next three bytes
        // are the big-endian length of its body, without the 4-byte header: a first block of 34
        // bytes moves the position from 4 to 4 + 4 + 34 = 42.
        last = (bytes[position] & 0x80) != 0;
        position += 4 + (static_cast<size_t> (bytes[position + 1]) << 16 | static_cast<size_t> (bytes[position + 2]) << 8 | bytes[position + 3]);
    }
    return position;
}

// A stereo 16-bit FLAC file of noise, which does not compress to nothing.
// Only positive samples: the framework's FLAC reader shifts each sample
// left, which for a negative one the sanitized build reports.
juce::MemoryBlock flacOfNoise (const juce::File& scratchFile, int frames)
{
    juce::AudioBuffer<float> noise (2, frames);
    // The fixed seed gives the same noise on each run, so the file's size and the places where
    // tests cut or damage it stay the same.
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            noise.setSample (channel, i, 0.5f * random.nextFloat());
    juce::FlacAudioFormat flac;
    // The writer is closed when this returns, so the file is complete before it is read back.
    writeFile (flac, scratchFile, noise, 48000.0, 16);
    juce::MemoryBlock bytes;
    scratchFile.loadFileAsData (bytes);
    return bytes;
}

// The files in a folder, recursively, whose names contain text.
int filesNamed (const juce::File& folder, const juce::String& text)
{
    // Folders count as well as files. The check for left-over lv2-home folders depends on that,
    // while the checks for temporaries look for files.
    return static_cast<int> (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*" + text + "*").size());
}

// Reads a whole file into memory and reports its rate and bit depth. When the file cannot be
// opened the check fails, the buffer comes back empty and rate and bits keep what the caller put
// in them, which is why callers start them at 0.
juce::AudioBuffer<float> readFile (const juce::File& file, double& rate, int& bits)
{
    juce::String error, warning;
    auto reader = host::openAudioFile (file, error, warning);
    EXPECT_NE (reader, nullptr) << error;
    // EXPECT does not leave the function, so the null reader has to be caught here before it is
    // used.
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    bits = static_cast<int> (reader->bitsPerSample);
    // The narrowing to int holds for the short files made here; a length beyond an int's range
    // would not fit an AudioBuffer.
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

// Takes one input of each format through the same steps. The three differ in channel count and bit
// depth, so the checks also show that the output follows the input's channels but not its depth.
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
        // Signed integer samples cannot hold +1.0 exactly; half scale stays clear of that end in
        // both 16 and 24 bits.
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
        // The tail is 0.5 s * 48000 = 24000 frames on top of the 24000 read.
        EXPECT_EQ (rendered.getNumSamples(), 24000 + 24000);
        EXPECT_EQ (rate, 48000.0);
        EXPECT_EQ (bits, 32);
        // The search starts at 50 ms so that the dry click at 0 is not taken for the echo. The
        // tolerance is 0.16 % of the delay plus 1 ms, here 0.48 + 1 = 1.48 ms.
        EXPECT_NEAR (loudestMs (rendered, rate, 50.0, 550.0), 300.0, 0.0016 * 300.0 + 1.0);
    }
}

// Combines --mono with a stereo file and an uneven signal: with sound on the left alone, a channel
// passed straight through would show up as a difference between the two outputs.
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
    // Compared for exact equality, since one mono result is written to both channels and no
    // rounding comes between them. ASSERT stops at the first difference instead of printing up to
    // 48000 of them.
    for (int i = 0; i < rendered.getNumSamples(); ++i)
        ASSERT_EQ (rendered.getSample (0, i), rendered.getSample (1, i)) << i;
    // Ping-pong needs two output channels, so the mono echo stays put.
    EXPECT_NEAR (loudestMs (rendered, rate, 50.0, 550.0), 300.0, 0.0016 * 300.0 + 1.0);
}

// The first run shows that a later --set overrides what --preset has chosen, in both spellings of
// the option. The second keeps the same input and changes tempo, block size and processing rate.
TEST (RenderCommand, PresetThenSetTempoAndRateShapeTheRender)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    juce::String error;
    // One second at 96 kHz. The first run keeps that rate; the second plays the same 96000 samples
    // at 48 kHz, where they last two seconds.
    ASSERT_TRUE (host::writeFloatWav (in, impulse (2, 96000), 96000.0, error)) << error;

    // "24 DUB IN A JAR" syncs to 1/4; the later --set frees the time at 250 ms.
    auto result = runCommand ({ "--preset", "dub in a jar", "--set", "sync=FREE", "--set=time=250", "--set", "mix=100",
                                "--quiet", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    double rate = 0.0;
    int bits = 0;
    auto rendered = readFile (out, rate, bits);
    // The output has the input's length, 1 s, which leaves room for an echo at 250 ms. The
    // tolerance is 0.4 + 1 = 1.4 ms.
    EXPECT_NEAR (loudestMs (rendered, rate, 50.0, 450.0), 250.0, 0.0016 * 250.0 + 1.0);

    // Run at 48 kHz without resampling: OUT is stamped 48 kHz and the echo of
    // the 1/4 note at 100 BPM lies 600 ms (28800 samples) in.
    result = runCommand ({ "--set", "sync=5", "--bpm", "100", "--sample-rate", "48000", "--block", "100",
                           "--quiet", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    rendered = readFile (out, rate, bits);
    EXPECT_EQ (rate, 48000.0);
    // As many frames as the input has: nothing was resampled and no tail was asked for.
    EXPECT_EQ (rendered.getNumSamples(), 96000);
    // A quarter note at 100 BPM lasts 60000 / 100 = 600 ms. Had the run used the file's 96 kHz,
    // the same time would lie at sample 57600, which counts as 1200 ms here and falls outside the
    // search.
    EXPECT_NEAR (loudestMs (rendered, 48000.0, 50.0, 900.0), 600.0, 0.0016 * 600.0 + 1.0);
}

TEST (RenderCommand, AtChangesTheTimePartWayThroughInBothFormats)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    auto clicks = impulse (2, 48000);
    // Sample 24000 is 0.5 s, a quarter of a second after the change. That is 6.25 time constants
    // of 40 ms, so about 0.2 % of the 300 ms step, some 0.6 ms, is left when the second click
    // enters.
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
        // The window ends at 240 ms, before the change at 250 ms, so it holds the first click's
        // echo at the old time.
        EXPECT_NEAR (loudestMs (rendered, rate, 50.0, 240.0), 100.0, 0.0016 * 100.0 + 1.0);
        // The window starts after the dry click at 500 ms. The tolerance goes by the delay of 400
        // ms, not by the position at 900 ms: 0.64 + 1 = 1.64 ms.
        EXPECT_NEAR (loudestMs (rendered, rate, 600.0, 1000.0), 900.0, 0.0016 * 400.0 + 1.0);
    }
}

// Saves in one run and reads back in another through the listing, so nothing but the file carries
// the values across. Neither run needs IN or OUT.
TEST (RenderCommand, SavedStateRestoresTheSettings)
{
    ScratchFolder scratch;
    const auto state = scratch.file ("echo.state");
    auto result = runCommand ({ "--set", "time=420", "--set", "squish=SQUASH", "--save-state", state.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    ASSERT_TRUE (state.existsAsFile());

    result = runCommand ({ "--state", state.getFullPathName(), "--list-params" });
    ASSERT_EQ (result.status, 0) << result.err;
    // The end is trimmed first so that the closing newline cannot add to the line count checked
    // below.
    const auto listing = juce::StringArray::fromLines (juce::String (result.out).trimEnd());
    EXPECT_TRUE (listing[1].startsWith (" 0  time")) << listing[1];
    EXPECT_TRUE (listing[1].trimEnd().endsWith ("420")) << listing[1];
    EXPECT_TRUE (listing[18].trimEnd().endsWith ("SQUASH")) << listing[18];
    EXPECT_EQ (listing.size(), 21); // heading, nineteen parameters, Bypass
}

// Builds a set of unusable files, bundles and states, then runs one command for each row of a
// table. A row passes when the status matches, the error text holds the expected words on a single
// line and no output file appears.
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
    // The samples do not matter here: the file is refused for its channel count.
    ASSERT_TRUE (host::writeFloatWav (sixChannels, juce::AudioBuffer<float> (6, 100), 48000.0, error)) << error;

    // A bundle folder without a module, and one whose module is not a library.
    const auto emptyBundle = scratch.file ("Empty.vst3");
    emptyBundle.createDirectory();
    const auto fakeBundle = scratch.file ("Fake.vst3");
    // Creating the file also makes the folders above it, so the fake bundle gets the directory
    // layout that moduleBinaryIn expects.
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
    // Saved with the default plug-in. The state is the source of the two damaged copies below and
    // is also offered whole to the LV2 build.
    ASSERT_EQ (runCommand ({ "--quiet", "--save-state", vst3State.getFullPathName() }).status, 0);

    // Damaged copies: files cut short (in the VST3 state's case with a stray
    // UTF-8 lead byte after the cut, which once sent the framework's XML
    // parser past the end of its text).
    auto cutShort = [&] (const juce::File& source, const char* name, size_t bytes, const char* appended) {
        // Keeps the first bytes of the source, adds the given text and writes the result under a
        // new name. The source itself stays whole, so several damaged copies can come from one
        // file.
        juce::MemoryBlock data;
        source.loadFileAsData (data);
        data.setSize (bytes);
        data.append (appended, std::strlen (appended));
        const auto damaged = scratch.file (name);
        damaged.replaceWithData (data.getData(), data.getSize());
        return damaged;
    };
    const auto damagedVst3State = cutShort (vst3State, "damaged-vst3.state", vst3State.getSize() / 2, "\xe2");
    // One flipped bit in the length of the framework's trailer: the plug-in
    // refuses it, and the render must say so rather than play the defaults.
    const auto flippedVst3State = scratch.file ("flipped-vst3.state");
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (vst3State.loadFileAsData (data));
        // XOR with 1 changes a single bit and leaves the size as it was, so a check of the length
        // alone would not notice.
        static_cast<char*> (data.getData())[data.getSize() - 17] ^= 1;
        flippedVst3State.replaceWithData (data.getData(), data.getSize());
    }
    const auto lv2State = scratch.file ("lv2.state");
    ASSERT_EQ (runCommand ({ "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--quiet", "--save-state", lv2State.getFullPathName() }).status, 0);
    const auto damagedLv2State = cutShort (lv2State, "damaged-lv2.state", lv2State.getSize() / 2, "");
    // A WAV header that declares a second of audio, and not one frame after it.
    const auto headerOnly = cutShort (good, "header-only.wav", static_cast<size_t> (good.getSize()) - 4800 * 2 * sizeof (float), "");
    // An LV2 state without the line that makes its subject a preset.
    auto lv2Lines = juce::StringArray::fromLines (lv2State.loadFileAsString());
    // Depends on the order of lines in the saved text: index 1 is the second line.
    lv2Lines.remove (1);
    const auto presetlessLv2State = scratch.file ("presetless-lv2.state");
    presetlessLv2State.replaceWithText (lv2Lines.joinIntoString ("\n"));

    // Sample formats the reader would decode wrongly or not at all, and rates
    // outside the renderer's.
    const auto made = [&] (const char* name, const juce::MemoryBlock& bytes) { return writeBytes (scratch.file (name), bytes).getFullPathName(); };
    // FLAC files: metadata without one frame, and a run of bytes in the middle damaged.
    const auto flac = flacOfNoise (scratch.file ("noise.flac"), 96000);
    // A copy, because the intact bytes are still needed for the header-only FLAC in the table.
    juce::MemoryBlock damagedFlac (flac);
    // XOR with a value other than zero changes each of the 64 bytes for certain; writing a fixed
    // value could match some that are already there. The metadata at the front is not touched.
    for (size_t i = 0; i < 64; ++i)
        damagedFlac[flac.getSize() / 2 + i] ^= 0x5a;

    // Plug-in libraries cut to half their size: the loader would die of SIGBUS.
    const auto cutLibrary = [&] (const juce::File& bundle, const char* folder) {
        // Works on a copy in a folder of its own, because the built bundle is also used by other
        // tests and has to stay whole.
        const auto copy = scratch.file (folder).getChildFile (bundle.getFileName());
        EXPECT_TRUE (bundle.copyDirectoryTo (copy));
        // Searches recursively, as a bundle may keep its library some folders down. The size is
        // read before truncate() runs, so the library ends up at half its original length.
        for (const auto& library : copy.findChildFiles (juce::File::findFiles, true, "*.so"))
            EXPECT_EQ (truncate (library.getFullPathName().toRawUTF8(), library.getSize() / 2), 0);
        return copy.getFullPathName();
    };
    // An LV2 bundle without its plug-in's name and with a library that is
    // not one, and one without its library.
    const auto nameless = scratch.file ("nameless").getChildFile ("Varnelle.lv2");
    ASSERT_TRUE (juce::File (VARNELLE_BUILT_LV2_BUNDLE).copyDirectoryTo (nameless));
    // Changes the library and the text files in the same copy. With the name predicate replaced,
    // the error has to be reported without a plug-in name, and the row expects the URI in it
    // instead.
    for (const auto& file : nameless.findChildFiles (juce::File::findFiles, false, "*"))
        if (file.hasFileExtension (".so"))
            file.replaceWithText ("not a library");
        else
            file.replaceWithText (file.loadFileAsString().replace ("doap:name", "rdfs:comment"));
    // Here the description stays as built and still refers to a library that is no longer in the
    // bundle.
    const auto libraryless = scratch.file ("libraryless").getChildFile ("Varnelle.lv2");
    ASSERT_TRUE (juce::File (VARNELLE_BUILT_LV2_BUNDLE).copyDirectoryTo (libraryless));
    for (const auto& library : libraryless.findChildFiles (juce::File::findFiles, false, "*.so"))
        library.deleteFile();

    const auto goodPath = good.getFullPathName();
    const auto outPath = scratch.file ("out.wav").getFullPathName();
    // The helper calls in the rows run while the table is built, so the made files and cut bundles
    // exist before the first command starts. good.wav lasts 4800 / 48000 = 0.1 s: that puts --at
    // 0.2 past the end, while 0.05 lies within it and fails on the parameter instead.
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
        { { "--state", flippedVst3State.getFullPathName(), goodPath, outPath }, 1, "not a plug-in state blob" },
        { { "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--state", damagedLv2State.getFullPathName(), goodPath, outPath }, 1, "not a plug-in state blob" },
        { { headerOnly.getFullPathName(), outPath }, 1, "holds no audio data (its header declares 4800 frames" },
        { { "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--state", presetlessLv2State.getFullPathName(), goodPath, outPath }, 1, "not a plug-in state blob" },
        { { made ("20-bit.wav", wavBytes (1, 2, 20, 6, 48000, 100)), outPath }, 1, "holds 20-bit integer samples in 3 bytes, which the renderer cannot decode" },
        { { made ("12-bit.wav", wavBytes (1, 1, 12, 2, 48000, 100)), outPath }, 1, "holds 12-bit integer samples in 2 bytes" },
        { { made ("16-float.wav", wavBytes (3, 2, 16, 4, 48000, 100)), outPath }, 1, "holds 16-bit float samples" },
        { { made ("24-float.wav", wavBytes (3, 2, 24, 6, 48000, 100)), outPath }, 1, "holds 24-bit float samples" },
        { { made ("64-float.wav", wavBytes (3, 2, 64, 16, 48000, 100)), outPath }, 1, "holds 64-bit float samples" },
        { { made ("a-law.wav", wavBytes (6, 1, 8, 1, 48000, 100)), outPath }, 1, "holds A-law audio" },
        { { made ("data-first.wav", wavBytes (1, 2, 16, 4, 48000, 100, true)), outPath }, 1, "\"data\" before \"fmt \"" },
        { { made ("12-bit.aiff", aiffBytes (1, 12, nullptr, 100)), outPath }, 1, "holds 12-bit integer samples in 2 bytes" },
        { { made ("a-law.aifc", aiffBytes (1, 16, "alaw", 100)), outPath }, 1, "AIFF-C file compressed as A-law" },
        { { made ("adpcm.aifc", aiffBytes (1, 16, "ima4", 100)), outPath }, 1, "AIFF-C file compressed as IMA ADPCM" },
        { { made ("1-hz.wav", wavBytes (1, 1, 16, 2, 1, 100)), outPath }, 1, "sample rate of 1 Hz; the renderer runs at 1000 to 1000000 Hz" },
        { { made ("fast.wav", wavBytes (1, 1, 16, 2, 2147483647, 100)), outPath }, 1, "sample rate of 2147483647 Hz" },
        { { made ("header-only.flac", juce::MemoryBlock (flac.getData(), flacAudioStart (flac))), outPath }, 1,
          "holds no audio data (its header declares 96000 frames" },
        { { made ("damaged.flac", damagedFlac), outPath }, 1, "is damaged: a frame at" },
        { { "--plugin", cutLibrary (juce::File (VARNELLE_BUILT_BUNDLE), "cut-vst3"), goodPath, outPath }, 1, "is damaged or cut short" },
        { { "--plugin", cutLibrary (juce::File (VARNELLE_BUILT_LV2_BUNDLE), "cut-lv2"), goodPath, outPath }, 1, "is damaged or cut short" },
        { { "--plugin", nameless.getFullPathName(), goodPath, outPath }, 1, "cannot create " VARNELLE_LV2_URI " from " },
        { { "--plugin", libraryless.getFullPathName(), goodPath, outPath }, 1, "lacks the library of " VARNELLE_LV2_URI },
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
        { { "--sample-rate", "44100.5", goodPath, outPath }, 2, "whole number of Hz" },
        { { "--bpm", "0", goodPath, outPath }, 2, "--bpm" },
        // The plug-in plays 1 BPM as no tempo (120): refused, not rendered wrong.
        { { "--bpm", "1", goodPath, outPath }, 2, "above 1" },
        { { "--tail", "-1", goodPath, outPath }, 2, "--tail" },
        { { "--colour", goodPath, outPath }, 2, "unknown option --colour" },
        { { "--tail" }, 2, "needs a value" },
        { { goodPath }, 2, "missing OUT" },
        { {}, 2, "missing IN and OUT" },
    };

    for (const auto& entry : cases)
    {
        // Names the failing row by its command line, since the rows share one loop.
        SCOPED_TRACE (juce::StringArray (entry.arguments.data(), static_cast<int> (entry.arguments.size())).joinIntoString (" "));
        const auto result = runCommand (entry.arguments);
        EXPECT_EQ (result.status, entry.status);
        EXPECT_NE (result.err.find (entry.mentions), std::string::npos) << result.err;
        // One newline means one message: a second line, from a library or a follow-up error, fails
        // the row.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // The rows share one OUT path, so a file left by one of them would also fail the rows
        // after it.
        EXPECT_FALSE (juce::File (outPath).exists());
    }
}

// Input with fewer frames than its header declares still renders: status 0, a warning that gives
// both counts, and an output as long as the audio really present.
TEST (RenderCommand, FileCutShortRendersTheFramesItHoldsAndSaysSo)
{
    ScratchFolder scratch;
    const auto whole = scratch.file ("whole.wav"), out = scratch.file ("out.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (whole, impulse (2, 48000), 48000.0, error)) << error;

    // A WAV with 12000 whole frames and half of the next one left.
    const auto headerBytes = static_cast<size_t> (whole.getSize()) - 48000 * 2 * sizeof (float);
    juce::MemoryBlock wav;
    ASSERT_TRUE (whole.loadFileAsData (wav));
    // 12000 frames of 8 bytes and 4 more, which is the left sample of the next frame. The
    // incomplete frame does not count, so 12000 / 48000 = 0.250 s is expected.
    wav.setSize (headerBytes + 12000 * 2 * sizeof (float) + sizeof (float));

    // FLAC files of 24000 frames: one whose header claims the most frames
    // its field holds (2^36 - 1, which once rendered silence until the disk
    // was full), and one cut in the middle of its fourth frame.
    auto flac = flacOfNoise (scratch.file ("whole.flac"), 24000);
    // Skips the 4-byte marker and the 4-byte block header to reach the body of STREAMINFO, which
    // FLAC requires as the first block.
    const auto* streamInfo = static_cast<const uint8_t*> (flac.getData()) + 8;
    // Bytes 2 and 3 hold the largest block size, big-endian; the smallest is in the two bytes
    // before.
    const int blockFrames = streamInfo[2] << 8 | streamInfo[3]; // fixed for all but the last frame
    juce::MemoryBlock endless (flac);
    // The total is a 36-bit number: the low four bits of byte 13 and the four bytes after it. OR
    // leaves the upper half of byte 13 alone, as those bits belong to another field. With all 36
    // bits set the header claims 68719476735 frames.
    auto* total = static_cast<uint8_t*> (endless.getData()) + 8 + 13;
    total[0] |= 0x0f;
    std::memset (total + 1, 0xff, 4);
    std::memset (total + 5, 0, 16); // no MD5 signature to compare
    // Rounds up to count the shorter last frame. With blocks of 4096, for example, 24000 samples
    // take (24000 + 4095) / 4096 = 6 frames.
    const auto frameCount = (24000 + blockFrames - 1) / blockFrames;
    const auto frameBytes = (flac.getSize() - flacAudioStart (flac)) / static_cast<size_t> (frameCount); // noise: nearly equal
    // 7/2 of an average frame ends halfway through the fourth, so three whole ones are left. This
    // needs frames of nearly equal size; a signal that compresses unevenly could move the cut into
    // another frame.
    juce::MemoryBlock cutFlac (flac.getData(), flacAudioStart (flac) + frameBytes * 7 / 2);
    const auto cutFrames = 3 * blockFrames;

    // The rows refer to the byte blocks above instead of copying them, so those blocks have to
    // outlive the table.
    const struct { const char* name; const juce::MemoryBlock& bytes; juce::String declares; juce::String holds; int frames; } cases[] = {
        { "cut.wav", wav, "its header declares 48000 frames", "it holds 12000 frames (0.250 s)", 12000 },
        { "endless.flac", endless, "its header declares 68719476735 frames", "it holds 24000 frames (0.500 s)", 24000 },
        { "cut.flac", cutFlac, "its header declares 24000 frames",
          "it holds " + juce::String (cutFrames) + " frames (" + juce::String (cutFrames / 48000.0, 3) + " s)", cutFrames },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto cut = writeBytes (scratch.file (c.name), c.bytes);
        const auto result = runCommand ({ "--quiet", cut.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (result.status, 0) << result.err;
        // The warning is expected although --quiet is given.
        EXPECT_NE (result.err.find ("warning: " + cut.getFullPathName().toStdString() + " is cut short: " + c.declares.toStdString()),
                   std::string::npos)
            << result.err;
        EXPECT_NE (result.err.find (c.holds.toStdString()), std::string::npos) << result.err;

        double rate = 0.0;
        int bits = 0;
        // No tail was asked for, so the output has as many frames as the input really holds. OUT
        // is the same file in each round and is replaced by the next.
        EXPECT_EQ (readFile (out, rate, bits).getNumSamples(), c.frames);
        EXPECT_EQ (filesNamed (scratch.file (""), "_temp"), 0);
    }
}

// The plug-in is named in three ways, as a VST3 bundle, an LV2 bundle and an LV2 URI, and the
// resulting files have to match byte for byte.
TEST (RenderCommand, RendersThroughTheLv2ByBundleOrUriAsThroughTheVst3)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, impulse (2, 24000), 48000.0, error)) << error;

    const auto lv2Folder = juce::File (VARNELLE_BUILT_LV2_BUNDLE).getParentDirectory();
    // Lets the URI be found in the folder of the built bundle. It stays in force to the end of the
    // test, as the listing further down names the plug-in by URI too.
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
    // Whole files are compared, headers included, so rate, length and sample format have to agree
    // as well as the samples.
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
    // TIME has index 1 here and 0 in the VST3 listing, so its row is one further down. The row
    // ends with the value set, 420, while the check above finds 300 in the middle of the same row.
    EXPECT_TRUE (lines[2].startsWith (" 1  time") && lines[2].trimEnd().endsWith ("420")) << listing.out;
}

// The plug-in's ports stay stereo while the file has one channel, so the command has to convert on
// the way in and out. The output gets the file's channel count, not the plug-in's.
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
    // Status 1 and not 2: --mono is a valid option, and it is this plug-in that cannot follow it.
    EXPECT_EQ (refused.status, 1);
    EXPECT_NE (refused.err.find ("refuses a mono instance"), std::string::npos) << refused.err;
}

// Two bundles that declare the same URI are told apart by path. The refusal depends on which one
// the search path would give, so the same copy is accepted when it is the one asked for.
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
    // The message names the other copy, so a user can see which bundle is in the way.
    EXPECT_NE (refused.err.find ("also in " + installed.getFullPathName().toStdString()), std::string::npos) << refused.err;

    // By URI, or by the installed copy's own path, it loads.
    EXPECT_EQ (runCommand ({ "--plugin", VARNELLE_LV2_URI, "--list-params" }).status, 0);
    EXPECT_EQ (runCommand ({ "--plugin", installed.getFullPathName(), "--list-params" }).status, 0);
}

// The value 101 is refused as an argument error, and the old content of OUT has to be there
// afterwards, neither emptied nor replaced.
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
    // The peak is set at -3 dB: 10^(-3/20) is about 0.708.
    EXPECT_NEAR (signal.getMagnitude (0, signal.getNumSamples()), std::pow (10.0f, -3.0f / 20.0f), 1.0e-3f);

    const auto result = runCommand ({ "--preset", "08 EIGHTH NOTE PICNIC", "--bpm", "100", "--tail", "2", "--quiet",
                                      demo.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (result.status, 0) << result.err;
    const auto rendered = readFile (out, rate, bits);
    // Two seconds of tail make 96000 frames at 48 kHz, so this also requires the demo to be
    // written at that rate; 4.8 s are then 230400 frames.
    EXPECT_EQ (rendered.getNumSamples(), signal.getNumSamples() + 96000);
}

// Goes through the program itself, where the command's result has to become the exit status of a
// process. Calling the function directly would not show that.
TEST (RenderCommand, TheBuiltToolReportsItsExitStatus)
{
    const auto [helpStatus, text] = ShellStatusChild::run ({ VARNELLE_RENDER_EXECUTABLE, "--help" });
    EXPECT_EQ (helpStatus, 0);
    for (const auto* option : { "--set", "--at", "--preset", "--state", "--save-state", "--sample-rate", "--block", "--mono", "--bpm",
                                "--tail", "--list-params", "--list-presets", "--quiet", "--bench", "--plugin", "--generate-demo",
                                "Ogg Vorbis" })
        EXPECT_TRUE (text.contains (option)) << option;

    const auto [badStatus, message] = ShellStatusChild::run ({ VARNELLE_RENDER_EXECUTABLE, "--bpm", "-5", "in.wav", "out.wav" });
    EXPECT_EQ (badStatus, 2);
    EXPECT_TRUE (message.contains ("--bpm")) << message;
}

TEST (RenderCommand, ArgumentsThatAreNotUtf8AreRefused)
{
    // A lead byte with nothing after it once made the conversion read past
    // the argument's end.
    const struct
    {
        // The bytes as the system hands them over, and the text expected from them, with nullopt
        // for a refusal. "\xc3\xa9" is a complete two-byte character. "\xe2" starts one of three
        // bytes, so it is incomplete alone and also with "\x82" after it, and "\xff" does not
        // occur in UTF-8.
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

// Sets up pairs of arguments that lead to one file by different routes, and checks after each
// refusal that the input and the state still hold the same bytes and that no new file was made.
TEST (RenderCommand, FilesThatClashAreRefusedAndLeftAlone)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav"), state = scratch.file ("echo.state");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, impulse (2, 4800), 48000.0, error)) << error;
    ASSERT_EQ (runCommand ({ "--quiet", "--save-state", state.getFullPathName() }).status, 0);
    const auto symlink = scratch.file ("link.wav"), hardLink = scratch.file ("hard.wav");
    ASSERT_TRUE (in.createSymbolicLink (symlink, false));
    // A hard link has a path of its own and nothing to resolve, so comparing paths, even with
    // symbolic links followed, cannot show that it is the same file.
    ASSERT_EQ (link (in.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);

    juce::MemoryBlock audioBefore, stateBefore;
    ASSERT_TRUE (in.loadFileAsData (audioBefore));
    ASSERT_TRUE (state.loadFileAsData (stateBefore));

    const auto inPath = in.getFullPathName(), outPath = out.getFullPathName(), statePath = state.getFullPathName();
    // This file does not exist yet, so there is no file on disk to compare. The row that spells it
    // with "/./" therefore needs the paths themselves brought to one form.
    const auto fresh = scratch.file ("fresh.out").getFullPathName();
    const struct { std::vector<juce::String> arguments; const char* mentions; } cases[] = {
        { { inPath, inPath }, "IN and OUT name the same file" },
        { { inPath, symlink.getFullPathName() }, "IN and OUT name the same file" },
        { { inPath, hardLink.getFullPathName() }, "IN and OUT name the same file" },
        { { "--save-state", symlink.getFullPathName(), inPath, outPath }, "IN and --save-state name the same file" },
        { { "--save-state", outPath, inPath, outPath }, "OUT and --save-state name the same file" },
        { { "--save-state", fresh, inPath, scratch.file ("").getFullPathName() + "/./fresh.out" }, "OUT and --save-state" },
        { { "--state", statePath, inPath, statePath }, "OUT and --state name the same file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::StringArray (c.arguments.data(), static_cast<int> (c.arguments.size())).joinIntoString (" "));
        const auto result = runCommand (c.arguments);
        EXPECT_EQ (result.status, 2);
        EXPECT_NE (result.err.find (c.mentions), std::string::npos) << result.err;
        // Declared inside the loop because loadFileAsData appends: buffers kept from the round
        // before would already hold a copy.
        juce::MemoryBlock audioAfter, stateAfter;
        in.loadFileAsData (audioAfter);
        state.loadFileAsData (stateAfter);
        EXPECT_TRUE (audioAfter == audioBefore);
        EXPECT_TRUE (stateAfter == stateBefore);
        EXPECT_FALSE (out.exists());
        EXPECT_FALSE (juce::File (fresh).exists());
    }

    // Restoring a state and saving it again in place is an update, not a clash.
    const auto update = runCommand ({ "--quiet", "--state", statePath, "--set", "time=420", "--save-state", statePath });
    // The one case here where two options may name the same file: the state is read before it is
    // replaced.
    EXPECT_EQ (update.status, 0) << update.err;
}

// Sends output to links, a pipe and devices. The usual way of writing a temporary and renaming it
// over the target would put a regular file in place of each of these.
TEST (RenderCommand, OutputsThatAreNotRegularFilesAreWrittenThroughOrRefused)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, impulse (2, 4800), 48000.0, error)) << error;
    // A run to ordinary files gives the bytes that the links and the pipe have to receive.
    const auto reference = scratch.file ("reference.wav"), referenceState = scratch.file ("reference.state");
    ASSERT_EQ (runCommand ({ "--quiet", "--save-state", referenceState.getFullPathName(), in.getFullPathName(), reference.getFullPathName() }).status, 0);
    juce::MemoryBlock expectedAudio, expectedState;
    ASSERT_TRUE (reference.loadFileAsData (expectedAudio));
    ASSERT_TRUE (referenceState.loadFileAsData (expectedState));

    // A link is its target: the file it points to is replaced (or, dangling,
    // made) and the link stays.
    const auto target = scratch.file ("target.wav"), link = scratch.file ("link.wav");
    target.replaceWithText ("previous render");
    ASSERT_TRUE (target.createSymbolicLink (link, false));
    const auto dangling = scratch.file ("dangling.state"), madeState = scratch.file ("made.state");
    ASSERT_TRUE (madeState.createSymbolicLink (dangling, false));
    ASSERT_FALSE (madeState.exists());
    const auto links = runCommand ({ "--quiet", "--save-state", dangling.getFullPathName(), in.getFullPathName(), link.getFullPathName() });
    ASSERT_EQ (links.status, 0) << links.err;
    // If the output had been renamed over the link's own path, the link would have become a
    // regular file and the target would still hold the old text.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (dangling.isSymbolicLink());
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_TRUE (written == expectedAudio);
    // loadFileAsData appends, so the audio bytes have to go before the state is read.
    written.reset();
    ASSERT_TRUE (madeState.loadFileAsData (written));
    EXPECT_TRUE (written == expectedState);

    // A pipe gets the whole file, header included, as a redirection would.
    const auto fifo = scratch.file ("pipe.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock piped;
    std::atomic<bool> readerDone { false };
    // Opening a pipe blocks until the other end is opened too, so the reader needs a thread of its
    // own while the command writes from this one.
    std::thread reader ([&] {
        const int fd = open (fifo.getFullPathName().toRawUTF8(), O_RDONLY);
        char buffer[4096];
        // read() returns 0 once the last writer has closed the pipe, which ends the loop. If the
        // open failed, the check of fd comes first and read() is not called.
        for (ssize_t got; fd >= 0 && (got = read (fd, buffer, sizeof (buffer))) > 0;)
            piped.append (buffer, static_cast<size_t> (got));
        if (fd >= 0)
            close (fd);
        readerDone = true;
    });
    const auto toPipe = runCommand ({ "--quiet", in.getFullPathName(), fifo.getFullPathName() });
    // Should the command not have opened the pipe, this lets the reader go.
    while (! readerDone)
    {
        // With O_NONBLOCK the open fails at once when no reader is there, instead of hanging. When
        // it succeeds, a reader stuck in open() goes on and meets the end of the data as the
        // descriptor is closed. The loop repeats this until the reader reports that it is done.
        const int fd = open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close (fd);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // After the join the thread no longer touches the buffer, so it can be compared without a
    // lock.
    reader.join();
    EXPECT_EQ (toPipe.status, 0) << toPipe.err;
    EXPECT_TRUE (piped == expectedAudio);
    struct stat info {};
    // lstat looks at the path itself, so a regular file put in the pipe's place would show here.
    ASSERT_EQ (lstat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    // A character device is written to, never replaced: a null device of
    // our own (where the system lets us make one and open it: a folder on a
    // file system mounted nodev refuses to open the node it let us make) and
    // /dev/full, which refuses every byte.
    const auto nullDevice = scratch.file ("null");
    const auto opensForWriting = [] (const juce::File& file)
    {
        const int fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY);
        if (fd >= 0)
            close (fd);
        return fd >= 0;
    };
    // Making a device node usually needs privileges. Where mknod or the trial open fails, this
    // block is skipped and the test goes on with /dev/full.
    if (mknod (nullDevice.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) == 0 && opensForWriting (nullDevice))
    {
        const auto toNull = runCommand ({ "--quiet", "--save-state", nullDevice.getFullPathName(), in.getFullPathName(), nullDevice.getFullPathName() });
        EXPECT_EQ (toNull.status, 2) << toNull.err; // both outputs name it
        const auto bench = runCommand ({ "--quiet", "--bench", in.getFullPathName(), nullDevice.getFullPathName() });
        EXPECT_EQ (bench.status, 0) << bench.err;
        ASSERT_EQ (lstat (nullDevice.getFullPathName().toRawUTF8(), &info), 0);
        // The node is still a character device after the run, so it was written to and not
        // replaced.
        EXPECT_TRUE (S_ISCHR (info.st_mode));
    }
    // One run for each kind of output, audio and state, because both have to report a failed
    // write.
    for (const auto& arguments : { std::vector<juce::String> { in.getFullPathName(), "/dev/full" },
                                   std::vector<juce::String> { "--save-state", "/dev/full" } })
    {
        const auto full = runCommand (arguments);
        EXPECT_EQ (full.status, 1);
        EXPECT_NE (full.err.find ("cannot write /dev/full: No space left on device"), std::string::npos) << full.err;
        // A write that failed must not be announced as saved.
        EXPECT_EQ (full.out.find ("saved"), std::string::npos) << full.out;
    }

    // Nothing is left beside the outputs.
    EXPECT_EQ (filesNamed (scratch.file (""), "_temp"), 0);
}

// Makes each of the three kinds of output, state, render and demo, fail for want of room and
// checks that the old file keeps its bytes, the reason is given and no temporary stays.
TEST (RenderCommand, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav"), state = scratch.file ("echo.state"), demo = scratch.file ("demo.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, impulse (2, 48000), 48000.0, error)) << error;
    ASSERT_EQ (runCommand ({ "--quiet", "--set", "time=420", "--save-state", state.getFullPathName() }).status, 0);
    out.replaceWithText ("previous render");
    demo.replaceWithText ("previous demo");
    juce::MemoryBlock stateBefore;
    ASSERT_TRUE (state.loadFileAsData (stateBefore));

    // A disk that fills part-way through each write: the process may not
    // make files larger than a few hundred bytes (a failed write returns
    // EFBIG once SIGXFSZ is ignored).
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process, which here would be the test program itself. The old
    // handler is kept to be put back at the end.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // Lowers the limit for the length of one command and restores it before returning, so the
    // test's own files and reports are not affected.
    const auto limited = [&] (std::vector<juce::String> arguments) {
        rlimit small = previous;
        // Half the size of a saved state, so even the smallest of the three outputs does not fit.
        // The soft limit alone is lowered; a process may raise it again up to the hard limit,
        // which stays as it was.
        small.rlim_cur = static_cast<rlim_t> (stateBefore.getSize() / 2);
        setrlimit (RLIMIT_FSIZE, &small);
        const auto result = runCommand (std::move (arguments));
        setrlimit (RLIMIT_FSIZE, &previous);
        return result;
    };
    const struct { std::vector<juce::String> arguments; juce::File target; } cases[] = {
        { { "--set", "time=600", "--save-state", state.getFullPathName() }, state },
        { { in.getFullPathName(), out.getFullPathName() }, out },
        { { "--generate-demo", demo.getFullPathName() }, demo },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFileName());
        juce::MemoryBlock before, after;
        c.target.loadFileAsData (before);
        const auto result = limited (c.arguments);
        EXPECT_EQ (result.status, 1);
        // The message gives the system's text for EFBIG, so the reason has to survive from the
        // failed write up to the command's error line.
        EXPECT_NE (result.err.find ("cannot write " + c.target.getFullPathName().toStdString() + ": File too large"), std::string::npos)
            << result.err;
        EXPECT_EQ (result.out, "");
        c.target.loadFileAsData (after);
        // The old bytes can only still be there if the new ones were first written somewhere else.
        EXPECT_TRUE (after == before);
        EXPECT_EQ (filesNamed (scratch.file (""), "_temp"), 0);
    }
    std::signal (SIGXFSZ, previousHandler);
}

// Uses a separate process, since the signal ends the program that receives it. The temporary has
// to be gone although the render did not finish.
TEST (RenderCommand, StoppedRenderRemovesItsTemporary)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    juce::String error;
    // 800 frames at 8 kHz are 0.1 s of input. The tail asked for below adds 3600 * 8000 = 28800000
    // frames, enough to keep the render busy while the test looks for its temporary.
    ASSERT_TRUE (host::writeFloatWav (in, impulse (2, 800), 8000.0, error)) << error;

    for (const int signal : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (signal);
        // An hour of tail: stopped long before it is done.
        const std::string arguments[] = { VARNELLE_RENDER_EXECUTABLE, "--quiet", "--tail", "3600",
                                          in.getFullPathName().toStdString(), out.getFullPathName().toStdString() };
        // Holds pointers into the strings above, which therefore have to live until the process is
        // started. posix_spawn wants char* and a null at the end of the list.
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        pid_t pid = 0;
        ASSERT_EQ (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);

        // Waits up to 3000 * 10 ms = 30 s for the temporary to appear. A signal sent earlier could
        // arrive before there is anything to remove, and the test would prove nothing.
        for (int waited = 0; waited < 3000 && filesNamed (scratch.file (""), "out_temp") == 0; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        EXPECT_EQ (filesNamed (scratch.file (""), "out_temp"), 1);
        kill (pid, signal);
        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        // The process has to die of the signal itself, not exit with a status after catching it,
        // so that whoever started it can tell it was stopped.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << status;
        EXPECT_EQ (filesNamed (scratch.file (""), "out_temp"), 0);
        EXPECT_FALSE (out.exists());
    }
}

// Whether a folder is stale is decided by the process number in its name. The test therefore needs
// the number of a process that has certainly ended and that of one still running.
TEST (RenderCommand, Lv2HomesOfEndedProcessesAreRemoved)
{
    // The private HOME folders of LV2 hosts live in the renderer's own temp
    // folder; one left by a process that has ended goes at the next load.
    const pid_t ended = fork();
    // _exit leaves without running exit handlers or flushing buffers copied from the parent, which
    // would print test output twice.
    if (ended == 0)
        _exit (0);
    ASSERT_GT (ended, 0);
    // Until it is waited for, an ended child still holds its process number and would look alive.
    waitpid (ended, nullptr, 0);

    const auto folder = host::renderTempFolder();
    ASSERT_TRUE (folder.isDirectory());
    const auto stale = folder.getChildFile ("lv2-home-" + juce::String (ended) + "-0");
    ASSERT_TRUE (stale.getChildFile (".lv2").createDirectory());
    // The parent of the test process runs for as long as it waits for the test, so its number
    // stands for a live process that owns its folder.
    const auto running = folder.getChildFile ("lv2-home-" + juce::String (getppid()) + "-0"); // a live process's
    ASSERT_TRUE (running.createDirectory());

    EXPECT_EQ (runCommand ({ "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--list-params" }).status, 0);
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (running.exists());
    EXPECT_EQ (filesNamed (folder, "lv2-home-" + juce::String (getpid()) + "-"), 0); // this process's own, gone with its plug-in

    // The tool also clears them as it starts, whatever it is asked.
    ASSERT_TRUE (stale.createDirectory());
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { VARNELLE_RENDER_EXECUTABLE, "--list-presets" }));
    // Reads the output to its end before waiting; a child that fills the pipe would otherwise
    // block and not finish.
    tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (10000));
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (running.exists());
    // This folder lies outside any ScratchFolder, so the test has to remove it itself.
    running.deleteRecursively();
}

// These rates render with status 0 even outside the plug-in's range. The warning starts beyond the
// limits: 8000 and 384000 Hz themselves give no text.
TEST (RenderCommand, RateOutsideVarnellesRangeIsWarnedOf)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, impulse (1, 1000), 48000.0, error)) << error;

    // A null warning means that the error text has to be empty.
    const struct { const char* rate; const char* warning; } cases[] = {
        { "1000", "warning: Varnelle runs at 8000 to 384000 Hz; at 1000 Hz its engine works as at 8000 Hz" },
        { "1000000", "at 1000000 Hz its engine works as at 384000 Hz" },
        { "8000", nullptr },
        { "384000", nullptr },
    };
    for (const auto& c : cases)
        for (const auto* plugin : { VARNELLE_BUILT_BUNDLE, VARNELLE_BUILT_LV2_BUNDLE })
        {
            SCOPED_TRACE (juce::String (c.rate) + " " + plugin);
            const auto result = runCommand ({ "--plugin", plugin, "--quiet", "--sample-rate", c.rate, in.getFullPathName(), out.getFullPathName() });
            EXPECT_EQ (result.status, 0) << result.err;
            if (c.warning != nullptr)
                EXPECT_NE (result.err.find (c.warning), std::string::npos) << result.err;
            else
                EXPECT_EQ (result.err, "");
        }
}

// The same two names are given with and without "--": after it they are files, without it they are
// read as options.
TEST (RenderCommand, DoubleDashEndsTheOptions)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("--in.wav"), out = scratch.file ("--out.wav");
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (in, impulse (2, 4800), 48000.0, error)) << error;

    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    // Full paths start with a slash and could not be mistaken for options, so the files are named
    // relative to the working directory.
    scratch.file ("").setAsCurrentWorkingDirectory();
    const auto result = runCommand ({ "--quiet", "--", "--in.wav", "--out.wav" });
    const auto withoutIt = runCommand ({ "--quiet", "--in.wav", "--out.wav" });
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked.
    previousFolder.setAsCurrentWorkingDirectory();
    EXPECT_EQ (result.status, 0) << result.err;
    EXPECT_TRUE (out.existsAsFile());
    EXPECT_EQ (withoutIt.status, 2); // options, unknown ones
}

// Calls the state check directly on one damaged text after another, without loading a plug-in for
// each.
TEST (RenderCommand, Lv2StateCheckSurvivesAnyLineRemoved)
{
    // lilv's own state parser crashed on a state without a preset subject;
    // the check before it takes every damaged copy without a crash.
    ScratchFolder scratch;
    const auto state = scratch.file ("lv2.state");
    ASSERT_EQ (runCommand ({ "--plugin", VARNELLE_BUILT_LV2_BUNDLE, "--quiet", "--save-state", state.getFullPathName() }).status, 0);
    const auto lines = juce::StringArray::fromLines (state.loadFileAsString());
    // Makes sure there is a real state to damage; with an empty text the loop would run through
    // without testing much.
    ASSERT_GT (lines.size(), 10);
    int accepted = 0;
    for (int removed = 0; removed < lines.size(); ++removed)
    {
        // Starts from the intact lines in each round, so exactly one line is gone at a time.
        auto damaged = lines;
        damaged.remove (removed);
        const auto text = damaged.joinIntoString ("\n");
        accepted += host::isLv2StateFor (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), VARNELLE_LV2_URI) ? 1 : 0;
    }
    EXPECT_GT (accepted, 0); // blank lines and single values may go
    // At least one line has to matter; if every copy passed, the check would not be looking at the
    // content.
    EXPECT_LT (accepted, lines.size());
}
