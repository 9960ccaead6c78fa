#pragma once

// The VST3 SDK's interfaces, as the framework's hosting code includes them.
// Their IIDs are defined once, inside the framework's hosting module.
#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
