#include "EchoFilter.h"
#include "GlidePlayer.h"
#include "SquishCompressor.h"
#include "WidthStage.h"
#include "BenchmarkTone.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Nanoseconds per stereo sample of each wet-path stage on its own at 48 kHz,
// fed a steady stereo tone.
namespace
{
constexpr double sampleRate = 48000.0;
} // namespace

// One player per engine: six table reads and the smoothed depth, period and weights.
static void BM_GlidePlayer (benchmark::State& state)
{
    GlidePlayer glide;
    glide.buildSlideTables (sampleRate);
    for (auto _ : state)
        benchmark::DoNotOptimize (glide.nextGlideOffset (3, 0.42, 0.3, 1.0));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_GlidePlayer);

// Per stereo sample the engine runs control() once and process() four times:
// stages A and B of each channel.
static void BM_EchoFilter (benchmark::State& state)
{
    EchoFilter filter;
    filter.setCorners (200.0, 6000.0);
    filter.prepare (sampleRate);
    FilterState loopLeft, loopRight, outputLeft, outputRight;
    BenchmarkTone tone;
    for (auto _ : state)
    {
        double left, right;
        tone.next (left, right);
        filter.control();
        benchmark::DoNotOptimize (filter.process (left, loopLeft));
        benchmark::DoNotOptimize (filter.process (right, loopRight));
        benchmark::DoNotOptimize (filter.process (left, outputLeft));
        benchmark::DoNotOptimize (filter.process (right, outputRight));
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_EchoFilter);

static void BM_SquishCompressor (benchmark::State& state)
{
    SquishCompressor squish;
    squish.setMode (static_cast<int> (state.range (0)));
    squish.prepare (sampleRate);
    BenchmarkTone tone;
    for (auto _ : state)
    {
        double left, right;
        tone.next (left, right);
        squish.process (left, right);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_SquishCompressor)->Arg (0)->Arg (2);

// WIDTH 25 % narrows only; 90 % runs the stereo enhancer.
static void BM_WidthStage (benchmark::State& state)
{
    WidthStage width;
    width.setTarget (static_cast<double> (state.range (0)) / 100.0);
    width.prepare (sampleRate);
    BenchmarkTone tone;
    for (auto _ : state)
    {
        double left, right;
        tone.next (left, right);
        width.process (left, right);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_WidthStage)->Arg (25)->Arg (90);

// The engine's way: spans of 64 (the enhancer runs all but its correlation
// loop over the whole span). Items are stereo samples; with WIDTH gliding
// (range 1: the target moves every 512 samples) the width steps sample by
// sample and the enhancer takes the runs above 50 %.
static void BM_WidthStageSpans (benchmark::State& state)
{
    WidthStage width;
    width.setTarget (0.9);
    width.prepare (sampleRate);
    BenchmarkTone tone;
    constexpr int span = StereoEnhancer::maxSpan;
    double left[span], right[span];
    long spans = 0;
    for (auto _ : state)
    {
        if (state.range (0) != 0 && ++spans % 8 == 0)
            width.setTarget (spans % 16 == 0 ? 0.9 : 0.7);
        for (int i = 0; i < span; ++i)
            tone.next (left[i], right[i]);
        width.process (left, right, span);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    state.SetItemsProcessed (state.iterations() * span);
}
BENCHMARK (BM_WidthStageSpans)->Arg (0)->Arg (1);

// The tone generator alone, to subtract from the figures above.
static void BM_ToneOnly (benchmark::State& state)
{
    BenchmarkTone tone;
    for (auto _ : state)
    {
        double left, right;
        tone.next (left, right);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_ToneOnly);
