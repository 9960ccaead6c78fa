#include "EditorFixture.h"
#include "LiveAllocations.h"

namespace
{
// Opens the processor's editor in a window, lets it run a few ticks, closes it.
void openAndClose (CorvaneProcessor& processor)
{
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<CorvaneEditor*> (editor.get()), nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpMessages (120);
    }
    pumpMessages (30);
}
} // namespace

TEST (EditorLifetime, OpeningAndClosingLeavesNothingBehind)
{
    if (! liveAllocations::counted())
        GTEST_SKIP() << "the sanitizer's allocator replaces operator new in this build; LeakSanitizer checks instead";
    CorvaneProcessor processor;

    // The first windows fill the framework's caches (fonts, images, the
    // desktop's peers); after that every window must give back all it took.
    openAndClose (processor);
    openAndClose (processor);
    const auto before = liveAllocations::count();

    for (int i = 0; i < 4; ++i)
        openAndClose (processor);

    EXPECT_EQ (liveAllocations::count() - before, 0);
}
