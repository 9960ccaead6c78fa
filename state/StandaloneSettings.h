#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The standalone application's settings file, ~/.config/Varnelle.settings:
// the framework's properties file (XML, root "PROPERTIES", one "VALUE" per
// setting) holding the audio device set-up, input muting, the window
// position and the plug-in state. The framework parses the file, and the
// values it reads from it, with no limits (a damaged plug-in state made it
// throw bad_alloc, a deeply nested file overflowed its stack), so our code
// checks the file first. Message thread.
namespace standalonesettings
{
// Where the application keeps the file, in the framework's format.
juce::PropertiesFile::Options fileOptions();

// The file to read and write: the options' file, or, when that is a link to a
// regular file (as dotfile managers make), the file it links to, so that
// saving replaces that file and the link stays.
juce::File settingsFile();

struct Checked
{
    enum class Status
    {
        absent,  // nothing there, or an empty file: the framework starts afresh
        sound,   // every value passed
        damaged, // some values or the whole file did not
    };

    Status status = Status::absent;
    // The values that passed, in file order (the last of a repeated name, as
    // the framework keeps it).
    juce::StringPairArray values { false };
    // What was refused: names of values, or "the whole file".
    juce::StringArray refused;
};

// Reads and checks the file, changing nothing.
Checked check (const juce::File& file);

// One setting's value as the framework would be handed it: false when it
// cannot be used. Every value must survive the framework's XML parser (it
// parses all of them on saving); the plug-in state must be the framework's
// "<size>.<base64>" form of a blob the plug-in would restore, and the
// numbers the framework reads must be plain and small.
bool isUsableValue (const juce::String& name, const juce::String& value);

struct Prepared
{
    Checked checked;
    // Where a damaged file now is; empty when nothing was set aside.
    juce::File setAside;
    // A damaged file that could not be renamed: it must not be handed to the
    // framework, and the settings of this session cannot be saved.
    bool setAsideFailed = false;
};

// Checks the file and renames a damaged one beside itself, as
// "<name>.damaged-<yyyymmdd-hhmmss>", so nothing of it is lost; the values
// that passed are then the caller's to carry into a new file.
Prepared prepare (const juce::File& file);
} // namespace standalonesettings
