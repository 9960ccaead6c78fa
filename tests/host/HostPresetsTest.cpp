#include "HostTestSupport.h"
#include "engine/ParameterIds.h"
#include "state/FactoryPresets.h"

#include <map>

// The factory presets as the hosts' own preset browsers load them: a VST3
// host reads the .vstpreset file and gives its component state to the
// plug-in; an LV2 host finds the presets in the bundle and restores them
// through lilv. Either way the plug-in must end up as the editor's preset bar
// leaves it: the row's nineteen values (no factory row sets jumpVol, which the
// bar leaves at 100), the division TIME SYNC returns to and the row's name.
namespace
{
// The plug-in's own state after the host applied a preset, as its XML.
void expectFactoryRow (const juce::MemoryBlock& pluginState, const FactoryPreset& row)
{
    SCOPED_TRACE (row.name);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), static_cast<int> (pluginState.getSize()));
    ASSERT_NE (xml, nullptr);

    std::map<juce::String, double> values;
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    ASSERT_EQ (values.size(), static_cast<size_t> (ID::count));

    for (int k = 0; k < presetCoreCount; ++k)
        EXPECT_FLOAT_EQ (values[presetCoreIds[k]], row.values[static_cast<size_t> (k)]) << presetCoreIds[k];
    // The preset bar sets the corners through their normalised values on the
    // logarithmic range: one float step of the position (6e-8) moves the
    // corner by ln (1000) * 6e-8, about 4e-7 of itself, and the bar's
    // round trip takes a few such steps.
    EXPECT_NEAR (values[ID::filterHp], row.filterHp, row.filterHp * 2.0e-6);
    EXPECT_NEAR (values[ID::filterLp], row.filterLp, row.filterLp * 2.0e-6);
    EXPECT_FLOAT_EQ (values[ID::width], row.width);
    EXPECT_EQ (values[ID::squish], row.squish);
    EXPECT_EQ (values[ID::jumpVol], 100.0);
    EXPECT_EQ (xml->getIntAttribute ("lastSyncDivision"), row.lastSyncDivision);
    EXPECT_EQ (xml->getStringAttribute ("currentPresetName"), row.name);
}

// The component state chunk of a .vstpreset file, found through its chunk
// list as a VST3 host finds it.
juce::MemoryBlock componentChunk (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < 48)
        return {};
    const auto* bytes = static_cast<const char*> (data.getData());
    if (juce::String (bytes, 4) != "VST3")
        return {};
    const auto listOffset = static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (bytes + 40));
    if (listOffset + 8 > data.getSize() || juce::String (bytes + listOffset, 4) != "List")
        return {};
    const auto count = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + listOffset + 4));
    for (size_t entry = 0; entry < count; ++entry)
    {
        const auto* item = bytes + listOffset + 8 + entry * 20;
        if (item + 20 > bytes + data.getSize())
            break;
        const auto offset = static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (item + 4));
        const auto size = static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (item + 12));
        if (juce::String (item, 4) == "Comp" && offset + size <= data.getSize())
            return { bytes + offset, size };
    }
    return {};
}

// The header's class ID, hashed as the framework's VST3 hosting hashes the
// processor class's ID into PluginDescription::uniqueId: a host matches the
// file to the plug-in by this ID.
int classIdHash (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < 40)
        return 0;
    const juce::String classId (static_cast<const char*> (data.getData()) + 8, 32);
    juce::uint32 hash = 0;
    for (int word = 0; word < 4; ++word)
        hash = hash * 31 + static_cast<juce::uint32> (classId.substring (word * 8, word * 8 + 8).getHexValue64());
    return static_cast<int> (hash);
}

// The plug-in's state blob inside an LV2 state's Turtle text.
juce::MemoryBlock pluginStateOfLv2State (const juce::MemoryBlock& lv2State)
{
    const auto text = lv2State.toString();
    const auto literal = text.fromFirstOccurrenceOf (VARNELLE_LV2_URI ":StateString>", false, false)
                             .fromFirstOccurrenceOf ("\"", false, false)
                             .upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock blob;
    blob.fromBase64Encoding (literal);
    return blob;
}
} // namespace

TEST (HostPresets, EveryVst3PresetFileLoadsAsThePresetBarAppliesIt)
{
    const juce::File folder (VARNELLE_BUILT_VST3_PRESETS);
    ASSERT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"), factoryPresetCount);

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    for (const auto& row : factoryPresets)
    {
        const auto file = folder.getChildFile (juce::String (row.name) + ".vstpreset");
        const auto component = componentChunk (file);
        ASSERT_GT (component.getSize(), 0u) << file.getFullPathName();
        EXPECT_EQ (classIdHash (file), plugin->description().uniqueId) << file.getFullPathName();
        ASSERT_TRUE (plugin->restoreState (component));
        expectFactoryRow (plugin->saveState(), row);
    }
}

TEST (HostPresets, Lv2HostListsAndLoadsEveryFactoryPreset)
{
    auto plugin = loadBuiltLv2();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->processor();

    // The factory presets and nothing else: the plug-in's one program does
    // nothing when selected, so it is no LV2 preset.
    const auto names = plugin->programNames();
    EXPECT_EQ (names.size(), factoryPresetCount);
    EXPECT_FALSE (names.contains ("Default"));

    for (const auto& row : factoryPresets)
    {
        const int program = names.indexOf (row.name);
        ASSERT_GE (program, 0) << row.name;
        instance.setCurrentProgram (program);
        expectFactoryRow (pluginStateOfLv2State (plugin->saveState()), row);
    }
}
