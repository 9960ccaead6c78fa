/*
 * Compares presets field by field and rebuilds the preset list from the constant factory table.
 * The table has no column for jumpVol, so factory entries keep the struct's 100.
 */
#include "Preset.h"

// Floats compare exactly, so a NaN in any field makes a preset unequal even to itself.
bool Preset::operator== (const Preset& other) const
{
    return name == other.name && values == other.values && isFactory == other.isFactory
           && lastSyncDivision == other.lastSyncDivision && filterHp == other.filterHp && filterLp == other.filterLp
           && width == other.width && squish == other.squish && jumpVol == other.jumpVol;
}

void seedFactoryPresets (std::vector<Preset>& presets)
{
    presets.clear();
    presets.reserve (factoryPresets.size());
    for (const auto& row : factoryPresets)
    {
        Preset preset;
        preset.name = row.name;
        preset.values = row.values;
        preset.isFactory = true;
        preset.lastSyncDivision = row.lastSyncDivision;
        preset.filterHp = row.filterHp;
        preset.filterLp = row.filterLp;
        preset.width = row.width;
        preset.squish = row.squish;
        presets.push_back (preset);
    }
}
