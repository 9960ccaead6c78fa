#pragma once

// Names and numbers of the saved instance state and the user preset file:
// the same root properties appear in both.
namespace stateformat
{
// Written into every state blob and preset file; 13 since 1.4.0.
inline constexpr int schemaVersion = 13;

// Before this schema version "burn" was a switch, stored as 0 or 1.
inline constexpr int firstVersionWithContinuousBurn = 8;

inline constexpr const char* schemaVersionProperty = "schemaVersion";
inline constexpr const char* lastSyncDivisionProperty = "lastSyncDivision";
inline constexpr const char* currentPresetNameProperty = "currentPresetName";

// A "burn" value of a state or preset older than continuous burn: on or off.
inline float burnFromSwitch (float storedValue) noexcept { return storedValue > 0.5f ? 100.0f : 0.0f; }
} // namespace stateformat
