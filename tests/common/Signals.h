#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Test signals and measurements shared by the engine and processor tests.
namespace signals
{
constexpr double pi = 3.14159265358979323846;

// A Hann-windowed sine burst: band-limited, so the tape's gentle lowpass
// barely touches its level, unlike a bare impulse.
inline std::vector<float> burst (double sampleRate, double frequencyHz, double lengthSeconds, double amplitude)
{
    const auto length = static_cast<std::size_t> (lengthSeconds * sampleRate);
    std::vector<float> out (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / static_cast<double> (length - 1));
        out[i] = static_cast<float> (amplitude * window * std::sin (2.0 * pi * frequencyHz * static_cast<double> (i) / sampleRate));
    }
    return out;
}

inline double rms (const std::vector<float>& x, std::size_t start, std::size_t length)
{
    double sum = 0.0;
    const std::size_t end = std::min (x.size(), start + length);
    for (std::size_t i = start; i < end; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return end > start ? std::sqrt (sum / static_cast<double> (end - start)) : 0.0;
}

inline double peak (const std::vector<float>& x, std::size_t start, std::size_t length)
{
    double result = 0.0;
    const std::size_t end = std::min (x.size(), start + length);
    for (std::size_t i = start; i < end; ++i)
        result = std::max (result, std::abs (static_cast<double> (x[i])));
    return result;
}

// Index of the largest magnitude in [start, start + length).
inline std::size_t argPeak (const std::vector<float>& x, std::size_t start, std::size_t length)
{
    std::size_t best = start;
    const std::size_t end = std::min (x.size(), start + length);
    for (std::size_t i = start; i < end; ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

// Centre of energy of [start, start + length) in samples: the arrival time of
// a burst, robust against the peak moving by a sample through a lowpass.
inline double energyCentre (const std::vector<float>& x, std::size_t start, std::size_t length)
{
    double weighted = 0.0, total = 0.0;
    const std::size_t end = std::min (x.size(), start + length);
    for (std::size_t i = start; i < end; ++i)
    {
        const double e = static_cast<double> (x[i]) * x[i];
        weighted += e * static_cast<double> (i);
        total += e;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// Mean frequency over [start, start + length) from the first to the last
// rising zero crossing, with linear interpolation between samples.
inline double zeroCrossingFrequency (const std::vector<float>& x, std::size_t start, std::size_t length, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    const std::size_t end = std::min (x.size(), start + length);
    for (std::size_t i = start + 1; i < end; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = static_cast<double> (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    return crossings > 0 ? sampleRate * crossings / (last - first) : 0.0;
}
} // namespace signals
