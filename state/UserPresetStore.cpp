#include "UserPresetStore.h"

#include "SafeXml.h"
#include "StateFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const juce::Identifier rootType ("CORVANE_USER_PRESETS");
const juce::Identifier presetType ("PRESET");

const juce::Identifier nameProperty ("name");
const juce::Identifier lastSyncDivisionProperty (stateformat::lastSyncDivisionProperty);
const juce::Identifier squishProperty ("squish");
const juce::Identifier widthProperty ("width");
const juce::Identifier jumpVolProperty ("jumpVol");
const juce::Identifier filterHpProperty ("filterHp");
const juce::Identifier filterLpProperty ("filterLp");

juce::Identifier valueProperty (int index) { return "v" + juce::String (index); }

// A real attribute narrowed to single precision; absent, or not finite once
// narrowed, gives the default.
float readReal (const juce::ValueTree& tree, const juce::Identifier& property, float defaultValue)
{
    const auto value = static_cast<float> (safexml::number (tree.getProperty (property, defaultValue)));
    return std::isfinite (value) ? value : defaultValue;
}

Preset readPreset (const juce::ValueTree& element, int version)
{
    Preset preset;
    preset.name = element.getProperty (nameProperty).toString();
    preset.lastSyncDivision = std::clamp (static_cast<int> (element.getProperty (lastSyncDivisionProperty, 5)), 1, 8);
    preset.squish = std::clamp (static_cast<int> (element.getProperty (squishProperty, 0)), 0, 3);
    preset.width = readReal (element, widthProperty, 50.0f);
    preset.jumpVol = readReal (element, jumpVolProperty, 100.0f);
    preset.filterHp = readReal (element, filterHpProperty, 20.0f);
    preset.filterLp = readReal (element, filterLpProperty, 20000.0f);
    for (int k = 0; k < presetCoreCount; ++k)
        preset.values[static_cast<size_t> (k)] = readReal (element, valueProperty (k), 0.0f);

    if (version < stateformat::firstVersionWithContinuousBurn)
    {
        auto& burn = preset.values[5];
        burn = stateformat::burnFromSwitch (burn);
    }
    return preset;
}

juce::String loadText (const juce::File& file, bool& loaded)
{
    // Read the one opened file until the system says it ends: another
    // instance may replace the file meanwhile, and the framework's own readers
    // (loadFileAsData, readIntoMemoryBlock) stop at the size of whatever file
    // has the name by then, which cut a good file short and made it look
    // unreadable (and set aside on the next save).
    juce::MemoryOutputStream bytes;
    juce::FileInputStream in (file);
    loaded = in.openedOk();
    if (loaded)
    {
        char chunk[8192];
        for (int count; (count = in.read (chunk, static_cast<int> (sizeof (chunk)))) > 0;)
            if (! bytes.write (chunk, static_cast<size_t> (count)))
                break;
        loaded = in.getStatus().wasOk() && bytes.getDataSize() < static_cast<size_t> (std::numeric_limits<int>::max() - 4);
    }
    if (! loaded)
        return {};

    // The framework's text decoding (byte-order marks, UTF-16) on zero-padded
    // bytes, so a character cut short at the end is not read past the data.
    const auto size = static_cast<int> (bytes.getDataSize());
    bytes.writeRepeatedByte (0, 4);
    return juce::String::createStringFromData (bytes.getData(), size);
}

bool sameNameIgnoringCase (const Preset& preset, const juce::String& name) { return preset.name.equalsIgnoreCase (name); }
} // namespace

juce::File userPresetFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Ombrin Plugins")
        .getChildFile ("Corvane")
        .getChildFile ("UserPresets.xml");
}

