/*
 * Tests one knob that edits two parameters: the delay time in milliseconds while sync is off, and
 * the note division while it is on. The sync button switches the mode, and the knob's range, value
 * and label must follow. Changes come from the user, through click, turnTo and MouseDriver, or
 * from the host, through hostSets followed by tick. The processor's lastSyncDivision remembers the
 * division while sync is off, and a drag in progress holds back a mode change until the mouse is
 * released.
 */
#include "EditorFixture.h"

#include <limits>

namespace
{
class TimeKnobTest : public EditorFixture
{
protected:
    juce::Slider& knob() { return editor->timeKnob; }
    juce::String knobLabel() { return editor->knobValueLabels[0].getText(); }
    juce::Point<float> knobCentre() { return knob().getLocalBounds().getCentre().toFloat(); }

    // Moves the knob as a value change outside a drag (keyboard, accessibility).
    void turnTo (double value) { knob().setValue (value, juce::sendNotificationSync); }
};

// Records every value the host is told for one parameter.
struct ValueRecorder : juce::AudioProcessorParameter::Listener
{
    explicit ValueRecorder (juce::RangedAudioParameter& watched) : parameter (watched) { parameter.addListener (this); }
    ~ValueRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float normalised) override
    {
        // Kept in the parameter's own units, not as the normalised 0 to 1 value. The start value
        // is the largest float, so the first change always replaces it.
        lowest = std::min (lowest, parameter.convertFrom0to1 (normalised));
        ++changes;
    }
    void parameterGestureChanged (int, bool) override {}

    juce::RangedAudioParameter& parameter;
    float lowest = std::numeric_limits<float>::max();
    int changes = 0;
};
} // namespace

TEST_F (TimeKnobTest, NewInstanceOpensInFreeModeAt300Ms)
{
    EXPECT_FALSE (editor->syncButton.getToggleState());
    EXPECT_EQ (knob().getValue(), 300.0);
    EXPECT_EQ (knob().getMinimum(), 80.0);
    EXPECT_EQ (knob().getMaximum(), 800.0);
    EXPECT_EQ (knobLabel(), "300 ms");
}

TEST_F (TimeKnobTest, TickingSyncSetsQuarterAndUntickingRestoresTheFreeTime)
{
    // Differs from the default of 300, so restoring the free time can be told from resetting it.
    turnTo (455.0);
    ASSERT_EQ (live (ID::time), 455.0f);

    click (editor->syncButton);
    EXPECT_EQ (live (ID::sync), 5.0f);
    EXPECT_TRUE (editor->syncButton.getToggleState());
    EXPECT_EQ (knob().getValue(), 5.0);
    EXPECT_EQ (knobLabel(), "1/4");
    EXPECT_EQ (live (ID::time), 455.0f);

    click (editor->syncButton);
    EXPECT_EQ (live (ID::sync), 0.0f);
    EXPECT_FALSE (editor->syncButton.getToggleState());
    EXPECT_EQ (knob().getValue(), 455.0);
    EXPECT_EQ (knobLabel(), "455 ms");
}

TEST_F (TimeKnobTest, SyncPositionsStepThroughTheDivisionsByLength)
{
    click (editor->syncButton);

    // Knob positions run by note length, but parameter indices do not: dotted 1/16 has index 8,
    // the last, yet sits at position 2 between 1/16 (index 2) and 1/8 (index 3). Index 0 means
    // free mode and has no position, so position 0 is index 1.
    const struct
    {
        double position;
        float syncIndex;
        const char* text;
    } cases[] = { { 0, 1, "1/32" },       { 1, 2, "1/16" },       { 2, 8, "1/16 dotted" }, { 3, 3, "1/8" },
                  { 4, 4, "1/8 dotted" }, { 5, 5, "1/4" },        { 6, 6, "1/4 dotted" },  { 7, 7, "1/2" } };

    for (const auto& c : cases)
    {
        turnTo (c.position);
        EXPECT_EQ (live (ID::sync), c.syncIndex) << c.text;
        EXPECT_EQ (knobLabel(), c.text);
        // The processor remembers the parameter index, not the knob position; the two differ at
        // positions 0 to 2.
        EXPECT_EQ (processor.lastSyncDivision.load(), static_cast<int> (c.syncIndex)) << c.text;
    }
}

TEST_F (TimeKnobTest, TickingAgainReturnsToTheLastDivision)
{
    click (editor->syncButton);
    turnTo (4.0); // "1/8 dotted"
    click (editor->syncButton);
    ASSERT_EQ (live (ID::sync), 0.0f);
    EXPECT_EQ (processor.lastSyncDivision.load(), 4);

    // Ticking now brings back the remembered division instead of the 1/4 that a new instance
    // starts with.
    click (editor->syncButton);
    EXPECT_EQ (live (ID::sync), 4.0f);
    EXPECT_EQ (knobLabel(), "1/8 dotted");
}

