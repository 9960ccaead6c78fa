#pragma once

#include "../engine/ParameterIds.h"

#include <array>

// The factory presets: one constant table, plain data, shared by the preset
// bar and the offline renderer.

// The fourteen parameters a preset keeps by index ("v0" to "v13" in the user
// preset file); the other five have fields of their own.
inline constexpr int presetCoreCount = 14;
inline constexpr const char* presetCoreIds[presetCoreCount] = {
    ID::time, ID::echo, ID::mix, ID::pingPong, ID::memory, ID::burn, ID::sync,
    ID::glideDown, ID::glideUp, ID::glideDown2, ID::glideDown3, ID::glideUp2, ID::glideUp3, ID::output
};

struct FactoryPreset
{
    const char* name;
    std::array<float, presetCoreCount> values; // real values, in presetCoreIds order
    int lastSyncDivision;                      // 1..8, the division TIME SYNC returns to
    float filterHp;                            // Hz
    float filterLp;                            // Hz
    float width;                               // percent
    int squish;                                // item index 0..3
};

inline constexpr int factoryPresetCount = 37;
extern const std::array<FactoryPreset, factoryPresetCount> factoryPresets;
