#include "AudioFiles.h"
#include "BuildPaths.h"
#include "DawAudio.h"
#include "RenderCommand.h"
#include "ShellStatusChild.h"

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <cmath>
#include <sstream>

// Varnelle in a real DAW: Debian's Ardour, headless (ardour7-lua with its
// dummy backend at 48 kHz), as a user would use it: a new session, a stereo
// track holding a known input, the plug-in inserted before the fader at its
// defaults, the master exported to a 32-bit float WAV. The export is checked
// against varnelle-render for the same input and settings. Ardour runs with
// a private HOME inside the build tree (see CMakeLists.txt), where the
// bundles this build made are linked into ~/.vst3 and ~/.lv2.

namespace
{
using namespace dawaudio;
constexpr int regionFrames = 57600; // 1.2 s, the session script's region
constexpr double defaultDelayMs = 300.0;
// The wow changes the delay by at most 0.0016 of it (the largest depth);
// every pass through the loop can add that again.
constexpr double wowShare = 0.0016;

const juce::File sessionScript { VARNELLE_DAW_SCRIPT };
const juce::File exportPreset { VARNELLE_DAW_EXPORT_PRESET };

// A WAV file whose header reads and that holds no frames at all.
bool holdsNoFrames (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    return reader != nullptr && reader->lengthInSamples == 0;
}

void writeMono (const juce::File& file, const juce::AudioBuffer<float>& stereo, int channel)
{
    juce::AudioBuffer<float> mono (1, stereo.getNumSamples());
    mono.copyFrom (0, 0, stereo, channel, 0, stereo.getNumSamples());
    juce::String error;
    ASSERT_TRUE (host::writeFloatWav (file, mono, sampleRate, error)) << error;
}

using Outcome = ShellStatusChild::Result;

// One ardour7-lua run of the session script. The time limit belongs to the
// child itself (timeout), so Ardour never outlives the test run; timeout
// passes Ardour's own signal on, and the status tells a crash.
Outcome runArdour (const juce::StringArray& scriptArguments)
{
    juce::StringArray command { "timeout", "--kill-after=10", "240", VARNELLE_ARDOUR_LUA, sessionScript.getFullPathName() };
    command.addArray (scriptArguments);
    return ShellStatusChild::run (command);
}

juce::String lastLines (const juce::String& text, int count)
{
    juce::StringArray lines;
    lines.addLines (text);
    lines.removeRange (0, lines.size() - count);
    return lines.joinIntoString ("\n");
}

double peak (const juce::AudioBuffer<float>& audio, int from, int to)
{
    double loudest = 0.0;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = std::max (0, from); i < std::min (to, audio.getNumSamples()); ++i)
            loudest = std::max (loudest, static_cast<double> (std::abs (audio.getSample (channel, i))));
    return loudest;
}

double rms (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double> (audio.getSample (channel, i)) * audio.getSample (channel, i);
    return std::sqrt (sum / std::max (1, to - from));
}

