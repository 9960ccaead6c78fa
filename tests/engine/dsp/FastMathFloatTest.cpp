#include "FastMathFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

// The enhancer's float replacements for library calls must stay within 2
// units in the last place of the correctly rounded result over every input
// the enhancer can give them, in every build of the sample loop. Each sweep
// prints its worst distance; they are built to 1 ulp at most.
namespace
{
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// Floats as integers that count ulps, with -0 and +0 both at 0.
std::int64_t ulpIndex (float value)
{
    const auto magnitude = static_cast<std::int64_t> (bitsOf (value) & 0x7fffffffu);
    return (bitsOf (value) & 0x80000000u) != 0 ? -magnitude : magnitude;
}

// NaN counts as far off as can be.
std::int64_t ulpDistance (float actual, float expected)
{
    if (std::isnan (actual) != std::isnan (expected))
        return std::numeric_limits<std::int64_t>::max();
    return std::abs (ulpIndex (actual) - ulpIndex (expected));
}

// Every `stride`-th float from `from` to `to` (same sign, bit order), both ends included.
void addFloats (std::vector<float>& inputs, float from, float to, std::uint32_t stride = 1)
{
    for (std::uint32_t bits = bitsOf (from); bits < bitsOf (to); bits += std::min (stride, bitsOf (to) - bits))
        inputs.push_back (fromBits (bits));
    inputs.push_back (to);
}

// The `count` floats on each side of `centre`, and `centre` itself.
void addNeighbours (std::vector<float>& inputs, float centre, int count)
{
    float below = centre, above = centre;
    inputs.push_back (centre);
    for (int i = 0; i < count; ++i)
    {
        below = std::nextafter (below, -std::numeric_limits<float>::infinity());
        above = std::nextafter (above, std::numeric_limits<float>::infinity());
        inputs.push_back (below);
        inputs.push_back (above);
    }
}

// The functions under test, each as a loop over the inputs. Besides the
// baseline build, the same loops are compiled for the engine's AVX2 + FMA and
// AVX-512 builds of the sample loop, where the functions inline and their
// multiply-adds contract to FMA. The sine runs four at a time, as the
// enhancer's oscillators run it, in vector code; the cosine one at a time.
enum Function { tanhFunction, log10Function, sinFunction, cosFunction };

#define VARNELLE_EVALUATE_BODY                                                                      \
    std::size_t i = 0;                                                                              \
    if (function == sinFunction)                                                                    \
    {                                                                                               \
        for (; i + 4 <= count; i += 4)                                                              \
        {                                                                                           \
            const auto sines = dsp::fastf::sinCycles<4> ({ in[i], in[i + 1], in[i + 2], in[i + 3] }); \
            std::copy (sines.begin(), sines.end(), out + i);                                        \
        }                                                                                           \
    }                                                                                               \
    for (; i < count; ++i)                                                                          \
    {                                                                                               \
        switch (function)                                                                           \
        {                                                                                           \
            case tanhFunction: out[i] = dsp::fastf::tanh (in[i]); break;                            \
            case log10Function: out[i] = dsp::fastf::log10Positive (in[i]); break;                  \
            case sinFunction: out[i] = dsp::fastf::sinCycles (in[i]); break;                        \
            case cosFunction: out[i] = dsp::fastf::cosCycles (in[i]); break;                        \
        }                                                                                           \
    }

void evaluateBaseline (Function function, const float* in, float* out, std::size_t count) { VARNELLE_EVALUATE_BODY }

struct Build
{
    const char* name;
    void (*evaluate) (Function, const float*, float*, std::size_t);
};

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target ("arch=x86-64-v3"))) void evaluateWide (Function function, const float* in, float* out, std::size_t count)
{
    VARNELLE_EVALUATE_BODY
}

__attribute__ ((target ("arch=x86-64-v4"))) void evaluateWidest (Function function, const float* in, float* out, std::size_t count)
{
    VARNELLE_EVALUATE_BODY
}

std::vector<Build> buildsThisProcessorRuns()
{
    __builtin_cpu_init();
    std::vector<Build> builds { { "baseline", evaluateBaseline } };
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        builds.push_back ({ "AVX2+FMA", evaluateWide });
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx512dq")
        && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512cd"))
        builds.push_back ({ "AVX-512", evaluateWidest });
    return builds;
}
#else
std::vector<Build> buildsThisProcessorRuns() { return { { "baseline", evaluateBaseline } }; }
#endif
#undef VARNELLE_EVALUATE_BODY

