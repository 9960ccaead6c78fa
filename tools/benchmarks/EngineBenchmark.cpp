#include "BenchmarkTone.h"
#include "EchoEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Nanoseconds per stereo sample of the whole engine at 48 kHz, with every
// stage engaged: repeats, memory, burn, a glide, both filter corners, squish
// and width above 50 %.
static void BM_EngineProcessSample (benchmark::State& state)
{
    EchoEngine engine;
    engine.setTargets (420.0, 70.0, 50.0, false, 60.0, 80.0, true, false, false, false, false, false);
    engine.setFilterCorners (200.0, 6000.0);
    engine.setSquishMode (2);
    engine.setWidthTarget (0.9);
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
