#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

namespace host
{
// One automation point: from frame on, the parameter has this normalised
// value, as a host's automation lane would set it.
struct ParameterChange
{
    juce::int64 frame = 0;
    juce::AudioProcessorParameter* parameter = nullptr;
    float value = 0.0f;
};

struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;              // the last block may be shorter
    std::optional<double> bpm;        // tempo the play head reports; none when empty
    juce::int64 timelineStart = 0;    // the play head's position of the first frame, as when a DAW bounces a range starting there
    juce::int64 tailFrames = 0;       // silence rendered after the input
    // Sorted by frame (equal frames apply in this order). A block that holds
    // a change is split there and the change is passed through the host
    // interface before the rest of it, so the plug-in sees it at that sample.
    std::vector<ParameterChange> automation;
};

struct RenderStats
{
    juce::int64 framesRendered = 0;
    double processCpuSeconds = 0.0;   // thread CPU time of the processBlock calls (with the few host steps between them)
};

// The transport a DAW reports during an offline bounce: playing from the
// range's start, with a tempo only when one was given.
class OfflinePlayHead final : public juce::AudioPlayHead
{
public:
    OfflinePlayHead (double sampleRate, std::optional<double> bpm) : rate (sampleRate), tempo (bpm) {}

    void setPosition (juce::int64 frame) noexcept { position = frame; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double rate;
    std::optional<double> tempo;
    juce::int64 position = 0;
};

// Fills numFrames frames of block (file channels) with input starting at
// startFrame; false on a read error.
using ReadBlock = std::function<bool (juce::AudioBuffer<float>& block, juce::int64 startFrame, int numFrames)>;
// Takes numFrames rendered frames (file channels); false on a write error.
using WriteBlock = std::function<bool (const juce::AudioBuffer<float>& block, int numFrames)>;
// Fraction done, 0 to 1, after each block.
using Progress = std::function<void (double fraction)>;

// Prepares the instance (its parameters already set, as when a DAW restores
// a project), streams inputFrames frames and then the tail through it block
// by block, and releases it. The file side has fileChannels channels (1 or
// 2); a mono file feeds both inputs of a stereo instance and a mono instance
// gets the average of a stereo file, its output copied to both channels.
// Returns an error line, or an empty string.
juce::String renderOffline (juce::AudioProcessor& plugin, int fileChannels, juce::int64 inputFrames,
                            const RenderSettings& settings, const ReadBlock& read, const WriteBlock& write,
                            const Progress& progress, RenderStats& stats);

// The same for audio in memory: returns input length plus tail frames.
juce::AudioBuffer<float> renderBuffer (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& input,
                                       const RenderSettings& settings, RenderStats* stats = nullptr);
} // namespace host
