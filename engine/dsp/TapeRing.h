#pragma once

#include "Lanes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One channel of a tape: a ring of double samples. Sized and zeroed only by
// resize(), which allocates and so must never run on the audio thread.
//
// The first three slots are kept a second time after the end, so a read's
// four neighbours always lie side by side in memory and need no wrap of
// their own.
class TapeRing
{
public:
    void resize (std::size_t lengthSamples)
    {
        ringLength = lengthSamples;
        samples.assign (lengthSamples + guardLength, 0.0);
        longest = static_cast<double> (lengthSamples) - 3.0;
    }

    std::size_t length() const noexcept { return ringLength; }
    bool empty() const noexcept { return ringLength == 0; }

    // The longest delay a read may ask for (the shortest is 3).
    double longestDelay() const noexcept { return longest; }

    double operator[] (std::size_t index) const noexcept { return samples[index]; }

    void write (std::size_t index, double value) noexcept
    {
        samples[index] = value;
        if (index < guardLength)
            samples[ringLength + index] = value;
    }

    // Four-point Catmull-Rom reads of a tape's two channels (two rings of one
    // length, written at the same index), delaySamples behind writeIndex (the
    // slot the current sample will be written to), as the two lanes of one
    // vector: the place is found once and both interpolate side by side. The
    // caller keeps delaySamples within 3 .. length - 3, so the four
    // neighbours never touch the write slot.
    VARNELLE_INLINE static dsp::Lanes2 read (const TapeRing& left, const TapeRing& right, std::int64_t writeIndex, double delaySamples) noexcept
    {
        const auto n = static_cast<std::int64_t> (left.ringLength);
        double position = static_cast<double> (writeIndex) - delaySamples;
        if (position < 0.0)
            position += static_cast<double> (n);

        const auto i = static_cast<std::int64_t> (position);
        const double t = position - static_cast<double> (i);

        std::int64_t first = i - 1;
        if (first < 0)
            first += n;
        const double* a = left.samples.data() + first;
        const double* b = right.samples.data() + first;
        const dsp::Lanes2 y0 { a[0], b[0] }, y1 { a[1], b[1] }, y2 { a[2], b[2] }, y3 { a[3], b[3] };

        return y1 + 0.5 * t * ((y2 - y0)
                    + t * ((2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3)
                    + t * (3.0 * (y1 - y2) + y3 - y0)));
    }

private:
    static constexpr std::size_t guardLength = 3;

    std::vector<double> samples; // ringLength slots, then the first guardLength again
    std::size_t ringLength = 0;
    double longest = 0.0;
};
