#include "HostedPlugin.h"

#include "Vst3Sdk.h"

namespace host
{
namespace
{
// The framework's host wraps the component and controller states in an XML
// element with one base64 child each.
constexpr const char* hostStateTag = "VST3PluginState";
constexpr const char* componentStateTag = "IComponent";

Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    instance.getExtensions (visitor);
    return visitor.component;
}

juce::String fromString128 (const Steinberg::Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}
} // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error)
{
    std::unique_ptr<HostedPlugin> plugin (new HostedPlugin());

    error = readModuleInfo (bundle, plugin->module);
    if (error.isNotEmpty())
        return nullptr;

    juce::OwnedArray<juce::PluginDescription> found;
    plugin->format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = bundle.getFullPathName() + " offers no plug-in the VST3 host can use";
        return nullptr;
    }
    plugin->pluginDescription = *found.getFirst();

    // The rate and block size given here are placeholders: the renderer
    // prepares the instance with the real ones.
    juce::String creationError;
    plugin->instance = plugin->format.createInstanceFromDescription (plugin->pluginDescription, 48000.0, 512, creationError);
    if (plugin->instance == nullptr)
    {
        error = "cannot create " + plugin->pluginDescription.name + " from " + bundle.getFullPathName()
                + (creationError.isNotEmpty() ? ": " + creationError : juce::String());
        return nullptr;
    }
    return plugin;
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
        instance->releaseResources();
    instance.reset();
}

bool HostedPlugin::acceptsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output) const
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return instance->checkBusesLayoutSupported (layout);
}

bool HostedPlugin::useChannels (int numChannels)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return instance->setBusesLayout (layout);
}

juce::StringArray HostedPlugin::programNames() const
{
    using namespace Steinberg;

    juce::StringArray names;
    auto* component = componentOf (*instance);
    if (component == nullptr)
        return names;

    Vst::IUnitInfo* unitInfo = nullptr;
    if (component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&unitInfo)) != kResultOk || unitInfo == nullptr)
        return names;

    for (int32 list = 0; list < unitInfo->getProgramListCount(); ++list)
    {
        Vst::ProgramListInfo listInfo {};
        if (unitInfo->getProgramListInfo (list, listInfo) != kResultOk)
            continue;
        for (int32 program = 0; program < listInfo.programCount; ++program)
        {
            Vst::String128 name {};
            if (unitInfo->getProgramName (listInfo.id, program, name) == kResultOk)
                names.add (fromString128 (name));
        }
    }
    unitInfo->release();
    return names;
}

juce::MemoryBlock HostedPlugin::saveState()
{
    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);

    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (auto* child = xml->getChildByName (componentStateTag))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

bool HostedPlugin::restoreState (const juce::MemoryBlock& blob)
{
    const auto size = static_cast<int> (blob.getSize());
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), size);
    if (xml == nullptr)
        return false;

    if (xml->hasTagName (hostStateTag))
    {
        instance->setStateInformation (blob.getData(), size);
        return true;
    }

    juce::XmlElement hostState (hostStateTag);
    hostState.createNewChildElement (componentStateTag)->addTextElement (blob.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    instance->setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
    return true;
}
} // namespace host
