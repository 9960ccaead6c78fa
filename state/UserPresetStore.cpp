/*
 * Converts the user's presets between an in-memory list and an XML file, and holds the rules for
 * saving and deleting entries in that list. Reading goes from raw bytes to decoded text, checked
 * XML and a value tree, then to one preset per element with defaults filled in. Writing builds the
 * tree in memory and hands the finished text over in one piece. Saving and deleting change only
 * the list, so the caller must write the file afterwards, passing the outcome of its last read so
 * that unreadable contents are set aside first.
 */
#include "UserPresetStore.h"

#include "../engine/PropertyNumber.h"
#include "SafeFile.h"
#include "SafeXml.h"
#include "StateFormat.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier rootType ("CORVANE_USER_PRESETS");
const juce::Identifier presetType ("PRESET");

// Reader and writer share these attribute names. Renaming one makes existing files fall back to
// that setting's default without any error.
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
    const auto value = static_cast<float> (propertyNumber (tree.getProperty (property, defaultValue)));
    return std::isfinite (value) ? value : defaultValue;
}

Preset readPreset (const juce::ValueTree& element, int version)
{
    Preset preset;
    preset.name = element.getProperty (nameProperty).toString();
    // The default 5 applies only when the attribute is absent. Text that is not a number converts
    // to 0 and is then clamped to 1, and a stored 12 becomes 8.
    preset.lastSyncDivision = std::clamp (static_cast<int> (element.getProperty (lastSyncDivisionProperty, 5)), 1, 8);
    preset.squish = std::clamp (static_cast<int> (element.getProperty (squishProperty, 0)), 0, 3);
    // The reals, unlike the two integers above, are not limited to a range here, only kept finite.
    preset.width = readReal (element, widthProperty, 50.0f);
    preset.jumpVol = readReal (element, jumpVolProperty, 100.0f);
    preset.filterHp = readReal (element, filterHpProperty, 20.0f);
    preset.filterLp = readReal (element, filterLpProperty, 20000.0f);
    for (int k = 0; k < presetCoreCount; ++k)
        preset.values[static_cast<size_t> (k)] = readReal (element, valueProperty (k), 0.0f);

    // Runs after the loop because it rewrites slot 5 in place: a stored 1 becomes 100, and 0 stays
    // 0. The version test matters, since a continuous value of 40 would otherwise turn into 100.
    if (version < stateformat::firstVersionWithContinuousBurn)
    {
        auto& burn = preset.values[5];
        burn = stateformat::burnFromSwitch (burn);
    }
    return preset;
}

juce::String textFromBytes (juce::MemoryBlock& bytes)
{
    // The framework's text decoding (byte-order marks, UTF-16) on zero-padded
    // bytes, so a character cut short at the end is not read past the data.
    const auto size = static_cast<int> (bytes.getSize());
    // The size was taken before this, so the zeros can be read but are not part of the text. The
    // caller's block stays four bytes longer.
    bytes.append ("\0\0\0\0", 4);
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
    const auto kind = safefile::kindOf (file);
    if (kind != safefile::Kind::regular)
    {
        contents.status = kind == safefile::Kind::missing ? UserPresetFileContents::Status::absent
                                                          : UserPresetFileContents::Status::notAFile;
        return contents;
    }

    // Read from the one opened file until it ends: another instance may
    // replace the file meanwhile.
    contents.status = UserPresetFileContents::Status::unreadable;
    // From here each early return reports "unreadable", until the root element has proved to be
    // the right type. An empty file ends up there too, as it gives no XML.
    juce::MemoryBlock bytes;
    if (safefile::read (file, bytes).failed())
        return contents;
    const auto text = textFromBytes (bytes);

    const auto xml = safexml::parse (text);
    if (xml == nullptr)
        return contents;

    const auto root = safexml::toValueTree (*xml);
    if (root.getType() != rootType)
        return contents;

    contents.status = UserPresetFileContents::Status::read;
    // A file without a version counts as 0, so its burn values are treated as switches.
    const int version = root.getProperty (stateformat::schemaVersionProperty, 0);
    for (const auto& element : root)
    {
        if (element.getType() != presetType)
            continue;
        auto preset = readPreset (element, version);
        // A name the file writer would refuse is not taken in: what is read
        // can always be saved again.
        if (preset.name.isNotEmpty() && safexml::isStrictUtf8 (preset.name))
            contents.presets.push_back (std::move (preset));
    }
    return contents;
}

