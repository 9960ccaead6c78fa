#include "EchoEngine.h"
#include "EchoFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Magnitude of the spectrum of signal[from, to) at frequencyHz.
double magnitudeAt (const std::vector<double>& signal, std::size_t from, std::size_t to, double frequencyHz, double sampleRate)
{
    std::complex<double> sum;
    for (std::size_t n = from; n < to; ++n)
        sum += signal[n] * std::polar (1.0, -2.0 * pi * frequencyHz * static_cast<double> (n) / sampleRate);
    return std::abs (sum);
}

// Steady-state gain of one filter stage for a sine, from one second of output
// after one second of settling.
double sineGain (EchoFilter& filter, double frequencyHz, double sampleRate)
{
    FilterState state;
    const auto length = static_cast<std::size_t> (sampleRate);
    std::vector<double> output (2 * length);
    for (std::size_t n = 0; n < output.size(); ++n)
    {
        filter.control();
        output[n] = filter.process (std::sin (2.0 * pi * frequencyHz * static_cast<double> (n) / sampleRate), state);
    }
    return 2.0 * magnitudeAt (output, length, 2 * length, frequencyHz, sampleRate) / static_cast<double> (length);
}

// Magnitude response of one stage, both sections on: each is two trapezoidal
// one-poles, i.e. the bilinear transform of a first-order analog section with
// the corner prewarped.
double stageResponse (double frequencyHz, double highPassHz, double lowPassHz, double sampleRate)
{
    const double warped = std::tan (pi * frequencyHz / sampleRate);
    const double h = warped / std::tan (pi * highPassHz / sampleRate);
    const double l = warped / std::tan (pi * lowPassHz / sampleRate);
    return h * h / (1.0 + h * h) / (1.0 + l * l);
}

std::vector<double> noise (std::size_t length)
{
    std::mt19937 generator (7);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);
    std::vector<double> samples (length);
    for (auto& sample : samples)
        sample = distribution (generator);
    return samples;
}
} // namespace

TEST (EchoFilterTest, SanitisesCorners)
{
    struct Case
    {
        double filterHp, filterLp, expectedHp, expectedLp;
    };
    const double nan = std::nan ("");
    const double mean = std::sqrt (5000.0 * 500.0); // 1581.14 Hz
    for (const auto& c : { Case { 5000.0, 500.0, mean, mean },
                           Case { 20000.0, 20.0, 632.456, 632.456 },
                           Case { 5.0, 90000.0, 20.0, 20000.0 },
                           Case { nan, INFINITY, 20.0, 20000.0 },
                           Case { 300.0, 3000.0, 300.0, 3000.0 } })
    {
        const auto corners = sanitiseCorners (c.filterHp, c.filterLp);
        EXPECT_NEAR (corners.highPassHz, c.expectedHp, 1e-3) << c.filterHp << " / " << c.filterLp;
        EXPECT_NEAR (corners.lowPassHz, c.expectedLp, 1e-3) << c.filterHp << " / " << c.filterLp;
    }
}

// At both ends of the range both sections are faded out entirely: the stage
// returns its input bit for bit, also once a section that was on has faded
// back out (25 ms time constant, snapped to 0 below 1e-9: about 0.52 s).
TEST (EchoFilterTest, BothEndsReturnTheInputExactly)
{
    constexpr double sampleRate = 48000.0;
    const auto input = noise (48000);

    EchoFilter filter;
    filter.setCorners (20.0, 20000.0);
    filter.prepare (sampleRate);
    FilterState state;
    for (double x : input)
    {
        filter.control();
        ASSERT_EQ (filter.process (x, state), x);
    }

    filter.setCorners (21.0, 1000.0);
    for (int n = 0; n < 1200; ++n) // one 25 ms time constant
        filter.control();
    EXPECT_NEAR (filter.getHighPassMix(), 1.0 - std::exp (-1.0), 1e-3);

    filter.setCorners (20.0, 20000.0);
    for (std::size_t n = 0; n < 26000; ++n)
    {
        filter.control();
        filter.process (input[n], state);
    }
    for (double x : input)
    {
        filter.control();
        ASSERT_EQ (filter.process (x, state), x);
    }
}

