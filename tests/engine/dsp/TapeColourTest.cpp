#include "EchoEngine.h"
#include "SineProbe.h"
#include "TapeTone.h"
#include "WowGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// The tape colour stages seen through the whole engine: what reaches the ear
// after one or more passes over the tapes.
namespace
{
constexpr double sampleRate = 48000.0;

struct Settings
{
    double timeMs = 300.0, repeats = 0.0, memory = 0.0, burn = 0.0;
};

void prepareEngine (EchoEngine& engine, const Settings& s)
{
    engine.setTargets (s.timeMs, s.repeats, 100.0, false, s.memory, s.burn, false, false, false, false, false, false);
    engine.prepare (sampleRate);
}

// Mono input on both channels; returns the left output (fully wet).
std::vector<double> render (EchoEngine& engine, const std::vector<double>& input)
{
    std::vector<double> out (input.size());
    for (std::size_t n = 0; n < input.size(); ++n)
        out[n] = engine.processSample (static_cast<float> (input[n]), static_cast<float> (input[n])).first;
    return out;
}

std::size_t samples (double seconds) { return static_cast<std::size_t> (std::llround (seconds * sampleRate)); }

// Response of a one-pole lowpass y += (x - y) c at frequencyHz.
std::complex<double> onePole (double c, double frequencyHz)
{
    return c / (1.0 - (1.0 - c) * std::polar (1.0, -probe::twoPi * frequencyHz / sampleRate));
}

double cornerCoefficient (double cornerHz) { return 1.0 - std::exp (-probe::twoPi * cornerHz / sampleRate); }

// The output chain at small levels and BURN 0: tone lowpass, 30 Hz removal
// and head bump, with the coefficients for the given delay.
double outputChainGain (double timeSeconds, double frequencyHz)
{
    TapeTone tone;
    tone.prepare (sampleRate);
    tone.update (timeSeconds);
    const auto& b = tone.getHeadBump();
    const auto z1 = std::polar (1.0, -probe::twoPi * frequencyHz / sampleRate);
    const auto bump = (b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1);
    return std::abs (onePole (tone.getToneLowpass(), frequencyHz) * (1.0 - onePole (cornerCoefficient (30.0), frequencyHz)) * bump);
}
} // namespace

// A DC offset on the input, and the DC that the asymmetric burn curve adds,
// leave every pass through the 30 Hz stage: the echoes have no offset left.
// What remains is the 30 Hz tracker's own 440 Hz ripple, about 0.2 * 30 / 440
// peak, whose mean over one second is below 1e-4 per repeat.
TEST (TapeColour, DcIsRemovedFromEveryEcho)
{
    EchoEngine engine;
    prepareEngine (engine, { 100.0, 70.0, 0.0, 60.0 });

    auto input = probe::sine (440.0, 0.2, sampleRate, samples (3.0));
    for (auto& x : input)
        x += 0.25;
    const auto out = render (engine, input);

    const std::size_t start = samples (2.0), count = samples (1.0);
    double sum = 0.0, squares = 0.0;
    for (std::size_t n = start; n < start + count; ++n)
    {
        sum += out[n];
        squares += out[n] * out[n];
    }
    EXPECT_LT (std::abs (sum / static_cast<double> (count)), 1e-3);
    EXPECT_GT (std::sqrt (squares / static_cast<double> (count)), 0.1); // the echoes themselves pass
}