// Every session of a run lives in one folder under the build tree, emptied
// when the fixture starts so a failed run can still be looked at.
class ArdourSession : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
        ASSERT_TRUE (home.getFullPathName().contains ("daw-home")) << "run through CTest: Ardour needs its private HOME";
        ASSERT_TRUE (juce::File (VARNELLE_ARDOUR_LUA).existsAsFile() || juce::File (VARNELLE_ARDOUR_LUA).isSymbolicLink())
            << VARNELLE_ARDOUR_LUA << " is missing: scripts/install-packages.sh installs ardour";
        link (home.getChildFile (".vst3/Varnelle.vst3"), juce::File (VARNELLE_BUILT_BUNDLE));
        link (home.getChildFile (".lv2/Varnelle.lv2"), juce::File (VARNELLE_BUILT_LV2_BUNDLE));
        const auto presets = home.getChildFile (".config/ardour7/export");
        ASSERT_TRUE (presets.createDirectory());
        ASSERT_TRUE (exportPreset.copyFileTo (presets.getChildFile (exportPreset.getFileName())));
        sessions().deleteRecursively();
        ASSERT_TRUE (sessions().createDirectory());

        // Ardour's Lua session runner takes VST3 plug-ins from its scan
        // cache only: the scanner indexes the freshly built bundle first.
        const auto [scanStatus, scanOutput] = ShellStatusChild::run (
            { "timeout", "120", "env", "LD_LIBRARY_PATH=" VARNELLE_ARDOUR_LIBRARIES, VARNELLE_ARDOUR_LIBRARIES "/ardour-vst3-scanner", "--force",
              "--quiet", home.getChildFile (".vst3/Varnelle.vst3").getFullPathName() });
        ASSERT_EQ (scanStatus, 0) << scanOutput;
    }

    static juce::File sessions()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})).getChildFile ("sessions");
    }

    static void link (const juce::File& where, const juce::File& target)
    {
        ASSERT_TRUE (target.exists()) << target.getFullPathName() << " is not built";
        where.getParentDirectory().createDirectory();
        where.deleteRecursively();
        ASSERT_TRUE (target.createSymbolicLink (where, true));
    }

    // A new session whose track holds the known input, without a plug-in.
    // Returns the session's folder.
    static juce::File createSession (const juce::String& name)
    {
        const auto folder = sessions().getChildFile (name);
        const auto created = runArdour ({ "create", folder.getFullPathName(), name });
        EXPECT_EQ (created.status, 0) << lastLines (created.output, 15);
        if (created.status != 0)
            return {};

        // The region's two files, written by Ardour as mono float WAVs of the
        // region's length, now hold the input.
        const auto files = folder.getChildFile ("interchange").getChildFile (name).getChildFile ("audiofiles");
        const auto input = burst (regionFrames);
        writeMono (files.getChildFile ("input%L.wav"), input, 0);
        writeMono (files.getChildFile ("input%R.wav"), input, 1);
        return folder;
    }

    // A copy of a session under another folder name (the snapshot keeps its
    // name): a fresh session without starting Ardour to build it.
    static juce::File copySession (const juce::File& session, const juce::String& name)
    {
        const auto copy = sessions().getChildFile (name);
        EXPECT_TRUE (session.copyDirectoryTo (copy));
        return copy;
    }

    // Opens the session, applies the options (insert=FORMAT, set, again=FILE)
    // and exports the master (unless exportFile is empty) and lists the
    // parameter values Ardour reads back from the plug-in. The runner's exit
    // status goes to status when one is given.
    // Debian's Ardour 7.3 now and then corrupts its own heap in an export and
    // dies of it, with a plug-in on the track or another vendor's, at once or
    // later (see the README's known issues); under load it also writes an
    // export with no frames, or none, and exits with 0. Such a run is made
    // again from the session as it was before it, at most eight times in all,
    // and every attempt is reported. Exports written before Ardour died are
    // not trusted to the last bit (a file of such a run once differed from
    // its twin by 1.9e-9), so they are taken only where the caller does not
    // ask for exactExports. Silence in frames that were written is never
    // retried.
    static juce::String runSession (const juce::File& folder, const juce::String& snapshot, const juce::File& exportFile,
                                    const juce::StringArray& options, int* status = nullptr, bool exactExports = true)
    {
        juce::Array<juce::File> exports;
        if (exportFile != juce::File())
            exports.add (exportFile);
        for (const auto& option : options)
            if (option.startsWith ("again="))
                exports.add (juce::File (option.fromFirstOccurrenceOf ("=", false, false)));
        const auto allWritten = [&]
        {
            for (const auto& file : exports)
                if (! file.existsAsFile() || holdsNoFrames (file))
                    return false;
            return true;
        };

        const auto before = folder.getSiblingFile (folder.getFileName() + "-before-run");
        constexpr int attempts = 8;
        Outcome outcome;
        juce::String parameterList;
        for (int attempt = 1; attempt <= attempts; ++attempt)
        {
            before.deleteRecursively();
            EXPECT_TRUE (folder.copyDirectoryTo (before));
            const auto parameters = folder.getNonexistentChildFile ("parameters", ".txt", false);
            juce::StringArray arguments { "run", folder.getFullPathName(), snapshot,
                                          exportFile == juce::File() ? juce::String ("-") : exportFile.getFullPathName(),
                                          parameters.getFullPathName() };
            arguments.addArray (options);
            outcome = runArdour (arguments);
            parameterList = parameters.loadFileAsString();
            const bool died = outcome.status > 128;
            const bool exportsDone = allWritten() && std::all_of (exports.begin(), exports.end(), [&] (const juce::File& file)
                                                                  { return outcome.output.contains ("ardour-session: exported " + file.getFullPathName()); });
            if (died && exportsDone && ! exports.isEmpty() && ! exactExports)
            {
                // Its exports were complete before it died, closing down.
                std::cout << folder.getFileName() << ", attempt " << attempt << ": Ardour died (status " << outcome.status
                          << ") after its exports were complete; taken\n";
                outcome.status = 0;
                break;
            }
            if (! died && ! (outcome.status == 0 && ! allWritten()))
                break;
            std::cout << folder.getFileName() << ", attempt " << attempt << ": Ardour "
                      << (died ? "died (status " + juce::String (outcome.status) + ")" : juce::String ("left an export unwritten"))
                      << "; last words: " << lastLines (outcome.output, 2).replace ("\n", " | ") << "\n";
            if (attempt < attempts)
            {
                folder.deleteRecursively();
                EXPECT_TRUE (before.moveFileTo (folder));
            }
        }
        before.deleteRecursively();
        EXPECT_EQ (outcome.status, 0) << lastLines (outcome.output, 15);
        if (status != nullptr)
            *status = outcome.status;
        return parameterList;
    }

    static juce::AudioBuffer<float> renderReference (const juce::String& plugin, const juce::File& folder)
    {
        const auto inputFile = folder.getChildFile ("input.wav");
        const auto outputFile = folder.getChildFile ("reference.wav");
        juce::String error;
        EXPECT_TRUE (host::writeFloatWav (inputFile, burst (regionFrames), sampleRate, error)) << error;
        std::ostringstream out, err;
        const int status = host::runRenderCommand ({ "--plugin", plugin, "--tail", "0", inputFile.getFullPathName(),
                                                     outputFile.getFullPathName() },
                                                   { out, err, false });
        EXPECT_EQ (status, 0) << err.str();
        return readWav (outputFile);
    }

    // The export against the renderer's output for the same input: the dry
    // part sample for sample, then the first three echoes of each channel
    // in time and level within what the wow allows.
    static void expectMatchesRenderer (const juce::AudioBuffer<float>& exported, const juce::AudioBuffer<float>& reference)
    {
        ASSERT_EQ (exported.getNumChannels(), 2);
        ASSERT_EQ (reference.getNumChannels(), 2);
        ASSERT_GE (exported.getNumSamples(), regionFrames);
        ASSERT_GE (reference.getNumSamples(), regionFrames);
        ASSERT_GT (peak (exported, 0, regionFrames), 0.05) << "the export is silent";

        const int delayFrames = static_cast<int> (defaultDelayMs * 0.001 * sampleRate);
        const int wowFrames = static_cast<int> (std::ceil (wowShare * delayFrames));

        // Before the first echo can arrive the output is the dry signal only,
        // through unity gains in Ardour: equal up to float rounding.
        const int dryEnd = burstStart + delayFrames - wowFrames - 1;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < dryEnd; ++i)
                ASSERT_NEAR (exported.getSample (channel, i), reference.getSample (channel, i), 1.0e-6)
                    << "channel " << channel << ", frame " << i;

        for (int repeat = 1; repeat <= 3; ++repeat)
        {
            const int slack = repeat * wowFrames + 48;
            const int from = burstStart + repeat * delayFrames - slack;
            const int to = burstStart + repeat * delayFrames + burstFrames + slack;
            ASSERT_LE (to, regionFrames);
            for (int channel = 0; channel < 2; ++channel)
            {
                const double expectedLevel = rms (reference, channel, from, to);
                ASSERT_GT (expectedLevel, 1.0e-4) << "echo " << repeat << " missing in the reference";
                // The pitch and time wavering move energy by a few per cent at most.
                EXPECT_NEAR (rms (exported, channel, from, to) / expectedLevel, 1.0, 0.05)
                    << "echo " << repeat << ", channel " << channel;
                EXPECT_NEAR (energyCentre (exported, channel, from, to), energyCentre (reference, channel, from, to),
                             repeat * wowFrames + 1.0)
                    << "echo " << repeat << ", channel " << channel;
            }
        }
    }

    void exportMatchesRenderer (const juce::String& format, const juce::String& plugin)
    {
        const juce::String name = "render-" + format;
        const auto folder = createSession (name);
        ASSERT_NE (folder, juce::File());
        const auto exportFile = folder.getChildFile ("master.wav");
        runSession (folder, name, exportFile, { "insert=" + format });
        ASSERT_TRUE (exportFile.existsAsFile());
        expectMatchesRenderer (readWav (exportFile), renderReference (plugin, folder));
    }

    // The same session exported twice in one run, without reopening it:
    // the two files differ by at most `tolerance`. The wow follows Ardour's
    // transport, so both exports hear the same wow; when it ran on from the
    // first export instead, they differed by up to 0.23.
    void exportingTwiceRepeats (const juce::String& format, double tolerance)
    {
        const juce::String name = "twice-" + format;
        const auto folder = createSession (name);
        ASSERT_NE (folder, juce::File());
        const auto first = folder.getChildFile ("first.wav");
        const auto second = folder.getChildFile ("second.wav");
        runSession (folder, name, first, { "insert=" + format, "again=" + second.getFullPathName() });
        ASSERT_TRUE (first.existsAsFile() && second.existsAsFile());
        const auto a = readWav (first);
        const auto b = readWav (second);
        ASSERT_EQ (a.getNumChannels(), 2);
        ASSERT_EQ (b.getNumChannels(), 2);
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        ASSERT_GT (peak (a, 0, a.getNumSamples()), 0.05) << "the export is silent";
        const auto [largest, largestAt] = largestDifference (a, b);
        std::cout << format << " exported twice: largest difference " << largest << " at frame " << largestAt << "\n";
        EXPECT_LE (largest, tolerance) << "at frame " << largestAt;
    }

    // The largest difference between two exports of one length, and where.
    static std::pair<double, int> largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        double largest = 0.0;
        int largestAt = 0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const double difference = std::abs (static_cast<double> (a.getSample (channel, i)) - b.getSample (channel, i));
                if (difference > largest)
                {
                    largest = difference;
                    largestAt = i;
                }
            }
        return { largest, largestAt };
    }

    // Saving, closing and reopening keeps every value, and the state the
    // plug-in gives Ardour to save is the same again. Ardour shows the
    // VST3's parameters and the LV2's control ports as controls, which the
    // session script moves off their defaults first.
    void reopeningRestoresState (const juce::String& format)
    {
        const juce::String name = "state-" + format;
        const auto folder = createSession (name);
        ASSERT_NE (folder, juce::File());
        const auto defaults = runSession (folder, name, {}, { "insert=" + format });
        const auto saved = runSession (folder, name, {}, { "set" });
        const auto stateSaved = pluginState (folder);
        const auto reopened = runSession (folder, name, {}, {});

        juce::StringArray lines;
        lines.addLines (saved.trim());
        EXPECT_GE (lines.size(), 19) << saved;
        EXPECT_NE (saved, defaults) << "setting the parameters changed nothing";
        EXPECT_EQ (reopened, saved);
        EXPECT_FALSE (stateSaved.isEmpty());
        EXPECT_EQ (pluginState (folder), stateSaved);
    }

    // VARNELLE_DAW_SESSIONS copies (default 10) of one session called name,
    // each opened with the option (insert=vst3, or none for no plug-in) and
    // exported.
    static void sessionsInARowAreNeverSilent (const juce::String& name, const juce::String& option)
    {
        const int sessionCount = juce::SystemStats::getEnvironmentVariable ("VARNELLE_DAW_SESSIONS", "10").getIntValue();
        const auto original = createSession (name);
        ASSERT_NE (original, juce::File());
        for (int session = 0; session < sessionCount; ++session)
        {
            const auto folder = copySession (original, name + "-" + juce::String (session));
            const auto exportFile = folder.getChildFile ("master.wav");
            int status = -1;
            runSession (folder, name, exportFile, { option }, &status, false);
            // A runner that crashed or was stopped by its time limit leaves
            // an export cut short: a failure already, not a silent export.
            if (status != 0)
                continue;
            if (! exportFile.existsAsFile())
            {
                ADD_FAILURE() << "session " << session << " exported nothing";
                continue;
            }
            const auto exported = readWav (exportFile);
            // The dry burst alone peaks near 0.5 times the dry gain.
            EXPECT_GT (peak (exported, burstStart, burstStart + burstFrames), 0.1) << "session " << session << " exported silence";
        }
    }

    // The plug-in's own state as Ardour saves it: the VST3's state blob in
    // the session file, the LV2's state files in the session's plugins folder.
    static juce::String pluginState (const juce::File& folder)
    {
        juce::String state;
        if (const auto session = juce::parseXML (folder.getChildFile (folder.getFileName() + ".ardour")))
            collectChunks (*session, state);
        juce::Array<juce::File> stateFiles;
        folder.getChildFile ("plugins").findChildFiles (stateFiles, juce::File::findFiles, true, "*.ttl");
        stateFiles.sort();
        for (const auto& file : stateFiles)
            if (! file.getFileName().equalsIgnoreCase ("manifest.ttl"))
                state << file.loadFileAsString();
        return state;
    }

    static void collectChunks (const juce::XmlElement& element, juce::String& state)
    {
        for (auto* child : element.getChildIterator())
        {
            if (child->hasTagName ("chunk"))
                state << child->getAllSubText().trim();
            else
                collectChunks (*child, state);
        }
    }
};
} // namespace

