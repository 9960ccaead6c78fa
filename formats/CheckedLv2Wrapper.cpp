// The LV2 library's entry points. The framework's LV2 wrapper is compiled here
// (instead of on its own) with its lv2_descriptor and lv2ui_descriptor
// renamed, and our own descriptors stand in front of them: the same URIs and
// functions, with what a host hands in checked before the framework reads it.
// Each instance is ours (Instance below), holding the framework's instance
// and what our checks need, all made when the instance is made, so that run
// takes no lock and allocates nothing.
// - instantiate: the framework makes no instance for a host without a URID
//   map, options or a bounded block length; such a host's features are
//   completed first (CompletedFeatures). The framework keeps the host's
//   maximum block length in an int and sizes buffers by it unchecked; a
//   negative one, or one beyond largestBlockLength, makes no instance.
// - run: a run longer than the framework's block length is handed to it in
//   pieces of at most that length.
// - connect_port and run: the framework dereferences every audio port and
//   the atom output without a null check; an unconnected one gets a silent
//   input, or an output of ours whose content is dropped. It also walks the
//   host's atom input by the sizes the host wrote; that input is checked and
//   copied first (CheckedEventSequence) and the framework reads the copy.
// - state save: the framework answers success whatever the host's store
//   answered; a store that failed makes save answer its failure.
// - state restore: the stored state text is checked before the framework's
//   restore reads it. The framework sizes a block from the number before the
//   first '.' (a negative or huge one aborts the host) and takes any other
//   damage silently; a value that is not exactly what the plug-in writes,
//   with a container it restores (hoststate::lv2Container), is refused with
//   LV2_STATE_ERR_UNKNOWN and changes nothing.
// - the parameters' control ports (after the framework's ports, one per
//   parameter): their moves reach the framework as patch:Set messages put
//   before the host's, and the values the framework reports go to the
//   editor's side, which writes them to the host's ports (Lv2ParameterPorts).
// - the editor: the host hands it our instance through instance-access; it
//   gets the framework's instance in its place. Its idle call also writes
//   the reported values to the host's ports.
#define lv2_descriptor frameworkLv2Descriptor
#define lv2ui_descriptor frameworkLv2UiDescriptor
#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>
#undef lv2ui_descriptor
#undef lv2_descriptor

#if JucePlugin_Build_LV2 && ! (JUCE_ANDROID || JUCE_IOS)

#include "engine/ParameterIds.h"
#include "formats/CheckedEventSequence.h"
#include "formats/Lv2BlockLength.h"
#include "formats/Lv2HostFeatures.h"
#include "formats/Lv2ParameterPorts.h"
#include "state/HostStateCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using juce::lv2_client::PortIndices;
using juce::lv2_client::PortKind;

// The ports as the framework numbers them for the plug-in's stereo input and
// output buses (dsp.ttl lists the same): audio in 0 and 1, audio out 2 and 3,
// then the atom input and output and three control ports.
constexpr int audioChannels = 2;
const PortIndices ports { audioChannels, audioChannels };
const auto eventsInPort = static_cast<uint32_t> (ports.getPortIndexFor (PortKind::seqInput));
const auto eventsOutPort = static_cast<uint32_t> (ports.getPortIndexFor (PortKind::seqOutput));
constexpr uint32_t audioPorts = 2 * audioChannels;
const auto firstParameterPort = static_cast<uint32_t> (ports.getPortIndexFor (PortKind::enabledInput)) + 1;

// The atom ports' rsz:minimumSize, as the framework's helper writes it into
// dsp.ttl: 72 bytes for each parameter's patch:Set and 8192 more.
constexpr size_t eventPortBytes = ID::count * 72 + 8192;

// The host's numbers for the state's key and for the atom string type, and
// for the mark of a state saved since the parameters are ports (an atom:Int
// 1 under the plug-in's URI + ":ControlPorts"), and its type.
struct StateUrids
{
    LV2_URID key = 0;
    LV2_URID atomString = 0;
    LV2_URID portsMark = 0;
    LV2_URID atomInt = 0;
};
const juce::String portsMarkUri = juce::String (JucePlugin_LV2URI) + juce::lv2_client::uriSeparator + "ControlPorts";

