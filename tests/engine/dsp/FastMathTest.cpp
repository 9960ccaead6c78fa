#include "FastMath.h"
#include "Smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// The engine's replacements for library calls must stay within 1e-7 relative
// of the library over every input the engine can give them; they are built to
// a few units in the last place. Each sweep prints its worst error.
namespace
{
struct Worst
{
    double error = 0.0, at = 0.0;

    void check (double x, double expected, double actual)
    {
        const double error = expected == 0.0 ? std::abs (actual) : std::abs (actual - expected) / std::abs (expected);
        if (! (error <= this->error)) // NaN counts as the worst
        {
            this->error = error;
            at = x;
        }
    }
};

// count + 1 points evenly from `from` to `to`; count + 1 points spread
// geometrically from tiny (> 0) to `to`.
std::vector<double> linear (double from, double to, int count)
{
    std::vector<double> x;
    for (int i = 0; i <= count; ++i)
        x.push_back (from + (to - from) * i / count);
    return x;
}

std::vector<double> geometric (double tiny, double to, int count)
{
    std::vector<double> x;
    const double lnTiny = std::log (tiny), lnTo = std::log (to);
    for (int i = 0; i <= count; ++i)
        x.push_back (std::exp (lnTiny + (lnTo - lnTiny) * i / count));
    return x;
}

void expectWithinBound (const char* name, const std::vector<double>& inputs, double (*fast) (double), const std::function<double (double)>& library)
{
    Worst worst;
    for (const double x : inputs)
        worst.check (x, library (x), fast (x));
    std::cout << name << ": worst relative error " << worst.error << " at " << worst.at << " (" << inputs.size() << " inputs)\n";
    EXPECT_LE (worst.error, 1e-7) << name << " at " << worst.at;
}
} // namespace

constexpr double halfPi = dsp::pi / 2.0;

// The oscillators pass phases in [0, 2 pi) and twice that; the zeros at
// multiples of pi, approached to the last bit, are where relative accuracy is
// hardest.
TEST (FastMath, SineMatchesTheLibrary)
{
    auto inputs = linear (0.0, 4.0 * dsp::pi, 2000000);
    for (int k = 1; k <= 8; ++k)
    {
        double x = k * halfPi;
        for (int step = 0; step < 200; ++step)
        {
            inputs.push_back (x);
            inputs.push_back (2.0 * k * halfPi - x);
            x = std::nextafter (x, 0.0);
        }
    }
    expectWithinBound ("sine", inputs, dsp::fast::sine, [] (double x) { return std::sin (x); });
}

// The saturator's clean curve and the ghost see any finite value: from the
// smallest to beyond where tanh is 1, both signs, and the Taylor/exp seam at 1/8.
TEST (FastMath, TanhMatchesTheLibrary)
{
    auto inputs = linear (-25.0, 25.0, 2000000);
    for (const double v : geometric (1e-300, 1e300, 200000))
    {
        inputs.push_back (v);
        inputs.push_back (-v);
    }
    for (double x = 0.125, step = 0; step < 100; ++step, x = std::nextafter (x, 0.0))
        inputs.push_back (x);
    inputs.insert (inputs.end(), { 0.0, -0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                                   -std::numeric_limits<double>::max() });
    expectWithinBound ("tanh", inputs, dsp::fast::tanh, [] (double x) { return std::tanh (x); });
    expectWithinBound ("tanh in one formula", inputs, dsp::fast::tanhOneFormula, [] (double x) { return std::tanh (x); });
}

// exp over what the burn softening (-0.35 ln(1 + w^2), down to about -700)
// and the compressor's gain (-40..+12 dB, as ln) give it; ln over every normal
// double (the softening's 1 + w^2 >= 1, the compressor's level >= 1e-12).
TEST (FastMath, ExpAndLogMatchTheLibrary)
{
    auto negative = linear (-708.0, 3.0, 1000000);
    for (const double v : geometric (1e-300, 700.0, 100000))
        negative.push_back (-v);
    expectWithinBound ("exp", negative, dsp::fast::expNonPositive, [] (double x) { return std::exp (x); });

    auto positive = linear (0.5, 3.0, 1000000);
    for (const double v : geometric (1e-300, 1e300, 200000))
        positive.push_back (v);
    positive.insert (positive.end(), { std::numeric_limits<double>::min(), std::numeric_limits<double>::max() });
    expectWithinBound ("log", positive, dsp::fast::logPositive, [] (double x) { return std::log (x); });
}
