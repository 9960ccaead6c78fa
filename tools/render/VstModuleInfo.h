#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace host
{
// One class of a module's factory, as PClassInfo2 carries it.
struct VstClassInfo
{
    juce::String name;
    juce::String category;      // "Audio Module Class", "Component Controller Class", ...
    juce::String subCategories; // "Fx", "Instrument|Synth", ...
    juce::String vendor;
    juce::String version;
    juce::String sdkVersion;    // the SDK the module was built with, e.g. "VST 3.7.2"
};

// What a VST3 module's factory says about itself, read through its entry
// points the way a DAW's plug-in scanner does.
struct VstModuleInfo
{
    juce::String factoryVendor;
    std::vector<VstClassInfo> classes;

    // The first class a host instantiates as an audio processor, or nullptr.
    const VstClassInfo* audioEffectClass() const;
};

// The module binary inside a bundle: Contents/<arch>-linux/<name>.so.
juce::File moduleBinaryIn (const juce::File& bundle);

// Opens the module, reads its factory and closes it again. Returns an empty
// string, or one line saying why the bundle is not a usable VST3 module.
// Message thread.
juce::String readModuleInfo (const juce::File& bundle, VstModuleInfo& info);
} // namespace host