const LV2_Descriptor& framework() { return *frameworkLv2Descriptor (0); }

const LV2_State_Interface& frameworkState()
{
    return *static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
}

// The processor inside the framework's instance, which keeps it private. An
// explicit instantiation may name a private member (the one place C++
// allows it), and hands its address to a friend function declared here.
struct FrameworkProcessor
{
    friend auto processorMember (FrameworkProcessor);
};
template <auto member>
struct ExposeProcessor
{
    friend auto processorMember (FrameworkProcessor) { return member; }
};
template struct ExposeProcessor<&juce::lv2_client::LV2PluginInstance::processor>;

juce::AudioProcessor& processorOf (LV2_Handle frameworkInstance)
{
    return *(static_cast<juce::lv2_client::LV2PluginInstance*> (frameworkInstance)->*processorMember (FrameworkProcessor {}));
}

// One plug-in instance as the host sees it.
struct Instance
{
    Instance (LV2_Handle frameworkInstance, const LV2_URID_Map& map, uint32_t maxBlockLength, double sampleRate)
        : handle (frameworkInstance),
          state { map.map (map.handle, juce::lv2_client::JucePluginLV2UriState.toRawUTF8()), map.map (map.handle, LV2_ATOM__String),
                  map.map (map.handle, portsMarkUri.toRawUTF8()), map.map (map.handle, LV2_ATOM__Int) },
          blockLength (maxBlockLength),
          parameterPorts (map, JucePlugin_LV2URI, juce::lv2_client::uriSeparator, sampleRate),
          eventsIn (eventPortBytes, { map.map (map.handle, LV2_ATOM__Sequence), map.map (map.handle, LV2_ATOM__Object),
                                      map.map (map.handle, LV2_ATOM__Blank), map.map (map.handle, LV2_ATOM__URID),
                                      parameterPorts.urids() })
    {
        // Until the host connects its own, every port the framework would
        // dereference has one of ours. The atom input is always ours (the
        // framework only reads it).
        framework().connect_port (handle, eventsInPort, const_cast<LV2_Atom_Sequence*> (eventsIn.copyChecked (nullptr)));
        for (uint32_t port = 0; port < audioPorts; ++port)
            connectAudio (port, nullptr);
        connectEventsOut (nullptr);
    }

    void connectAudio (uint32_t port, float* data)
    {
        hostAudio[port] = data;
        const bool isInput = port < static_cast<uint32_t> (audioChannels);
        framework().connect_port (handle, port, data != nullptr ? data : isInput ? silence.data() : droppedAudio.data());
    }

    void connectEventsOut (void* data)
    {
        hostEventsOut = data;
        framework().connect_port (handle, eventsOutPort, data != nullptr ? data : droppedEvents.data());
    }

    // Our stand-in atom output, as a host hands one in: its size is the room.
    void resetDroppedEvents() noexcept
    {
        reinterpret_cast<LV2_Atom*> (droppedEvents.data())->size =
            static_cast<uint32_t> (droppedEvents.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
    }

    // The atom output the framework wrote its last run to.
    LV2_Atom_Sequence* eventsOut() noexcept
    {
        return static_cast<LV2_Atom_Sequence*> (hostEventsOut != nullptr ? hostEventsOut : droppedEvents.data());
    }

    LV2_Handle handle;
    StateUrids state;
    uint32_t blockLength;
    Lv2ParameterPorts parameterPorts;
    std::array<ParameterSet, Lv2ParameterPorts::count> portMoves {};
    CheckedEventSequence eventsIn;
    const LV2_Atom_Sequence* hostEventsIn = nullptr;
    std::array<float*, audioPorts> hostAudio {};
    void* hostEventsOut = nullptr;
    // A frame more than the block, so that no buffer is empty (a null data()).
    std::vector<float> silence = std::vector<float> (blockLength + 1, 0.0f);
    std::vector<float> droppedAudio = std::vector<float> (blockLength + 1, 0.0f);
    std::vector<uint64_t> droppedEvents = std::vector<uint64_t> (eventPortBytes / sizeof (uint64_t), 0);
};

Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    // A host without a map, options or a block length gets ours (see
    // CompletedFeatures); one that promises a length must promise a sane
    // one. No length, or 0, promises nothing: runs are cut to ours.
    const auto& map = hostOrPrivateUridMap (features);
    const auto* options = findFeature (features, LV2_OPTIONS__options);
    auto blockLength = options != nullptr ? maxBlockLengthOption (static_cast<const LV2_Options_Option*> (options->data), map)
                                          : std::nullopt;
    if (! blockLength.has_value() || *blockLength == 0.0)
        blockLength = defaultBlockLength;
    if (! (*blockLength > 0.0 && *blockLength <= largestBlockLength))
        return nullptr;

