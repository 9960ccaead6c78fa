// The preset bar's widgets: the editable menu and the "<", ">", "SAVE" and
// "DELETE" buttons. What they do lives in PresetBarModel; this wires the
// widgets to it. Message thread.

#include "CorvaneEditor.h"

#include "CorvaneColours.h"

#include "../state/SafeXml.h"

void CorvaneEditor::setUpPresetBar()
{
    presetMenu.setEditableText (true);
    presetMenu.setTextWhenNothingSelected ("PRESETS");
    presetMenu.setColour (juce::ComboBox::backgroundColourId, juce::Colour (CorvaneColours::presetPaper));
    presetMenu.setColour (juce::ComboBox::textColourId, juce::Colour (CorvaneColours::ink));
    presetMenu.setColour (juce::ComboBox::outlineColourId, juce::Colour (CorvaneColours::presetOutline));
    presetMenu.setColour (juce::ComboBox::arrowColourId, juce::Colour (CorvaneColours::ink));
    addAndMakeVisible (presetMenu);

    for (auto* button : { &previousButton, &nextButton, &saveButton, &deleteButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (CorvaneColours::presetPaper));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (CorvaneColours::background));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (CorvaneColours::ink));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (CorvaneColours::ink));
        addAndMakeVisible (button);
    }

    // Two lines fit beside the menu; the tooltip names the file.
    presetMessage.setFont (juce::Font (11.0f, juce::Font::bold));
    presetMessage.setJustificationType (juce::Justification::centredLeft);
    presetMessage.setMinimumHorizontalScale (0.8f);
    presetMessage.setColour (juce::Label::backgroundColourId, juce::Colour (CorvaneColours::presetPaper));
    presetMessage.setColour (juce::Label::textColourId, juce::Colour (CorvaneColours::ink));
    presetMessage.setBorderSize ({ 1, 4, 1, 4 });
    addChildComponent (presetMessage);

    presetBar.onSquishApplied = [this] { refreshSquishButtons(); };
    presetBar.onSyncApplied = [this] { refreshTimeKnob(); };

    // Shows the current preset without applying it: the parameters already
    // hold the state the host restored.
    refreshPresetMenu (presetBar.loadPresets());

    presetMenu.onChange = [this] { applySelectedPreset(); };
    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (+1); };
    saveButton.onClick = [this] { saveCurrentAsPreset(); };
    deleteButton.onClick = [this] { deleteSelectedPreset(); };

    deleteButton.setEnabled (false);
}

void CorvaneEditor::refreshPresetMenu (int position)
{
    presetMenu.clear (juce::dontSendNotification);

    const auto texts = presetBar.menuItemTexts();
    for (int i = 0; i < texts.size(); ++i)
        presetMenu.addItem (texts[i], i + 1);

    presetMenu.setSelectedId (presetBar.isValidPosition (position) ? position + 1 : 0, juce::dontSendNotification);
}

void CorvaneEditor::applySelectedPreset()
{
    // -1 both for no selection and for typed text that no longer matches the item.
    const int index = presetMenu.getSelectedItemIndex();
    if (index < 0)
    {
        deleteButton.setEnabled (false);
        return;
    }

    presetBar.applyPreset (index);
    deleteButton.setEnabled (presetBar.isUserPreset (index));
}

void CorvaneEditor::stepPreset (int step)
{
    const int target = presetBar.stepTarget (presetMenu.getSelectedItemIndex(), step);
    if (target >= 0)
        presetMenu.setSelectedId (target + 1, juce::sendNotificationSync);
}

void CorvaneEditor::saveCurrentAsPreset()
{
    const int position = presetBar.saveCurrentAsPreset (presetMenu.getText(), presetMenu.getSelectedItemIndex());
    showPresetFailure();
    if (position < 0)
    {
        // Nothing was written: the menu lists the file as it is, and a name
        // the user typed stays in the field for another try.
        const auto typed = presetMenu.getText();
        refreshPresetMenu (presetBar.positionOfCurrentPreset());
        if (presetMenu.getText() != typed && safexml::isStrictUtf8 (typed))
            presetMenu.setText (typed, juce::dontSendNotification);
        deleteButton.setEnabled (presetBar.isUserPreset (presetMenu.getSelectedItemIndex()));
        return;
    }

    refreshPresetMenu (position);
    deleteButton.setEnabled (true);
}

void CorvaneEditor::deleteSelectedPreset()
{
    const bool deleted = presetBar.deletePreset (presetMenu.getSelectedItemIndex());
    showPresetFailure();
    if (! deleted)
    {
        // A failed write keeps the entry, current and selected as before.
        if (presetBar.getFailureMessage().isNotEmpty())
        {
            refreshPresetMenu (presetBar.positionOfCurrentPreset());
            deleteButton.setEnabled (presetBar.isUserPreset (presetMenu.getSelectedItemIndex()));
        }
        return;
    }

    refreshPresetMenu (-1);
    deleteButton.setEnabled (false);
}

void CorvaneEditor::showPresetFailure()
{
    const auto& message = presetBar.getFailureMessage();
    presetMessage.setText (message, juce::dontSendNotification);
    presetMessage.setTooltip (message.isEmpty() ? juce::String() : presetBar.getPresetFile().getFullPathName());
    presetMessage.setVisible (message.isNotEmpty());
}
