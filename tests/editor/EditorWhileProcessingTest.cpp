#include "AudioThread.h"
#include "EditorFixture.h"

#include <thread>

// A host opens and closes the editor window while its audio thread processes
// and its automation changes parameters; run under ThreadSanitizer
// (scripts/thread-sanitized-tests.sh) this also shows that nothing races.
TEST (EditorWhileProcessing, OpeningAndClosingWhileProcessingAndAutomating)
{
    CorvaneProcessor processor;
    AudioThread audio (processor);

    std::atomic<bool> stop { false };
    std::thread automation ([&]
    {
        auto* time = processor.parameters.getParameter (ID::time);
        auto* sync = processor.parameters.getParameter (ID::sync);
        for (int step = 0; ! stop.load(); ++step)
        {
            time->setValueNotifyingHost (static_cast<float> (step % 100) / 100.0f);
            sync->setValueNotifyingHost (static_cast<float> (step % 9) / 8.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpMessages (150);
        editor.reset();
        pumpMessages (20);
    }
    stop.store (true);
    automation.join();
    audio.waitForBlocks (4);

    EXPECT_TRUE (audio.allOutputFinite());
    const int division = processor.lastSyncDivision.load();
    EXPECT_TRUE (division >= 1 && division <= 8) << division;
}
