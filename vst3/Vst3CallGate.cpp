// The module's VST3 entry point: the framework's factory and audio
// component, with a gate around the component's configuration calls.
//
// Why: the framework's VST3 wrapper runs prepareToPlay and rebuilds its bus
// mapping and scratch buffers inside setActive, setupProcessing,
// activateBus and setBusArrangements without the callback lock its process
// holds. A host that makes these calls from one thread while another runs
// process (the framework's own comments name hosts that switch buses while
// active) has the mapping rebuilt under the audio thread's feet: a lost bus
// activation leaves the plug-in silent, a buffer swapped during a block
// corrupts the heap. The gate lets one configuration call run at a time and
// never alongside process; a block that meets a configuration in progress
// passes its input through untouched instead of waiting.
//
// The framework's own entry point is compiled under another name (see
// CMakeLists.txt) and wrapped here; everything but the component's
// configuration and process calls goes straight to the framework.

// The target renames the framework's GetPluginFactory for its own source
// (CMakeLists.txt); this file defines the real one.
#undef GetPluginFactory

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_core/system/juce_CompilerWarnings.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#if VARNELLE_VST3_CALL_TRACE
 #include "Vst3CallTrace.h"
 #define VARNELLE_TRACE(call, argument) const vst3trace::Scope traceScope { call, argument }
#else
 #define VARNELLE_TRACE(call, argument) ((void) 0)
#endif

using namespace Steinberg;

extern "C" IPluginFactory* PLUGIN_API juceVst3PluginFactory();

namespace
{
bool sameIid (const void* a, const void* b) { return FUnknownPrivate::iidEqual (a, b); }

// Lets one configuration call run at a time and never while process runs.
// process never waits: it enters only when no configuration is in
// progress. Sequentially consistent atomics make the two flags a Dekker
// pair: either process sees `configuring` and stays out, or the
// configuration sees process inside and waits for it to leave.
class CallGate
{
public:
    template <typename Call>
    tresult configure (Call&& call)
    {
        // Different host threads may configure at once (Ardour re-activates
        // on its process thread, sets up on its session thread); they take
        // turns.
        const std::lock_guard<std::mutex> turn (configurationMutex);
        configuring.store (true);
        while (blocksInside.load() != 0)
            std::this_thread::yield();
        const tresult result = call();
        configuring.store (false);
        return result;
    }

    // Audio thread: true when the block may run; then leaveProcess() after it.
    bool enterProcess() noexcept
    {
        if (! gateEnabled())
            return true;
        blocksInside.fetch_add (1);
        if (! configuring.load())
            return true;
        blocksInside.fetch_sub (1);
        return false;
    }

    void leaveProcess() noexcept
    {
        if (gateEnabled())
            blocksInside.fetch_sub (1);
    }

private:
    static bool gateEnabled() noexcept
    {
#if VARNELLE_VST3_CALL_TRACE
        return vst3trace::gateEnabled();
#else
        return true;
#endif
    }

    std::mutex configurationMutex;
    std::atomic<bool> configuring { false };
    std::atomic<int> blocksInside { 0 };
};

// A block skipped while the host reconfigures: the input goes out as it came
// in (the main buses, as far as both exist), every other output is cleared.
template <typename Sample>
void passThrough (Vst::ProcessData& data, Sample** (*channels) (Vst::AudioBusBuffers&))
{
    if (data.numSamples <= 0)
        return;
    const auto frames = static_cast<size_t> (data.numSamples);
    for (int32 bus = 0; bus < data.numOutputs; ++bus)
    {
        auto& output = data.outputs[bus];
        Sample** out = channels (output);
        if (out == nullptr)
            continue;
        Sample** in = (bus == 0 && data.numInputs > 0) ? channels (data.inputs[0]) : nullptr;
        const int32 inputChannels = in != nullptr ? data.inputs[0].numChannels : 0;
        for (int32 channel = 0; channel < output.numChannels; ++channel)
        {
            if (out[channel] == nullptr)
                continue;
            if (channel < inputChannels && in[channel] != nullptr)
            {
                if (in[channel] != out[channel])
                    std::memmove (out[channel], in[channel], frames * sizeof (Sample));
            }
            else
            {
                std::fill (out[channel], out[channel] + frames, Sample {});
            }
        }
        output.silenceFlags = (bus == 0 && data.numInputs > 0) ? data.inputs[0].silenceFlags : ~uint64 {};
    }
}

float** floatChannels (Vst::AudioBusBuffers& bus) { return bus.channelBuffers32; }
double** doubleChannels (Vst::AudioBusBuffers& bus) { return bus.channelBuffers64; }

// The framework's audio component behind the gate. Interfaces other than
// IComponent and IAudioProcessor are the framework's own objects.
class GatedComponent final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    // Takes over the caller's reference to the framework's component.
    explicit GatedComponent (Vst::IComponent* componentToWrap) : component (componentToWrap)
    {
        void* processorInterface = nullptr;
        if (component->queryInterface (Vst::IAudioProcessor::iid, &processorInterface) == kResultOk)
            processor = static_cast<Vst::IAudioProcessor*> (processorInterface);
    }

    ~GatedComponent()
    {
        if (processor != nullptr)
            processor->release();
        component->release();
    }

