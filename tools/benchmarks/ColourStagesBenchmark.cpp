#include "BurnSaturator.h"
#include "TapeTone.h"
#include "WowGenerator.h"
#include "BenchmarkTone.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>

// Nanoseconds per stereo sample of each tape colour stage on its own at
// 48 kHz, doing per sample what the engine asks of it.
namespace
{
constexpr double sampleRate = 48000.0;
} // namespace

// Four instances: the loop and output chain of each channel, as the lanes of
// one vector as the engine runs them.
static void BM_BurnSaturator (benchmark::State& state)
{
    BurnSaturator burn;
    burn.prepare (sampleRate);
    burn.setDrive (0.55);
    BurnLanes<dsp::Lanes4> chains {};
    BenchmarkTone signal;
    const double amount = static_cast<double> (state.range (0)) / 100.0;

    for (auto _ : state)
    {
        const double x = signal.next();
        dsp::Lanes4 samples { x, -x, x, -x };
        burn.process (samples, chains, amount);
        benchmark::DoNotOptimize (samples);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_BurnSaturator)->Arg (0)->Arg (80);

// Per stereo sample: two ghosts, four tone-and-DC passes, two head bumps and a
// coefficient update every 32nd sample.
static void BM_TapeTone (benchmark::State& state)
{
    TapeTone tone;
    tone.prepare (sampleRate);
    std::array<ToneState, 4> toneStates {};
    std::array<HeadBumpState, 2> bumpStates {};
    std::array<GhostState, 2> ghostStates {};
    BenchmarkTone signal;
    int tick = 0;
    double timeSeconds = 0.42;

    for (auto _ : state)
    {
        if (tick == 0)
        {
            // A slow glide, so the update does real work each time.
            timeSeconds = timeSeconds > 2.9 ? 0.1 : timeSeconds + 1e-4;
            tone.update (timeSeconds);
        }
        tick = (tick + 1) % 32;

        const double x = signal.next();
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const double ghost = tone.ghost (x, ghostStates[ch]);
            benchmark::DoNotOptimize (tone.toneAndDc (x, toneStates[2 * ch]));
            const double y = tone.toneAndDc (x + ghost, toneStates[2 * ch + 1]);
            benchmark::DoNotOptimize (tone.headBump (y, bumpStates[ch]));
        }
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_TapeTone);

static void BM_WowGenerator (benchmark::State& state)
{
    WowGenerator wow;
    wow.prepare (sampleRate);
    for (auto _ : state)
        benchmark::DoNotOptimize (wow.nextWowDeviation (1.0));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_WowGenerator);

// One seek, as a block after a locate costs it: positions from the first
// seconds to days into a session, so the jump ahead multiplies by up to
// all 32 of its bit matrices.
static void BM_WowSeek (benchmark::State& state)
{
    WowGenerator wow;
    wow.prepare (sampleRate);
    std::int64_t position = 12345;
    for (auto _ : state)
    {
        wow.seek (position);
        benchmark::DoNotOptimize (wow.nextWowDeviation (1.0));
        position = position < (std::int64_t { 1 } << 40) ? position * 3 + 7 : 12345;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_WowSeek);
