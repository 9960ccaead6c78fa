/*
 * Keeps the preset list as one vector, factory rows first and user presets after them, and moves
 * settings between that list, the user preset file and the processor's parameters. Applying an
 * entry pushes its values to the parameters; saving captures the live ones. Saving and deleting
 * hold the file's lock while they read the file afresh, change that copy and write it back, and
 * the list adopts the result only after the write succeeds. Positions index the whole list, so
 * they can shift after a save or delete.
 */
#include "PresetBarModel.h"

#include "../engine/ParameterIds.h"
#include "../engine/TempoSync.h"
#include "SafeFile.h"
#include "SafeXml.h"
#include "StateFormat.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr juce::juce_wchar factoryMarker = 0x25CF; // black circle
constexpr juce::juce_wchar userMarker = 0x25CB;    // white circle

// Ignores letter case, as the lookup in positionOfCurrentPreset does, so a generated name cannot
// resolve to another entry.
bool nameTaken (const std::vector<Preset>& list, const juce::String& name)
{
    return std::any_of (list.begin(), list.end(), [&] (const Preset& p) { return p.name.equalsIgnoreCase (name); });
}
} // namespace

PresetBarModel::PresetBarModel (CorvaneProcessor& processorToUse, juce::File presetFileToUse)
    : processor (processorToUse), presetFile (std::move (presetFileToUse))
{
}

// Seeding clears the list first, so loading again leaves no duplicates.
int PresetBarModel::loadPresets()
{
    seedFactoryPresets (presets);
    replaceUserEntries (readUserPresetFile (presetFile).presets);
    return positionOfCurrentPreset();
}

juce::String PresetBarModel::menuItemText (const Preset& preset)
{
    return juce::String::charToString (preset.isFactory ? factoryMarker : userMarker) + " " + preset.name;
}

juce::StringArray PresetBarModel::menuItemTexts() const
{
    juce::StringArray texts;
    for (const auto& preset : presets)
        texts.add (menuItemText (preset));
    return texts;
}

// The first match wins: a user preset sharing a factory row's name resolves to the factory row.
// Without a match the result is -1.
int PresetBarModel::positionOfCurrentPreset() const
{
    const auto current = processor.parameters.state.getProperty (stateformat::currentPresetNameProperty).toString();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name.equalsIgnoreCase (current))
            return static_cast<int> (i);
    return -1;
}

bool PresetBarModel::isValidPosition (int position) const noexcept
{
    return position >= 0 && position < static_cast<int> (presets.size());
}

bool PresetBarModel::isUserPreset (int position) const noexcept
{
    return isValidPosition (position) && ! presets[static_cast<size_t> (position)].isFactory;
}

