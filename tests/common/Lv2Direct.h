#pragma once

// The smallest LV2 host there is: loads a built plug-in library with dlopen,
// instantiates its first descriptor with the features the framework's wrapper
// requires, saves and restores state through the plug-in's own state
// interface, as lilv does, and connects and runs its ports, so a test or a
// fuzz target sees every status and can make every call a host could.
// Main thread, apart from run.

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
template <typename T>
std::vector<char> bytesOf (T value)
{
    std::vector<char> bytes (sizeof (T));
    std::memcpy (bytes.data(), &value, sizeof (T));
    return bytes;
}

// The bufsz:maxBlockLength option the host passes: an atom type and the value's bytes.
struct BlockLengthOption
{
    std::string type = LV2_ATOM__Int;
    std::vector<char> value = bytesOf (int32_t (512));
};

// Which of the features the framework's wrapper insists on the host gives
// (ecasound gives none of them, lv2file no bounded block length).
struct HostFeatures
{
    bool map = true, boundedBlockLength = true, options = true;
};

class Lv2Plugin
{
public:
    // libraryPath: the bundle's plug-in library (libVarnelle.so); bundlePath: its folder.
    Lv2Plugin (const std::string& libraryPath, const std::string& bundlePath, const BlockLengthOption& blockLength = {},
               HostFeatures given = {})
    {
        library = dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto* getDescriptor = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
        if (getDescriptor == nullptr || (descriptor = getDescriptor (0)) == nullptr)
            return;

        atomString = map (LV2_ATOM__String);
        const LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), static_cast<uint32_t> (blockLength.value.size()),
              map (blockLength.type.c_str()), blockLength.value.data() },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &uridMap };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        std::vector<const LV2_Feature*> features;
        if (given.map)
            features.push_back (&mapFeature);
        if (given.boundedBlockLength)
            features.push_back (&boundedFeature);
        if (given.options)
            features.push_back (&optionsFeature);
        features.push_back (nullptr);

        handle = descriptor->instantiate (descriptor, 48000.0, bundlePath.c_str(), features.data());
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
    // For a host's editor: the library (its UI descriptor), the instance
    // (instance-access) and the URID map.
    void* libraryHandle() const noexcept { return library; }
    LV2_Handle instanceHandle() const noexcept { return handle; }
    LV2_URID_Map* uridMapFeature() noexcept { return &uridMap; }
    bool hasInstance() const noexcept { return handle != nullptr; }

    void connect (uint32_t port, void* data) { descriptor->connect_port (handle, port, data); }
    void activate() { descriptor->activate (handle); }
    void run (uint32_t frames) { descriptor->run (handle, frames); }

    // The plug-in's answer to a save whose every store answers storeAnswer.
    LV2_State_Status saveStatus (LV2_State_Status storeAnswer)
    {
        stored.clear();
        this->storeAnswer = storeAnswer;
        const auto status = state->save (handle, &Lv2Plugin::store, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        this->storeAnswer = LV2_STATE_SUCCESS;
        return status;
    }

    // The same with no store function at all.
    LV2_State_Status saveWithoutStore() { return state->save (handle, nullptr, this, LV2_STATE_IS_POD, nullptr); }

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
        if (plugin.storeAnswer != LV2_STATE_SUCCESS)
            return plugin.storeAnswer;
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
    LV2_State_Status storeAnswer = LV2_STATE_SUCCESS;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::map<std::string, Value> stored;
    const std::map<std::string, Value>* toRetrieve = nullptr;
};
} // namespace direct