    bool isUsable() const noexcept { return processor != nullptr; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, IPluginBase::iid) || sameIid (iid, Vst::IComponent::iid))
        {
            addRef();
            *object = static_cast<Vst::IComponent*> (this);
            return kResultOk;
        }
        if (sameIid (iid, Vst::IAudioProcessor::iid))
        {
            addRef();
            *object = static_cast<Vst::IAudioProcessor*> (this);
            return kResultOk;
        }
        return component->queryInterface (iid, object);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const uint32 remaining = --references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    // IPluginBase
    tresult PLUGIN_API initialize (FUnknown* context) override
    {
        return gate.configure ([&] { return component->initialize (context); });
    }

    tresult PLUGIN_API terminate() override
    {
        return gate.configure ([&] { return component->terminate(); });
    }

    // IComponent
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return component->getControllerClassId (classId); }

    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override
    {
        return gate.configure ([&] { return component->setIoMode (mode); });
    }

    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return component->getBusCount (type, dir); }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& info) override
    {
        return component->getBusInfo (type, dir, index, info);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override
    {
        return component->getRoutingInfo (in, out);
    }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        VARNELLE_TRACE (vst3trace::activateBus, (dir == Vst::kInput ? 10 : 20) + (state ? 1 : 0));
        return gate.configure ([&] { return component->activateBus (type, dir, index, state); });
    }

    tresult PLUGIN_API setActive (TBool state) override
    {
        VARNELLE_TRACE (vst3trace::setActive, state ? 1 : 0);
        return gate.configure ([&] { return component->setActive (state); });
    }

    // State goes through the processor's own thread-safe save and restore.
    tresult PLUGIN_API setState (IBStream* state) override { return component->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                           Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        VARNELLE_TRACE (vst3trace::setBusArrangements, numIns * 10 + numOuts);
        return gate.configure ([&] { return processor->setBusArrangements (inputs, numIns, outputs, numOuts); });
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arrangement) override
    {
        return processor->getBusArrangement (dir, index, arrangement);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return processor->canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        VARNELLE_TRACE (vst3trace::setupProcessing, setup.maxSamplesPerBlock * 10 + setup.processMode);
        return gate.configure ([&] { return processor->setupProcessing (setup); });
    }

    tresult PLUGIN_API setProcessing (TBool state) override
    {
        VARNELLE_TRACE (vst3trace::setProcessing, state ? 1 : 0);
        return gate.configure ([&] { return processor->setProcessing (state); });
    }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        VARNELLE_TRACE (vst3trace::process, data.numSamples);
        if (! gate.enterProcess())
        {
            if (data.symbolicSampleSize == Vst::kSample64)
                passThrough<double> (data, doubleChannels);
            else
                passThrough<float> (data, floatChannels);
            return kResultOk;
        }
        const tresult result = processor->process (data);
        gate.leaveProcess();
        return result;
    }

    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

private:
    std::atomic<uint32> references { 1 };
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    CallGate gate;
};

// The framework's factory, with its audio component class made behind the gate.
class GatedFactory final : public IPluginFactory3
{
public:
    // Takes over the caller's reference to the framework's factory.
    explicit GatedFactory (IPluginFactory* factoryToWrap) : factory (factoryToWrap)
    {
        void* interface = nullptr;
        if (factory->queryInterface (IPluginFactory2::iid, &interface) == kResultOk)
            factory2 = static_cast<IPluginFactory2*> (interface);
        interface = nullptr;
        if (factory->queryInterface (IPluginFactory3::iid, &interface) == kResultOk)
            factory3 = static_cast<IPluginFactory3*> (interface);

        for (int32 index = 0; index < factory->countClasses(); ++index)
        {
            PClassInfo info {};
            if (factory->getClassInfo (index, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                std::memcpy (componentClassId, info.cid, sizeof (TUID));
        }
    }

    ~GatedFactory()
    {
        if (factory3 != nullptr)
            factory3->release();
        if (factory2 != nullptr)
            factory2->release();
        factory->release();
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, FUnknown::iid) || sameIid (iid, IPluginFactory::iid)
            || (factory2 != nullptr && sameIid (iid, IPluginFactory2::iid))
            || (factory3 != nullptr && sameIid (iid, IPluginFactory3::iid)))
        {
            addRef();
            *object = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const uint32 remaining = --references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return factory->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return factory->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return factory->getClassInfo (index, info); }

    tresult PLUGIN_API createInstance (FIDString classId, FIDString iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        *object = nullptr;
        if (classId == nullptr || ! sameIid (classId, componentClassId))
            return factory->createInstance (classId, iid, object);

        void* created = nullptr;
        const tresult result = factory->createInstance (classId, Vst::IComponent::iid, &created);
        if (result != kResultOk || created == nullptr)
            return result == kResultOk ? kResultFalse : result;

        auto* gated = new GatedComponent (static_cast<Vst::IComponent*> (created));
        if (! gated->isUsable())
        {
            gated->release();
            return kResultFalse;
        }
        const tresult queried = gated->queryInterface (iid, object);
        gated->release();
        return queried;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return factory2 != nullptr ? factory2->getClassInfo2 (index, info) : kNotImplemented;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return factory3 != nullptr ? factory3->getClassInfoUnicode (index, info) : kNotImplemented;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return factory3 != nullptr ? factory3->setHostContext (context) : kNotImplemented;
    }

private:
    std::atomic<uint32> references { 1 };
    IPluginFactory* factory = nullptr;
    IPluginFactory2* factory2 = nullptr;
    IPluginFactory3* factory3 = nullptr;
    TUID componentClassId {};
};

std::mutex factoryMutex;
GatedFactory* factoryInstance = nullptr;
} // namespace

// Like the framework's: one factory for the module's life, a reference per call.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    const std::lock_guard<std::mutex> lock (factoryMutex);
    if (factoryInstance == nullptr)
    {
        IPluginFactory* framework = juceVst3PluginFactory();
        if (framework == nullptr)
            return nullptr;
        factoryInstance = new GatedFactory (framework);
        // The module keeps one reference of its own, as the framework does.
        factoryInstance->addRef();
    }
    else
    {
        factoryInstance->addRef();
    }
    return factoryInstance;
}
