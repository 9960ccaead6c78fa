#pragma once

#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <optional>

// The host's bufsz:maxBlockLength option, in frames, as a number of the
// option's own type read by its size: a 4- or 8-byte atom:Int, atom:Long or
// atom:Bool, an atom:Float or atom:Double. Nothing when the host gives no such
// option or a size that fits none of these. The framework's wrapper reads it
// into an int without a check, so a negative or huge length crashes the
// host; it also insists on the type's exact size, which the caller leaves to
// it. Called when an instance is made.
std::optional<double> maxBlockLengthOption (const LV2_Options_Option* options, const LV2_URID_Map& map);

// The longest block an instance is made for. Its audio buffers (two channels,
// a silent input and a scratch output) take 16 bytes a frame, 16 MiB at this
// length: 21 s at 48 kHz, far beyond the 8192 frames hosts use, offline ones
// included, and far below the int the framework keeps it in.
inline constexpr double largestBlockLength = 1 << 20;
