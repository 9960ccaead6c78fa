#pragma once

#include "Lanes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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

    // Both channels of a tape at one index: the guard copy is checked once.
    static void write (TapeRing& left, TapeRing& right, std::size_t index, double leftValue, double rightValue) noexcept
    {
        left.samples[index] = leftValue;
        right.samples[index] = rightValue;
        if (index < guardLength)
        {
            left.samples[left.ringLength + index] = leftValue;
            right.samples[right.ringLength + index] = rightValue;
        }
    }

    // Four-point Catmull-Rom reads of a tape's two channels (two rings of one
    // length, written at the same index), delaySamples behind writeIndex (the
    // slot the current sample will be written to), as the two lanes of one
    // vector: the place is found once and both interpolate side by side. The
    // caller keeps delaySamples within 3 .. length - 3, so the four
    // neighbours never touch the write slot.
    VARNELLE_INLINE static dsp::Lanes2 read (const TapeRing& left, const TapeRing& right, std::int64_t writeIndex, double delaySamples) noexcept
    {
        const Place place = placeOf (left, writeIndex, delaySamples);
        const double* a = left.samples.data() + place.first;
        const double* b = right.samples.data() + place.first;
        const dsp::Lanes2 y0 { a[0], b[0] }, y1 { a[1], b[1] }, y2 { a[2], b[2] }, y3 { a[3], b[3] };
        return interpolate (y0, y1, y2, y3, dsp::splat<dsp::Lanes2> (place.t));
    }

    // Two such reads at once, of two tapes (each its two channels, its own
    // write index and delay), as the four lanes { a left, a right, b left,
    // b right }: each lane computes exactly as read() would.
    VARNELLE_INLINE static dsp::Lanes4 readPair (const TapeRing& aLeft, const TapeRing& aRight, std::int64_t aWriteIndex, double aDelay,
                                                 const TapeRing& bLeft, const TapeRing& bRight, std::int64_t bWriteIndex, double bDelay) noexcept
    {
        const Place a = placeOf (aLeft, aWriteIndex, aDelay), b = placeOf (bLeft, bWriteIndex, bDelay);
        // Each channel's four neighbours lie side by side: four rows, turned
        // into the columns y0 .. y3 of all four lanes.
        const dsp::Lanes4 rowA = fourAt (aLeft, a.first), rowB = fourAt (aRight, a.first);
        const dsp::Lanes4 rowC = fourAt (bLeft, b.first), rowD = fourAt (bRight, b.first);
        const dsp::Lanes4 evenAB = __builtin_shufflevector (rowA, rowB, 0, 4, 2, 6), oddAB = __builtin_shufflevector (rowA, rowB, 1, 5, 3, 7);
        const dsp::Lanes4 evenCD = __builtin_shufflevector (rowC, rowD, 0, 4, 2, 6), oddCD = __builtin_shufflevector (rowC, rowD, 1, 5, 3, 7);
        const dsp::Lanes4 y0 = __builtin_shufflevector (evenAB, evenCD, 0, 1, 4, 5), y2 = __builtin_shufflevector (evenAB, evenCD, 2, 3, 6, 7);
        const dsp::Lanes4 y1 = __builtin_shufflevector (oddAB, oddCD, 0, 1, 4, 5), y3 = __builtin_shufflevector (oddAB, oddCD, 2, 3, 6, 7);
        return interpolate (y0, y1, y2, y3, dsp::Lanes4 { a.t, a.t, b.t, b.t });
    }

private:
    static constexpr std::size_t guardLength = 3;

    // Where a read falls: the slot of its first neighbour (one before the
    // read's whole sample) and the fraction past that whole sample.
    struct Place
    {
        std::int64_t first;
        double t;
    };

    VARNELLE_INLINE static Place placeOf (const TapeRing& ring, std::int64_t writeIndex, double delaySamples) noexcept
    {
        const auto n = static_cast<std::int64_t> (ring.ringLength);
        double position = static_cast<double> (writeIndex) - delaySamples;
        if (position < 0.0)
            position += static_cast<double> (n);

        const auto i = static_cast<std::int64_t> (position);
        const double t = position - static_cast<double> (i);

        std::int64_t first = i - 1;
        if (first < 0)
            first += n;
        return { first, t };
    }

    VARNELLE_INLINE static dsp::Lanes4 fourAt (const TapeRing& ring, std::int64_t first) noexcept
    {
        dsp::Lanes4 row;
        std::memcpy (&row, ring.samples.data() + first, sizeof row);
        return row;
    }

    // The Catmull-Rom curve through y0 .. y3 at t between y1 and y2, lane by lane.
    template <typename V>
    VARNELLE_INLINE static V interpolate (V y0, V y1, V y2, V y3, V t) noexcept
    {
        return y1 + 0.5 * t * ((y2 - y0)
                    + t * ((2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3)
                    + t * (3.0 * (y1 - y2) + y3 - y0)));
    }

    std::vector<double> samples; // ringLength slots, then the first guardLength again
    std::size_t ringLength = 0;
    double longest = 0.0;
};
