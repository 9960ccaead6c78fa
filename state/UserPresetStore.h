#pragma once

#include "Preset.h"

#include <juce_core/juce_core.h>

#include <vector>

// The user preset file, shared by every instance in every host: one XML file
// in the user's application-data folder. Message thread only.

// ".../Ombrin Plugins/Corvane/UserPresets.xml" in the application-data folder.
juce::File userPresetFile();

struct UserPresetFileContents
{
    enum class Status
    {
        absent,     // no path, or nothing at it
        notAFile,   // a folder, FIFO or device (a link counts as its target)
        unreadable, // a file that could not be read as a preset file
        read
    };

    Status status = Status::absent;
    std::vector<Preset> presets; // user entries in file order; empty unless read
};

// Reads with defaults and limits; presets of files older than version 8 get
// their switch-type burn migrated. Only a regular file of at most 16 MB is
// read; anything else is never opened long enough to block.
UserPresetFileContents readUserPresetFile (const juce::File& file);

// Replaces the file with the user entries of the list (factory entries are
// skipped), through a temporary file beside it that is renamed over it, so a
// failed or interrupted write leaves the old file whole (see
// safefile::replace: a read-only file or one that is not a regular file is
// refused). A failure says why, in a few words, and changed nothing.
juce::Result writeUserPresetFile (const juce::File& file, const std::vector<Preset>& presets);

// Writes the list over a file last read with the given outcome. An unreadable
// file that holds bytes is first renamed beside itself (see
// setAsideUnreadableFile) and is left alone when that fails.
juce::Result replaceUserPresetFile (const juce::File& file, const UserPresetFileContents& lastRead,
                                    const std::vector<Preset>& presets);

// Renames the file to "<name>.unreadable-<yyyymmdd-hhmmss><extension>" beside
// it, so that a person can recover what it held. The new location, or an
// empty File when the rename failed.
juce::File setAsideUnreadableFile (const juce::File& file);

// The save rule: replaces the first user entry whose name matches without
// regard to letter case, or appends. The position of the saved entry.
int putUserPreset (std::vector<Preset>& userPresets, const Preset& saved);

// Removes the entry equal to the deleted one, or failing that the first whose
// name matches without regard to letter case; nothing when neither is there.
void removeUserPreset (std::vector<Preset>& userPresets, const Preset& deleted);
