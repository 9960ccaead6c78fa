#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace host
{
// What an LV2 host needs to know about bundles and states before the
// framework's LV2 hosting takes over. Each call reads the files afresh
// through its own lilv world. Message thread.

// True when text names an LV2 plug-in by URI ("https://...", "urn:...")
// rather than a file: it has a scheme and no such file exists.
bool looksLikeUri (const juce::String& text);

// True when the folder looks like an LV2 bundle (it holds a manifest.ttl).
bool isLv2Bundle (const juce::File& folder);

// Where installed LV2 plug-ins are looked for: the folders of the LV2_PATH
// environment variable, searched after the framework host's defaults
// (~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2).
juce::FileSearchPath lv2PathFromEnvironment();

// The URIs of the plug-ins the bundle's manifest declares; an empty list
// and one line in error when the manifest cannot be read.
juce::StringArray lv2PluginUrisIn (const juce::File& bundle, juce::String& error);

// The bundle from which a host that loads the folders of searchPath in turn
// takes the plug-in uri (lilv keeps the first copy it finds unless a later
// one has a higher version), or a nonexistent file when none declares it;
// binary is set to the plug-in's shared library.
juce::File lv2BundleServing (const juce::String& uri, const juce::FileSearchPath& searchPath, juce::File& binary);

// True when text is a state an LV2 host wrote for the plug-in uri, readable
// as Turtle from its first byte to its last, with a subject that is a
// pset:Preset (lilv's state parser needs one).
bool isLv2StateFor (const juce::MemoryBlock& state, const juce::String& uri);
} // namespace host
