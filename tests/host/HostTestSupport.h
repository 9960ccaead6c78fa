#pragma once

#include "BuildPaths.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// Loads the VST3 bundle this build made, as varnelle-render does.
inline std::unique_ptr<host::HostedPlugin> loadBuiltPlugin()
{
    juce::String error;
    auto plugin = host::HostedPlugin::load (juce::File (VARNELLE_BUILT_BUNDLE), error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Loads the LV2 bundle this build made, through the framework's LV2 hosting.
inline std::unique_ptr<host::HostedPlugin> loadBuiltLv2()
{
    juce::String error;
    auto plugin = host::HostedPlugin::load (juce::File (VARNELLE_BUILT_LV2_BUNDLE), error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

inline juce::AudioBuffer<float> impulse (int numChannels, int numFrames)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    buffer.clear();
    for (int channel = 0; channel < numChannels; ++channel)
        buffer.setSample (channel, 0, 1.0f);
    return buffer;
}

// Time in ms of the loudest sample of channel 0 between fromMs and toMs.
inline double loudestMs (const juce::AudioBuffer<float>& audio, double sampleRate, double fromMs, double toMs)
{
    const int first = static_cast<int> (fromMs * 0.001 * sampleRate);
    const int last = std::min (audio.getNumSamples(), static_cast<int> (toMs * 0.001 * sampleRate));
    int loudest = first;
    for (int i = first; i < last; ++i)
        if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, loudest)))
            loudest = i;
    return 1000.0 * loudest / sampleRate;
}

// A fresh folder, deleted again with the fixture.
class ScratchFolder
{
public:
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("varnelle-host-test", "", false);
};

// Sets LV2_PATH, where the host looks for installed LV2 plug-ins besides the
// default folders, for the life of the object.
class ScopedLv2Path
{
public:
    explicit ScopedLv2Path (const juce::String& value)
    {
        if (const char* old = std::getenv ("LV2_PATH"))
            previous = old;
        setenv ("LV2_PATH", value.toRawUTF8(), 1);
    }
    ~ScopedLv2Path()
    {
        if (previous.has_value())
            setenv ("LV2_PATH", previous->c_str(), 1);
        else
            unsetenv ("LV2_PATH");
    }

private:
    std::optional<std::string> previous;
};
