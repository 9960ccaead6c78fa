#pragma once

#include "XorShift32.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The input of the reference renders (ReferenceRenderTest.cpp, and
// tests/reference, which renders it through the built plug-in): noise
// bursts, 0.2 s on and 0.3 s off, the right channel partly its own, so the
// detectors, the width stage and the glide's restart all see onsets and
// pauses. A fixed xorshift generator makes it the same on every machine, as
// long as its arithmetic is not fused (a cross build for aarch64 turns
// fusing off outside the engine). Interleaved left/right.
inline std::vector<float> burstNoise (std::size_t frames, double rate)
{
    std::vector<float> interleaved (2 * frames);
    std::uint32_t state = 0x2545f491u;
    auto next = [&state]
    {
        state = dsp::xorshift32::step (state);
        return static_cast<double> (state) / 4294967295.0 * 2.0 - 1.0;
    };
    const auto period = static_cast<std::size_t> (0.5 * rate), on = static_cast<std::size_t> (0.2 * rate);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double a = next(), b = next();
        const double gate = i % period < on ? 0.5 : 0.0;
        interleaved[2 * i] = static_cast<float> (gate * a);
        interleaved[2 * i + 1] = static_cast<float> (gate * (0.7 * a + 0.3 * b));
    }
    return interleaved;
}