TEST_F (ArdourSession, Vst3ExportMatchesTheRenderer)
{
    exportMatchesRenderer ("vst3", VARNELLE_BUILT_BUNDLE);
}

TEST_F (ArdourSession, Lv2ExportMatchesTheRenderer)
{
    exportMatchesRenderer ("lv2", VARNELLE_BUILT_LV2_BUNDLE);
}

// Ardour activates the VST3 again before an export, which clears the tapes
// (nothing of the first export's tail is left): the two files are the same
// sample for sample in most runs; one run in three here differed by 5.7e-14,
// some 280 dB down. A wow that moved gives 0.017.
TEST_F (ArdourSession, Vst3ExportedTwiceRepeats)
{
    exportingTwiceRepeats ("vst3", 1e-9);
}

// Ardour activates the LV2 again before an export too, which now starts it
// afresh (the framework's own activate did nothing, and the second export
// held the first one's echo tail, 1.1e-4 to 7.9e-4): the same sample for
// sample. A wow that moved gives 0.17 to 0.32.
TEST_F (ArdourSession, Lv2ExportedTwiceRepeats)
{
    exportingTwiceRepeats ("lv2", 1e-9);
}

TEST_F (ArdourSession, Vst3ReopeningRestoresEveryValue)
{
    reopeningRestoresState ("vst3");
}

