/*
 * Loads the binary of a VST3 bundle into this process, asks its factory for the vendor and class
 * list, and unloads it again. readModuleInfo runs the module's calls in a fixed order:
 * ModuleEntry, GetPluginFactory, the queries, release of the factory, ModuleExit, and last the
 * unloading. The texts are copied into juce::String on the way, so the filled VstModuleInfo
 * outlives the module.
 */
#include "VstModuleInfo.h"

#include "Vst3Sdk.h"

#include <dlfcn.h>

namespace host
{
namespace
{
#if defined(__aarch64__)
// Chosen at compile time, because a process can load only modules built for its own architecture.
constexpr const char* moduleArchitecture = "aarch64-linux";
#elif defined(__i386__)
constexpr const char* moduleArchitecture = "i386-linux";
#else
constexpr const char* moduleArchitecture = "x86_64-linux";
#endif

// Fixed-size, possibly unterminated char fields of the SDK's structs.
template <size_t size>
juce::String fieldText (const char (&field)[size])
{
    // strnlen stops at the field's end, so a name that fills its field without a terminator is not
    // read beyond it.
    return juce::String::fromUTF8 (field, static_cast<int> (strnlen (field, size))).trim();
}
} // namespace

// The pointer refers into classes, so it holds only until that vector changes or goes away.
const VstClassInfo* VstModuleInfo::audioEffectClass() const
{
    for (const auto& info : classes)
        if (info.category == kVstAudioEffectClass)
            return &info;
    return nullptr;
}

// On x86-64, Gain.vst3 gives Gain.vst3/Contents/x86_64-linux/Gain.so; renaming the bundle folder
// alone therefore breaks the lookup.
juce::File moduleBinaryIn (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents")
        .getChildFile (moduleArchitecture)
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::String readModuleInfo (const juce::File& bundle, VstModuleInfo& info)
{
    using namespace Steinberg;

    // Cleared first, so a failed call leaves nothing from an earlier bundle.
    info = {};
    if (! bundle.isDirectory() || ! bundle.hasFileExtension (".vst3"))
        return bundle.getFullPathName() + " is not a VST3 bundle (a folder named *.vst3)";

    const auto binary = moduleBinaryIn (bundle);
    if (! binary.existsAsFile())
        return bundle.getFullPathName() + " holds no module for this machine (" + binary.getFullPathName() + " is missing)";

    // Unloads the module when it goes out of scope, on the early returns too.
    juce::DynamicLibrary library;
    if (! library.open (binary.getFullPathName()))
    {
        // Fetched straight after the failed open, since a later dl call may replace the text; it
        // can be null when no error is pending.
        const char* reason = dlerror();
        return binary.getFullPathName() + " cannot be loaded: " + juce::String::fromUTF8 (reason != nullptr ? reason : "not a shared library");
    }

    using ModuleEntryFunction = bool (*) (void*);
    using ModuleExitFunction = bool (*)();
    auto* moduleEntry = reinterpret_cast<ModuleEntryFunction> (library.getFunction ("ModuleEntry"));
    auto* moduleExit = reinterpret_cast<ModuleExitFunction> (library.getFunction ("ModuleExit"));
    auto* getFactory = reinterpret_cast<GetFactoryProc> (library.getFunction ("GetPluginFactory"));

    // Tested before the entry points, so an ordinary shared library is reported as no VST3 module
    // at all.
    if (getFactory == nullptr)
        return binary.getFullPathName() + " is not a VST3 module (no GetPluginFactory)";
    if (moduleEntry == nullptr || moduleExit == nullptr)
        return binary.getFullPathName() + " lacks the ModuleEntry/ModuleExit entry points";
    // A module whose entry failed is unloaded without ModuleExit.
    if (! moduleEntry (library.getNativeHandle()))
        return binary.getFullPathName() + " refused to initialise (ModuleEntry failed)";

    // Once ModuleEntry has succeeded, failures are stored here instead of returned, so that
    // control still reaches moduleExit below.
    juce::String error;
    if (IPluginFactory* factory = getFactory())
    {
        PFactoryInfo factoryInfo {};
        if (factory->getFactoryInfo (&factoryInfo) == kResultOk)
            info.factoryVendor = fieldText (factoryInfo.vendor);

        // Stays null for a factory without this interface, and the loop then uses getClassInfo
        // alone.
        IPluginFactory2* factory2 = nullptr;
        factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

        for (int32 index = 0; index < factory->countClasses(); ++index)
        {
            VstClassInfo entry;
            PClassInfo2 info2 {};
            PClassInfo info1 {};

            if (factory2 != nullptr && factory2->getClassInfo2 (index, &info2) == kResultOk)
            {
                entry.name = fieldText (info2.name);
                entry.category = fieldText (info2.category);
                entry.subCategories = fieldText (info2.subCategories);
                entry.vendor = fieldText (info2.vendor);
                entry.version = fieldText (info2.version);
                entry.sdkVersion = fieldText (info2.sdkVersion);
            }
            else if (factory->getClassInfo (index, &info1) == kResultOk)
            {
                // The older struct carries no vendor, version or subcategories, so those fields
                // stay empty.
                entry.name = fieldText (info1.name);
                entry.category = fieldText (info1.category);
            }
            else
            {
                // A class that answers neither query is left out, so positions in classes can
                // differ from factory indices.
                continue;
            }
            info.classes.push_back (entry);
        }

        // Both references go back before moduleExit, while the module that owns the objects is
        // still initialised.
        if (factory2 != nullptr)
            factory2->release();
        factory->release();
    }
    else
    {
        error = binary.getFullPathName() + " returned no plug-in factory";
    }

    moduleExit();

    // An earlier error takes precedence, as a missing factory also leaves classes empty.
    if (error.isEmpty() && info.audioEffectClass() == nullptr)
        error = bundle.getFullPathName() + " holds no audio effect class";
    return error;
}
} // namespace host
