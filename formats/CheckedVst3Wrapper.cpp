// The VST3 module's entry point. The framework's VST3 wrapper is compiled here
// (instead of on its own) with its GetPluginFactory renamed, and our own
// factory stands in front of it: the same classes, IDs and class infos, but
// the component and controller it creates are the framework's classes with
// these host calls checked first:
// - IComponent::setState: the framework reads its trailer and private value
//   tree without bounds, so a damaged blob could crash or hang the host. The
//   whole blob is read and checked (hoststate::vst3ContainerSize); a damaged
//   one is refused with kResultFalse and changes nothing.
// - IEditController::getParamValueByString: the framework turns the host's
//   UTF-16 text into a string without looking for a cut-off surrogate pair,
//   which reads past the text's end; such text is refused.
// - IComponent::getState: a stream that takes fewer bytes than it is given
//   is not answered with success (CompleteWritesStream.h).
// - IAudioProcessor::process: a block longer than the framework's scratch
//   buffer overran it; it is processed in pieces (BlockPieces.h). A negative
//   length or missing bus arrays are refused, and parameter values that are
//   not finite are left out (FilteredParameterChanges.h).
// - IEditController::getParameterInfo and IUnitInfo::getUnitInfo: an index
//   out of range threw out of the module or overflowed; it is refused.
// - IEditController::setParamNormalized and getParamStringByValue: a value
//   that is not finite is refused, so no parameter holds NaN.
// - IEditController::createView: the view checks the sizes and scales the
//   host gives it (CheckedPlugView.h).
#define GetPluginFactory frameworkGetPluginFactory
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef GetPluginFactory

#if JucePlugin_Build_VST3

#include "BlockPieces.h"
#include "CheckedPlugView.h"
#include "CompleteWritesStream.h"
#include "FilteredParameterChanges.h"
#include "state/HostStateCheck.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{
using namespace Steinberg;

bool isClass (FIDString cid, const FUID& classId)
{
    TUID id;
    classId.toTUID (id);
    return cid != nullptr && std::memcmp (cid, id, sizeof (TUID)) == 0;
}

// Everything the host's stream holds from its start, or nothing when it
// cannot be read or holds more than any state of ours.
std::optional<juce::MemoryBlock> readWholeStream (IBStream& stream)
{
    if (stream.seek (0, IBStream::kIBSeekSet, nullptr) != kResultOk)
        return std::nullopt;

    juce::MemoryOutputStream data;
    std::array<char, 4096> buffer;
    for (;;)
    {
        int32 bytesRead = 0;
        const auto status = stream.read (buffer.data(), static_cast<int32> (buffer.size()), &bytesRead);
        if (bytesRead <= 0 || bytesRead > static_cast<int32> (buffer.size()))
            break;
        data.write (buffer.data(), static_cast<size_t> (bytesRead));
        if (data.getDataSize() > hoststate::maxStateBytes)
            return std::nullopt;
        if (status != kResultOk)
            break;
    }
    return data.getMemoryBlock();
}

class CheckedComponent final : public juce::JuceVST3Component
{
public:
    using JuceVST3Component::JuceVST3Component;

    // Message thread. The checked bytes themselves go to the framework, so a
    // stream that reads differently a second time changes nothing.
    tresult PLUGIN_API setState (IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;

        const auto blob = readWholeStream (*state);
        if (! blob.has_value() || ! hoststate::vst3ContainerSize (blob->getData(), blob->getSize()).has_value())
            return kResultFalse;

        setStateInformation (blob->getData(), static_cast<int> (blob->getSize()));
        return kResultTrue;
    }

    // Message thread.
    tresult PLUGIN_API getState (IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        checkedvst3::CompleteWritesStream whole (*state);
        return JuceVST3Component::getState (&whole);
    }

