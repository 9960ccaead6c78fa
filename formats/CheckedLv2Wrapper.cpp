// The LV2 library's entry point. The framework's LV2 wrapper is compiled here
// (instead of on its own) with its lv2_descriptor renamed, and our own
// descriptor stands in front of it: the same URI and functions, except that
// the state interface checks the stored state text before the framework's
// restore reads it. The framework sizes a block from the number before the
// first '.' (a negative or huge one aborts the host) and takes any other
// damage silently; a value that is not exactly what the plug-in writes, with
// a container it restores (hoststate::lv2Container), is refused with
// LV2_STATE_ERR_UNKNOWN and changes nothing.
#define lv2_descriptor frameworkLv2Descriptor
#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>
#undef lv2_descriptor

#if JucePlugin_Build_LV2 && ! (JUCE_ANDROID || JUCE_IOS)

#include "state/HostStateCheck.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace
{
// The host's numbers for the state's key and for the atom string type,
// mapped when an instance is made.
struct StateUrids
{
    LV2_URID key = 0;
    LV2_URID atomString = 0;
};

// Instances by handle. Instantiation, clean-up and restore are never called
// on the audio thread, so a lock is fine here. Never destroyed: a host may
// clean up an instance from its own exit handlers, after this library's.
// Both live in the library's own static storage rather than on the heap, so
// a host that unloads the library after cleaning up its instances loses
// nothing (the mutex has no destructor to run; an empty map holds no memory).
std::mutex instancesLock;
using InstanceTable = std::map<LV2_Handle, StateUrids>;
alignas (InstanceTable) unsigned char instancesStorage[sizeof (InstanceTable)];
InstanceTable& instances = *new (instancesStorage) InstanceTable;

const LV2_Descriptor& framework() { return *frameworkLv2Descriptor (0); }

const LV2_State_Interface& frameworkState()
{
    return *static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
}

const LV2_URID_Map* findUridMap (const LV2_Feature* const* features)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*> ((*f)->data);
    return nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    auto* handle = framework().instantiate (&framework(), sampleRate, bundlePath, features);
    const auto* map = findUridMap (features);
    if (handle != nullptr && map != nullptr)
    {
        const StateUrids urids { map->map (map->handle, juce::lv2_client::JucePluginLV2UriState.toRawUTF8()),
                                 map->map (map->handle, LV2_ATOM__String) };
        const std::scoped_lock lock (instancesLock);
        instances[handle] = urids;
    }
    return handle;
}

void cleanup (LV2_Handle handle)
{
    {
        const std::scoped_lock lock (instancesLock);
        instances.erase (handle);
    }
    framework().cleanup (handle);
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
    StateUrids urids;
    {
        const std::scoped_lock lock (instancesLock);
        const auto found = instances.find (handle);
        if (found == instances.end() || retrieve == nullptr)
            return LV2_STATE_ERR_UNKNOWN;
        urids = found->second;
    }

    size_t size = 0;
    uint32_t type = 0;
    uint32_t valueFlags = 0;
    const auto* value = retrieve (retrieveHandle, urids.key, &size, &type, &valueFlags);

    // Without a state text (a program number instead, or nothing) the
    // framework's own answer stands; it reads no text then.
    if (value == nullptr || type != urids.atomString)
        return frameworkState().restore (handle, retrieve, retrieveHandle, flags, features);

    if (! hoststate::lv2Container (value, size).has_value())
        return LV2_STATE_ERR_UNKNOWN;

    std::vector<char> text (static_cast<const char*> (value), static_cast<const char*> (value) + size);
    if (text.empty() || text.back() != 0)
        text.push_back (0);

    CheckedRetrieve checked { retrieve, retrieveHandle, urids, text };
    return frameworkState().restore (handle, &CheckedRetrieve::retrieve, &checked, flags, features);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { frameworkState().save, restore };
    if (uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    return framework().extension_data (uri);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor { framework().URI,    instantiate,  framework().connect_port, framework().activate,
                                             framework().run,    framework().deactivate, cleanup,         extensionData };
    return &descriptor;
}

#endif
