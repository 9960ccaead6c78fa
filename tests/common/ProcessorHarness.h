#pragma once

#include "engine/CorvaneProcessor.h"

#include <optional>
#include <vector>

// Drives a CorvaneProcessor the way a host does: parameters set through the
// host interface, audio in blocks, an optional play head with a tempo.
namespace harness
{
struct TestPlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;
    std::optional<juce::int64> timeInSamples; // the block's first sample on the timeline
    bool playing = false;
    mutable int queries = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        ++queries;
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        if (timeInSamples)
            info.setTimeInSamples (*timeInSamples);
        info.setIsPlaying (playing);
        return info;
    }
};

inline void setParameter (CorvaneProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

using Stereo = std::vector<std::vector<float>>;

// Feeds `input` (one vector per channel) padded with silence to totalSamples,
// in blocks of blockSize; returns the processed channels.
inline Stereo render (CorvaneProcessor& processor, const Stereo& input, std::size_t totalSamples, int blockSize = 512)
{
    const int channels = static_cast<int> (input.size());
    Stereo out (input.size(), std::vector<float> (totalSamples, 0.0f));
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (std::size_t start = 0; start < totalSamples; start += static_cast<std::size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (blockSize), totalSamples - start));
        buffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const std::size_t index = start + static_cast<std::size_t> (i);
                buffer.setSample (ch, i, index < input[static_cast<std::size_t> (ch)].size() ? input[static_cast<std::size_t> (ch)][index] : 0.0f);
            }
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                out[static_cast<std::size_t> (ch)][start + static_cast<std::size_t> (i)] = buffer.getSample (ch, i);
    }
    return out;
}

inline bool setLayout (CorvaneProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    CorvaneProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return processor.setBusesLayout (layout);
}
} // namespace harness
