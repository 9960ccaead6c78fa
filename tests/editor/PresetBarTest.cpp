#include "EditorFixture.h"

#include "state/FactoryPresets.h"
#include "state/UserPresetStore.h"

#include <array>

namespace
{
const juce::String factoryMarker = juce::String::charToString (0x25CF);
const juce::String userMarker = juce::String::charToString (0x25CB);

// Each test starts without a user preset file and leaves none behind.
class PresetBarTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        userPresetFile().deleteRecursively();
        EditorFixture::SetUp();
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        userPresetFile().deleteRecursively();
    }

    void reopen()
    {
        close();
        open();
    }

    juce::ComboBox& menu() { return editor->presetMenu; }

    std::array<float, ID::count> liveValues() const
    {
        std::array<float, ID::count> values {};
        for (int i = 0; i < ID::count; ++i)
            values[static_cast<std::size_t> (i)] = live (ID::all[i]);
        return values;
    }

    juce::String currentPresetName() const
    {
        return processor.parameters.state.getProperty ("currentPresetName").toString();
    }

    // Text typed into the menu's field, with the change notification of Enter.
    void typeName (const juce::String& text) { menu().setText (text, juce::sendNotificationSync); }
};
} // namespace

TEST_F (PresetBarTest, FreshInstanceOpensWithNothingSelected)
{
    EXPECT_EQ (menu().getNumItems(), factoryPresetCount);
    EXPECT_EQ (menu().getSelectedId(), 0);
    EXPECT_EQ (menu().getText(), "");
    EXPECT_EQ (menu().getTextWhenNothingSelected(), "PRESETS");
    EXPECT_TRUE (menu().isTextEditable());
    EXPECT_FALSE (editor->deleteButton.isEnabled());
    EXPECT_EQ (menu().getItemText (0), factoryMarker + " 01 HELLO POND");
}

TEST_F (PresetBarTest, OpeningSelectsTheCurrentPresetWithoutApplyingIt)
{
    processor.setCurrentPresetName ("01 hello pond");
    const auto before = liveValues();

    reopen();
    EXPECT_EQ (menu().getSelectedId(), 1);
    EXPECT_EQ (menu().getText(), factoryMarker + " 01 HELLO POND");
    EXPECT_EQ (liveValues(), before);
    EXPECT_FALSE (editor->deleteButton.isEnabled());
}

TEST_F (PresetBarTest, SteppingAppliesAndShowsThePreset)
{
    click (editor->nextButton);
    EXPECT_EQ (menu().getSelectedId(), 1);
    EXPECT_EQ (currentPresetName(), "01 HELLO POND");
    EXPECT_EQ (live (ID::echo), 38.0f);

    // The controls without attachments follow at once, not on the next tick.
    EXPECT_EQ (live (ID::sync), 3.0f);
    EXPECT_TRUE (editor->syncButton.getToggleState());
    EXPECT_EQ (editor->knobValueLabels[0].getText(), "1/8");
    EXPECT_TRUE (editor->squishButtons[0].getToggleState());
    EXPECT_FALSE (editor->deleteButton.isEnabled());

    click (editor->previousButton);
    EXPECT_EQ (menu().getSelectedId(), factoryPresetCount);
    EXPECT_EQ (currentPresetName(), factoryPresets.back().name);

    click (editor->nextButton);
    EXPECT_EQ (menu().getSelectedId(), 1);

    menu().setSelectedId (0, juce::dontSendNotification);
    click (editor->previousButton);
    EXPECT_EQ (menu().getSelectedId(), factoryPresetCount);
}