juce::Result writeUserPresetFile (const juce::File& file, const std::vector<Preset>& presets)
{
    // The whole document is built before the file is touched, so a refused name returns with the
    // old file as it was.
    juce::ValueTree root (rootType);
    // The current version is right even for presets read from an old file, because readPreset has
    // already converted their burn. An older number here would convert it again at the next read.
    root.setProperty (stateformat::schemaVersionProperty, stateformat::schemaVersion, nullptr);
    for (const auto& preset : presets)
    {
        if (preset.isFactory)
            continue;
        // The framework's text escaping steps over bytes unchecked.
        if (! safexml::isStrictUtf8 (preset.name))
            return juce::Result::fail ("a preset name is not valid text");
        juce::ValueTree element (presetType);
        element.setProperty (nameProperty, preset.name, nullptr);
        element.setProperty (lastSyncDivisionProperty, preset.lastSyncDivision, nullptr);
        element.setProperty (squishProperty, preset.squish, nullptr);
        element.setProperty (widthProperty, static_cast<double> (preset.width), nullptr);
        element.setProperty (jumpVolProperty, static_cast<double> (preset.jumpVol), nullptr);
        element.setProperty (filterHpProperty, static_cast<double> (preset.filterHp), nullptr);
        element.setProperty (filterLpProperty, static_cast<double> (preset.filterLp), nullptr);
        // The index is part of the file format: readPreset puts "v3" back into slot 3, so
        // reordering the slots would change the meaning of saved files.
        for (int k = 0; k < presetCoreCount; ++k)
            element.setProperty (valueProperty (k), static_cast<double> (preset.values[static_cast<size_t> (k)]), nullptr);
        root.appendChild (element, nullptr);
    }

    const auto xml = root.createXml();
    if (xml == nullptr)
        return juce::Result::fail ("the presets cannot be written as XML");
    // Declaration, one element per line, "\r\n" line breaks, UTF-8 without a
    // byte-order mark.
    const auto text = xml->toString();
    return safefile::replace (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result replaceUserPresetFile (const juce::File& file, const UserPresetFileContents& lastRead,
                                    const std::vector<Preset>& presets)
{
    // The order of the tests matters: the rename happens only for an unreadable file that holds
    // bytes now. An empty one is simply written over.
    if (lastRead.status == UserPresetFileContents::Status::unreadable && file.getSize() > 0
        && setAsideUnreadableFile (file) == juce::File())
        return juce::Result::fail ("the unreadable file cannot be set aside");
    return writeUserPresetFile (file, presets);
}

juce::File setAsideUnreadableFile (const juce::File& file)
{
    // The stamp has a resolution of one second, so a second file set aside within it needs the
    // further number that getNonexistentSibling adds. Moving onto an existing file would replace
    // it.
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto kept = file.getSiblingFile (file.getFileNameWithoutExtension() + ".unreadable-" + stamp
                                           + file.getFileExtension())
                          .getNonexistentSibling();
    return file.moveFileTo (kept) ? kept : juce::File();
}

int putUserPreset (std::vector<Preset>& userPresets, const Preset& saved)
{
    // Factory entries are passed over, so saving under a factory name appends a user entry. Saving
    // "Warm" over a user's "warm" keeps the position but takes the new spelling.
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
    // Equality is tried first because a file may hold both "warm" and "Warm", which reading does
    // not merge. Going by name alone could remove the wrong one.
    auto match = std::find (userPresets.begin(), userPresets.end(), deleted);
    if (match == userPresets.end())
        match = std::find_if (userPresets.begin(), userPresets.end(),
                              [&] (const Preset& p) { return sameNameIgnoringCase (p, deleted.name); });
    // Erasing at end() is undefined, so a preset found by neither search must stop here.
    if (match != userPresets.end())
        userPresets.erase (match);
}
