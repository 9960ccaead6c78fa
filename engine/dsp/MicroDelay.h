#pragma once

#include <algorithm>
#include <array>
#include <cmath>

// A 32-sample ring with linear interpolation, for the enhancer's comb
// movement (delays of a few samples to about 21 at 384 kHz).
class MicroDelay
{
public:
    static constexpr int length = 32; // a power of two: the wraps are masks
    static_assert ((length & (length - 1)) == 0);

    void reset() noexcept
    {
        ring.fill (0.0f);
        writeIndex = 0;
    }

    // Stores x, then reads delaySamples behind it; a delay of 0 returns x.
    float process (float x, float delaySamples) noexcept
    {
        write (x);
        const float y = read (delaySamples);
        advance();
        return y;
    }

    // The steps of process(), for several reads of the same sample: write,
    // any number of reads, then advance.
    void write (float x) noexcept { ring[static_cast<std::size_t> (writeIndex)] = x; }

    float read (float delaySamples) const noexcept
    {
        // The callers stay within the ring; the clamp only keeps a stray value
        // from reading outside it.
        float position = static_cast<float> (writeIndex) - std::clamp (delaySamples, 0.0f, static_cast<float> (length - 1));
        if (position < 0.0f)
            position += static_cast<float> (length);

        const int i = static_cast<int> (position) & (length - 1);
        const int next = (i + 1) & (length - 1);
        const float fraction = position - std::floor (position);
        return ring[static_cast<std::size_t> (i)] + fraction * (ring[static_cast<std::size_t> (next)] - ring[static_cast<std::size_t> (i)]);
    }

    void advance() noexcept { writeIndex = (writeIndex + 1) & (length - 1); }

private:
    std::array<float, length> ring {};
    int writeIndex = 0;
};
