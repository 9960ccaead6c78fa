/*
 * Finds the host's longest block length among its LV2 options and gives it as a whole number of
 * frames in a double. The URIs are mapped through the given map, the list is walked to the first
 * option with the right key, and atom type and byte size together choose the C type to read.
 */
#include "formats/Lv2BlockLength.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
// Copies the bytes because value is untyped and need not be aligned for T; the caller has matched
// the option's size to sizeof (T) first.
template <typename T>
double readAs (const void* value)
{
    T number;
    std::memcpy (&number, value, sizeof (T));
    return static_cast<double> (number);
}
} // namespace

std::optional<double> maxBlockLengthOption (const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID integers[] = { map.map (map.handle, LV2_ATOM__Int), map.map (map.handle, LV2_ATOM__Long),
                                  map.map (map.handle, LV2_ATOM__Bool) };
    const LV2_URID floatType = map.map (map.handle, LV2_ATOM__Float);
    const LV2_URID doubleType = map.map (map.handle, LV2_ATOM__Double);

    // The first option with the key counts, as in the framework; the list
    // ends at the first option without a value.
    for (auto* option = options; option != nullptr && option->value != nullptr; ++option)
    {
        if (option->key != key)
            continue;
        const bool isInteger = std::find (std::begin (integers), std::end (integers), option->type) != std::end (integers);
        const bool isFloating = option->type == floatType || option->type == doubleType;
        std::optional<double> value;
        if (isInteger && option->size == 4)
            value = readAs<int32_t> (option->value);
        else if (isInteger && option->size == 8)
            value = readAs<int64_t> (option->value);
        else if (isFloating && option->size == 4)
            value = readAs<float> (option->value);
        else if (isFloating && option->size == 8)
            value = readAs<double> (option->value);
        // The framework truncates a fractional length towards zero.
        if (value.has_value())
            value = std::trunc (*value);
        // Returned even when empty: a first match of, say, 2 bytes ends the search. A float 512.9
        // gives 512, while negative, infinite and NaN values pass through for the caller to judge.
        return value;
    }
    return std::nullopt;
}