UserPresetFileContents readUserPresetFile (const juce::File& file)
{
    UserPresetFileContents contents;
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return contents;

    contents.status = UserPresetFileContents::Status::unreadable;
    bool loaded = false;
    const auto text = loadText (file, loaded);
    if (! loaded)
        return contents;

    const auto xml = safexml::parse (text);
    if (xml == nullptr)
        return contents;

    const auto root = safexml::toValueTree (*xml);
    if (root.getType() != rootType)
        return contents;

    contents.status = UserPresetFileContents::Status::read;
    const int version = root.getProperty (stateformat::schemaVersionProperty, 0);
    for (const auto& element : root)
    {
        if (element.getType() != presetType)
            continue;
        auto preset = readPreset (element, version);
        if (preset.name.isNotEmpty())
            contents.presets.push_back (std::move (preset));
    }
    return contents;
}

bool writeUserPresetFile (const juce::File& file, const std::vector<Preset>& presets)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return false;

    juce::ValueTree root (rootType);
    root.setProperty (stateformat::schemaVersionProperty, stateformat::schemaVersion, nullptr);
    for (const auto& preset : presets)
    {
        if (preset.isFactory)
            continue;
        juce::ValueTree element (presetType);
        element.setProperty (nameProperty, preset.name, nullptr);
        element.setProperty (lastSyncDivisionProperty, preset.lastSyncDivision, nullptr);
        element.setProperty (squishProperty, preset.squish, nullptr);
        element.setProperty (widthProperty, static_cast<double> (preset.width), nullptr);
        element.setProperty (jumpVolProperty, static_cast<double> (preset.jumpVol), nullptr);
        element.setProperty (filterHpProperty, static_cast<double> (preset.filterHp), nullptr);
        element.setProperty (filterLpProperty, static_cast<double> (preset.filterLp), nullptr);
        for (int k = 0; k < presetCoreCount; ++k)
            element.setProperty (valueProperty (k), static_cast<double> (preset.values[static_cast<size_t> (k)]), nullptr);
        root.appendChild (element, nullptr);
    }

    const auto xml = root.createXml();
    if (xml == nullptr)
        return false;
    // Declaration, one element per line, "\r\n" line breaks, UTF-8 without a
    // byte-order mark.
    const auto text = xml->toString();

    file.getParentDirectory().createDirectory();

    // A hidden sibling with a name of its own, renamed over the file when
    // complete. Not the framework's TemporaryFile: it names its files from a
    // generator that all threads share unguarded, so two instances saving at
    // once could be handed one name and write into the same file.
    const auto temporary = file.getSiblingFile ("." + file.getFileNameWithoutExtension() + "-" + juce::Uuid().toString()
                                                + ".tmp");
    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            out.flush();
            written = out.getStatus().wasOk();
        }
    }
    if (written && temporary.replaceFileIn (file))
        return true;
    temporary.deleteFile();
    return false;
}

bool replaceUserPresetFile (const juce::File& file, const UserPresetFileContents& lastRead,
                            const std::vector<Preset>& presets)
{
    if (lastRead.status == UserPresetFileContents::Status::unreadable && file.getSize() > 0
        && setAsideUnreadableFile (file) == juce::File())
        return false;
    return writeUserPresetFile (file, presets);
}

juce::File setAsideUnreadableFile (const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto kept = file.getSiblingFile (file.getFileNameWithoutExtension() + ".unreadable-" + stamp
                                           + file.getFileExtension())
                          .getNonexistentSibling();
    return file.moveFileTo (kept) ? kept : juce::File();
}

int putUserPreset (std::vector<Preset>& userPresets, const Preset& saved)
{
    const auto match = std::find_if (userPresets.begin(), userPresets.end(),
                                     [&] (const Preset& p) { return ! p.isFactory && sameNameIgnoringCase (p, saved.name); });
    if (match != userPresets.end())
    {
        *match = saved;
        return static_cast<int> (match - userPresets.begin());
    }
    userPresets.push_back (saved);
    return static_cast<int> (userPresets.size()) - 1;
}

void removeUserPreset (std::vector<Preset>& userPresets, const Preset& deleted)
{
    auto match = std::find (userPresets.begin(), userPresets.end(), deleted);
    if (match == userPresets.end())
        match = std::find_if (userPresets.begin(), userPresets.end(),
                              [&] (const Preset& p) { return sameNameIgnoringCase (p, deleted.name); });
    if (match != userPresets.end())
        userPresets.erase (match);
}