    const CompletedFeatures completed (features, map, static_cast<uint32_t> (*blockLength));
    auto* handle = framework().instantiate (&framework(), sampleRate, bundlePath, completed.list());
    if (handle == nullptr)
        return nullptr;
    return new Instance (handle, map, static_cast<uint32_t> (*blockLength), sampleRate);
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = instanceOf (handle);
    if (port == eventsInPort)
        instance.hostEventsIn = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == eventsOutPort)
        instance.connectEventsOut (data);
    else if (port < audioPorts)
        instance.connectAudio (port, static_cast<float*> (data));
    else if (port >= firstParameterPort && port - firstParameterPort < Lv2ParameterPorts::count)
        instance.parameterPorts.connect (port - firstParameterPort, static_cast<const float*> (data));
    else
        framework().connect_port (instance.handle, port, data);
}

// The framework's activate does nothing: an instance activated again (as
// Ardour does before each export) would keep the last run's echoes on its
// tapes and its wow where it was, so no two exports were alike. Activation
// starts the processor afresh, as a VST3 host's does: empty tapes, and the
// wow from its start. The host never runs the instance meanwhile.
void activate (LV2_Handle handle)
{
    auto& instance = instanceOf (handle);
    auto& processor = processorOf (instance.handle);
    processor.prepareToPlay (processor.getSampleRate(), processor.getBlockSize());
    framework().activate (instance.handle);
}

// Frames [from, from + length) of the host's run: the framework's audio
// ports at that offset into the host's buffers (or at our stand-ins, which
// hold one block), and the events that fall there.
void runPiece (Instance& instance, uint32_t from, uint32_t length, bool first, bool last)
{
    for (uint32_t port = 0; port < audioPorts; ++port)
        if (auto* data = instance.hostAudio[port])
            framework().connect_port (instance.handle, port, data + from);
    framework().connect_port (instance.handle, eventsInPort,
                              const_cast<LV2_Atom_Sequence*> (instance.eventsIn.piece (from, length, first, last)));
    // Only the last piece writes to the host's atom output: each piece's
    // forge starts the output anew, so the last one's messages are what the
    // host reads.
    const bool toHost = last && instance.hostEventsOut != nullptr;
    framework().connect_port (instance.handle, eventsOutPort, toHost ? instance.hostEventsOut : instance.droppedEvents.data());
    if (! toHost)
        instance.resetDroppedEvents();
    framework().run (instance.handle, length);
    instance.parameterPorts.takeReportsFrom (toHost ? static_cast<LV2_Atom_Sequence*> (instance.hostEventsOut)
                                                    : reinterpret_cast<LV2_Atom_Sequence*> (instance.droppedEvents.data()));
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto& instance = instanceOf (handle);

    // The framework reads its input from our copy (connected once, when the
    // instance was made) and writes its output at most as far as the
    // output's atom.size, which its forge then rewrites.
    const auto moves = instance.parameterPorts.moved (instance.portMoves, frames);
    const auto* events = instance.eventsIn.copyChecked (instance.hostEventsIn, instance.portMoves.data(), moves);
    if (frames <= instance.blockLength)
    {
        if (instance.hostEventsOut == nullptr)
            instance.resetDroppedEvents();
        framework().run (instance.handle, frames);
        instance.parameterPorts.takeReportsFrom (instance.eventsOut());
        return;
    }

    // Longer than the framework was made for (a host that promised no
    // length, or broke its promise): pieces of at most that length, so no
    // audio is lost. The ports go back to the whole buffers afterwards.
    for (uint32_t from = 0; from < frames; from += instance.blockLength)
    {
        const auto length = std::min (instance.blockLength, frames - from);
        runPiece (instance, from, length, from == 0, from + length >= frames);
    }
    for (uint32_t port = 0; port < audioPorts; ++port)
        instance.connectAudio (port, instance.hostAudio[port]);
    framework().connect_port (instance.handle, eventsInPort, const_cast<LV2_Atom_Sequence*> (events));
}

