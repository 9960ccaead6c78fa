#include "formats/Lv2HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace
{
// URIDs from 1, as a host numbers them. Called when instances are made, from
// any thread; never from the audio thread.
struct PrivateUrids
{
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<const std::string*> uris;
};

// In the library's own static storage, made on first use and never
// destroyed: a host may clean up its instances after this library's static
// objects are gone, and a host that never needs the map (most do not) gets
// nothing allocated for it.
alignas (PrivateUrids) unsigned char privateStorage[sizeof (PrivateUrids)];

PrivateUrids& privateUrids()
{
    static auto* urids = new (privateStorage) PrivateUrids;
    return *urids;
}

LV2_URID mapPrivately (LV2_URID_Map_Handle, const char* uri)
{
    if (uri == nullptr)
        return 0;
    auto& self = privateUrids();
    const std::scoped_lock scoped (self.lock);
    const auto [entry, added] = self.ids.emplace (uri, static_cast<LV2_URID> (self.uris.size() + 1));
    if (added)
        self.uris.push_back (&entry->first);
    return entry->second;
}

const char* unmapPrivately (LV2_URID_Unmap_Handle, LV2_URID id)
{
    auto& self = privateUrids();
    const std::scoped_lock scoped (self.lock);
    return id >= 1 && id <= self.uris.size() ? self.uris[id - 1]->c_str() : nullptr;
}

const LV2_URID_Map privateMap { nullptr, mapPrivately };
const LV2_URID_Unmap privateUnmap { nullptr, unmapPrivately };

} // namespace

const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0)
            return *f;
    return nullptr;
}

const LV2_URID_Map& hostOrPrivateUridMap (const LV2_Feature* const* host)
{
    const auto* feature = findFeature (host, LV2_URID__map);
    if (feature != nullptr && feature->data != nullptr)
        return *static_cast<const LV2_URID_Map*> (feature->data);
    return privateMap;
}

CompletedFeatures::CompletedFeatures (const LV2_Feature* const* host, const LV2_URID_Map& map, uint32_t blockLength)
    : blockLengthValue (static_cast<int32_t> (blockLength))
{
    const auto blockLengthKey = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);

    // The host's options, but its block length (of whatever type and size)
    // replaced by ours, which the caller took from it where it had one.
    const auto* hostOptions = findFeature (host, LV2_OPTIONS__options);
    if (hostOptions != nullptr)
        for (auto* option = static_cast<const LV2_Options_Option*> (hostOptions->data); option != nullptr && option->value != nullptr; ++option)
            if (option->key != blockLengthKey)
                options.push_back (*option);
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, blockLengthKey, sizeof (int32_t), map.map (map.handle, LV2_ATOM__Int), &blockLengthValue });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    const bool ownMap = &map == &privateMap;
    const auto replaced = [ownMap] (const char* uri)
    {
        return std::strcmp (uri, LV2_OPTIONS__options) == 0
               || (ownMap && (std::strcmp (uri, LV2_URID__map) == 0 || std::strcmp (uri, LV2_URID__unmap) == 0));
    };
    for (auto* const* f = host; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && ! replaced ((*f)->URI))
            features.push_back (**f);
    features.push_back ({ LV2_OPTIONS__options, options.data() });
    if (findFeature (host, LV2_BUF_SIZE__boundedBlockLength) == nullptr)
        features.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
    if (ownMap)
    {
        features.push_back ({ LV2_URID__map, const_cast<LV2_URID_Map*> (&privateMap) });
        features.push_back ({ LV2_URID__unmap, const_cast<LV2_URID_Unmap*> (&privateUnmap) });
    }

    for (const auto& feature : features)
        pointers.push_back (&feature);
    pointers.push_back (nullptr);
}
