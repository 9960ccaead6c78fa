#include "HostedPlugin.h"

#include "ElfCheck.h"
#include "ExitCleanup.h"
#include "Lv2Plugins.h"
#include "PrivateFolders.h"
#include "Vst3Sdk.h"
#include "state/SafeXml.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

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

// The file's path with every symbolic link resolved, so two names of one
// bundle compare equal.
juce::String canonicalPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return file.getFullPathName();
    return juce::String::fromUTF8 (resolved);
}

// Sets HOME for the life of the object (on the message thread, while no
// other thread reads the environment).
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& folder)
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        if (previous.has_value())
            setenv ("HOME", previous->c_str(), 1);
        else
            unsetenv ("HOME");
    }

private:
    std::optional<std::string> previous;
};

juce::String fromString128 (const Steinberg::Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}
} // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::String& which, juce::String& error)
{
    if (looksLikeUri (which))
    {
        const ScopedLoading loading (which.toRawUTF8());
        return loadLv2 (which, lv2PathFromEnvironment(), {}, error);
    }
    return load (juce::File::getCurrentWorkingDirectory().getChildFile (which), error);
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in at " + bundle.getFullPathName();
        return nullptr;
    }
    const ScopedLoading loading (bundle.getFullPathName().toRawUTF8());
    if (isLv2Bundle (bundle))
        return loadLv2Bundle (bundle, error);
    if (! bundle.isDirectory() || ! bundle.hasFileExtension (".vst3"))
    {
        error = bundle.getFullPathName() + " is neither a VST3 bundle (a folder named *.vst3) nor an LV2 bundle (a folder holding manifest.ttl)";
        return nullptr;
    }
    return loadVst3 (bundle, error);
}

std::unique_ptr<HostedPlugin> HostedPlugin::loadVst3 (const juce::File& bundle, juce::String& error)
{
    std::unique_ptr<HostedPlugin> plugin (new HostedPlugin());
    plugin->pluginKind = PluginKind::vst3;
    plugin->format = std::make_unique<juce::VST3PluginFormat>();

    plugin->source = bundle.getFullPathName();
    if (const auto binary = moduleBinaryIn (bundle); binary.existsAsFile())
        error = checkSharedLibraryFile (binary);
    if (error.isEmpty())
        error = readModuleInfo (bundle, plugin->module);
    if (error.isNotEmpty())
        return nullptr;

    juce::OwnedArray<juce::PluginDescription> found;
    plugin->format->findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = bundle.getFullPathName() + " offers no plug-in the VST3 host can use";
        return nullptr;
    }
    plugin->pluginDescription = *found.getFirst();
    return plugin->createInstance (error) ? std::move (plugin) : nullptr;
}

std::unique_ptr<HostedPlugin> HostedPlugin::loadLv2Bundle (const juce::File& bundle, juce::String& error)
{
    const auto uris = lv2PluginUrisIn (bundle, error);
    if (error.isNotEmpty())
        return nullptr;
    if (uris.isEmpty())
    {
        error = bundle.getFullPathName() + " declares no LV2 plug-in";
        return nullptr;
    }
    if (uris.size() > 1)
    {
        error = bundle.getFullPathName() + " holds " + juce::String (uris.size()) + " LV2 plug-ins (" + uris.joinIntoString (", ")
                + "): pass the URI of one, with the bundle's folder in LV2_PATH";
        return nullptr;
    }

    auto extraFolders = lv2PathFromEnvironment();
    extraFolders.addIfNotAlreadyThere (bundle.getParentDirectory());
    return loadLv2 (uris[0], extraFolders, bundle, error);
}

std::unique_ptr<HostedPlugin> HostedPlugin::loadLv2 (const juce::String& uri, const juce::FileSearchPath& extraFolders,
                                                      const juce::File& requestedBundle, juce::String& error)
{
    auto plugin = newLv2 ({});
    const auto defaults = plugin->format->getDefaultLocationsToSearch();
    auto searched = defaults;
    for (int i = 0; i < extraFolders.getNumPaths(); ++i)
        searched.addIfNotAlreadyThere (extraFolders[i]);

    juce::File binary;
    const auto served = lv2BundleServing (uri, searched, binary);
    if (! served.exists())
    {
        error = "no LV2 plug-in " + uri + " in " + searched.toStringWithSeparator (":");
        return nullptr;
    }
    // An LV2 host keeps the first copy of a URI it finds, so an installed
    // copy would stand in for the bundle asked for: refuse rather than load it.
    if (requestedBundle != juce::File() && canonicalPath (served) != canonicalPath (requestedBundle))
    {
        error = "the LV2 plug-in " + uri + " of " + requestedBundle.getFullPathName() + " is also in " + served.getFullPathName()
                + ", which LV2 hosts load instead; remove one copy, or load it by URI";
        return nullptr;
    }

    if (binary != juce::File() && ! binary.existsAsFile())
    {
        error = served.getFullPathName() + " lacks the library of " + uri + " (" + binary.getFullPathName() + ")";
        return nullptr;
    }
    if (binary.existsAsFile())
        if (error = checkSharedLibraryFile (binary); error.isNotEmpty())
            return nullptr;

    bool servedFromDefaults = false;
    for (int i = 0; i < defaults.getNumPaths(); ++i)
        servedFromDefaults |= canonicalPath (defaults[i]) == canonicalPath (served.getParentDirectory());
    if (! servedFromDefaults)
    {
        plugin.reset();
        plugin = newLv2 (served);
        if (plugin == nullptr)
        {
            error = "cannot show " + served.getFullPathName() + " to the LV2 host: no private folder for it";
            return nullptr;
        }
    }

    plugin->source = served.getFullPathName();
    juce::OwnedArray<juce::PluginDescription> found;
    plugin->format->findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        error = "the LV2 host does not find " + uri + " in " + served.getFullPathName();
        return nullptr;
    }
    plugin->pluginDescription = *found.getFirst();
    return plugin->createInstance (error) ? std::move (plugin) : nullptr;
}