// MEMORY 100 % with REPEATS 0: a 1 kHz + 4 kHz burst is heard once after the
// delay, and again 6 s and 12 s later. Each return has passed the ghost
// band-pass (one-pole at 2200 Hz less the 30 Hz tracker), the factor 0.62 and
// the output chain once more, so the 4 kHz part fades far faster than the
// 1 kHz part. The gentle curves at these levels, and the read head's
// interpolation (at most 0.2 % at 4 kHz), change the ratios by under 1 %.
TEST (TapeColour, MemoryBringsTheBurstBackEverySixSeconds)
{
    const std::size_t burstStart = samples (0.1), burstLength = samples (0.02);
    std::vector<double> input (samples (12.5));
    for (std::size_t n = burstStart; n < burstStart + burstLength; ++n)
    {
        const double t = static_cast<double> (n) / sampleRate;
        input[n] = 0.1 * (std::sin (probe::twoPi * 1000.0 * t) + std::sin (probe::twoPi * 4000.0 * t));
    }

    auto returnGain = [] (double hz)
    {
        const double ghost = std::abs (onePole (cornerCoefficient (2200.0), hz) * (1.0 - onePole (cornerCoefficient (30.0), hz)));
        return 0.62 * ghost * outputChainGain (0.3, hz);
    };

    // Each window starts 10 ms before the expected return and holds the burst
    // with 30 ms to spare, so the wow (at most 0.5 ms at 300 ms) cannot push it out.
    const std::size_t window = samples (0.06);
    auto returnAt = [&] (const std::vector<double>& out, double seconds, double hz)
    {
        return probe::amplitudeAt (out, samples (seconds - 0.01), window, hz, sampleRate);
    };

    for (const double memory : { 100.0, 0.0 })
    {
        SCOPED_TRACE (memory);
        EchoEngine engine;
        prepareEngine (engine, { 300.0, 0.0, memory, 0.0 });
        const auto out = render (engine, input);

        EXPECT_LT (probe::peak (out, samples (0.5), samples (5.8)), 1e-6);
        for (const double hz : { 1000.0, 4000.0 })
        {
            const double echo = returnAt (out, 0.4, hz);
            EXPECT_GT (echo, 0.025); // 0.1 for a third of the window, less the tone lowpass
            const double first = returnAt (out, 6.4, hz);
            const double second = returnAt (out, 12.4, hz);
            if (memory > 0.0)
            {
                EXPECT_NEAR (first / echo, returnGain (hz), 0.01 * returnGain (hz)) << hz;
                EXPECT_NEAR (second / first, returnGain (hz), 0.01 * returnGain (hz)) << hz;
            }
            else
            {
                EXPECT_LT (first, 1e-9);
                EXPECT_LT (second, 1e-9);
            }
        }
    }
}

// The wow pattern comes from a fixed seed held by each engine: two engines run
// side by side, and an engine prepared again, render the same samples.
TEST (TapeColour, EnginesPreparedAtOneRateWowAlike)
{
    const Settings settings { 500.0, 60.0, 50.0, 30.0 };
    auto input = probe::sine (1000.0, 0.3, sampleRate, samples (3.0));
    std::fill (input.begin() + static_cast<std::ptrdiff_t> (samples (0.5)), input.end(), 0.0);

    EchoEngine a, b;
    prepareEngine (a, settings);
    prepareEngine (b, settings);
    std::vector<float> outA, outB;
    for (const double x : input)
    {
        outA.push_back (a.processSample (static_cast<float> (x), 0.0f).first);
        outB.push_back (b.processSample (static_cast<float> (x), 0.0f).first);
    }
    EXPECT_EQ (outA, outB);

    prepareEngine (a, settings);
    std::vector<float> again;
    for (const double x : input)
        again.push_back (a.processSample (static_cast<float> (x), 0.0f).first);
    EXPECT_EQ (outA, again);
}

// At a 3 s delay the wow depth is 1.35, so each click's echo arrives within
// 0.001197 * 1.35 * 3 s (232.7 samples, 4.8 ms) of 3 s after it; 1.5 samples
// more allow for locating the peak of a filtered, interpolated click. The slow
// wow alone swings the arrival by +-126 samples.
TEST (TapeColour, ReadPositionStaysWithinTheWowBoundAtThreeSeconds)
{
    const std::size_t delay = samples (3.0), spacing = samples (0.25), first = samples (0.1), clicks = 40;
    std::vector<double> input (first + clicks * spacing + delay + 1000);
    for (std::size_t k = 0; k < clicks; ++k)
        input[first + k * spacing] = 1.0;

    EchoEngine engine;
    prepareEngine (engine, { 3000.0, 0.0, 0.0, 0.0 });
    const auto out = render (engine, input);

    const double bound = WowGenerator::maxDeviationPerDepth * 1.35 * static_cast<double> (delay);
    const std::size_t search = 400;
    double earliest = 1e9, latest = -1e9;
    for (std::size_t k = 0; k < clicks; ++k)
    {
        const std::size_t expected = first + k * spacing + delay;
        std::size_t at = expected - search;
        for (std::size_t n = expected - search; n <= expected + search; ++n)
            if (std::abs (out[n]) > std::abs (out[at]))
                at = n;

        // Parabolic refinement through the peak and its neighbours.
        const double left = std::abs (out[at - 1]), mid = std::abs (out[at]), right = std::abs (out[at + 1]);
        const double refined = static_cast<double> (at) + 0.5 * (left - right) / (left - 2.0 * mid + right);
        const double offset = refined - static_cast<double> (expected);

        EXPECT_LE (std::abs (offset), bound + 1.5) << "click " << k;
        earliest = std::min (earliest, offset);
        latest = std::max (latest, offset);
    }
    EXPECT_GT (latest - earliest, 96.0); // at least 2 ms of wow
}
