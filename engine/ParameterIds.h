/*
 * Holds the strings that tie the parameter layout to whatever looks a parameter up, one constant
 * each plus an array for walking the set.
 */
#pragma once

// The nineteen parameter IDs, in the order the host lists them. Every other
// file names a parameter through these constants.
namespace ID
{
// The strings are also the keys in saved state, so changing one loses its stored value; the
// displayed name is separate, as echo appears as REPEATS.
inline constexpr const char* time = "time";
inline constexpr const char* echo = "echo";
inline constexpr const char* mix = "mix";
inline constexpr const char* pingPong = "pingPong";
inline constexpr const char* memory = "memory";
inline constexpr const char* burn = "burn";
inline constexpr const char* sync = "sync";
inline constexpr const char* glideDown = "glideDown";
inline constexpr const char* glideUp = "glideUp";
inline constexpr const char* glideDown2 = "glideDown2";
inline constexpr const char* glideDown3 = "glideDown3";
inline constexpr const char* glideUp2 = "glideUp2";
inline constexpr const char* glideUp3 = "glideUp3";
inline constexpr const char* output = "output";
inline constexpr const char* filterHp = "filterHp";
inline constexpr const char* filterLp = "filterLp";
inline constexpr const char* width = "width";
inline constexpr const char* squish = "squish";
inline constexpr const char* jumpVol = "jumpVol";

inline constexpr const char* all[] = { time, echo, mix, pingPong, memory, burn, sync,
                                       glideDown, glideUp, glideDown2, glideDown3, glideUp2, glideUp3,
                                       output, filterHp, filterLp, width, squish, jumpVol };
// Written by hand: a new ID needs this raised too, or loops up to it miss the last entry.
inline constexpr int count = 19;
} // namespace ID
