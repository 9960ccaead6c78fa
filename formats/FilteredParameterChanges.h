#pragma once

// The host's parameter changes as the framework's process reads them, with
// the points the plug-in must not take left out: values that are not finite
// (the framework would store NaN, or clamp an infinity to an end of the
// range), and, while a long block is processed in pieces, the points that
// fall in another piece. Offsets are made relative to the piece.
//
// Audio thread. Nothing is copied or allocated: each call reads the host's
// queue again. One queue view serves every queue, since the framework reads
// a queue to its end before it asks for the next one. Included by
// CheckedVst3Wrapper.cpp after the framework's VST3 headers.

#include <cmath>
#include <limits>

namespace checkedvst3
{
using namespace Steinberg;

// The samples of one piece, [first, end) of the host's block; the first
// piece also takes earlier offsets and the last one later ones, so no point
// is lost.
struct SampleWindow
{
    int64 first = std::numeric_limits<int32>::min();
    int64 end = int64 { std::numeric_limits<int32>::max() } + 1;
    int32 pieceStart = 0;

    bool holds (int32 offset) const noexcept { return offset >= first && offset < end; }
};

class FilteredValueQueue final : public Vst::IParamValueQueue
{
public:
    void show (Vst::IParamValueQueue& hostQueue, SampleWindow shownWindow) noexcept
    {
        host = &hostQueue;
        window = shownWindow;
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return host->getParameterId(); }

    int32 PLUGIN_API getPointCount() override
    {
        int32 kept = 0;
        forEachKeptPoint ([&] (int32, Vst::ParamValue) { ++kept; return false; });
        return kept;
    }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        int32 kept = 0;
        const bool found = forEachKeptPoint ([&] (int32 offset, Vst::ParamValue pointValue) {
            if (kept++ != index)
                return false;
            sampleOffset = offset - window.pieceStart;
            value = pointValue;
            return true;
        });
        return found ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32& index) override
    {
        index = -1;
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IParamValueQueue::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    // A member of the component, never handed out to be kept: no counting.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    // Calls visit (offset, value) for each kept point in the host's order
    // until it returns true; tells whether it did.
    template <typename Visit>
    bool forEachKeptPoint (Visit&& visit)
    {
        const auto count = host->getPointCount();
        for (int32 i = 0; i < count; ++i)
        {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;
            if (host->getPoint (i, offset, value) != kResultTrue || ! std::isfinite (value) || ! window.holds (offset))
                continue;
            if (visit (offset, value))
                return true;
        }
        return false;
    }

    Vst::IParamValueQueue* host = nullptr;
    SampleWindow window;
};

class FilteredParameterChanges final : public Vst::IParameterChanges
{
public:
    void show (Vst::IParameterChanges& hostChanges, SampleWindow shownWindow) noexcept
    {
        host = &hostChanges;
        window = shownWindow;
    }

    int32 PLUGIN_API getParameterCount() override { return host->getParameterCount(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        auto* hostQueue = host->getParameterData (index);
        if (hostQueue == nullptr)
            return nullptr;
        queue.show (*hostQueue, window);
        return &queue;
    }

    // The framework writes its changes to the host's output queues, never here.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = -1;
        return nullptr;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IParameterChanges::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst::IParameterChanges* host = nullptr;
    SampleWindow window;
    FilteredValueQueue queue;
};
} // namespace checkedvst3
