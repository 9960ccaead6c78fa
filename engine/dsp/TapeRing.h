#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One channel of a tape: a ring of double samples. Sized and zeroed only by
// resize(), which allocates and so must never run on the audio thread.
class TapeRing
{
public:
    void resize (std::size_t lengthSamples) { samples.assign (lengthSamples, 0.0); }

    std::size_t length() const noexcept { return samples.size(); }
    bool empty() const noexcept { return samples.empty(); }

    double& operator[] (std::size_t index) noexcept { return samples[index]; }
    double operator[] (std::size_t index) const noexcept { return samples[index]; }

    // Four-point Catmull-Rom read, delaySamples behind writeIndex (the slot the
    // current sample will be written to). The caller keeps delaySamples within
    // 3 .. length - 3, so the four neighbours never touch the write slot.
    double read (std::int64_t writeIndex, double delaySamples) const noexcept
    {
        const auto n = static_cast<std::int64_t> (samples.size());
        double position = static_cast<double> (writeIndex) - delaySamples;
        if (position < 0.0)
            position += static_cast<double> (n);

        const auto i = static_cast<std::int64_t> (position);
        const double t = position - static_cast<double> (i);

        const double y0 = at (i - 1, n);
        const double y1 = at (i, n);
        const double y2 = at (i + 1, n);
        const double y3 = at (i + 2, n);

        return y1 + 0.5 * t * ((y2 - y0)
                    + t * ((2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3)
                    + t * (3.0 * (y1 - y2) + y3 - y0)));
    }

private:
    double at (std::int64_t index, std::int64_t n) const noexcept
    {
        if (index < 0)
            index += n;
        else if (index >= n)
            index -= n;
        return samples[static_cast<std::size_t> (index)];
    }

    std::vector<double> samples;
};