void deactivate (LV2_Handle handle) { framework().deactivate (instanceOf (handle).handle); }

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> instance (&instanceOf (handle));
    framework().cleanup (instance->handle);
}

// Hands the framework's save a store that records the host's answer: the
// framework ignores it and answers success.
struct CheckedStore
{
    LV2_State_Store_Function hostStore;
    LV2_State_Handle hostHandle;
    LV2_State_Status failure = LV2_STATE_SUCCESS;

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
    {
        auto& self = *static_cast<CheckedStore*> (handle);
        const auto status = self.hostStore (self.hostHandle, key, value, size, type, flags);
        if (status != LV2_STATE_SUCCESS && self.failure == LV2_STATE_SUCCESS)
            self.failure = status;
        return status;
    }
};

LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle storeHandle, uint32_t flags,
                       const LV2_Feature* const* features)
{
    if (store == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    CheckedStore checked { store, storeHandle };
    const auto& instance = instanceOf (handle);
    const auto status = frameworkState().save (instance.handle, &CheckedStore::store, &checked, flags, features);
    if (status != LV2_STATE_SUCCESS)
        return status;
    // Hosts save their control port values with this state: the mark says
    // so to the restore (see Lv2ParameterPorts).
    const int32_t mark = 1;
    CheckedStore::store (&checked, instance.state.portsMark, &mark, sizeof (mark), instance.state.atomInt,
                         LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    return checked.failure;
}

// Hands the framework's restore the checked state text in place of the
// host's, so a host that answers differently a second time changes nothing.
struct CheckedRetrieve
{
    LV2_State_Retrieve_Function hostRetrieve;
    LV2_State_Handle hostHandle;
    StateUrids urids;
    const std::vector<char>& checkedText;

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& self = *static_cast<const CheckedRetrieve*> (handle);
        if (key != self.urids.key)
            return self.hostRetrieve (self.hostHandle, key, size, type, flags);
        *size = self.checkedText.size();
        *type = self.urids.atomString;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.checkedText.data();
    }
};

LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle retrieveHandle, uint32_t flags,
                          const LV2_Feature* const* features)
{
    if (retrieve == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    const auto& instance = instanceOf (handle);
    const auto urids = instance.state;

    size_t size = 0;
    uint32_t type = 0;
    uint32_t valueFlags = 0;
    const auto* value = retrieve (retrieveHandle, urids.key, &size, &type, &valueFlags);

    // Without a state text (a program number instead, or nothing) the
    // framework's own answer stands; it reads no text then.
    if (value == nullptr || type != urids.atomString)
        return frameworkState().restore (instance.handle, retrieve, retrieveHandle, flags, features);

    if (! hoststate::lv2Container (value, size).has_value())
        return LV2_STATE_ERR_UNKNOWN;

    std::vector<char> text (static_cast<const char*> (value), static_cast<const char*> (value) + size);
    if (text.empty() || text.back() != 0)
        text.push_back (0);

    size_t markSize = 0;
    uint32_t markType = 0;
    const bool portsSaved = retrieve (retrieveHandle, urids.portsMark, &markSize, &markType, &valueFlags) != nullptr
                            && markType == urids.atomInt && markSize == sizeof (int32_t);

    CheckedRetrieve checked { retrieve, retrieveHandle, urids, text };
    const auto status = frameworkState().restore (instance.handle, &CheckedRetrieve::retrieve, &checked, flags, features);
    // Whether the restored values or the host's ports hold the newer values.
    if (status == LV2_STATE_SUCCESS)
        instanceOf (handle).parameterPorts.afterRestore (portsSaved);
    return status;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { save, restore };
    if (uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    return framework().extension_data (uri);
}

const LV2UI_Descriptor& frameworkUi() { return *frameworkLv2UiDescriptor (0); }

// One editor as the host sees it: the framework's, and what it needs to
// write the reported values to the host's ports. The host's UI thread only.
struct Ui
{
    LV2UI_Handle handle;
    Instance* instance;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;

    void writeReportedValues()
    {
        if (instance == nullptr || write == nullptr)
            return;
        instance->parameterPorts.takeReported ([this] (size_t parameter, float value) {
            write (controller, firstParameterPort + static_cast<uint32_t> (parameter), sizeof (float), 0, &value);
        });
    }
};

Ui& uiOf (LV2UI_Handle handle) { return *static_cast<Ui*> (handle); }

template <typename Interface>
const Interface* frameworkUiInterface (const char* uri)
{
    return static_cast<const Interface*> (frameworkUi().extension_data (uri));
}

// The editor reaches the processor through the instance the host hands it,
// which is ours; the framework's editor gets the framework's instance.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    Instance* instance = nullptr;
    std::vector<LV2_Feature> replaced;
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        replaced.push_back (**f);
    for (auto& feature : replaced)
        if (std::strcmp (feature.URI, LV2_INSTANCE_ACCESS_URI) == 0 && feature.data != nullptr)
        {
            instance = &instanceOf (feature.data);
            feature.data = instance->handle;
        }

    std::vector<const LV2_Feature*> list;
    for (const auto& feature : replaced)
        list.push_back (&feature);
    list.push_back (nullptr);
    auto* handle = frameworkUi().instantiate (&frameworkUi(), pluginUri, bundlePath, write, controller, widget, list.data());
    if (handle == nullptr)
        return nullptr;
    return new Ui { handle, instance, write, controller };
}

void cleanupUi (LV2UI_Handle handle)
{
    std::unique_ptr<Ui> ui (&uiOf (handle));
    frameworkUi().cleanup (ui->handle);
}

void portEventUi (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    frameworkUi().port_event (uiOf (handle).handle, port, size, format, buffer);
}

// The framework's interfaces take its own editor's handle: each of ours
// hands that on. The idle call, which hosts make many times a second while
// the editor is shown, first writes the reported values to the ports.
int idleUi (LV2UI_Handle handle)
{
    auto& ui = uiOf (handle);
    ui.writeReportedValues();
    const auto* idle = frameworkUiInterface<LV2UI_Idle_Interface> (LV2_UI__idleInterface);
    return idle != nullptr ? idle->idle (ui.handle) : 0;
}

int resizeUi (LV2UI_Feature_Handle handle, int width, int height)
{
    const auto* resize = frameworkUiInterface<LV2UI_Resize> (LV2_UI__resize);
    return resize != nullptr ? resize->ui_resize (uiOf (handle).handle, width, height) : 1;
}

uint32_t getUiOptions (LV2_Handle handle, LV2_Options_Option* options)
{
    const auto* framework = frameworkUiInterface<LV2_Options_Interface> (LV2_OPTIONS__interface);
    return framework != nullptr ? framework->get (uiOf (handle).handle, options) : LV2_OPTIONS_ERR_UNKNOWN;
}

uint32_t setUiOptions (LV2_Handle handle, const LV2_Options_Option* options)
{
    const auto* framework = frameworkUiInterface<LV2_Options_Interface> (LV2_OPTIONS__interface);
    return framework != nullptr ? framework->set (uiOf (handle).handle, options) : LV2_OPTIONS_ERR_UNKNOWN;
}

const void* uiExtensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle { idleUi };
    static const LV2UI_Resize resize { nullptr, resizeUi };
    static const LV2_Options_Interface options { getUiOptions, setUiOptions };
    if (uri == nullptr)
        return nullptr;
    const auto* framework = frameworkUi().extension_data (uri);
    if (framework == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return framework;
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor { framework().URI, instantiate, connectPort, activate,
                                             run,             deactivate,  cleanup,     extensionData };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2UI_Descriptor descriptor { frameworkUi().URI, instantiateUi, cleanupUi, portEventUi, uiExtensionData };
    return &descriptor;
}

#endif
