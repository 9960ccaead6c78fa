#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Measures the amplitude of one frequency in rendered audio by projecting it
// onto a sine and a cosine. Exact (free of leakage) when the window holds a
// whole number of periods of every component present.
namespace probe
{
constexpr double twoPi = 6.283185307179586476925286766559;

inline double amplitudeAt (const std::vector<double>& signal, std::size_t start, std::size_t count,
                           double frequencyHz, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < count; ++n)
    {
        const double phase = twoPi * frequencyHz * static_cast<double> (start + n) / sampleRate;
        re += signal[start + n] * std::cos (phase);
        im += signal[start + n] * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / static_cast<double> (count);
}

inline std::vector<double> sine (double frequencyHz, double amplitude, double sampleRate, std::size_t count)
{
    std::vector<double> out (count);
    for (std::size_t n = 0; n < count; ++n)
        out[n] = amplitude * std::sin (twoPi * frequencyHz * static_cast<double> (n) / sampleRate);
    return out;
}

inline double peak (const std::vector<double>& signal, std::size_t start, std::size_t count)
{
    double result = 0.0;
    for (std::size_t n = start; n < start + count; ++n)
        result = std::max (result, std::abs (signal[n]));
    return result;
}
} // namespace probe
