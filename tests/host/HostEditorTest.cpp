#include "HostTestSupport.h"

// The plug-in window as a DAW opens it. These tests need a display: CTest
// runs them apart from the others, inside tests/with-display.sh.

// The framework's own step of its message loop (the public loop functions
// need modal loops switched on, which the host library leaves off).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

// Opens the plug-in's editor in a window of its own, lets the framework
// embed the plug-in's view, and returns the editor's size.
juce::Rectangle<int> openEditor (host::HostedPlugin& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.processor().createEditorIfNeeded());
    if (editor == nullptr)
        return {};
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    runMessageLoop (500);
    const auto bounds = editor->getLocalBounds();
    editor = nullptr;
    runMessageLoop (100);
    return bounds;
}
} // namespace

TEST (HostEditor, OpensAtItsFixedSizeThroughTheVst3AndTheLv2)
{
    auto vst3 = loadBuiltPlugin();
    auto lv2 = loadBuiltLv2();
    ASSERT_TRUE (vst3 != nullptr && lv2 != nullptr);
    ASSERT_TRUE (lv2->processor().hasEditor());

    // The editor's fixed 760 x 760 pixels, in either format.
    EXPECT_EQ (openEditor (*vst3), juce::Rectangle<int> (760, 760));
    EXPECT_EQ (openEditor (*lv2), juce::Rectangle<int> (760, 760));
}
