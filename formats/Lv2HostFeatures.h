#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

// What the framework's LV2 wrapper insists on before it makes an instance,
// for the hosts that leave it out. The framework makes none without a URID
// map, bufs:boundedBlockLength and an options list whose maxBlockLength is an
// atom of exactly its type's size; Debian's lv2file gives no bounded block
// length, ecasound gives no features at all, and Audacity gives the length as
// an 8-byte atom:Int. The framework gets the host's features with the missing
// ones added: a URID map of our own, the bounded block length (runs longer
// than the length are cut into pieces before the framework sees them), and
// the host's options with the block length as a 4-byte atom:Int. A host that
// gives everything gives the framework the same numbers as before.
// Made when an instance is made; the map lives as long as the process.
class CompletedFeatures
{
public:
    // blockLength: the longest run the framework will be handed, in frames.
    CompletedFeatures (const LV2_Feature* const* host, const LV2_URID_Map& map, uint32_t blockLength);

    const LV2_Feature* const* list() const noexcept { return pointers.data(); }

private:
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> pointers;
    std::vector<LV2_Options_Option> options;
    int32_t blockLengthValue;
};

// The host's feature with this URI, or null; a list may itself be null.
const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri);

// The host's URID map, or for a host without one a map of our own, shared by
// every instance in the process (so state keys agree between instances).
const LV2_URID_Map& hostOrPrivateUridMap (const LV2_Feature* const* host);

// The block length an instance is made for when the host promises none: runs
// longer than it are processed in pieces.
inline constexpr uint32_t defaultBlockLength = 4096;