// `reference` gives the exact value in double, some 2^-29 float ulp off at
// most, so rounding it to float gives the correctly rounded result.
template <typename Reference>
void expectWithinTwoUlps (const char* name, Function function, const std::vector<float>& inputs, Reference reference)
{
    std::vector<float> expected (inputs.size()), actual (inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        expected[i] = static_cast<float> (reference (inputs[i]));

    for (const auto& build : buildsThisProcessorRuns())
    {
        build.evaluate (function, inputs.data(), actual.data(), inputs.size());
        std::int64_t worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i)
        {
            const auto distance = ulpDistance (actual[i], expected[i]);
            if (distance > worst)
            {
                worst = distance;
                worstAt = i;
            }
        }
        std::cout << name << " (" << build.name << "): worst " << worst << " ulp at " << inputs[worstAt] << " (" << inputs.size() << " inputs)\n";
        ::testing::Test::RecordProperty (std::string (name) + " " + build.name + " worst ulp", static_cast<int> (std::min<std::int64_t> (worst, 1000000)));
        EXPECT_LE (worst, 2) << name << " (" << build.name << ") of " << inputs[worstAt] << " gave " << actual[worstAt] << " for " << expected[worstAt];
    }
}

constexpr float floatMax = std::numeric_limits<float>::max();
constexpr float smallestSubnormal = std::numeric_limits<float>::denorm_min();
} // namespace

// The shaper's argument is 1.12 * lifted + 0.075 with lifted any finite float
// the wet signal reaches: all of them, both signs, with every float around the
// first seam of the exponential's reduction (|x| = 0.173, where its power of
// two first drops below 1) and around where tanh reaches 1 in float and the
// argument is clamped.
TEST (FastMathFloat, TanhWithinTwoUlpsOfEveryFiniteFloat)
{
    std::vector<float> inputs;
    addFloats (inputs, 0.0f, floatMax, 509);
    addFloats (inputs, -0.0f, -floatMax, 1021);
    addFloats (inputs, 0.16f, 0.19f, 1);
    addFloats (inputs, -0.16f, -0.19f, 1); // bit order runs away from zero
    addFloats (inputs, 8.0f, 10.0f, 1);
    addNeighbours (inputs, 0.0f, 1000);
    inputs.insert (inputs.end(), { smallestSubnormal, std::numeric_limits<float>::min(), -floatMax,
                                   std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() });
    expectWithinTwoUlps ("tanh", tanhFunction, inputs, [] (float x) { return std::tanh (static_cast<double> (x)); });
}

// The loudness is at least 1e-7 and may reach any finite float; the sweep
// covers every positive float, subnormals too, with every float around 1,
// where the result goes to 0 and relative accuracy is hardest, and around
// the mantissa seams at sqrt(1/2) and sqrt(2).
TEST (FastMathFloat, Log10WithinTwoUlpsOfEveryPositiveFloat)
{
    std::vector<float> inputs;
    addFloats (inputs, smallestSubnormal, floatMax, 257);
    addFloats (inputs, 0.99f, 1.01f, 1);
    for (const float seam : { 0.70710678f, 1.41421356f, 1e-7f })
        addNeighbours (inputs, seam, 100000);
    for (float power = 1e-38f; power < 1e38f; power *= 10.0f)
        addNeighbours (inputs, power, 10);
    inputs.push_back (std::numeric_limits<float>::min());
    expectWithinTwoUlps ("log10", log10Function, inputs, [] (float y) { return std::log10 (static_cast<double> (y)); });
}

// The oscillator phases run over [0, 1): a dense sweep, every float next to
// each eighth of a cycle (among them the zeros of sine and cosine and the
// seams of the half-cycle reduction), the smallest phases and the top of the
// range.
TEST (FastMathFloat, SineAndCosineOfCyclesWithinTwoUlps)
{
    std::vector<float> inputs;
    addFloats (inputs, 0.0f, std::nextafter (1.0f, 0.0f), 211);
    for (int eighth = 1; eighth < 8; ++eighth)
        addNeighbours (inputs, eighth / 8.0f, 20000);
    addFloats (inputs, 0.999f, std::nextafter (1.0f, 0.0f), 1);
    addFloats (inputs, 0.0f, fromBits (2000), 1);

    // sin 2 pi c = (-1)^j sin 2 pi r with c = j / 2 + r, |r| <= 1/4, exact in
    // double, so the zeros at half cycles stay exact in the reference too and
    // its relative error stays near 2^-52; cos 2 pi c = sin 2 pi (c + 1/4).
    const auto sinOfCycles = [] (double c)
    {
        const double j = std::nearbyint (2.0 * c);
        const double value = std::sin (6.283185307179586 * (c - 0.5 * j));
        return std::fmod (j, 2.0) != 0.0 ? -value : value;
    };
    expectWithinTwoUlps ("sin", sinFunction, inputs, [&] (float c) { return sinOfCycles (c); });
    expectWithinTwoUlps ("cos", cosFunction, inputs, [&] (float c) { return sinOfCycles (c + 0.25); });
}
