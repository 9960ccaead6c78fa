#include "AudioThread.h"
#include "../state/StateTestSupport.h"

#include "state/PresetBarModel.h"

#include <gtest/gtest.h>

#include <thread>

// What hosts do from their message thread while the audio thread processes.
// Each test checks its outcome here; run under ThreadSanitizer
// (scripts/thread-sanitized-tests.sh) they also show that nothing races.
using namespace testsupport;

namespace
{
juce::MemoryBlock saveState (CorvaneProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}
} // namespace

TEST (ThreadedHost, AutomationFromAnotherThreadWhileProcessing)
{
    CorvaneProcessor processor;
    AudioThread audio (processor);

    // A host's automation thread, sweeping every parameter over its whole
    // range (the sync changes run the division listener on this thread).
    std::thread automation ([&processor]
    {
        const auto& parameters = processor.getParameters();
        for (int step = 0; step < 400; ++step)
            for (int k = 0; k < parameters.size(); ++k)
                parameters[k]->setValueNotifyingHost (static_cast<float> ((step * 7 + k * 3) % 11) / 10.0f);
    });
    // The message thread at the same time: the editor's kind of changes.
    for (int step = 0; step < 200; ++step)
    {
        set (processor, ID::time, 80.0f + static_cast<float> (step));
        processor.lastSyncDivision.exchange (1 + step % 8);
    }
    automation.join();
    audio.waitForBlocks (4);

    EXPECT_TRUE (audio.allOutputFinite());
    const int division = processor.lastSyncDivision.load();
    EXPECT_TRUE (division >= 1 && division <= 8) << division;
}

TEST (ThreadedHost, StateSavedAndRestoredWhileProcessing)
{
    // Two states far apart.
    CorvaneProcessor source;
    set (source, ID::time, 612.0f);
    set (source, ID::burn, 80.0f);
    set (source, ID::sync, 3.0f);
    const auto first = saveState (source);
    // FREE, returning to another division: a block still running on the
    // first state's division must not overwrite the one restored here.
    set (source, ID::sync, 0.0f);
    set (source, ID::time, 95.0f);
    set (source, ID::mix, 10.0f);
    source.lastSyncDivision.exchange (7);
    set (source, ID::pingPong, 1.0f);
    const auto second = saveState (source);

    CorvaneProcessor processor;
    AudioThread audio (processor);
    for (int round = 0; round < 100; ++round)
    {
        restore (processor, round % 2 == 0 ? first : second);
        audio.waitForBlocks (1);
        // A save never sees a half-replaced tree: it is exactly the state restored.
        EXPECT_EQ (saveState (processor), round % 2 == 0 ? first : second) << "round " << round;
    }
    EXPECT_TRUE (audio.allOutputFinite());
}

TEST (ThreadedHost, TwoInstancesSavingAndDeletingPresetsAtOnce)
{
    // Two instances in two hosts share one user preset file; each host's
    // message thread is played by a thread of its own. Every save and delete
    // reads the file and writes it anew.
    TempFolder temp;
    const auto file = temp.file ("Corvane").getChildFile ("UserPresets.xml");

    auto instance = [&file] (const juce::String& prefix)
    {
        CorvaneProcessor processor;
        PresetBarModel model (processor, file);
        model.loadPresets();
        for (int round = 0; round < 40; ++round)
        {
            set (processor, ID::time, 100.0f + static_cast<float> (round));
            model.saveCurrentAsPreset (prefix + " kept " + juce::String (round), -1);
            EXPECT_TRUE (model.deletePreset (model.saveCurrentAsPreset (prefix + " dropped", -1)));
        }
    };
    std::thread other (instance, "B");
    instance ("A");
    other.join();

    // Each save replaced the file whole under the file's lock, so every read
    // in either instance found a readable file, nothing was set aside as
    // unreadable, no temporary is left, and no save lost another's presets:
    // every kept one is there with the values it was saved with.
    const auto contents = readUserPresetFile (file);
    ASSERT_EQ (contents.status, UserPresetFileContents::Status::read);
    auto files = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*");
    files.removeFirstMatchingValue (file.getSiblingFile (".UserPresets.xml.lock"));
    EXPECT_EQ (files, juce::Array<juce::File> { file });
    EXPECT_EQ (contents.presets.size(), 80u);
    for (const auto& preset : contents.presets)
    {
        ASSERT_TRUE (preset.name.matchesWildcard ("? kept *", false)) << preset.name;
        EXPECT_EQ (preset.values[0], 100.0f + preset.name.fromLastOccurrenceOf (" ", false, false).getFloatValue())
            << preset.name;
    }
}
