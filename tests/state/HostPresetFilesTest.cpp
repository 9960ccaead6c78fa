#include "StateTestSupport.h"

#include "state/PresetBarModel.h"
#include "tools/presets/HostPresets.h"

#include <gtest/gtest.h>

#include <set>

using namespace testsupport;

namespace
{
// An instance a user has been playing with: every value off its default, a
// synced division remembered, another preset current.
void dirty (CorvaneProcessor& processor)
{
    for (const auto* id : ID::all)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.2f : 0.8f);
    }
    processor.lastSyncDivision = 2;
    processor.setCurrentPresetName ("MY OWN");
}

juce::int64 int64At (const juce::MemoryBlock& data, size_t offset)
{
    return static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (data.getData()) + offset));
}

juce::String textAt (const juce::MemoryBlock& data, size_t offset, size_t length)
{
    return juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (data.getData()) + offset), length);
}
} // namespace

// A host that restores the preset's state into an instance in any state ends
// where the preset bar ends: the nineteen values, the remembered division and
// the preset's name.
TEST (HostPresetFiles, EveryStateGivesWhatThePresetBarGives)
{
    TempFolder temp;
    for (int index = 0; index < factoryPresetCount; ++index)
    {
        SCOPED_TRACE (factoryPresets[static_cast<size_t> (index)].name);
        CorvaneProcessor byBar, byHost;
        dirty (byBar);
        dirty (byHost);

        PresetBarModel bar (byBar, temp.file ("none.xml"));
        bar.loadPresets();
        bar.applyPreset (index);
        restore (byHost, hostpresets::factoryPresetState (index));

        for (const auto* id : ID::all)
            EXPECT_EQ (value (byHost, id), value (byBar, id)) << id;
        EXPECT_EQ (byHost.lastSyncDivision.load(), byBar.lastSyncDivision.load());
        EXPECT_EQ (currentPresetName (byHost), factoryPresets[static_cast<size_t> (index)].name);
        EXPECT_EQ (currentPresetName (byHost), currentPresetName (byBar));
    }
}

// The layout a VST3 host reads: header with the processor's class ID and the
// chunk list's offset, the component state, one "Comp" entry pointing at it;
// the state ends in the private data the framework's wrapper strips off
// before the plug-in sees the rest.
TEST (HostPresetFiles, Vst3FileHoldsTheWrappersComponentState)
{
    const auto pluginState = hostpresets::factoryPresetState (0);
    const auto component = hostpresets::vst3ComponentState (pluginState);
    const auto file = hostpresets::vst3PresetFile (component);

    EXPECT_EQ (textAt (file, 0, 4), "VST3");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (file.getData()) + 4), 1u);
    // 0xABCDEF01, 0x9182FAEB, then the codes "Ombr" and "Vrnl" as hexadecimal.
    EXPECT_EQ (textAt (file, 8, 32), "ABCDEF019182FAEB4F6D62725672" "6E6C");

    const auto listOffset = static_cast<size_t> (int64At (file, 40));
    ASSERT_EQ (listOffset + 4 + 4 + 4 + 8 + 8, file.getSize());
    EXPECT_EQ (textAt (file, listOffset, 4), "List");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (file.getData()) + listOffset + 4), 1u);
    EXPECT_EQ (textAt (file, listOffset + 8, 4), "Comp");
    const auto chunkOffset = static_cast<size_t> (int64At (file, listOffset + 12));
    const auto chunkSize = static_cast<size_t> (int64At (file, listOffset + 20));
    ASSERT_EQ (chunkOffset + chunkSize, listOffset);
    EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (file.getData()) + chunkOffset, chunkSize), component);

    // What the wrapper's setStateInformation does: marker at the end, the
    // private data's size before it, then eight bytes more to drop.
    const juce::String marker ("JUCEPrivateData");
    const auto markerBytes = static_cast<size_t> (marker.length());
    ASSERT_EQ (textAt (component, component.getSize() - markerBytes, markerBytes), marker);
    const auto privateBytes = static_cast<size_t> (int64At (component, component.getSize() - markerBytes - 8));
    const auto privateData = juce::ValueTree::readFromData (static_cast<const char*> (component.getData()) + component.getSize() - markerBytes - 8 - privateBytes,
                                                            privateBytes);
    EXPECT_FALSE (static_cast<bool> (privateData.getProperty ("Bypass", true)));
    EXPECT_EQ (component.getSize() - markerBytes - 8 - privateBytes - 8, pluginState.getSize());
    EXPECT_EQ (juce::MemoryBlock (component.getData(), pluginState.getSize()), pluginState);
}

TEST (HostPresetFiles, FileNamesAreSafeAndDistinct)
{
    const struct
    {
        const char* presetName;
        const char* fileName;
    } cases[] = {
        { "01 HELLO POND", "01 HELLO POND.vstpreset" },
        { "A/B:C?", "ABC.vstpreset" },
        { " ..hidden ", "hidden.vstpreset" },
        { "///", "Preset.vstpreset" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hostpresets::presetFileName (c.presetName, ".vstpreset"), c.fileName) << c.presetName;

    // Two presets in one file would lose one of them.
    std::set<juce::String> names;
    for (const auto& row : factoryPresets)
        names.insert (hostpresets::presetFileName (row.name, ".vstpreset").toLowerCase());
    EXPECT_EQ (names.size(), factoryPresets.size());
}
