#include "BurnSaturator.h"
#include "BurnSoftening.h"
#include "SineProbe.h"
#include "TapeTone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <complex>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// The relative error the softening (1 + (k w)^2)^-0.35 may have. It is
// computed in single precision: its product with w leaves the plug-in as a
// 32-bit float, whose own rounding is up to 2^-24 relative, and four such
// roundings are allowed here (measured: 1.7e-7). Each burned output is a
// lowpass (a weighted mean) of the terms w s, so its error stays within this
// times the same mean of |w s|.
constexpr double softeningBound = 0x1p-22;

struct Saturator
{
    explicit Saturator (double drive = 0.5)
    {
        stage.prepare (sampleRate);
        stage.setDrive (drive);
    }

    std::vector<double> run (const std::vector<double>& input, double burn)
    {
        std::vector<double> out (input.size());
        for (std::size_t n = 0; n < input.size(); ++n)
            out[n] = stage.saturate (input[n], state, burn);
        return out;
    }

    BurnSaturator stage;
    BurnState state;
};

// The curve every sub-step applies once the emphasis lowpass has settled.
double steadyCurve (double x, double burn)
{
    const double k = 1.0 + 1.5 * burn + 3.0 * burn * burn;
    const double w = x + 0.055 * burn * burn * x * x;
    return w / std::pow (1.0 + k * k * w * w, 0.35);
}
} // namespace

// At BURN 0 the result is exactly the clean curve, whose drive follows the
// delay time through the tone update.
TEST (BurnSaturator, BurnZeroIsTheCleanCurveWithTheDriveOfTheDelay)
{
    const struct { double timeSeconds, drive; } cases[] = {
        { 0.02, 0.5 }, { 0.08, 0.5 }, { 0.44, 0.56 }, { 0.8, 0.62 }, { 3.0, 0.62 },
    };
    for (const auto& c : cases)
    {
        TapeTone tone;
        tone.prepare (sampleRate);
        tone.update (c.timeSeconds);
        Saturator sat (tone.getSatDrive());
        EXPECT_NEAR (sat.stage.getDrive(), c.drive, 1e-12) << c.timeSeconds;

        const auto input = probe::sine (440.0, 1.5, sampleRate, 4800);
        const auto output = sat.run (input, 0.0);
        // The engine's tanh is within a few units in the last place of the library's.
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            const double expected = std::tanh (c.drive * input[n]) / c.drive;
            ASSERT_NEAR (output[n], expected, 1e-14 * std::abs (expected)) << c.timeSeconds << " s, sample " << n;
        }

        // Small signals pass almost unchanged: tanh(d x) / d = x (1 - (d x)^2 / 3 ...).
        const double small = 0.001;
        EXPECT_NEAR (sat.stage.saturate (small, sat.state, 0.0), small, small * (c.drive * small) * (c.drive * small) / 3.0 * 1.01);
    }
}

// A constant input settles at a constant output: the six sub-steps collapse
// onto the static curve, crossfaded with the clean curve by BURN. The even
// term makes the curve asymmetric.
TEST (BurnSaturator, ConstantInputSettlesOnTheStaticCurve)
{
    const struct { double input, burn; } cases[] = {
        { 0.5, 1.0 }, { -0.5, 1.0 }, { 0.8, 0.5 }, { -1.5, 0.25 }, { 0.02, 1.0 },
    };
    for (const auto& c : cases)
    {
        Saturator sat;
        const auto out = sat.run (std::vector<double> (48000, c.input), c.burn);
        const double clean = std::tanh (0.5 * c.input) / 0.5;
        const double expected = clean + (steadyCurve (c.input, c.burn) - clean) * c.burn;
        EXPECT_NEAR (out.back(), expected, 1e-12 + softeningBound * c.burn * std::abs (steadyCurve (c.input, c.burn)))
            << c.input << " at burn " << c.burn;
        EXPECT_EQ (out.back(), out[out.size() - 2]);
    }

    Saturator positive, negative;
    const double up = positive.run (std::vector<double> (4800, 0.8), 1.0).back();
    const double down = negative.run (std::vector<double> (4800, -0.8), 1.0).back();
    // At 0.8 the even term shifts the curve by about 3 % of its value.
    EXPECT_GT (up + down, 0.02 * up);
}

