#pragma once

#include <array>
#include <cstdint>

// Marsaglia's xorshift32 with shifts 13, 17 and 5, and a jump ahead by any
// number of steps. One step is linear over GF(2): the new state is a 32 x 32
// bit matrix M times the old one, so n steps are M^n. The matrices M^(2^i)
// are built at compile time; a jump multiplies the state by one of them for
// each set bit of n: at most 32 x 32 word operations, no allocation, safe
// on the audio thread.
namespace dsp::xorshift32
{
// Every non-zero state comes back after this many steps.
inline constexpr std::uint64_t period = 0xffffffffu;

constexpr std::uint32_t step (std::uint32_t state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A bit matrix as its 32 columns: column j is the image of bit j.
using BitMatrix = std::array<std::uint32_t, 32>;

constexpr std::uint32_t multiply (const BitMatrix& matrix, std::uint32_t state) noexcept
{
    std::uint32_t result = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (((state >> bit) & 1u) != 0)
            result ^= matrix[static_cast<std::size_t> (bit)];
    return result;
}

// M^(2^i) for i = 0 .. 31: enough for any step count below the period.
constexpr std::array<BitMatrix, 32> makeStepPowers() noexcept
{
    std::array<BitMatrix, 32> powers {};
    for (int bit = 0; bit < 32; ++bit)
        powers[0][static_cast<std::size_t> (bit)] = step (1u << bit);
    for (std::size_t i = 1; i < 32; ++i)
        for (std::size_t column = 0; column < 32; ++column)
            powers[i][column] = multiply (powers[i - 1], powers[i - 1][column]);
    return powers;
}

inline constexpr std::array<BitMatrix, 32> stepPowers = makeStepPowers();

// The state after `steps` steps from `state`.
constexpr std::uint32_t jump (std::uint32_t state, std::uint64_t steps) noexcept
{
    steps %= period;
    for (std::size_t i = 0; steps != 0; ++i, steps >>= 1)
        if ((steps & 1u) != 0)
            state = multiply (stepPowers[i], state);
    return state;
}
} // namespace dsp::xorshift32
