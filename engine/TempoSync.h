#pragma once

#include <cmath>

// Note divisions of the "sync" choice and the delay they give at a tempo.
// Plain functions, so the audio thread and the tests share them.
namespace tempo
{
inline constexpr double fallbackBpm = 120.0;
inline constexpr int maxDivision = 8;

// Length of each "sync" index in quarter notes; index 0 is "FREE". The dotted
// sixteenth sits last because saved states hold these indices.
inline constexpr double divisionQuarterNotes[] = { 0.0, 0.125, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 0.375 };

// Nearest integer (ties to even), limited to 0..8; NaN counts as "FREE".
inline int syncIndexFromValue (double value) noexcept
{
    const double rounded = std::nearbyint (value);
    if (! (rounded >= 0.0))
        return 0;
    if (rounded > maxDivision)
        return maxDivision;
    return static_cast<int> (rounded);
}

inline bool isUsableBpm (double bpm) noexcept { return std::isfinite (bpm) && bpm > 1.0; }

// Delay in milliseconds of division 1..8 at a tempo in beats per minute.
inline double syncedDelayMs (int division, double bpm) noexcept
{
    const double tempoUsed = isUsableBpm (bpm) ? bpm : fallbackBpm;
    return 60000.0 / tempoUsed * divisionQuarterNotes[division];
}
} // namespace tempo
