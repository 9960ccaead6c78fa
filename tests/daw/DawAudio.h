#pragma once

#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

// The audio the host tests play through a host and read back: a known
// input, the host's 32-bit float WAV files, and where an echo's energy sits.
namespace dawaudio
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int burstStart = 2400; // 50 ms
inline constexpr int burstFrames = 480; // 10 ms

// A band-limited burst: its echoes keep their level and shape when the tape
// reads them between samples, where an impulse's peak would not. Left and
// right differ in sign and level so a swapped or summed channel shows.
inline juce::AudioBuffer<float> burst (int frames)
{
    juce::AudioBuffer<float> input (2, frames);
    input.clear();
    for (int i = 0; i < burstFrames; ++i)
    {
        const double t = static_cast<double> (i) / burstFrames;
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * t);
        const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate);
        input.setSample (0, burstStart + i, static_cast<float> (0.5 * window * tone));
        input.setSample (1, burstStart + i, static_cast<float> (-0.3 * window * tone));
    }
    return input;
}

inline juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::String error, warning;
    auto reader = host::openAudioFile (file, error, warning);
    if (reader == nullptr)
    {
        ADD_FAILURE() << error;
        return {};
    }
    EXPECT_TRUE (warning.isEmpty()) << warning;
    EXPECT_EQ (reader->sampleRate, sampleRate) << file.getFullPathName();
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// Centre of a channel's energy within [from, to), in frames; -1 for silence.
inline double energyCentre (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    double weighted = 0.0, total = 0.0;
    for (int i = std::max (0, from); i < std::min (to, audio.getNumSamples()); ++i)
    {
        const double energy = static_cast<double> (audio.getSample (channel, i)) * audio.getSample (channel, i);
        weighted += energy * i;
        total += energy;
    }
    return total > 0.0 ? weighted / total : -1.0;
}
} // namespace dawaudio
