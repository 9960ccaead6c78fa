#include "BenchmarkTone.h"
#include "EchoEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Targets with every stage active: BURN, MEMORY, GLIDE, FILTER, SQUISH, WIDTH.
static void setEveryStage (EchoEngine& engine)
{
    engine.setTargets (420.0, 70.0, 50.0, false, 60.0, 80.0, true, false, false, false, false, false);
    engine.setFilterCorners (200.0, 6000.0);
    engine.setSquishMode (2);
    engine.setWidthTarget (0.9);
}

// Nanoseconds per stereo sample of the whole engine at 48 kHz, with every
// stage engaged: repeats, memory, burn, a glide, both filter corners, squish
// and width above 50 %.
static void BM_EngineProcessSample (benchmark::State& state)
{
    EchoEngine engine;
    setEveryStage (engine);
    engine.setGlideDepthTarget (1.0);
    engine.prepare (48000.0);

    BenchmarkTone tone;
    for (auto _ : state)
    {
        double left, right;
        tone.next (left, right);
        benchmark::DoNotOptimize (engine.processSample (static_cast<float> (left), static_cast<float> (right)));
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_EngineProcessSample);

// Runs the prepared engine on a stereo tone in blocks of blockSize (at
// most 512) samples, as many as the benchmark asks for.
static void processTone (benchmark::State& state, EchoEngine& engine, int blockSize = 512)
{
    constexpr int maxBlockSize = 512;
    BenchmarkTone tone;
    float left[maxBlockSize], right[maxBlockSize];
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            double l, r;
            tone.next (l, r);
            left[i] = static_cast<float> (l);
            right[i] = static_cast<float> (r);
        }
        engine.processBlock (left, right, left, right, blockSize);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The same in 512-sample blocks through processBlock, as the plug-in runs it,
// in the build prepare chooses. Argument 1: every stage as above; 0: the
// parameters' defaults.
static void BM_EngineProcessBlock (benchmark::State& state)
{
    EchoEngine engine;
    if (state.range (0) == 1)
        setEveryStage (engine);
    else
        engine.setTargets (300.0, 50.0, 30.0, false, 0.0, 0.0, false, false, false, false, false, false);
    engine.prepare (48000.0);

    processTone (state, engine);
}
BENCHMARK (BM_EngineProcessBlock)->Arg (0)->Arg (1);

// Every stage, 512-sample blocks, in one build forced: 0 baseline (SSE2),
// 1 AVX2 with FMA, 2 AVX-512. A build the processor lacks is skipped. These
// figures are what the choice in prepare rests on.
static void BM_EngineBuild (benchmark::State& state)
{
    const auto units = static_cast<EchoEngine::VectorUnits> (state.range (0));
    if (! EchoEngine::processorHas (units))
    {
        state.SkipWithError ("the processor lacks this build");
        return;
    }

    EchoEngine engine;
    setEveryStage (engine);
    engine.prepare (48000.0);
    engine.useVectorUnits (units);

    processTone (state, engine);
}
BENCHMARK (BM_EngineBuild)->ArgName ("units")->Arg (0)->Arg (1)->Arg (2);

// Every stage in the chosen build at a block size (argument): the engine's
// work per span must not make small blocks dearer per sample than large ones.
static void BM_EngineBlockSize (benchmark::State& state)
{
    EchoEngine engine;
    setEveryStage (engine);
    engine.prepare (48000.0);

    processTone (state, engine, static_cast<int> (state.range (0)));
}
BENCHMARK (BM_EngineBlockSize)->ArgName ("block")->Arg (32)->Arg (512);