TEST_F (TimeKnobTest, HostChangeOfSyncShowsWithinOneTick)
{
    hostSets (ID::sync, 8.0f);
    tick();
    EXPECT_TRUE (editor->syncButton.getToggleState());
    EXPECT_EQ (knob().getValue(), 2.0);
    EXPECT_EQ (knobLabel(), "1/16 dotted");
    EXPECT_EQ (processor.lastSyncDivision.load(), 8);

    hostSets (ID::sync, 0.0f);
    // Both changes arrive before a single tick, which must pick up the new mode and the new time
    // together.
    hostSets (ID::time, 612.0f);
    tick();
    EXPECT_FALSE (editor->syncButton.getToggleState());
    EXPECT_EQ (knobLabel(), "612 ms");
    // Sync going to 0 must not overwrite the memory, or the next tick of the button would have no
    // division to return to.
    EXPECT_EQ (processor.lastSyncDivision.load(), 8);
}

TEST_F (TimeKnobTest, DragWritesTimeInsideOneGesture)
{
    GestureCounter timeGestures (*processor.parameters.getParameter (ID::time));
    MouseDriver mouse (knob());

    mouse.down (knobCentre());
    EXPECT_EQ (timeGestures.begun, 1);
    mouse.dragTo (knobCentre() + juce::Point<float> (25.0f, 0.0f)); // a tenth of the default 250-pixel drag
    // The range is 800 - 80 = 720 ms, and a tenth of it is 72 ms: 300 + 72 = 372.
    EXPECT_EQ (live (ID::time), 372.0f);
    EXPECT_EQ (knobLabel(), "372 ms");
    EXPECT_EQ (timeGestures.ended, 0);

    mouse.up (knobCentre() + juce::Point<float> (25.0f, 0.0f));
    EXPECT_EQ (timeGestures.begun, 1);
    EXPECT_EQ (timeGestures.ended, 1);
}

TEST_F (TimeKnobTest, HostChangeOfSyncDuringADragWaitsForItsEnd)
{
    GestureCounter timeGestures (*processor.parameters.getParameter (ID::time));
    GestureCounter syncGestures (*processor.parameters.getParameter (ID::sync));
    MouseDriver mouse (knob());

    mouse.down (knobCentre());
    hostSets (ID::sync, 3.0f);
    tick();
    EXPECT_FALSE (editor->syncButton.getToggleState());
    EXPECT_EQ (knob().getMaximum(), 800.0);
    EXPECT_EQ (knobLabel(), "300 ms");

    // The mode changed behind the drag: moving on writes nothing.
    mouse.dragTo (knobCentre() + juce::Point<float> (25.0f, 0.0f));
    EXPECT_EQ (live (ID::time), 300.0f);
    EXPECT_EQ (live (ID::sync), 3.0f);

    // The release closes the time gesture opened by the press and applies the waiting mode at
    // once, with no further tick. Showing the host's change is not a user edit, so sync gets no
    // gesture.
    mouse.up (knobCentre() + juce::Point<float> (25.0f, 0.0f));
    EXPECT_EQ (timeGestures.begun, 1);
    EXPECT_EQ (timeGestures.ended, 1);
    EXPECT_EQ (syncGestures.begun, 0);
    EXPECT_TRUE (editor->syncButton.getToggleState());
    EXPECT_EQ (knobLabel(), "1/8");
}

TEST_F (TimeKnobTest, KnobNeverWritesSyncOff)
{
    click (editor->syncButton);
    // Attached after the click, so switching sync on is not among the recorded changes.
    ValueRecorder syncValues (*processor.parameters.getParameter (ID::sync));
    MouseDriver mouse (knob());

    mouse.down (knobCentre());
    // Goes far past the lower end of the knob. The lowest position must still write index 1,
    // because 0 would switch sync off from under the user's hand.
    mouse.dragTo (knobCentre() + juce::Point<float> (-600.0f, 600.0f));
    mouse.up (knobCentre() + juce::Point<float> (-600.0f, 600.0f));
    turnTo (-3.0);

    EXPECT_GT (syncValues.changes, 0);
    EXPECT_EQ (syncValues.lowest, 1.0f);
    EXPECT_EQ (live (ID::sync), 1.0f);
    EXPECT_EQ (knobLabel(), "1/32");
}

TEST_F (TimeKnobTest, ClosingTheWindowDuringADragEndsItsGesture)
{
    GestureCounter timeGestures (*processor.parameters.getParameter (ID::time));
    MouseDriver mouse (knob());

    mouse.down (knobCentre());
    mouse.dragTo (knobCentre() + juce::Point<float> (0.0f, -10.0f));
    ASSERT_EQ (timeGestures.begun, 1);
    ASSERT_EQ (timeGestures.ended, 0);

    // No mouse release will follow, so closing has to end the gesture; otherwise the host would go
    // on treating the parameter as held.
    close();
    EXPECT_EQ (timeGestures.ended, 1);
}
