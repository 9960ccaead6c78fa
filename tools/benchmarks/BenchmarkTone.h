#pragma once

#include <cmath>

// The steady tone every benchmark feeds its stage: about 440 Hz at 48 kHz,
// half scale, with a quieter, phase-shifted right channel.
struct BenchmarkTone
{
    double phase = 0.0;

    double next() noexcept
    {
        advance();
        return 0.5 * std::sin (phase);
    }

    void next (double& left, double& right) noexcept
    {
        advance();
        left = 0.5 * std::sin (phase);
        right = 0.4 * std::sin (phase + 0.7);
    }

private:
    void advance() noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        phase += twoPi * 440.0 / 48000.0;
        if (phase > twoPi)
            phase -= twoPi;
    }
};
