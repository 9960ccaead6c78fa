#pragma once

#include "Lanes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

// A 32-sample ring with linear interpolation, for the enhancer's comb
// movement (delays of a few samples to about 21 at 384 kHz). It runs over
// spans: write a span's samples, read them at any number of delays (one per
// sample each), then advance past them. The ring is kept as a line, the last
// 32 samples oldest first followed by the span's, so that a read is an index
// into the line; the read positions still come from the ring's write index,
// so each interpolation's fraction rounds as the ring's does.
class MicroDelay
{
public:
    static constexpr int length = 32; // a power of two: the wraps are masks
    static_assert ((length & (length - 1)) == 0);
    static constexpr int maxSpan = 64;

    void reset() noexcept
    {
        line.fill (0.0f);
        writeIndex = 0;
    }

    // Stores x, then reads delaySamples behind it; a delay of 0 returns x.
    float process (float x, float delaySamples) noexcept
    {
        write (&x, 1);
        float y;
        read (&delaySamples, &y, 1);
        advance (1);
        return y;
    }

    // count (1..maxSpan) samples, after the last span's.
    void write (const float* x, int count) noexcept { std::copy_n (x, count, line.begin() + length); }

    // Each sample n of the span written, read delaySamples[n] behind it. The
    // positions and fractions eight samples to a vector.
    void read (const float* delaySamples, float* y, int count) const noexcept
    {
        using Lanes8i = std::int32_t __attribute__ ((vector_size (32)));
        std::array<float, maxSpan + 7> delays, fractions;
        std::array<std::int32_t, maxSpan + 7> below, above;
        std::copy_n (delaySamples, count, delays.begin());
        std::fill (delays.begin() + count, delays.begin() + ((count + 7) & ~7), 0.0f); // the last vector's spare lanes
        for (int n = 0; n < count; n += 8)
        {
            dsp::Lanes8f delay;
            std::memcpy (&delay, &delays[static_cast<std::size_t> (n)], sizeof delay);
            // The callers stay within the ring; the clamp only keeps a stray
            // value from reading outside it.
            delay = delay < 0.0f ? dsp::Lanes8f {} : delay;
            delay = static_cast<float> (length - 1) < delay ? static_cast<float> (length - 1) - dsp::Lanes8f {} : delay;

            const Lanes8i sample = n + Lanes8i { 0, 1, 2, 3, 4, 5, 6, 7 };
            const Lanes8i written = (writeIndex + sample) & (length - 1); // the ring slot sample n went to
            dsp::Lanes8f position = __builtin_convertvector (written, dsp::Lanes8f) - delay;
            position = position < 0.0f ? position + static_cast<float> (length) : position;

            // position >= 0, so truncation is the floor.
            const Lanes8i whole = __builtin_convertvector (position, Lanes8i);
            const Lanes8i slot = whole & (length - 1), next = (slot + 1) & (length - 1);
            const dsp::Lanes8f fraction = position - __builtin_convertvector (whole, dsp::Lanes8f);
            // A slot's age (0 = sample n itself) gives its place on the line.
            const Lanes8i belowAt = (length + sample) - ((written - slot) & (length - 1));
            const Lanes8i aboveAt = (length + sample) - ((written - next) & (length - 1));
            std::memcpy (&fractions[static_cast<std::size_t> (n)], &fraction, sizeof fraction);
            std::memcpy (&below[static_cast<std::size_t> (n)], &belowAt, sizeof belowAt);
            std::memcpy (&above[static_cast<std::size_t> (n)], &aboveAt, sizeof aboveAt);
        }
        for (std::size_t n = 0; n < static_cast<std::size_t> (count); ++n)
        {
            const float a = line[static_cast<std::size_t> (below[n])], b = line[static_cast<std::size_t> (above[n])];
            y[n] = a + fractions[n] * (b - a);
        }
    }

    void advance (int count) noexcept
    {
        std::copy_n (line.begin() + count, length, line.begin());
        writeIndex = (writeIndex + count) & (length - 1);
    }

private:
    std::array<float, length + maxSpan> line {};
    int writeIndex = 0;
};