TEST_F (ArdourSession, Lv2ReopeningRestoresEveryValue)
{
    reopeningRestoresState ("lv2");
}

// TIME automated on the LV2's control port at 200 ms (300 is its default):
// the first echo comes 200 ms after the burst in two exports of one run and
// in a third after the session was saved and reopened, and all three are
// the same sample for sample.
TEST_F (ArdourSession, Lv2AutomatedTimeIsHeardInEveryExport)
{
    const juce::String name = "automate-lv2";
    const auto folder = createSession (name);
    ASSERT_NE (folder, juce::File());
    const auto first = folder.getChildFile ("first.wav");
    const auto second = folder.getChildFile ("second.wav");
    const auto reopened = folder.getChildFile ("reopened.wav");
    runSession (folder, name, first, { "insert=lv2", "automate=TIME:200", "again=" + second.getFullPathName() });
    runSession (folder, name, reopened, {});

    std::vector<juce::AudioBuffer<float>> exports;
    for (const auto& file : { first, second, reopened })
    {
        ASSERT_TRUE (file.existsAsFile()) << file.getFileName();
        exports.push_back (readWav (file));
        const auto& audio = exports.back();
        ASSERT_EQ (audio.getNumChannels(), 2);
        ASSERT_EQ (audio.getNumSamples(), exports.front().getNumSamples());
        // The echo's centre against the dry burst's: 200 ms, give or take the
        // wow's share of it and a sample.
        const int delayFrames = static_cast<int> (0.2 * sampleRate);
        const double dry = energyCentre (audio, 0, burstStart, burstStart + burstFrames);
        const double echo = energyCentre (audio, 0, burstStart + delayFrames - burstFrames, burstStart + delayFrames + 2 * burstFrames);
        EXPECT_NEAR ((echo - dry) / sampleRate, 0.2, wowShare * 0.2 + 0.5e-3) << file.getFileName();
    }
    for (const size_t other : { 1u, 2u })
    {
        const auto [largest, largestAt] = largestDifference (exports[0], exports[other]);
        EXPECT_LE (largest, 1e-9) << "export " << other << ", at frame " << largestAt;
    }
}

// Ardour once exported pure silence now and then from sessions with the
// VST3 in them: ten sessions in a row, each with sound.
// (tools/ardour-stress.sh runs more of them, under load, through
// VARNELLE_DAW_SESSIONS.)
TEST_F (ArdourSession, TenVst3SessionsInARowAreNeverSilent)
{
    sessionsInARowAreNeverSilent ("row", "insert=vst3");
}

// The same sessions with no plug-in on the track: Ardour's own rate of silent
// exports, which tools/ardour-stress.sh sets beside the VST3's. Not run by
// the suite.
TEST_F (ArdourSession, DISABLED_SessionsInARowWithoutAPlugInAreNeverSilent)
{
    sessionsInARowAreNeverSilent ("bare", "none");
}
