#pragma once

#include "FactoryPresets.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// One entry of the preset list: a factory row or a user preset. Fields start
// at the values a user preset gets when its file lacks them.
struct Preset
{
    juce::String name;
    std::array<float, presetCoreCount> values {}; // real values, in presetCoreIds order
    bool isFactory = false;
    int lastSyncDivision = 5;                     // 1..8, given to the processor when applied
    float filterHp = 20.0f;                       // Hz
    float filterLp = 20000.0f;                    // Hz
    float width = 50.0f;                          // percent
    int squish = 0;                               // item index
    float jumpVol = 100.0f;                       // percent; factory rows have none and keep 100

    bool operator== (const Preset& other) const;
    bool operator!= (const Preset& other) const { return ! (*this == other); }
};

// Replaces the list's contents with the 37 factory entries, in table order.
void seedFactoryPresets (std::vector<Preset>& presets);
