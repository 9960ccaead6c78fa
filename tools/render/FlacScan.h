#pragma once

#include <juce_core/juce_core.h>

namespace host
{
// What a FLAC file holds, found by decoding all of it once: the framework's
// reader trusts the header's length and reads silence past the real end,
// and it skips frames that fail to decode.
struct FlacScan
{
    juce::int64 declared = 0;     // frames the header declares (0: not said)
    juce::int64 decoded = 0;      // frames that decode, from the start
    // Set when a frame fails to decode and audio follows it (a gap), or
    // when the whole stream decodes but its MD5 signature does not match.
    juce::String damage;
};

FlacScan scanFlac (const juce::File& file);
} // namespace host
