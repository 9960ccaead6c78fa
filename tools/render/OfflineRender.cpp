#include "OfflineRender.h"

#include <ctime>

namespace host
{
namespace
{
// Frames read, processed and written together (whole blocks; at least one).
constexpr int chunkFrames = 8192;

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
    // The framework's LV2 host makes a new instance in prepareToPlay, with
    // the old one's state and control port values; a parameter set before it
    // had reached no port yet and is lost. Such values are set again after
    // it: they reach the ports, and the plug-in, in the first block.
    std::vector<float> valuesBefore;
    for (auto* parameter : plugin.getParameters())
        valuesBefore.push_back (parameter->getValue());
    plugin.prepareToPlay (settings.sampleRate, blockSize);
    for (size_t i = 0; i < valuesBefore.size() && i < static_cast<size_t> (plugin.getParameters().size()); ++i)
        if (auto* parameter = plugin.getParameters()[static_cast<int> (i)]; parameter->getValue() != valuesBefore[i])
            parameter->setValue (valuesBefore[i]);

    // Blocks are read, mapped and written a chunk at a time and the CPU clock
    // is read once around each chunk's processBlock calls: that clock is a
    // system call costing up to microseconds, which read around every block
    // would swamp the figure at small block sizes.
    const int blocksPerChunk = std::max (1, chunkFrames / blockSize);
    const int chunkSize = blocksPerChunk * blockSize;
    juce::AudioBuffer<float> fileChunk (fileChannels, chunkSize);
    juce::AudioBuffer<float> pluginChunk (pluginChannels, chunkSize);
    juce::MidiBuffer midi;
    std::vector<float*> channelPointers (static_cast<size_t> (pluginChannels));
    const auto& changes = settings.automation;
    size_t nextChange = 0;
    const juce::int64 totalFrames = inputFrames + settings.tailFrames;
    juce::String error;

    for (juce::int64 chunkStart = 0; chunkStart < totalFrames; chunkStart += chunkSize)
    {
        const int chunkLength = static_cast<int> (std::min<juce::int64> (chunkSize, totalFrames - chunkStart));
        const int inputPart = static_cast<int> (juce::jlimit<juce::int64> (0, chunkLength, inputFrames - chunkStart));

        fileChunk.clear();
        if (inputPart > 0 && ! read (fileChunk, chunkStart, inputPart))
        {
            error = "reading the input failed at frame " + juce::String (chunkStart);
            break;
        }

        pluginChunk.clear();
        mapChannels (fileChunk, pluginChunk, chunkLength);

        const double cpuBefore = threadCpuSeconds();
        // Blocks of blockSize (the last one may be shorter), each split into
        // sub-blocks between automation points; without any, the block whole.
        for (int blockStart = 0; blockStart < chunkLength; blockStart += blockSize)
        {
            const int frames = std::min (blockSize, chunkLength - blockStart);
            const juce::int64 start = chunkStart + blockStart;
            for (int done = 0; done < frames;)
            {
                const juce::int64 position = start + done;
                for (; nextChange < changes.size() && changes[nextChange].frame <= position; ++nextChange)
                    changes[nextChange].parameter->setValue (changes[nextChange].value);

                int length = frames - done;
                if (nextChange < changes.size() && changes[nextChange].frame < start + frames)
                    length = static_cast<int> (changes[nextChange].frame - position);

                // A view of exactly this stretch.
                for (int channel = 0; channel < pluginChannels; ++channel)
                    channelPointers[static_cast<size_t> (channel)] = pluginChunk.getWritePointer (channel, blockStart + done);
                juce::AudioBuffer<float> view (channelPointers.data(), pluginChannels, length);
                midi.clear();
                playHead.setPosition (settings.timelineStart + position);
                plugin.processBlock (view, midi);
                done += length;
            }
        }
        stats.processCpuSeconds += threadCpuSeconds() - cpuBefore;

        mapChannels (pluginChunk, fileChunk, chunkLength);
        if (! write (fileChunk, chunkLength))
        {
            error = "writing the output failed at frame " + juce::String (chunkStart);
            break;
        }
        stats.framesRendered += chunkLength;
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
