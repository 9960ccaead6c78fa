#pragma once

#include <juce_core/juce_core.h>

namespace host
{
// Why the framework's WAV or AIFF reader would decode this file wrongly or
// not at all, named for the user ("holds 12-bit integer samples ..."), or an
// empty string when it reads the file right or the file is neither. The
// reader takes 8-, 16-, 24- and 32-bit integers and 32-bit floats, each in
// as many whole bytes; it reads the sample format only from a format chunk
// that comes before the audio data.
juce::String undecodableSampleFormat (const juce::File& file);
} // namespace host
