#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The factory presets as hosts read them from disk: VST3 ".vstpreset" files
// and LV2 "pset:Preset" resources. Each preset's state is what the editor's
// preset bar leaves in a fresh instance, written by the plug-in's own
// getStateInformation, so a host that restores it gets exactly the bar's
// result. Message thread (the processor needs the framework's message manager).
namespace hostpresets
{
// The plug-in's state blob after the preset bar applied factory preset index.
juce::MemoryBlock factoryPresetState (int index);

// What the framework's VST3 wrapper writes as component state for a plug-in
// state blob: the blob, then its own private data (the bypass switch, off)
// with the size and the marker it looks for when it reads the state back.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& pluginState);

// The processor class ID of the VST3 module, as the 32 hexadecimal digits a
// preset file's header carries.
juce::String vst3ProcessorClassId();

// A whole .vstpreset file: header, one component state chunk ("Comp") and
// the chunk list. The wrapper's controller keeps no state of its own, so there
// is no controller chunk.
juce::MemoryBlock vst3PresetFile (const juce::MemoryBlock& componentState);

// The file name for a preset: its name made safe for file systems.
juce::String presetFileName (const juce::String& presetName, const juce::String& extension);

// The URI of factory preset index in the LV2 description.
juce::String lv2PresetUri (int index);

// presets.ttl: every factory preset with its state under the key and type
// the framework's LV2 wrapper restores (its "StateString", an atom:String).
juce::String lv2PresetsTurtle();

// manifest.ttl without the presets the framework's helper writes for the
// plug-in's programs: the one program does nothing when selected, so as a
// preset it would report success and leave everything as it was. The VST3
// keeps its program. Nothing when such a preset is not laid out as the
// helper writes it, so that a changed helper cannot leave it in silently.
std::optional<juce::String> lv2ManifestWithoutPrograms (const juce::String& manifest);

// The lines manifest.ttl needs so that hosts find the presets without
// reading presets.ttl first.
juce::String lv2ManifestEntries();
} // namespace hostpresets