void PresetBarModel::applyPreset (int position)
{
    if (! isValidPosition (position))
        return;
    // A copy, because host notifications and the two callbacks run other code before the last use
    // of the preset; a list changed there would leave a reference dangling.
    const Preset preset = presets[static_cast<size_t> (position)];

    // The core values go straight to the host, without gestures, as one
    // burst of changes; the audio thread may hear them arrive one by one.
    for (int k = 0; k < presetCoreCount; ++k)
    {
        const float value = preset.values[static_cast<size_t> (k)];
        // The host takes values normalised to 0 to 1. A value that is not finite is skipped, and
        // the parameter stays where it was.
        if (auto* parameter = processor.parameters.getParameter (presetCoreIds[k]); parameter != nullptr && std::isfinite (value))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    setParameterWithGesture (ID::squish, static_cast<float> (preset.squish));
    if (onSquishApplied)
        onSquishApplied();
    setParameterWithGesture (ID::width, preset.width);
    setParameterWithGesture (ID::jumpVol, preset.jumpVol);
    setParameterWithGesture (ID::filterHp, preset.filterHp);
    setParameterWithGesture (ID::filterLp, preset.filterLp);

    // The preset's own division survives only while "sync" is "FREE": a
    // synced preset leaves its "sync" index, as the TIME knob would.
    processor.lastSyncDivision.exchange (std::clamp (preset.lastSyncDivision, 1, tempo::maxDivision));
    // Must follow the core loop, which has set "sync" by now. A preset with lastSyncDivision 3 but
    // "sync" at index 6 ends with 6.
    if (const int syncIndex = tempo::syncIndexFromValue (liveValue (ID::sync)); syncIndex >= 1)
        processor.lastSyncDivision.exchange (syncIndex);
    if (onSyncApplied)
        onSyncApplied();

    processor.setCurrentPresetName (preset.name);
}

int PresetBarModel::stepTarget (int selectedIndex, int step) const noexcept
{
    const int count = static_cast<int> (presets.size());
    if (count == 0)
        return -1;
    if (! isValidPosition (selectedIndex))
        return step < 0 ? count - 1 : 0;
    // Adding count keeps the sum from going negative: with 40 entries, stepping -1 from 0 gives (0
    // + 40 - 1) % 40 = 39. A step below -count would break this.
    return (selectedIndex + count + step) % count;
}

// Returns the saved entry's list position, or -1 with failureMessage set and the current preset
// name unchanged.
int PresetBarModel::saveCurrentAsPreset (const juce::String& fieldText, int selectedIndex)
{
    failureMessage.clear();

    // Pasted text reaches the field unchecked; the framework's trimming and
    // comparing step over such bytes without looking. No name is kept that
    // way, and nothing is written.
    if (! safexml::isStrictUtf8 (fieldText))
    {
        failureMessage = "NOT SAVED: THE NAME IS NOT VALID TEXT";
        return -1;
    }

    auto name = fieldText.trim();
    if (isValidPosition (selectedIndex))
    {
        const auto& selected = presets[static_cast<size_t> (selectedIndex)];
        // The field may still hold the selected entry's menu text, marker included. For a user
        // preset that means saving under its own name; for a factory row the name becomes empty
        // and a free "USER n" is chosen below.
        if (name == menuItemText (selected))
            name = selected.isFactory ? juce::String() : selected.name;
    }

    // The file as it is now, so that presets another instance saved since this
    // list was read are kept, and "USER n" does not reuse one of their names;
    // locked until it is replaced, so no other instance saves in between.
    const safefile::FileLock lock (presetFile);
    if (! lock.isHeld())
    {
        failureMessage = "NOT SAVED: " + lock.getResult().getErrorMessage().toUpperCase();
        return -1;
    }
    safefile::removeAbandonedTemporaries (presetFile);
    const auto onDisk = readUserPresetFile (presetFile);
    const bool readOnDisk = onDisk.status == UserPresetFileContents::Status::read;
    auto userPresets = readOnDisk ? onDisk.presets : userEntries();

    if (name.isEmpty())
        name = firstFreeUserName (userPresets);

    const auto saved = captureLiveParameters (name);
    const int userPosition = putUserPreset (userPresets, saved);
    if (const auto written = replaceUserPresetFile (presetFile, onDisk, userPresets); written.failed())
    {
        failureMessage = "NOT SAVED: " + written.getErrorMessage().toUpperCase();
        // Even though the write failed, the list takes up what was just read from the file.
        if (readOnDisk)
            replaceUserEntries (onDisk.presets);
        return -1;
    }
    replaceUserEntries (userPresets);

    processor.setCurrentPresetName (saved.name);
    // The factory rows come first, so with 37 of them user index 2 is list position 39.
    return factoryPresetCount + userPosition;
}

// A factory or out-of-range position returns false and leaves failureMessage as it was.
bool PresetBarModel::deletePreset (int position)
{
    if (! isUserPreset (position))
        return false;
    failureMessage.clear();

    const safefile::FileLock lock (presetFile);
    if (! lock.isHeld())
    {
        failureMessage = "NOT DELETED: " + lock.getResult().getErrorMessage().toUpperCase();
        return false;
    }
    safefile::removeAbandonedTemporaries (presetFile);

    const auto before = presets;
    const auto listPosition = presets.begin() + position;
    // Copied before the erase invalidates the iterator; removeUserPreset needs the entry to take
    // it out of the freshly read list.
    const Preset deleted = *listPosition;
    presets.erase (listPosition);

    // Removed from the file as it is now; when the file cannot be read, this
    // list (already without the entry) is written instead.
    const auto onDisk = readUserPresetFile (presetFile);
    const bool readOnDisk = onDisk.status == UserPresetFileContents::Status::read;
    auto userPresets = userEntries();
    if (readOnDisk)
    {
        userPresets = onDisk.presets;
        removeUserPreset (userPresets, deleted);
    }
    if (const auto written = replaceUserPresetFile (presetFile, onDisk, userPresets); written.failed())
    {
        failureMessage = "NOT DELETED: " + written.getErrorMessage().toUpperCase();
        // Brings the erased entry back; if the file was read, its contents then replace the user
        // part.
        presets = before;
        if (readOnDisk)
            replaceUserEntries (onDisk.presets);
        return false;
    }
    replaceUserEntries (userPresets);
    // An empty name removes the property from the parameter state.
    processor.setCurrentPresetName ({});
    return true;
}

// The begin and end calls let the host treat the change as one complete gesture. An unknown id or
// a value that is not finite returns before a gesture opens.
void PresetBarModel::setParameterWithGesture (const juce::String& parameterId, float value)
{
    auto* parameter = processor.parameters.getParameter (parameterId);
    if (parameter == nullptr || ! std::isfinite (value))
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

// Gives the value in real units, not normalised. The id must name an existing parameter.
float PresetBarModel::liveValue (const char* parameterId) const
{
    return processor.parameters.getRawParameterValue (parameterId)->load();
}

Preset PresetBarModel::captureLiveParameters (const juce::String& name) const
{
    Preset preset;
    preset.name = name;
    const int syncIndex = tempo::syncIndexFromValue (liveValue (ID::sync));
    // Same rule as getStateInformation: a synced division takes precedence over the remembered
    // one.
    preset.lastSyncDivision = syncIndex >= 1 ? syncIndex : processor.lastSyncDivision.load();
    // Rounded, not truncated, so an item index held as 1.9999 is stored as 2.
    preset.squish = juce::roundToInt (liveValue (ID::squish));
    preset.width = liveValue (ID::width);
    preset.jumpVol = liveValue (ID::jumpVol);
    preset.filterHp = liveValue (ID::filterHp);
    preset.filterLp = liveValue (ID::filterLp);
    for (int k = 0; k < presetCoreCount; ++k)
        preset.values[static_cast<size_t> (k)] = liveValue (presetCoreIds[k]);
    return preset;
}

std::vector<Preset> PresetBarModel::userEntries() const
{
    std::vector<Preset> users;
    for (const auto& preset : presets)
        if (! preset.isFactory)
            users.push_back (preset);
    return users;
}

// The argument must not be the presets vector itself, whose user entries are erased before the
// argument is read.
void PresetBarModel::replaceUserEntries (const std::vector<Preset>& userPresets)
{
    presets.erase (std::remove_if (presets.begin(), presets.end(), [] (const Preset& p) { return ! p.isFactory; }),
                   presets.end());
    for (auto preset : userPresets)
    {
        preset.isFactory = false;
        presets.push_back (std::move (preset));
    }
}

// With "USER 1" in this list and "user 2" in the other, the result is "USER 3".
juce::String PresetBarModel::firstFreeUserName (const std::vector<Preset>& alsoTaken) const
{
    for (int n = 1;; ++n)
    {
        const auto candidate = "USER " + juce::String (n);
        if (! nameTaken (presets, candidate) && ! nameTaken (alsoTaken, candidate))
            return candidate;
    }
}
