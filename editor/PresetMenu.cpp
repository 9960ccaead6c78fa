/*
 * Keeps text that is not strict UTF-8 out of the menu's field by hooking its label, at
 * construction and after each look change.
 */
#include "PresetMenu.h"

#include "../state/SafeXml.h"

PresetMenu::PresetMenu() { filterTheField(); }

void PresetMenu::lookAndFeelChanged()
{
    // Must run first: it makes the new label that is then hooked.
    juce::ComboBox::lookAndFeelChanged();
    filterTheField();
}

void PresetMenu::filterTheField()
{
    for (auto* child : getChildren())
        if (auto* field = dynamic_cast<juce::Label*> (child))
            field->onEditorShow = [this, field]
            {
                // The filter is a member, so false keeps the editor from deleting it.
                if (auto* editor = field->getCurrentTextEditor())
                    editor->setInputFilter (&filter, false);
            };
}

juce::String PresetMenu::StrictUtf8Filter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    // One bad sequence refuses the whole insertion.
    return safexml::isStrictUtf8 (newInput) ? newInput : juce::String();
}