// An inverted pair closes at the geometric mean: both corners at 1581 Hz give
// a band-pass peaking there at 1/2 x 1/2 = 0.25 (-12 dB).
TEST (EchoFilterTest, InvertedPairClosesAtTheGeometricMean)
{
    const double centre = std::sqrt (5000.0 * 500.0);
    for (double sampleRate : { 8000.0, 44100.0, 96000.0, 384000.0 })
    {
        EchoFilter filter;
        filter.setCorners (5000.0, 500.0);
        filter.prepare (sampleRate);

        const double atCentre = sineGain (filter, centre, sampleRate);
        EXPECT_NEAR (atCentre, 0.25, 0.001) << sampleRate;
        EXPECT_LT (sineGain (filter, centre / 1.25, sampleRate), atCentre - 0.002) << sampleRate;
        EXPECT_LT (sineGain (filter, centre * 1.25, sampleRate), atCentre - 0.002) << sampleRate;
    }
}

// At 8 kHz sampling a corner above 0.45 x 8000 = 3600 Hz acts as 3600 Hz.
TEST (EchoFilterTest, CornersAreCappedBelowNyquist)
{
    constexpr double sampleRate = 8000.0;
    const auto input = noise (8000);

    EchoFilter high, higher;
    high.setCorners (20.0, 5000.0);
    higher.setCorners (20.0, 19000.0);
    high.prepare (sampleRate);
    higher.prepare (sampleRate);

    FilterState highState, higherState;
    for (double x : input)
    {
        high.control();
        higher.control();
        ASSERT_EQ (high.process (x, highState), higher.process (x, higherState));
    }
    // Two one-poles at their corner: 1/2.
    EXPECT_NEAR (sineGain (high, 3600.0, sampleRate), 0.5, 0.002);
}

// A corner sweep moves the coefficients only on every 32nd sample, counted
// from the first sample after prepare.
TEST (EchoFilterTest, CoefficientsChangeEvery32ndSample)
{
    EchoFilter filter;
    filter.setCorners (100.0, 10000.0);
    filter.prepare (48000.0);
    filter.setCorners (1000.0, 2000.0);

    double highPass = filter.getHighPassCoef(), lowPass = filter.getLowPassCoef();
    int changes = 0;
    for (int n = 0; n < 3200; ++n)
    {
        filter.control();
        const bool changed = filter.getHighPassCoef() != highPass || filter.getLowPassCoef() != lowPass;
        ASSERT_EQ (changed, n % 32 == 0) << "sample " << n;
        changes += changed ? 1 : 0;
        highPass = filter.getHighPassCoef();
        lowPass = filter.getLowPassCoef();
    }
    EXPECT_EQ (changes, 100);
}

// Stage A sits in the loop, so the n-th echo of an impulse has passed the
// filter n times: against an unfiltered render, its spectrum is scaled by the
// stage's response to the n-th power.
TEST (EchoFilterTest, TheNthRepeatIsFilteredNTimes)
{
    constexpr double sampleRate = 48000.0;
    constexpr double delayMs = 300.0;
    const auto delay = static_cast<std::size_t> (delayMs * 0.001 * sampleRate);
    constexpr double highPassHz = 400.0, lowPassHz = 4000.0;

    auto render = [&] (double filterHp, double filterLp)
    {
        EchoEngine engine;
        engine.setTargets (delayMs, 60.0, 100.0, false, 0.0, 0.0, false, false, false, false, false, false);
        engine.setFilterCorners (filterHp, filterLp);
        engine.prepare (sampleRate);

        std::vector<double> wet (4 * delay);
        for (std::size_t n = 0; n < wet.size(); ++n)
        {
            const float x = n == 0 ? 0.01f : 0.0f; // small, so any saturation stays linear
            wet[n] = engine.processSample (x, x).first;
        }
        return wet;
    };
    const auto filtered = render (highPassHz, lowPassHz);
    const auto plain = render (20.0, 20000.0);

    for (int echo = 1; echo <= 3; ++echo)
    {
        const std::size_t from = static_cast<std::size_t> (echo) * delay - 100, to = from + delay;
        for (double frequencyHz : { 200.0, 1300.0, 8000.0 })
        {
            const double expected = std::pow (stageResponse (frequencyHz, highPassHz, lowPassHz, sampleRate), echo);
            const double measured = magnitudeAt (filtered, from, to, frequencyHz, sampleRate)
                                  / magnitudeAt (plain, from, to, frequencyHz, sampleRate);
            EXPECT_NEAR (measured / expected, 1.0, 0.01) << "echo " << echo << " at " << frequencyHz << " Hz";
        }
    }
}
