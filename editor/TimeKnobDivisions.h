#pragma once

// The TIME knob in sync mode: eight positions ordered by note length, each
// standing for a "sync" index. The knob's texts are its own ("1/8 dotted"),
// not the parameter's item texts ("1/8 D").
namespace timeDivisions
{
inline constexpr int positionCount = 8;

// Knob position 0..7 to "sync" index.
inline constexpr int knobPositionDivisions[positionCount] = { 1, 2, 8, 3, 4, 5, 6, 7 };

// Display text of each "sync" index; index 0 ("FREE") is never shown.
inline constexpr const char* divisionLabels[9] = { "FREE", "1/32", "1/16", "1/8", "1/8 dotted",
                                                   "1/4", "1/4 dotted", "1/2", "1/16 dotted" };

// "sync" index to knob position; "FREE" and anything unknown show as "1/4".
inline constexpr int knobPositionOfDivision (int syncIndex) noexcept
{
    for (int position = 0; position < positionCount; ++position)
        if (knobPositionDivisions[position] == syncIndex)
            return position;
    return 5;
}
} // namespace timeDivisions
