/*
 * Works the editor's controls from both sides, the user's and the host's, and compares what they
 * show with the live parameter values. Clicks and typed text go straight to the components, while
 * host changes pass through the parameter's normalised interface. Where the display is refreshed
 * by the editor's timer, a test calls tick() before it reads the labels or lamps. The fixture
 * gives each test a fresh processor and an open window, so the tests share no state.
 */
#include "EditorFixture.h"

#include "editor/FrequencyText.h"

#include <cmath>

namespace
{
using EditorControlsTest = EditorFixture;

// Must keep the order of editor->glideButtons, because lit() below pairs the two by index.
const char* const glideIds[] = { ID::glideDown, ID::glideDown2, ID::glideDown3, ID::glideUp, ID::glideUp2, ID::glideUp3 };
} // namespace

TEST_F (EditorControlsTest, ClickingAnUnlitGlideLightsItAndUnlightsTheOthers)
{
    // Checks that buttons and parameters agree, then returns the common pattern, so each call
    // tests both. Digit i stands for control i: "000010" means that only glideUp2 is on.
    auto lit = [this]
    {
        juce::String buttons, parameters;
        for (std::size_t i = 0; i < 6; ++i)
        {
            buttons << (editor->glideButtons[i].getToggleState() ? "1" : "0");
            parameters << (live (glideIds[i]) > 0.5f ? "1" : "0");
        }
        EXPECT_EQ (buttons, parameters);
        return parameters;
    };

    click (editor->glideButtons[0]);
    EXPECT_EQ (lit(), "100000");

    click (editor->glideButtons[4]);
    EXPECT_EQ (lit(), "000010");

    // Parameters stay independent: the host may turn on several at once.
    hostSets (ID::glideDown, 1.0f);
    // glideUp2 is still on from the click above, so two more make "100011". No tick comes between,
    // so the buttons have to follow the host without the timer.
    hostSets (ID::glideUp3, 1.0f);
    EXPECT_EQ (lit(), "100011");
    // One click has to clear all three lit glides, including those the host turned on.
    click (editor->glideButtons[2]);
    EXPECT_EQ (lit(), "001000");

    // A click on a lit glide turns it off and lights no other.
    click (editor->glideButtons[2]);
    EXPECT_EQ (lit(), "000000");
}

TEST_F (EditorControlsTest, SquishLampsSelectTurnOffAndFollowTheHost)
{
    // The three lamps show one parameter: 0 lights none, and a value n lights lamp n - 1.
    auto lamps = [this]
    {
        juce::String s;
        for (auto& lamp : editor->squishButtons)
            s << (lamp.getToggleState() ? "1" : "0");
        return s;
    };

    EXPECT_EQ (lamps(), "000");

    click (editor->squishButtons[1]);
    EXPECT_EQ (live (ID::squish), 2.0f);
    EXPECT_EQ (lamps(), "010");

    click (editor->squishButtons[0]);
    EXPECT_EQ (live (ID::squish), 1.0f);
    EXPECT_EQ (lamps(), "100");

    // The lamp is already lit, so this click writes 0 instead of selecting 1 again.
    click (editor->squishButtons[0]);
    EXPECT_EQ (live (ID::squish), 0.0f);
    EXPECT_EQ (lamps(), "000");

    hostSets (ID::squish, 3.0f);
    tick();
    EXPECT_EQ (lamps(), "001");
}

TEST_F (EditorControlsTest, ValueLabelsShowParameterTextsWithUnits)
{
    EXPECT_EQ (editor->knobValueLabels[1].getText(), "50.0 %");
    EXPECT_EQ (editor->knobValueLabels[2].getText(), "0.0 %");
    EXPECT_EQ (editor->knobValueLabels[3].getText(), "30.0 %");
    EXPECT_EQ (editor->outputValueLabel.getText(), "0.0 dB");

    hostSets (ID::output, -24.0f);
    EXPECT_EQ (editor->outputValueLabel.getText(), "-24.0 dB");
    hostSets (ID::output, 6.0f);
    EXPECT_EQ (editor->outputValueLabel.getText(), "6.0 dB");
    // Rounds to zero at one decimal; the text must not keep the sign and read "-0.0 dB".
    hostSets (ID::output, -0.04f);
    EXPECT_EQ (editor->outputValueLabel.getText(), "0.0 dB");

    hostSets (ID::echo, 72.5f);
    EXPECT_EQ (editor->knobValueLabels[1].getText(), "72.5 %");
}

