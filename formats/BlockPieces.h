#pragma once

// Cuts a host's process call into pieces no longer than the block size the
// framework prepared its scratch buffer for: the host's ProcessData with
// every channel pointer moved to the piece's first sample, the transport
// moved on by as many samples, and the parameter changes of that piece only
// (FilteredParameterChanges.h). The bus and channel arrays of the pieces are
// sized on the message thread (prepare, whenever the framework prepares its
// scratch buffer); making a piece on the audio thread only fills them.

#include "FilteredParameterChanges.h"

#include <vector>

namespace checkedvst3
{
class BlockPieces
{
public:
    // Message thread, while the host does not process.
    // doublePrecision: the samples the framework reads, whatever a host's
    // call says they are.
    void prepare (int maxPieceSamples, double sampleRateHz, bool doublePrecision, int inputBuses, int outputBuses, int channelCapacity)
    {
        sampleSize = doublePrecision ? Vst::kSample64 : Vst::kSample32;
        maxSamples = std::max (0, maxPieceSamples);
        sampleRate = sampleRateHz;
        inputs.assign (static_cast<size_t> (std::max (0, inputBuses)), {});
        outputs.assign (static_cast<size_t> (std::max (0, outputBuses)), {});
        channels32.assign (static_cast<size_t> (std::max (0, channelCapacity)), nullptr);
        channels64.assign (channels32.size(), nullptr);
    }

    int32 maxPieceSamples() const noexcept { return maxSamples; }

    // Whether the host's buses fit the arrays prepared for the pieces.
    bool fits (const Vst::ProcessData& data) const noexcept
    {
        if (static_cast<size_t> (data.numInputs) > inputs.size() || static_cast<size_t> (data.numOutputs) > outputs.size())
            return false;
        size_t needed = 0;
        for (const auto& [buses, count] : { std::pair { data.inputs, data.numInputs }, { data.outputs, data.numOutputs } })
            for (int32 i = 0; i < count; ++i)
                needed += static_cast<size_t> (std::max (0, buses[i].numChannels));
        return needed <= channels32.size();
    }

    // The piece of `length` samples from `start`. Audio thread; only after
    // fits (data).
    Vst::ProcessData piece (const Vst::ProcessData& data, int32 start, int32 length)
    {
        auto result = data;
        result.numSamples = length;
        const bool isLast = start + length >= data.numSamples;

        size_t nextChannel = 0;
        result.inputs = moveBuses (data.inputs, data.numInputs, inputs, start, nextChannel);
        result.outputs = moveBuses (data.outputs, data.numOutputs, outputs, start, nextChannel);

        if (data.inputParameterChanges != nullptr)
        {
            const SampleWindow everything;
            changes.show (*data.inputParameterChanges,
                          { start == 0 ? everything.first : start, isLast ? everything.end : int64 { start } + length, start });
            result.inputParameterChanges = &changes;
        }
        // The framework reports the parameters changed since its last report;
        // given no output queue, the pieces before the last leave theirs for
        // the last one, so the host hears of each once per block.
        if (! isLast)
            result.outputParameterChanges = nullptr;

        if (data.processContext != nullptr)
        {
            context = *data.processContext;
            moveTransport (context, start);
            result.processContext = &context;
        }
        return result;
    }

private:
    Vst::AudioBusBuffers* moveBuses (const Vst::AudioBusBuffers* host, int32 count, std::vector<Vst::AudioBusBuffers>& pieceBuses,
                                     int32 start, size_t& nextChannel) noexcept
    {
        if (host == nullptr)
            return nullptr;
        for (int32 bus = 0; bus < count; ++bus)
        {
            auto& pieceBus = pieceBuses[static_cast<size_t> (bus)];
            pieceBus = host[bus];
            if (sampleSize == Vst::kSample64)
                pieceBus.channelBuffers64 = moveChannels (host[bus].channelBuffers64, host[bus].numChannels, channels64, nextChannel, start);
            else
                pieceBus.channelBuffers32 = moveChannels (host[bus].channelBuffers32, host[bus].numChannels, channels32, nextChannel, start);
            nextChannel += static_cast<size_t> (std::max (0, host[bus].numChannels));
        }
        return pieceBuses.data();
    }

    // A missing bus or channel stays missing: the framework checks for them.
    template <typename Sample>
    static Sample** moveChannels (Sample* const* host, int32 count, std::vector<Sample*>& pieceChannels, size_t first, int32 start) noexcept
    {
        if (host == nullptr)
            return nullptr;
        auto** moved = pieceChannels.data() + first;
        for (int32 channel = 0; channel < count; ++channel)
            moved[channel] = host[channel] == nullptr ? nullptr : host[channel] + start;
        return moved;
    }

    // The piece starts `start` samples into the host's block.
    void moveTransport (Vst::ProcessContext& transport, int32 start) const noexcept
    {
        transport.projectTimeSamples += start;
        if ((transport.state & Vst::ProcessContext::kContTimeValid) != 0)
            transport.continousTimeSamples += start;
        const bool tempoKnown = (transport.state & Vst::ProcessContext::kTempoValid) != 0;
        if ((transport.state & Vst::ProcessContext::kProjectTimeMusicValid) != 0 && tempoKnown && sampleRate > 0.0)
            transport.projectTimeMusic += start / sampleRate * transport.tempo / 60.0;
    }

    int32 maxSamples = 0;
    double sampleRate = 0.0;
    int32 sampleSize = Vst::kSample32;
    std::vector<Vst::AudioBusBuffers> inputs, outputs;
    std::vector<Vst::Sample32*> channels32;
    std::vector<Vst::Sample64*> channels64;
    FilteredParameterChanges changes;
    Vst::ProcessContext context {};
};
} // namespace checkedvst3
