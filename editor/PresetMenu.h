#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar's editable menu. Text typed or pasted into its field is
// refused unless it is strict UTF-8: a paste from another program arrives
// unchecked, and the framework's text editor and string functions step over
// such bytes without looking (an overlong zero made them write past a
// buffer). Message thread.
class PresetMenu : public juce::ComboBox
{
public:
    PresetMenu();

    // The framework makes the menu a new field whenever the look changes.
    void lookAndFeelChanged() override;

private:
    struct StrictUtf8Filter : juce::TextEditor::InputFilter
    {
        juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;
    } filter;

    void filterTheField();
};