TEST_F (EditorControlsTest, DoubleClickReturnsAttachedKnobsToTheirDefaults)
{
    struct Case
    {
        juce::Slider* knob;
        const char* id;
        float moved, expected;
    };
    // Each row moves a parameter away and names the value a double click must leave. In the last
    // row both are 640, so there the click must simply leave the value standing.
    const Case cases[] = { { &editor->mainKnobs[1], ID::echo, 90.0f, 50.0f },
                           { &editor->mainKnobs[3], ID::mix, 80.0f, 30.0f },
                           { &editor->outputKnob, ID::output, -12.0f, 0.0f },
                           { &editor->widthKnob, ID::width, 10.0f, 50.0f },
                           { &editor->jumpVolKnob, ID::jumpVol, 20.0f, 100.0f },
                           { &editor->burnSlider, ID::burn, 40.0f, 0.0f },
                           { &editor->timeKnob, ID::time, 640.0f, 640.0f } };

    for (const auto& c : cases)
    {
        hostSets (c.id, c.moved);
        tick();
        MouseDriver mouse (*c.knob);
        c.knob->mouseDoubleClick (mouse.event (c.knob->getLocalBounds().getCentre().toFloat(), false));
        EXPECT_FLOAT_EQ (live (c.id), c.expected) << c.id;
    }
}

TEST_F (EditorControlsTest, TypedFrequenciesNeverCrossTheOtherCorner)
{
    hostSets (ID::filterHp, 400.0f);
    hostSets (ID::filterLp, 5000.0f);
    tick();

    // Types as a user would. The ASSERT returns from this lambda only, so after a failure the test
    // itself goes on with its next line.
    auto type = [] (juce::Label& label, const juce::String& text)
    {
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText (text, false);
        label.hideEditor (false); // what Enter does
    };

    // 8000 lies above filterLp at 5000, so the typed value is held at 5000.
    type (editor->lowFrequencyLabel, "8000");
    EXPECT_NEAR (live (ID::filterHp), 5000.0f, 0.01f);
    // The factor leaves room for float rounding: 0.005 Hz at 5000 Hz.
    EXPECT_LE (live (ID::filterHp), live (ID::filterLp) * 1.000001f);
    EXPECT_EQ (editor->lowFrequencyLabel.getText(), formatFrequency (live (ID::filterHp)));

    // Back to 400 for the mirror case: 100 typed into the other label must stop at 400.
    hostSets (ID::filterHp, 400.0f);
    type (editor->highFrequencyLabel, "100");
    EXPECT_NEAR (live (ID::filterLp), 400.0f, 0.001f);
    EXPECT_EQ (editor->highFrequencyLabel.getText(), formatFrequency (live (ID::filterLp)));

    type (editor->highFrequencyLabel, "1500");
    EXPECT_NEAR (live (ID::filterLp), 1500.0f, 0.01f);
    EXPECT_EQ (editor->highFrequencyLabel.getText(), formatFrequency (live (ID::filterLp)));

    // Unreadable text changes nothing and shows the current value again.
    type (editor->lowFrequencyLabel, "abc");
    EXPECT_NEAR (live (ID::filterHp), 400.0f, 0.001f);
    EXPECT_EQ (editor->lowFrequencyLabel.getText(), formatFrequency (live (ID::filterHp)));
}

TEST_F (EditorControlsTest, FrequencyEditorOpensOnTheValueAndEscapeChangesNothing)
{
    hostSets (ID::filterHp, 632.457f);
    tick();
    // Read back rather than assumed to be 632.457, since the trip through the normalised range may
    // round it and the check after Escape is exact.
    const float before = live (ID::filterHp);

    auto& label = editor->lowFrequencyLabel;
    label.showEditor();
    auto* textEditor = label.getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);
    EXPECT_EQ (textEditor->getText(), "632.46");
    EXPECT_EQ (textEditor->getHighlightedRegion(), juce::Range<int> (0, 6));

    // An open editor is never overwritten by the timer.
    textEditor->setText ("1000", false);
    tick();
    // Has to come before the next read: if the label had closed its editor, textEditor would point
    // to a deleted object.
    ASSERT_EQ (label.getCurrentTextEditor(), textEditor);
    EXPECT_EQ (textEditor->getText(), "1000");

    // The key press only posts a message, so the queue must run before the editor closes. After
    // that textEditor must not be used.
    textEditor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (live (ID::filterHp), before);
    EXPECT_EQ (label.getText(), formatFrequency (before));
}

TEST_F (EditorControlsTest, InvertedCornersShowTheirGeometricMean)
{
    // The host may cross the corners, which typing cannot do. The mean is sqrt (8000 * 2000) =
    // 4000 Hz, and both labels show it.
    hostSets (ID::filterHp, 8000.0f);
    hostSets (ID::filterLp, 2000.0f);
    tick();
    const double meanHz = std::sqrt (static_cast<double> (live (ID::filterHp)) * live (ID::filterLp));
    EXPECT_NEAR (meanHz, 4000.0, 0.01);
    EXPECT_EQ (editor->lowFrequencyLabel.getText(), formatFrequency (meanHz));
    EXPECT_EQ (editor->highFrequencyLabel.getText(), formatFrequency (meanHz));
}
