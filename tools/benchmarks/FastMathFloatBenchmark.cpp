#include "FastMathFloat.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

// Nanoseconds per call of the stereo enhancer's float functions (argument 1)
// against the library calls they replace (argument 0).
// Latency: each call waits for the one before, as tanh does on the
// enhancer's loop-carried path (correlation -> guard -> drive -> tanh ->
// side -> correlation). Throughput: eight independent calls per iteration,
// as log10 and the oscillators, which nothing waits for within a sample.
namespace
{
struct Tanh
{
    static float call (bool fast, float x) { return fast ? dsp::fastf::tanh (x) : std::tanh (x); }
    static float next (float x) { return 1.7f * x + 0.2f; } // settles near 0.93, past the first reduction seam
    static constexpr std::array<float, 8> start { -3.1f, -0.9f, -0.2f, 0.01f, 0.1f, 0.6f, 1.4f, 5.0f };
};

struct Log10
{
    static float call (bool fast, float y) { return fast ? dsp::fastf::log10Positive (y) : std::log10 (y); }
    static float next (float y) { return 0.001f - 0.0002f * y; } // settles near 0.0012: loudness -58 dBFS
    static constexpr std::array<float, 8> start { 1e-7f, 3e-5f, 0.001f, 0.02f, 0.3f, 0.9f, 1.2f, 4.0f };
};

// Sine plus cosine of one phase: the slow oscillator that needs both, whose
// cosine the enhancer computes beside the sine as the sine a quarter cycle on.
struct SinCos
{
    static float call (bool fast, float cycles)
    {
        if (fast)
        {
            const auto sines = dsp::fastf::sinCycles<2> ({ cycles, static_cast<double> (cycles) + 0.25 });
            return sines[0] + sines[1];
        }
        return std::sin (6.2831853f * cycles) + std::cos (6.2831853f * cycles);
    }
    static float next (float sum) { return 0.37f + 0.3f * sum; } // stays in [0, 1)
    static constexpr std::array<float, 8> start { 0.0f, 0.1f, 0.2f, 0.35f, 0.5f, 0.6f, 0.8f, 0.95f };
};

template <typename Function>
void latency (benchmark::State& state)
{
    const bool fast = state.range (0) != 0;
    float x = Function::start[3];
    for (auto _ : state)
        x = Function::next (Function::call (fast, x));
    benchmark::DoNotOptimize (x);
    state.SetItemsProcessed (state.iterations());
}

template <typename Function>
void throughput (benchmark::State& state)
{
    const bool fast = state.range (0) != 0;
    auto x = Function::start;
    for (auto _ : state)
    {
        for (auto& v : x)
            v = Function::next (Function::call (fast, v));
        benchmark::DoNotOptimize (x);
    }
    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (x.size()));
}
} // namespace

BENCHMARK (latency<Tanh>)->Name ("BM_TanhLatency")->Arg (0)->Arg (1);
BENCHMARK (throughput<Tanh>)->Name ("BM_TanhThroughput")->Arg (0)->Arg (1);
BENCHMARK (latency<Log10>)->Name ("BM_Log10Latency")->Arg (0)->Arg (1);
BENCHMARK (throughput<Log10>)->Name ("BM_Log10Throughput")->Arg (0)->Arg (1);
BENCHMARK (latency<SinCos>)->Name ("BM_SinCosLatency")->Arg (0)->Arg (1);
BENCHMARK (throughput<SinCos>)->Name ("BM_SinCosThroughput")->Arg (0)->Arg (1);
