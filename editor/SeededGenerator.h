#pragma once

#include <cstdint>

// The hand-drawn shapes' source of irregularity: a 48-bit linear congruential
// generator, so the same seed always draws the same wobble and speckles and
// repaints never flicker.
class SeededGenerator
{
public:
    explicit SeededGenerator (int seed) noexcept : state ((std::int64_t) seed) {}

    // The next number in 0 .. 0.9999999.
    float next() noexcept
    {
        state = (std::int64_t) (((std::uint64_t) state * 0x5DEECE66Dull + 11u) & 0xffffffffffffull);
        const auto bits16To47 = (std::uint32_t) ((std::uint64_t) state >> 16);
        const float number = (float) bits16To47 * (1.0f / 4294967296.0f);
        return number < 0.9999999f ? number : 0.9999999f;
    }

private:
    std::int64_t state;
};
