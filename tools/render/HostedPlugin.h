#pragma once

#include "VstModuleInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace host
{
enum class PluginKind
{
    vst3,
    lv2
};

// One instance of a VST3 or LV2 plug-in, loaded through the framework's
// hosting as a DAW loads it. Create, configure and destroy it on the message
// thread.
class HostedPlugin
{
public:
    // Loads WHICH: the path of a VST3 bundle (its first audio effect class),
    // the path of an LV2 bundle that holds one plug-in, or the URI of an
    // installed LV2 plug-in. On failure returns nullptr and one line in error.
    static std::unique_ptr<HostedPlugin> load (const juce::String& which, juce::String& error);
    // The same for a bundle's path.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);
    ~HostedPlugin();

    juce::AudioPluginInstance& processor() noexcept { return *instance; }
    const juce::PluginDescription& description() const noexcept { return pluginDescription; }
    PluginKind kind() const noexcept { return pluginKind; }
    // VST3 only: what the module's factory says (empty for LV2).
    const VstModuleInfo& moduleInfo() const noexcept { return module; }

    // Asks the plug-in whether it takes this main input and output, without
    // changing its layout. Only while not prepared.
    bool acceptsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output) const;

    // Mono-to-mono (1) or stereo-to-stereo (2); false when refused (an LV2
    // plug-in's ports are fixed, so it keeps the layout it declares).
    bool useChannels (int numChannels);

    // The program names: a VST3 component's program lists (IUnitInfo),
    // which is where a VST3 host finds them, or an LV2 plug-in's presets.
    juce::StringArray programNames() const;

    // The state a DAW stores in its project: a VST3 component's state blob,
    // or the Turtle text of an LV2 state (including parameter values set
    // since the last render).
    juce::MemoryBlock saveState();

    // Restores a blob written by saveState() (for a VST3 plug-in also the
    // framework host's own state container) and brings the host's view of
    // the parameters up to date. False when the data is neither, or an LV2
    // state for another plug-in.
    bool restoreState (const juce::MemoryBlock& blob);

private:
    HostedPlugin() = default;

    // Whether a VST3 component takes this component state (true for LV2).
    bool componentAccepts (const juce::MemoryBlock& componentState);

    static std::unique_ptr<HostedPlugin> loadVst3 (const juce::File& bundle, juce::String& error);
    // The plug-in uri from the default folders or extraFolders; with a
    // requestedBundle, only when that bundle is the copy a host would load.
    static std::unique_ptr<HostedPlugin> loadLv2 (const juce::String& uri, const juce::FileSearchPath& extraFolders,
                                                  const juce::File& requestedBundle, juce::String& error);
    static std::unique_ptr<HostedPlugin> loadLv2Bundle (const juce::File& bundle, juce::String& error);
    // An LV2 plug-in with a host that has read the default folders and, when
    // given, bundleToShow; nullptr when the bundle cannot be shown to it.
    static std::unique_ptr<HostedPlugin> newLv2 (const juce::File& bundleToShow);
    bool createInstance (juce::String& error);
    void exchangeLv2Parameters();

    PluginKind pluginKind = PluginKind::vst3;
    VstModuleInfo module;
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::File privateHome; // LV2 only: where the host was shown a bundle
    juce::String source;    // the bundle the plug-in comes from

    JUCE_DECLARE_NON_COPYABLE (HostedPlugin)
};
} // namespace host
