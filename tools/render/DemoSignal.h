#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace host
{
// The demo phrase: two bars of plucked notes over a sparse kick and clap,
// made here from noise and sines (no samples), stereo, peak -3 dBFS.
inline constexpr double demoTempoBpm = 100.0;
inline constexpr double demoSeconds = 4.8; // two bars of 4/4 at demoTempoBpm

juce::AudioBuffer<float> makeDemoSignal (double sampleRate);
} // namespace host
