#pragma once

#include <algorithm>
#include <cmath>

// Forces a per-sample function into its caller: the engine's wide-vector build
// of the sample loop gets wide code only for what is inlined into it.
#if defined(__GNUC__)
#define VARNELLE_INLINE [[gnu::always_inline]] inline
#else
#define VARNELLE_INLINE inline
#endif

// The same for a lambda, written after its parameters. A lambda inside the
// sample loop has no target of its own: left as a call, one that takes or
// returns a vector would pass it by the baseline's convention to a wide
// build's caller, which reads it by its own (clang at -O1 does leave it).
#if defined(__GNUC__)
#define VARNELLE_INLINE_LAMBDA __attribute__ ((always_inline))
#else
#define VARNELLE_INLINE_LAMBDA
#endif

// Small helpers shared by every stage of the engine.
namespace dsp
{
inline constexpr double pi = 3.14159265358979323846;
inline constexpr double twoPi = 2.0 * pi;

// One-pole smoothing coefficient for a time constant in seconds:
// x += (target - x) * k reaches 63 % of a step after timeSeconds.
inline double onePoleCoefficient (double timeSeconds, double sampleRate)
{
    return 1.0 - std::exp (-1.0 / (timeSeconds * sampleRate));
}

// One-pole lowpass coefficient for a corner frequency in Hz.
inline double lowpassCoefficient (double cornerHz, double sampleRate)
{
    return 1.0 - std::exp (-twoPi * cornerHz / sampleRate);
}

// Percent (0..100) to 0..1; non-finite values fall back.
inline double percentToUnit (double percent, double fallback)
{
    if (! std::isfinite (percent))
        return fallback;
    return std::clamp (percent, 0.0, 100.0) / 100.0;
}

inline double smoothstep (double t) { return t * t * (3.0 - 2.0 * t); }
} // namespace dsp