TEST_F (PresetBarTest, SaveMakesAUserPresetThatDeleteRemoves)
{
    click (editor->nextButton);
    hostSets (ID::echo, 77.0f);

    // A factory preset selected and the field untouched: a new user preset.
    click (editor->saveButton);
    ASSERT_EQ (menu().getNumItems(), factoryPresetCount + 1);
    EXPECT_EQ (menu().getSelectedId(), factoryPresetCount + 1);
    EXPECT_EQ (menu().getText(), userMarker + " USER 1");
    EXPECT_EQ (currentPresetName(), "USER 1");
    EXPECT_TRUE (editor->deleteButton.isEnabled());
    EXPECT_TRUE (userPresetFile().existsAsFile());

    // Typed text names the preset; typing disables DELETE until saved.
    typeName ("  Bass  ");
    EXPECT_EQ (menu().getSelectedItemIndex(), -1);
    EXPECT_FALSE (editor->deleteButton.isEnabled());
    click (editor->saveButton);
    EXPECT_EQ (menu().getText(), userMarker + " Bass");
    EXPECT_EQ (menu().getNumItems(), factoryPresetCount + 2);
    EXPECT_TRUE (editor->deleteButton.isEnabled());

    // The new preset is listed again by the next window, selected but not deletable yet.
    reopen();
    EXPECT_EQ (menu().getNumItems(), factoryPresetCount + 2);
    EXPECT_EQ (menu().getText(), userMarker + " Bass");
    EXPECT_FALSE (editor->deleteButton.isEnabled());

    // Choosing it applies it and enables DELETE.
    hostSets (ID::echo, 10.0f);
    menu().setSelectedId (factoryPresetCount + 1, juce::sendNotificationSync);
    EXPECT_EQ (live (ID::echo), 77.0f);
    ASSERT_TRUE (editor->deleteButton.isEnabled());

    click (editor->deleteButton);
    EXPECT_EQ (menu().getNumItems(), factoryPresetCount + 1);
    EXPECT_EQ (menu().getSelectedId(), 0);
    EXPECT_EQ (menu().getText(), "");
    EXPECT_FALSE (processor.parameters.state.hasProperty ("currentPresetName"));
    EXPECT_FALSE (editor->deleteButton.isEnabled());

    reopen();
    EXPECT_EQ (menu().getNumItems(), factoryPresetCount + 1);
    EXPECT_EQ (menu().getItemText (factoryPresetCount), userMarker + " Bass");
}

TEST_F (PresetBarTest, DeleteLeavesFactoryPresetsAlone)
{
    click (editor->nextButton);
    click (editor->deleteButton);
    editor->deleteSelectedPreset(); // as a click would, were the button not disabled
    EXPECT_EQ (menu().getNumItems(), factoryPresetCount);
    EXPECT_EQ (menu().getSelectedId(), 1);
    EXPECT_EQ (currentPresetName(), "01 HELLO POND");
}

TEST_F (PresetBarTest, AUserPresetNamedLikeAFactoryOneIsListedBesideIt)
{
    typeName ("01 HELLO POND");
    click (editor->saveButton);
    EXPECT_EQ (menu().getItemText (0), factoryMarker + " 01 HELLO POND");
    EXPECT_EQ (menu().getItemText (factoryPresetCount), userMarker + " 01 HELLO POND");

    // The factory entry wins when a window opens on that name.
    reopen();
    EXPECT_EQ (menu().getSelectedId(), 1);
}

// A save that writes nothing says so beside the menu, adds nothing to it and
// keeps the typed name; the next save that works takes the message away.
TEST_F (PresetBarTest, AFailedSaveIsShownAndListsNothingNew)
{
    EXPECT_FALSE (editor->presetMessage.isVisible());
    userPresetFile().createDirectory();

    typeName ("Bass");
    click (editor->saveButton);
    EXPECT_TRUE (editor->presetMessage.isVisible());
    EXPECT_EQ (editor->presetMessage.getText(), "NOT SAVED: THE FILE IS A FOLDER");
    EXPECT_EQ (menu().getNumItems(), factoryPresetCount);
    EXPECT_EQ (menu().getText(), "Bass");
    EXPECT_FALSE (editor->deleteButton.isEnabled());
    EXPECT_EQ (currentPresetName(), "");

    userPresetFile().deleteRecursively();
    click (editor->saveButton);
    EXPECT_FALSE (editor->presetMessage.isVisible());
    EXPECT_EQ (menu().getText(), userMarker + " Bass");
    EXPECT_TRUE (editor->deleteButton.isEnabled());
}

// Text that is not strict UTF-8 (a paste from another program) never enters
// the field; typed text does.
TEST_F (PresetBarTest, TheFieldRefusesTextThatIsNotStrictUtf8)
{
    menu().showEditor();
    pumpMessages();
    auto* label = dynamic_cast<juce::Label*> (menu().getChildComponent (0));
    ASSERT_NE (label, nullptr);
    auto* field = label->getCurrentTextEditor();
    ASSERT_NE (field, nullptr);

    for (const char* bytes : { "\r\r\xc0\x80\rBass", "Bass\xe2\x82", "\xed\xa0\x80" })
        field->insertTextAtCaret (juce::String (juce::CharPointer_UTF8 (bytes)));
    EXPECT_EQ (field->getText(), "");

    field->insertTextAtCaret (juce::String::fromUTF8 ("Teich \xc3\xbc"));
    EXPECT_EQ (field->getText(), juce::String::fromUTF8 ("Teich \xc3\xbc"));
}
