#include "StateTestSupport.h"

#include "state/PresetBarModel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>

// Several processes, each one plug-in instance, saving and deleting presets
// in the one user preset file at the same time (preset-save-worker), as a
// user with two hosts open does.

using namespace testsupport;

namespace
{
struct Worker
{
    juce::ChildProcess process;
    bool started = false;
};

// What the workers said they did, and what the file holds afterwards.
struct Outcome
{
    std::set<juce::String> saved, deleted, failed;
};

void collect (const juce::String& output, Outcome& outcome)
{
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto verb = line.upToFirstOccurrenceOf (" ", false, false);
        const auto name = line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (":", false, false);
        if (verb == "saved")
            outcome.saved.insert (name);
        else if (verb == "deleted")
            outcome.deleted.insert (name);
        else if (verb == "failed")
            outcome.failed.insert (line);
    }
}

std::set<juce::String> namesInFile (const juce::File& file)
{
    std::set<juce::String> names;
    for (const auto& preset : readUserPresetFile (file).presets)
        names.insert (preset.name);
    return names;
}

juce::Array<juce::File> temporariesBeside (const juce::File& file)
{
    return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".UserPresets-*.tmp");
}

// The worker's first report, read as it is flushed: after it, the worker is
// in its loop of saves. Starting takes it from some tens of milliseconds to
// over a second (a loaded machine, an emulated worker in a cross build).
juce::String firstLineOf (juce::ChildProcess& worker)
{
    juce::String line;
    char c = 0;
    while (worker.readProcessOutput (&c, 1) == 1 && c != '\n')
        line += c;
    return line;
}
} // namespace

TEST (PresetRace, SavesAndDeletesFromSeveralProcessesLoseNothingReportedDone)
{
    TempFolder temp;
    const auto file = temp.file ("Corvane").getChildFile ("UserPresets.xml");

    // Four instances saving 25 presets each, every fifth deleted again; and
    // two single saves started together, the commonest case.
    struct Round { int workers, count, deleteEvery; };
    for (const auto round : { Round { 2, 1, 0 }, Round { 4, 25, 5 } })
    {
        SCOPED_TRACE (juce::String (round.workers) + " workers");
        file.deleteFile();
        std::vector<Worker> workers (static_cast<size_t> (round.workers));
        for (size_t w = 0; w < workers.size(); ++w)
            workers[w].started = workers[w].process.start (juce::StringArray { VARNELLE_PRESET_WORKER, file.getFullPathName(),
                                                                                 "P" + juce::String (w), juce::String (round.count),
                                                                                 juce::String (round.deleteEvery) },
                                                           juce::ChildProcess::wantStdOut);
        Outcome outcome;
        for (auto& worker : workers)
        {
            ASSERT_TRUE (worker.started);
            collect (worker.process.readAllProcessOutput(), outcome);
            EXPECT_EQ (worker.process.getExitCode(), 0u);
        }

        EXPECT_TRUE (outcome.failed.empty()) << *outcome.failed.begin();
        EXPECT_EQ (outcome.saved.size(), static_cast<size_t> (round.workers * round.count));
        std::set<juce::String> expected;
        for (const auto& name : outcome.saved)
            if (outcome.deleted.count (name) == 0)
                expected.insert (name);
        EXPECT_EQ (namesInFile (file), expected);
        EXPECT_TRUE (temporariesBeside (file).isEmpty());
    }
}

TEST (PresetRace, AProcessKilledWhileSavingLeavesTheFileWholeAndItsTemporaryGoesWithTheNextSave)
{
    TempFolder temp;
    const auto file = temp.file ("Corvane").getChildFile ("UserPresets.xml");
    file.getParentDirectory().createDirectory();
    // What a save killed between writing and renaming leaves behind.
    file.getSiblingFile (".UserPresets-0123456789abcdef0123456789abcdef.tmp").replaceWithText ("<half");
    const auto someoneElses = file.getSiblingFile (".UserPresets-notours.tmp");
    someoneElses.replaceWithText ("keep");

    juce::Random random (25);
    for (int kill = 0; kill < 12; ++kill)
    {
        juce::ChildProcess worker;
        ASSERT_TRUE (worker.start (juce::StringArray { VARNELLE_PRESET_WORKER, file.getFullPathName(), "K" + juce::String (kill), "500" },
                                   juce::ChildProcess::wantStdOut));
        // Killed some way into its saves, not before its first: a fixed delay
        // from the start killed a slow-starting worker before it had written
        // anything, and the first round then found no file at all.
        ASSERT_EQ (firstLineOf (worker), "saved K" + juce::String (kill) + " 1") << "kill " << kill;
        juce::Thread::sleep (random.nextInt (150));
        worker.kill();
        worker.waitForProcessToFinish (5000);
        EXPECT_EQ (readUserPresetFile (file).status, UserPresetFileContents::Status::read) << "after kill " << kill;
    }

    CorvaneProcessor processor;
    PresetBarModel model (processor, file);
    model.loadPresets();
    const auto before = namesInFile (file);
    ASSERT_GE (model.saveCurrentAsPreset ("AFTER THE KILLS", -1), 0) << model.getFailureMessage();

    auto after = namesInFile (file);
    EXPECT_EQ (after.erase ("AFTER THE KILLS"), 1u);
    EXPECT_EQ (after, before);
    EXPECT_EQ (temporariesBeside (file).size(), 1);
    EXPECT_TRUE (someoneElses.existsAsFile());
}