    // Message thread: these three prepare the framework's scratch buffer, so
    // the pieces are sized with it. Until initialize it holds nothing.
    tresult PLUGIN_API initialize (FUnknown* hostContext) override
    {
        const auto result = JuceVST3Component::initialize (hostContext);
        preparePieces();
        return result;
    }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        const auto result = JuceVST3Component::setupProcessing (setup);
        preparePieces();
        return result;
    }

    tresult PLUGIN_API setActive (TBool state) override
    {
        const auto result = JuceVST3Component::setActive (state);
        if (state != 0)
            preparePieces();
        return result;
    }

    // Audio thread. A block the framework's scratch buffer holds goes to it
    // whole, as the host gave it, with only the parameter values that are not
    // finite left out; a longer one in pieces of at most that length.
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (data.numSamples < 0 || data.numInputs < 0 || data.numOutputs < 0
            || (data.numInputs > 0 && data.inputs == nullptr) || (data.numOutputs > 0 && data.outputs == nullptr))
            return kInvalidArgument;

        const auto maxPiece = pieces.maxPieceSamples();
        if (data.numSamples <= maxPiece)
        {
            auto whole = data;
            if (data.inputParameterChanges != nullptr)
            {
                finiteChanges.show (*data.inputParameterChanges, {});
                whole.inputParameterChanges = &finiteChanges;
            }
            return JuceVST3Component::process (whole);
        }

        if (maxPiece <= 0 || ! pieces.fits (data))
            return kResultFalse;
        for (int32 start = 0; start < data.numSamples; start += maxPiece)
        {
            auto piece = pieces.piece (data, start, std::min (maxPiece, data.numSamples - start));
            const auto result = JuceVST3Component::process (piece);
            if (result != kResultTrue)
                return result;
        }
        return kResultTrue;
    }

private:
    // The framework's scratch buffer holds the block size it last prepared
    // the processor with.
    void preparePieces()
    {
        auto& processor = getPluginInstance();
        int channels = 0;
        for (const bool isInput : { true, false })
            for (int bus = 0; bus < processor.getBusCount (isInput); ++bus)
                channels += processor.getChannelCountOfBus (isInput, bus);
        pieces.prepare (processor.getBlockSize(), processor.getSampleRate(), processor.isUsingDoublePrecision(), processor.getBusCount (true),
                        processor.getBusCount (false), channels);
    }

    checkedvst3::BlockPieces pieces;
    checkedvst3::FilteredParameterChanges finiteChanges;
};

class CheckedController final : public juce::JuceVST3EditController
{
public:
    using JuceVST3EditController::JuceVST3EditController;

    // Message thread. The framework's list throws std::out_of_range out of
    // the host for an index it does not hold.
    tresult PLUGIN_API getParameterInfo (int32 paramIndex, Vst::ParameterInfo& info) override
    {
        if (paramIndex < 0 || paramIndex >= getParameterCount())
            return kInvalidArgument;
        return JuceVST3EditController::getParameterInfo (paramIndex, info);
    }

    // The framework subtracts one from the index before it looks it up.
    tresult PLUGIN_API getUnitInfo (int32 unitIndex, Vst::UnitInfo& info) override
    {
        if (unitIndex < 0 || unitIndex >= getUnitCount())
            return kInvalidArgument;
        return JuceVST3EditController::getUnitInfo (unitIndex, info);
    }

    // Message thread. The framework keeps NaN, and clamps an infinity to an end
    // of the range; neither is a value the host meant.
    tresult PLUGIN_API setParamNormalized (Vst::ParamID tag, Vst::ParamValue value) override
    {
        if (! std::isfinite (value))
            return kResultFalse;
        return JuceVST3EditController::setParamNormalized (tag, value);
    }

    tresult PLUGIN_API getParamStringByValue (Vst::ParamID tag, Vst::ParamValue valueNormalized, Vst::String128 string) override
    {
        if (! std::isfinite (valueNormalized))
            return kResultFalse;
        return JuceVST3EditController::getParamStringByValue (tag, valueNormalized, string);
    }

    // Message thread.
    IPlugView* PLUGIN_API createView (const char* name) override
    {
        auto* view = JuceVST3EditController::createView (name);
        return view != nullptr ? new checkedvst3::CheckedPlugView (view) : nullptr;
    }