// The framework's LV2 host reads its default folders once, when it is made,
// and can add a folder only by searching the same lilv world again, which
// leaks: lilv makes every plug-in class a second time and drops the copies
// without freeing them. So a bundle from elsewhere is shown to it in the
// first default folder, ~/.lv2: while it is made, HOME names a private folder
// whose .lv2 holds a link to the bundle. The folder stays while the plug-in
// lives, as lilv reads the bundle's data and library through the link later.
std::unique_ptr<HostedPlugin> HostedPlugin::newLv2 (const juce::File& bundleToShow)
{
    std::unique_ptr<HostedPlugin> plugin (new HostedPlugin());
    plugin->pluginKind = PluginKind::lv2;
    if (bundleToShow == juce::File())
    {
        plugin->format = std::make_unique<juce::LV2PluginFormat>();
        return plugin;
    }

    plugin->privateHome = newLv2Home();
    if (plugin->privateHome == juce::File())
        return nullptr;
    const auto link = plugin->privateHome.getChildFile (".lv2").getChildFile (bundleToShow.getFileName());
    if (! link.getParentDirectory().createDirectory() || ! bundleToShow.createSymbolicLink (link, false))
        return nullptr;

    const ScopedHome home (plugin->privateHome);
    plugin->format = std::make_unique<juce::LV2PluginFormat>();
    return plugin;
}

bool HostedPlugin::createInstance (juce::String& error)
{
    // The rate and block size given here are placeholders: the renderer
    // prepares the instance with the real ones.
    juce::String creationError;
    instance = format->createInstanceFromDescription (pluginDescription, 48000.0, 512, creationError);
    if (instance != nullptr)
        return true;
    // A damaged bundle may not even give its plug-in's name.
    const auto name = pluginDescription.name.isNotEmpty() ? pluginDescription.name : pluginDescription.fileOrIdentifier;
    error = "cannot create " + (name.isNotEmpty() ? name : juce::String ("the plug-in")) + " from " + source
            + (creationError.isNotEmpty() ? ": " + creationError : juce::String());
    return false;
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
        instance->releaseResources();
    instance.reset();
    format.reset();
    if (privateHome != juce::File())
        privateHome.deleteRecursively();
}

void HostedPlugin::exchangeLv2Parameters()
{
    // The framework's LV2 host sends parameter changes to the plug-in, and
    // hears of the plug-in's own, only while it runs: one empty block, at
    // the rate the instance has.
    const double rate = instance->getSampleRate() > 0.0 ? instance->getSampleRate() : 48000.0;
    const int blockSize = instance->getBlockSize() > 0 ? instance->getBlockSize() : 512;
    const int channels = std::max (1, std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()));

    juce::AudioBuffer<float> storage (channels, 1);
    storage.clear();
    juce::AudioBuffer<float> empty (storage.getArrayOfWritePointers(), channels, 0);
    juce::MidiBuffer midi;
    instance->prepareToPlay (rate, blockSize);
    instance->processBlock (empty, midi);
    instance->releaseResources();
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
    if (pluginKind == PluginKind::lv2)
    {
        for (int program = 0; program < instance->getNumPrograms(); ++program)
            names.add (instance->getProgramName (program));
        return names;
    }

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
    if (pluginKind == PluginKind::lv2)
    {
        exchangeLv2Parameters();
        instance->getStateInformation (hostState);
        return hostState;
    }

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
    if (pluginKind == PluginKind::lv2)
    {
        if (! isLv2StateFor (blob, pluginDescription.fileOrIdentifier))
            return false;
        instance->setStateInformation (blob.getData(), size);
        exchangeLv2Parameters();
        return true;
    }

    // A damaged blob can hold text that would make the framework's parser
    // read past its end, so the framework gets only text that passes the
    // plug-in's own checks.
    auto xml = safexml::parseBinary (blob.getData(), size);
    if (xml == nullptr)
        return false;

    if (xml->hasTagName (hostStateTag))
    {
        juce::MemoryBlock component;
        if (auto* child = xml->getChildByName (componentStateTag))
            component.fromBase64Encoding (child->getAllSubText());
        if (! componentAccepts (component))
            return false;
        instance->setStateInformation (blob.getData(), size);
        return true;
    }

    if (! componentAccepts (blob))
        return false;

    juce::XmlElement hostState (hostStateTag);
    hostState.createNewChildElement (componentStateTag)->addTextElement (blob.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    instance->setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
    return true;
}

// The framework's host drops the component's answer to setState, so a state
// the plug-in refuses would render at whatever settings it had. The component
// is asked first; a refused state is reported (and, refused, changed nothing).
bool HostedPlugin::componentAccepts (const juce::MemoryBlock& componentState)
{
    auto* component = componentOf (*instance);
    if (component == nullptr)
        return true;
    if (componentState.isEmpty())
        return false;

    // The stream starts with one reference, ours.
    auto* stream = new Steinberg::MemoryStream();
    Steinberg::int32 written = 0;
    stream->write (const_cast<void*> (componentState.getData()), static_cast<Steinberg::int32> (componentState.getSize()), &written);
    stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    const bool accepted = written == static_cast<Steinberg::int32> (componentState.getSize()) && component->setState (stream) == Steinberg::kResultOk;
    stream->release();
    return accepted;
}
} // namespace host
