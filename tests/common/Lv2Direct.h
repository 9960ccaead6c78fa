#pragma once

// The smallest LV2 host there is: loads a built plug-in library with dlopen,
// instantiates its first descriptor with the features the framework's wrapper
// requires, and saves and restores state through the plug-in's own state
// interface, as lilv does, so a test or a fuzz target sees every status.
// Main thread only.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace direct
{
class Lv2Plugin
{
public:
    // libraryPath: the bundle's plug-in library (libVarnelle.so); bundlePath: its folder.
    Lv2Plugin (const std::string& libraryPath, const std::string& bundlePath)
    {
        library = dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto* getDescriptor = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
        if (getDescriptor == nullptr || (descriptor = getDescriptor (0)) == nullptr)
            return;

        atomString = map (LV2_ATOM__String);
        const LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (blockLength), map (LV2_ATOM__Int), &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &uridMap };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature* features[] = { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

        handle = descriptor->instantiate (descriptor, 48000.0, bundlePath.c_str(), features);
        if (handle != nullptr)
            state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    ~Lv2Plugin()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        // The library stays mapped: the framework's statics outlive a dlclose.
    }

    bool isLoaded() const noexcept { return state != nullptr; }

    // Every value the plug-in stores, by key URI.
    struct Value
    {
        std::vector<char> bytes;
        uint32_t type = 0;
    };
    std::map<std::string, Value> save()
    {
        stored.clear();
        state->save (handle, &Lv2Plugin::store, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return stored;
    }

    // Restores from these values (as save() returns them).
    LV2_State_Status restore (const std::map<std::string, Value>& values)
    {
        toRetrieve = &values;
        const auto status = state->restore (handle, &Lv2Plugin::retrieve, this, 0, nullptr);
        toRetrieve = nullptr;
        return status;
    }

    // The same with the given bytes as the state text: an atom string.
    LV2_State_Status restoreText (const std::string& key, const void* text, size_t size)
    {
        const auto* bytes = static_cast<const char*> (text);
        return restore ({ { key, { std::vector<char> (bytes, bytes + size), atomString } } });
    }

    LV2_URID map (const char* uri)
    {
        const auto [it, added] = uris.emplace (uri, static_cast<LV2_URID> (uris.size() + 1));
        return it->second;
    }

    std::string unmap (LV2_URID urid) const
    {
        for (const auto& [uri, id] : uris)
            if (id == urid)
                return uri;
        return {};
    }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle self, const char* uri) { return static_cast<Lv2Plugin*> (self)->map (uri); }

    static LV2_State_Status store (LV2_State_Handle self, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto& plugin = *static_cast<Lv2Plugin*> (self);
        const auto* bytes = static_cast<const char*> (value);
        plugin.stored[plugin.unmap (key)] = { std::vector<char> (bytes, bytes + size), type };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& plugin = *static_cast<Lv2Plugin*> (self);
        const auto found = plugin.toRetrieve->find (plugin.unmap (key));
        if (found == plugin.toRetrieve->end())
            return nullptr;
        *size = found->second.bytes.size();
        *type = found->second.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return found->second.bytes.data();
    }

    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map uridMap { this, &Lv2Plugin::mapUri };
    LV2_URID atomString = 0;
    int32_t blockLength = 512;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::map<std::string, Value> stored;
    const std::map<std::string, Value>* toRetrieve = nullptr;
};
} // namespace direct