// A step from 0 to a small value is spread over six interpolated sub-steps:
// their mean is 7/12 of the step, and the output lowpass (17 kHz while the
// envelope is low) passes satBright of that on the first sample. The
// emphasis lean takes at most 4 % off.
TEST (BurnSaturator, StepIsSpreadOverTheSubSteps)
{
    Saturator sat;
    const double step = 0.01;
    sat.run (std::vector<double> (100, 0.0), 1.0);
    const double first = sat.stage.saturate (step, sat.state, 1.0);
    const double undelayed = sat.stage.getBrightCoefficient() * step * 7.0 / 12.0;
    EXPECT_LT (first, undelayed * 1.0001);
    EXPECT_GT (first, undelayed * 0.96);

    const auto settled = sat.run (std::vector<double> (4800, step), 1.0);
    EXPECT_GT (settled[0], first);
    EXPECT_NEAR (settled.back(), steadyCurve (step, 1.0), 1e-12 + softeningBound * steadyCurve (step, 1.0));
}

// Full-scale 200 Hz sine at BURN 100: the curve's value at w = 1.055 is 0.305,
// so the fundamental stays below 4 / pi of that (a square wave of that peak)
// while a -40 dB sine passes at unity within the 4 % emphasis lean.
TEST (BurnSaturator, FullBurnCompressesAndAddsEvenHarmonics)
{
    const std::size_t settle = 24000, window = 48000;
    auto measure = [&] (double amplitude, double burn, double harmonic)
    {
        Saturator sat;
        const auto out = sat.run (probe::sine (200.0, amplitude, sampleRate, settle + window), burn);
        return probe::amplitudeAt (out, settle, window, 200.0 * harmonic, sampleRate) / amplitude;
    };

    EXPECT_NEAR (measure (0.01, 1.0, 1.0), 1.0, 0.04);
    EXPECT_LT (measure (1.0, 1.0, 1.0), 4.0 / 3.14159 * 0.305);

    const double secondHarmonicBurn = measure (1.0, 1.0, 2.0) / measure (1.0, 1.0, 1.0);
    const double secondHarmonicClean = measure (1.0, 0.0, 2.0) / measure (1.0, 0.0, 1.0);
    EXPECT_GT (secondHarmonicBurn, 0.003); // above -50 dB
    EXPECT_LT (secondHarmonicClean, 1e-9); // tanh is odd
}

// Small-signal gain of the quiet path at BURN 100: the six interpolated
// sub-steps average to 7/12 of the new sample and 5/12 of the previous one,
// the emphasis leans 4 % toward the 1800 Hz sub-step lowpass, and the output
// lowpass sits at 17 kHz while the envelope is below 0.06.
double quietGain (double frequencyHz)
{
    using cd = std::complex<double>;
    auto onePole = [] (double cornerHz, double hz, double rate)
    {
        const double c = 1.0 - std::exp (-probe::twoPi * cornerHz / rate);
        return c / (1.0 - (1.0 - c) * std::polar (1.0, -probe::twoPi * hz / rate));
    };
    const cd subSteps = 7.0 / 12.0 + 5.0 / 12.0 * std::polar (1.0, -probe::twoPi * frequencyHz / sampleRate);
    const cd lean = 0.96 + 0.04 * onePole (1800.0, frequencyHz, 6.0 * sampleRate);
    return std::abs (subSteps * lean * onePole (17000.0, frequencyHz, sampleRate));
}

// The output lowpass moves from 17 kHz toward 3 kHz as the level rises: a
// quiet 6 kHz + 300 Hz pair keeps the balance of the quiet path (0.86); a
// loud pair is pushed toward the 3 kHz one-pole (0.46 of the 17 kHz one at
// 6 kHz), while the stronger lean alone would only take off another 9 %.
TEST (BurnSaturator, DarkensAsTheLevelRises)
{
    const std::size_t settle = 24000, window = 48000;
    auto balance = [&] (double amplitude)
    {
        Saturator sat;
        std::vector<double> input (settle + window);
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            const double t = static_cast<double> (n) / sampleRate;
            input[n] = amplitude * (std::sin (probe::twoPi * 300.0 * t) + std::sin (probe::twoPi * 6000.0 * t));
        }
        const auto out = sat.run (input, 1.0);
        return probe::amplitudeAt (out, settle, window, 6000.0, sampleRate)
               / probe::amplitudeAt (out, settle, window, 300.0, sampleRate);
    };

    const double quiet = balance (0.01);
    EXPECT_NEAR (quiet, quietGain (6000.0) / quietGain (300.0), 0.01);
    EXPECT_LT (balance (0.5), 0.75 * quiet);
}

