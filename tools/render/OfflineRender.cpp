#include "OfflineRender.h"

#include <ctime>

namespace host
{
namespace
{
double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

// Copies numFrames frames between channel counts 1 and 2 in either direction.
void mapChannels (const juce::AudioBuffer<float>& from, juce::AudioBuffer<float>& to, int numFrames)
{
    const int fromChannels = from.getNumChannels();
    const int toChannels = to.getNumChannels();
    if (fromChannels == toChannels)
    {
        for (int channel = 0; channel < toChannels; ++channel)
            to.copyFrom (channel, 0, from, channel, 0, numFrames);
    }
    else if (fromChannels == 1)
    {
        for (int channel = 0; channel < toChannels; ++channel)
            to.copyFrom (channel, 0, from, 0, 0, numFrames);
    }
    else
    {
        to.copyFrom (0, 0, from.getReadPointer (0), numFrames, 0.5f);
        to.addFrom (0, 0, from.getReadPointer (1), numFrames, 0.5f);
    }
}
} // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> OfflinePlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (true);
    info.setTimeInSamples (position);
    info.setTimeInSeconds (static_cast<double> (position) / rate);
    if (tempo.has_value())
    {
        info.setBpm (*tempo);
        info.setTimeSignature (TimeSignature {});
        info.setPpqPosition (static_cast<double> (position) / rate * *tempo / 60.0);
    }
    return info;
}

juce::String renderOffline (juce::AudioProcessor& plugin, int fileChannels, juce::int64 inputFrames,
                            const RenderSettings& settings, const ReadBlock& read, const WriteBlock& write,
                            const Progress& progress, RenderStats& stats)
{
    stats = {};
    const int blockSize = std::max (1, settings.blockSize);
    const int pluginChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    if (pluginChannels < 1)
        return "the plug-in has no audio channels";

    OfflinePlayHead playHead (settings.sampleRate, settings.bpm);
    plugin.setPlayHead (&playHead);
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (settings.sampleRate, blockSize);

    juce::AudioBuffer<float> fileBlock (fileChannels, blockSize);
    juce::AudioBuffer<float> pluginBlock (pluginChannels, blockSize);
    juce::MidiBuffer midi;
    std::vector<float*> channelPointers (static_cast<size_t> (pluginChannels));
    const auto& changes = settings.automation;
    size_t nextChange = 0;
    const juce::int64 totalFrames = inputFrames + settings.tailFrames;
    juce::String error;

    for (juce::int64 start = 0; start < totalFrames; start += blockSize)
    {
        const int frames = static_cast<int> (std::min<juce::int64> (blockSize, totalFrames - start));
        const int inputPart = static_cast<int> (juce::jlimit<juce::int64> (0, frames, inputFrames - start));

        fileBlock.clear();
        if (inputPart > 0 && ! read (fileBlock, start, inputPart))
        {
            error = "reading the input failed at frame " + juce::String (start);
            break;
        }

        pluginBlock.clear();
        mapChannels (fileBlock, pluginBlock, frames);

        // Sub-blocks between automation points; without any, the block whole.
        for (int done = 0; done < frames;)
        {
            const juce::int64 position = start + done;
            for (; nextChange < changes.size() && changes[nextChange].frame <= position; ++nextChange)
                changes[nextChange].parameter->setValue (changes[nextChange].value);

            int length = frames - done;
            if (nextChange < changes.size() && changes[nextChange].frame < start + frames)
                length = static_cast<int> (changes[nextChange].frame - position);

            // A view of exactly this stretch: the last block is shorter.
            for (int channel = 0; channel < pluginChannels; ++channel)
                channelPointers[static_cast<size_t> (channel)] = pluginBlock.getWritePointer (channel, done);
            juce::AudioBuffer<float> view (channelPointers.data(), pluginChannels, length);
            midi.clear();
            playHead.setPosition (position);

            const double cpuBefore = threadCpuSeconds();
            plugin.processBlock (view, midi);
            stats.processCpuSeconds += threadCpuSeconds() - cpuBefore;
            done += length;
        }

        mapChannels (pluginBlock, fileBlock, frames);
        if (! write (fileBlock, frames))
        {
            error = "writing the output failed at frame " + juce::String (start);
            break;
        }
        stats.framesRendered += frames;
        if (progress)
            progress (static_cast<double> (stats.framesRendered) / static_cast<double> (totalFrames));
    }

    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return error;
}

juce::AudioBuffer<float> renderBuffer (juce::AudioProcessor& plugin, const juce::AudioBuffer<float>& input,
                                       const RenderSettings& settings, RenderStats* stats)
{
    const int channels = input.getNumChannels();
    juce::AudioBuffer<float> output (channels, input.getNumSamples() + static_cast<int> (settings.tailFrames));
    output.clear();
    int written = 0;

    auto read = [&] (juce::AudioBuffer<float>& block, juce::int64 start, int frames)
    {
        for (int channel = 0; channel < channels; ++channel)
            block.copyFrom (channel, 0, input, channel, static_cast<int> (start), frames);
        return true;
    };
    auto write = [&] (const juce::AudioBuffer<float>& block, int frames)
    {
        for (int channel = 0; channel < channels; ++channel)
            output.copyFrom (channel, written, block, channel, 0, frames);
        written += frames;
        return true;
    };

    RenderStats localStats;
    renderOffline (plugin, channels, input.getNumSamples(), settings, read, write, {}, stats != nullptr ? *stats : localStats);
    return output;
}
} // namespace host
