/*
 * Plays the host for one plug-in inside a test. Constructing Processing takes the component from
 * setup to running; the test then checks isReady, fills a ParameterChanges through add and passes
 * its address to process, during which the plug-in reads the queues back through the VST3
 * interfaces. The change lists and audio buffers stay the test's own and must live through the
 * call. Destroying Processing stops the component again.
 */
#pragma once

// The host's side of VST3 processing for Vst3Direct.h: parameter changes as
// a host queues them, and a component set up, active and processing, whose
// process calls a test makes itself. Main thread only.

#include "Vst3Direct.h"

#include <utility>
#include <vector>

namespace direct
{
// Each queue holds one parameter's points (sample offset, normalized value).
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    using Point = std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>;

    // Each call appends a queue, so a repeated id gives two queues rather than one longer one.
    // Points are stored unsorted and unchecked; the caller supplies rising offsets within the
    // block. Growing the vector can move the queues, so add everything before handing the object
    // to a process call.
    void add (Steinberg::Vst::ParamID id, std::vector<Point> points) { queues.push_back ({ id, std::move (points) }); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t> (index)] : nullptr;
    }
    // Null here and kResultFalse from addPoint make the list read-only to the plug-in, which sees
    // just what the test queued.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // The constant count means that release never deletes the object; its lifetime is up to
    // whoever declared it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Queue final : Steinberg::Vst::IParamValueQueue
    {
        Queue (Steinberg::Vst::ParamID parameter, std::vector<Point> queued) : id (parameter), points (std::move (queued)) {}

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32> (points.size()); }
        // On an index out of range, offset and value stay as the caller left them.
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override
        {
            if (index < 0 || index >= getPointCount())
                return Steinberg::kResultFalse;
            std::tie (offset, value) = points[static_cast<size_t> (index)];
            return Steinberg::kResultTrue;
        }
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::Vst::ParamID id;
        std::vector<Point> points;
    };

    std::vector<Queue> queues;
};

// Stereo in and out at 48 kHz, blocks of at most maxBlockSamples, from
// construction to destruction.
class Processing
{
public:
    Processing (Vst3Plugin& plugin, Steinberg::int32 maxBlockSamples)
        : component (plugin.componentInterface()), processor (&component)
    {
        using namespace Steinberg::Vst;
        // VST3 fixes the order: setup and bus activation while the component is inactive, then
        // setActive, then setProcessing.
        ProcessSetup setup { kRealtime, kSample32, maxBlockSamples, 48000.0 };
        ready = processor && processor->setupProcessing (setup) == Steinberg::kResultOk;
        for (const auto direction : { kInput, kOutput })
            component.activateBus (kAudio, direction, 0, true);
        ready = ready && component.setActive (true) == Steinberg::kResultOk;
        processor->setProcessing (true);
    }

    // Reverses the constructor: processing goes off before the component goes inactive. The plugin
    // must still exist here, since component is only a reference.
    ~Processing()
    {
        if (processor)
            processor->setProcessing (false);
        component.setActive (false);
    }

    bool isReady() const noexcept { return ready; }

    // One process call over two channels in and two out, as given.
    Steinberg::tresult process (float** inputs, float** outputs, Steinberg::int32 numSamples,
                                Steinberg::Vst::IParameterChanges* changes = nullptr)
    {
        using namespace Steinberg::Vst;
        AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = inputs;
        out.channelBuffers32 = outputs;
        // Zero initialisation leaves the event lists, output parameter changes and process context
        // null, so the plug-in gets no tempo or transport.
        ProcessData data {};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        // Must not exceed the maxBlockSamples announced in setup.
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = changes;
        return processor->process (data);
    }

    Steinberg::Vst::IAudioProcessor& audioProcessor() { return *processor; }

private:
    Steinberg::Vst::IComponent& component;
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor;
    bool ready = false;
};
} // namespace direct