// The states move at BURN 0 too, so turning BURN up meets a settled envelope
// and emphasis; only the output lowpass, which follows the burned curve, has
// to catch up (by at least satDark per sample).
TEST (BurnSaturator, StatesFollowTheSignalAtBurnZero)
{
    const auto input = probe::sine (1000.0, 0.8, sampleRate, 48040);
    Saturator fromZero, alwaysOn;
    std::vector<double> a, b;
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        const bool switched = n >= 48000;
        a.push_back (fromZero.stage.saturate (input[n], fromZero.state, switched ? 1.0 : 0.0));
        b.push_back (alwaysOn.stage.saturate (input[n], alwaysOn.state, 1.0));
    }
    EXPECT_NEAR (a.back(), b.back(), 1e-6);
}

namespace
{
// The saturator written out step by step, with std::pow for the power: what
// the batched, vectorised code must reproduce.
struct ReferenceBurn
{
    explicit ReferenceBurn (double satDrive) : drive (satDrive) {}

    double saturate (double x, double burn)
    {
        const double k = 1.0 + 1.5 * burn + 3.0 * burn * burn;
        const double a = 0.055 * burn * burn;
        double sum = 0.0, magnitude = 0.0;
        for (int j = 1; j <= 6; ++j)
        {
            const double u = previousInput + (j / 6.0) * (x - previousInput);
            envelope += (std::abs (u) - envelope) * (std::abs (u) > envelope ? attack : release);
            emphasis += (u - emphasis) * subLowpass;
            const double v = u + (emphasis - u) * (0.04 + 0.1 * std::clamp (envelope, 0.0, 1.0));
            const double w = v + a * v * v;
            const double term = w / std::pow (1.0 + (k * w) * (k * w), 0.35);
            sum += term;
            magnitude += std::abs (term);
        }
        previousInput = x;
        const double g = std::clamp ((envelope - 0.06) / 0.94, 0.0, 1.0);
        const double coefficient = bright + (dark - bright) * burn * burn * g;
        output += (sum / 6.0 - output) * coefficient;
        outputMagnitude += (magnitude / 6.0 - outputMagnitude) * coefficient;
        const double clean = std::tanh (drive * x) / drive;
        return burn > 0.0 ? clean + (output - clean) * burn : clean;
    }

    // How far the engine's last output may be from the last saturate():
    // 1e-12 relative for the double arithmetic, the softening's bound on
    // the lowpassed terms (see softeningBound), 1e-15 absolute near zero.
    double tolerance (double expected, double burn) const
    {
        return 1e-12 * std::abs (expected) + softeningBound * burn * outputMagnitude + 1e-15;
    }

    const double subLowpass = 1.0 - std::exp (-probe::twoPi * 1800.0 / (6.0 * sampleRate));
    const double attack = 1.0 - std::exp (-1.0 / (0.004 * sampleRate));
    const double release = 1.0 - std::exp (-1.0 / (0.08 * sampleRate));
    const double bright = 1.0 - std::exp (-probe::twoPi * 17000.0 / sampleRate);
    const double dark = 1.0 - std::exp (-probe::twoPi * 3000.0 / sampleRate);
    const double drive;
    double previousInput = 0.0, emphasis = 0.0, output = 0.0, envelope = 0.0;
    double outputMagnitude = 0.0; // the output lowpass run on the mean of |w s|
};

// Sines from quiet to far past full scale, seeded noise, steps, and single
// samples as large as a float can be.
std::vector<double> sweepSignal()
{
    std::vector<double> signal;
    for (const double amplitude : { 0.001, 0.3, 1.0, 4.0, 50.0 })
        for (const double sample : probe::sine (523.0, amplitude, sampleRate, 2400))
            signal.push_back (sample);
    std::uint32_t seed = 12345;
    for (int n = 0; n < 4800; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        signal.push_back (2.0 * (static_cast<double> (seed) / 4294967296.0 - 0.5));
    }
    for (const double step : { 0.0, 0.9, -0.9, 1.0e6, 3.4e38, -3.4e38, 0.2, 0.0 })
        signal.insert (signal.end(), 480, step);
    return signal;
}
} // namespace