    // Message thread. A host passes a String128 or shorter.
    tresult PLUGIN_API getParamValueByString (Vst::ParamID tag, Vst::TChar* string, Vst::ParamValue& valueNormalized) override
    {
        Vst::String128 text {};
        if (! copyWellFormedUtf16 (string, text))
            return kResultFalse;
        return JuceVST3EditController::getParamValueByString (tag, text, valueNormalized);
    }

private:
    // Copies text that ends within 128 units and pairs every surrogate.
    static bool copyWellFormedUtf16 (const Vst::TChar* source, Vst::String128& destination)
    {
        if (source == nullptr)
            return false;
        for (size_t i = 0; i < std::size (destination); ++i)
        {
            const auto unit = static_cast<juce::uint16> (source[i]);
            destination[i] = source[i];
            if (unit == 0)
                return true;
            if (unit >= 0xdc00 && unit <= 0xdfff)
                return false;
            if (unit >= 0xd800 && unit <= 0xdbff)
            {
                if (i + 1 >= std::size (destination))
                    return false;
                const auto next = static_cast<juce::uint16> (source[i + 1]);
                if (next < 0xdc00 || next > 0xdfff)
                    return false;
                destination[i + 1] = source[i + 1];
                ++i;
            }
        }
        return false;
    }
};

// Forwards everything to the framework's factory except the creation of the
// component and the controller, which become the checked classes above.
class CheckedFactory final : public IPluginFactory3
{
public:
    explicit CheckedFactory (IPluginFactory* frameworkFactory)
    {
        framework.loadFrom (frameworkFactory);
        frameworkFactory->release();
    }

    ~CheckedFactory()
    {
        if (instance == this)
            instance = nullptr;
    }

    static CheckedFactory* instance;

    JUCE_DECLARE_VST3_COM_REF_METHODS

    tresult PLUGIN_API queryInterface (const TUID targetIID, void** obj) override
    {
        const auto result = juce::testForMultiple (*this, targetIID, juce::UniqueBase<IPluginFactory3> {},
                                                   juce::UniqueBase<IPluginFactory2> {}, juce::UniqueBase<IPluginFactory> {},
                                                   juce::UniqueBase<FUnknown> {});
        if (result.isOk())
            return result.extract (obj);
        *obj = nullptr;
        return kNotImplemented;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return framework->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return framework->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return framework->getClassInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override { return framework->getClassInfo2 (index, info); }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return framework->getClassInfoUnicode (index, info);
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        host.loadFrom (context);
        return framework->setHostContext (context);
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString sourceIid, void** obj) override
    {
        const bool component = isClass (cid, juce::JuceVST3Component::iid);
        if (! component && ! isClass (cid, juce::JuceVST3EditController::iid))
            return framework->createInstance (cid, sourceIid, obj);

        // As the framework's factory does: the library and, on Linux, its
        // message thread stay up while the call lasts.
        const juce::ScopedJuceInitialiser_GUI libraryInitialiser;
#if JUCE_LINUX || JUCE_BSD
        const juce::SharedResourcePointer<juce::MessageThread> messageThread;
#endif

        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (sourceIid == nullptr)
            return kInvalidArgument;

        TUID iid;
        std::memcpy (iid, sourceIid, sizeof (TUID));
        if (! FUID::fromTUID (iid).isValid())
            return kInvalidArgument;

        FUnknown* created = component ? static_cast<FUnknown*> (static_cast<Vst::IAudioProcessor*> (new CheckedComponent (host)))
                                      : static_cast<FUnknown*> (static_cast<Vst::IEditController*> (new CheckedController (host)));
        const auto result = created->queryInterface (iid, obj);
        created->release();
        return result == kResultOk ? kResultOk : kNoInterface;
    }

private:
    std::atomic<int> refCount { 1 };
    juce::VSTComSmartPtr<IPluginFactory3> framework;
    juce::VSTComSmartPtr<Vst::IHostApplication> host;
};

CheckedFactory* CheckedFactory::instance = nullptr;
} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (CheckedFactory::instance == nullptr)
        CheckedFactory::instance = new CheckedFactory (frameworkGetPluginFactory());
    else
        CheckedFactory::instance->addRef();
    return CheckedFactory::instance;
}

#endif
