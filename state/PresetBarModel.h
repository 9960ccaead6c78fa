#pragma once

#include "../engine/CorvaneProcessor.h"
#include "Preset.h"
#include "UserPresetStore.h"

#include <functional>
#include <vector>

// What the editor's preset bar does, without the widgets: the list of
// factory and user presets, applying, stepping, saving and deleting. The
// editor owns one per window, feeds it the menu's selected index (-1 for none
// or for text that no longer matches the item) and shows the positions it
// returns; a position is an index into getPresets(), whose menu item ID is
// position + 1. Talks to the processor only through its public members.
// SAVE and DELETE hold the preset file's lock (safefile::FileLock) from
// reading the file to replacing it, as every instance in every process
// shares it. Message thread.
class PresetBarModel
{
public:
    explicit PresetBarModel (CorvaneProcessor& processor, juce::File presetFile = userPresetFile());

    // Seeds the factory entries, reads the user file, and returns the position
    // of the processor's current preset (first match ignoring letter case, so
    // a factory entry wins over a user one of the same name), or -1. Applies
    // nothing: the parameters already hold the restored state.
    int loadPresets();

    const std::vector<Preset>& getPresets() const noexcept { return presets; }

    // The menu's item texts, one per entry in list order: a filled circle for
    // factory entries, an open one for user entries, a space and the name.
    juce::StringArray menuItemTexts() const;
    static juce::String menuItemText (const Preset& preset);

    int positionOfCurrentPreset() const;
    bool isValidPosition (int position) const noexcept;
    // Only these may be deleted; the editor enables DELETE from it.
    bool isUserPreset (int position) const noexcept;

    // Sets all nineteen parameters, lastSyncDivision and the current preset
    // name from the entry; an invalid position does nothing.
    void applyPreset (int position);

    // The entry "<" (-1) or ">" (+1) moves to from the selected index, with
    // wrap-around; from no selection the last or the first. -1 when the list
    // is empty. The editor selects it with notification, which applies it.
    int stepTarget (int selectedIndex, int step) const noexcept;

    // SAVE: stores the live parameters under the typed name (or overwrites the
    // selected user preset, or picks "USER n"), writes the user file and makes
    // the saved entry current. Returns its position; -1 when the file could
    // not be written or the name is not strict UTF-8 (pasted bytes), in which
    // case the list shows the file as it is and getFailureMessage says why.
    int saveCurrentAsPreset (const juce::String& fieldText, int selectedIndex);

    // DELETE: removes a user preset, clears the current preset name and writes
    // the user file. False, changing nothing, for a factory or invalid
    // position, and when the file could not be written (see getFailureMessage).
    bool deletePreset (int position);

    // Why the last SAVE or DELETE wrote nothing, as the bar shows it; empty
    // after one that succeeded.
    const juce::String& getFailureMessage() const noexcept { return failureMessage; }
    const juce::File& getPresetFile() const noexcept { return presetFile; }

    // One parameter set to a real value as a complete host gesture, snapped to
    // its range and step. An unknown ID or a value that is not finite does nothing.
    void setParameterWithGesture (const juce::String& parameterId, float value);

    // Called while a preset is applied, where the editor brings its squish
    // buttons and its TIME knob up to date.
    std::function<void()> onSquishApplied;
    std::function<void()> onSyncApplied;

private:
    CorvaneProcessor& processor;
    juce::File presetFile;
    std::vector<Preset> presets;
    juce::String failureMessage;

    float liveValue (const char* parameterId) const;
    Preset captureLiveParameters (const juce::String& name) const;
    std::vector<Preset> userEntries() const;
    void replaceUserEntries (const std::vector<Preset>& userPresets);
    juce::String firstFreeUserName (const std::vector<Preset>& alsoTaken) const;

    JUCE_DECLARE_NON_COPYABLE (PresetBarModel)
};
