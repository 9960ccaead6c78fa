#pragma once

#include "VstModuleInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace host
{
// One instance of a VST3 bundle, loaded through the framework's VST3 hosting
// as a DAW loads it. Create, configure and destroy it on the message thread.
class HostedPlugin
{
public:
    // Loads the first audio effect class of the bundle. On failure returns
    // nullptr and one line in error.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);
    ~HostedPlugin();

    juce::AudioPluginInstance& processor() noexcept { return *instance; }
    const juce::PluginDescription& description() const noexcept { return pluginDescription; }
    const VstModuleInfo& moduleInfo() const noexcept { return module; }

    // Asks the plug-in whether it takes this main input and output, without
    // changing its layout. Only while not prepared.
    bool acceptsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output) const;

    // Mono-to-mono (1) or stereo-to-stereo (2); false when refused.
    bool useChannels (int numChannels);

    // The program names of the component's program lists (IUnitInfo), which
    // is where a VST3 host finds them.
    juce::StringArray programNames() const;

    // The component state, the blob a DAW stores in its project.
    juce::MemoryBlock saveState();

    // Restores a blob written by saveState() (or the framework host's own
    // state container) into the component and the controller. False when
    // the data is neither.
    bool restoreState (const juce::MemoryBlock& blob);

private:
    HostedPlugin() = default;

    VstModuleInfo module;
    juce::PluginDescription pluginDescription;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    JUCE_DECLARE_NON_COPYABLE (HostedPlugin)
};
} // namespace host