// Every output within ReferenceBurn::tolerance of the step-by-step formula,
// for BURN from off to full and the whole drive range.
TEST (BurnSaturator, MatchesTheStepByStepFormula)
{
    const auto input = sweepSignal();
    for (const double drive : { 0.5, 0.56, 0.62 })
        for (const double burn : { 0.0, 0.001, 0.3, 0.8, 1.0 })
        {
            Saturator sat (drive);
            ReferenceBurn reference (drive);
            for (std::size_t n = 0; n < input.size(); ++n)
            {
                const double expected = reference.saturate (input[n], burn);
                const double actual = sat.stage.saturate (input[n], sat.state, burn);
                ASSERT_NEAR (actual, expected, reference.tolerance (expected, burn))
                    << "drive " << drive << ", burn " << burn << ", sample " << n << ", input " << input[n];
            }
        }
}

// The engine saturates its four chains as the lanes of one vector; each lane
// must be, bit for bit, a single instance fed the same samples. BURN moves
// through 0 every 101 samples, and stays there for stretches longer than the
// catch-up history, so the lanes' shared history and catch-up are covered.
TEST (BurnSaturator, FourLanesEqualFourSingleInstances)
{
    const auto input = sweepSignal();
    Saturator single;
    std::array<BurnState, 4> singleStates {};
    BurnLanes<dsp::Lanes4> laneStates {};
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        const double burn = n % 1000 < 40 ? 0.0 : static_cast<double> (n % 101) / 100.0;
        dsp::Lanes4 lanes { input[n], -input[n], 0.5 * input[n], input[(n * 7) % input.size()] };
        const auto inputs = lanes;
        single.stage.process (lanes, laneStates, burn);
        for (std::size_t i = 0; i < 4; ++i)
            ASSERT_EQ (lanes[i], single.stage.saturate (inputs[i], singleStates[i], burn)) << "lane " << i << ", sample " << n;
    }
}

// The power itself against std::pow: densely over the range audio reaches
// (|k w| up to 64, where the float fits meet their seams), then by decades up
// to the largest values a float input can produce (about 1e77). Past 2^62
// the double forms take over, good to 1e-13.
TEST (BurnSaturator, SofteningMatchesPow)
{
    std::vector<double> drivenW { 0.0, 1e-300, 1e-8, -1e-8 };
    for (double x = 0.0; x <= 64.0; x += 1.0 / 1024.0)
        drivenW.push_back (drivenW.size() % 2 == 0 ? x : -x);
    for (double exponent = -12.0; exponent <= 77.0; exponent += 0.01)
        drivenW.push_back ((static_cast<int> (exponent * 100.0) % 2 == 0 ? 1.0 : -1.0) * std::pow (10.0, exponent));
    std::vector<double> softening (drivenW.size());
    dsp::burnSoftening (drivenW.data(), softening.data(), drivenW.size());

    for (std::size_t i = 0; i < drivenW.size(); ++i)
    {
        const double expected = std::pow (1.0 + drivenW[i] * drivenW[i], -0.35);
        const double relative = std::abs (softening[i] / expected - 1.0);
        ASSERT_LT (relative, std::abs (drivenW[i]) <= 0x1p62 ? softeningBound : 1e-13) << drivenW[i];
    }
}

// BURN 0 skips the output lowpass and catches it up from the last 16 inputs
// when BURN rises again: after short and long stretches at 0, and back to the
// very BURN it left, the output must be the step-by-step formula's, which
// never skips.
TEST (BurnSaturator, BurnReturningFromZeroMatchesTheStepByStepFormula)
{
    const auto input = sweepSignal();
    const struct { std::size_t samples; double burn; } schedule[] = {
        { 5, 0.0 }, { 3, 0.5 }, { 1, 0.0 }, { 2, 1.0 }, { 15, 0.0 }, { 4, 0.3 }, { 3, 0.0 }, { 4, 0.3 }, { 16, 0.0 }, { 1, 0.8 }, { 17, 0.0 }, { 6, 1.0 }, { 900, 0.0 }, { 30, 0.2 },
    };
    Saturator sat;
    ReferenceBurn reference (sat.stage.getDrive());
    std::size_t n = 0;
    for (int round = 0; n < input.size(); ++round)
        for (const auto& step : schedule)
            for (std::size_t k = 0; k < step.samples && n < input.size(); ++k, ++n)
            {
                const double expected = reference.saturate (input[n], step.burn);
                const double actual = sat.stage.saturate (input[n], sat.state, step.burn);
                ASSERT_NEAR (actual, expected, reference.tolerance (expected, step.burn)) << "round " << round << ", sample " << n << ", burn " << step.burn;
            }
}
