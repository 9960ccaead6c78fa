#pragma once

#include "BurnSaturator.h"
#include "EchoFilter.h"
#include "GlidePlayer.h"
#include "SquishCompressor.h"
#include "TapeRing.h"
#include "TapeTone.h"
#include "WidthStage.h"
#include "WowGenerator.h"

#include <array>
#include <cstdint>
#include <utility>

// The sample loop has several builds, picked at prepare, only on x86-64. On
// every other machine (aarch64, where the lanes are NEON registers, which
// every such processor has) it is built once and called directly.
#if defined(__GNUC__) && defined(__x86_64__)
 #define VARNELLE_X86_BUILDS 1
#else
 #define VARNELLE_X86_BUILDS 0
#endif

// The whole echo signal chain, one stereo sample at a time, in double
// precision. A recirculating loop tape carries the repeats; a six-second output
// tape holds what is heard. Plain C++: no framework, no allocation after
// prepare(). Thread: the host's audio thread (prepare while not processing).
class EchoEngine
{
public:
    EchoEngine() = default;
    EchoEngine (const EchoEngine&) = delete; // the tapes are large; copying one is never intended
    EchoEngine& operator= (const EchoEngine&) = delete;

    // Allocates and zeroes the tapes, resets every state, computes every
    // coefficient. sampleRate is already limited to 8000..384000 Hz.
    void prepare (double sampleRate);

    // Puts every smoothed value on its target at once, as prepare does, but
    // keeps the tapes and the filter states and allocates nothing. For a host
    // that changes the settings after prepare and before the first block.
    void settleToTargets() noexcept;

    // Once per block from the parameter intake. Numbers are in parameter
    // units: milliseconds and percent.
    void setTargets (double timeMs, double echo, double mix, bool pingPongOn, double memory, double burn,
                     bool glideDown, bool glideUp, bool glideDown2, bool glideDown3, bool glideUp2, bool glideUp3) noexcept;

    // Leaving sync with no crossfade running starts the free glide at the
    // synced time; call before setTargets with the new sync state.
    void setSynced (bool isSynced) noexcept;

    // The host's transport is playing and the next sample is at
    // samplePosition on its timeline (samples from its zero). The wow moves
    // there only when that is not where it already stands, after a locate,
    // a loop or a new export, so continuous playback computes exactly as
    // without a timeline, and a given position always gets the same wow.
    // Negative positions (a count-in before zero) are not followed. Once per
    // block before processing; audio thread.
    void followTimeline (std::int64_t samplePosition) noexcept;

    void setGlideDepthTarget (double depthUnit) noexcept { glideDepthTarget = depthUnit; }
    void setSquishMode (int mode) noexcept { squish.setMode (mode); }
    void setWidthTarget (double widthUnit) noexcept { width.setTarget (widthUnit); }
    void setFilterCorners (double filterHp, double filterLp) noexcept { filter.setCorners (filterHp, filterLp); }

    std::pair<float, float> processSample (float inL, float inR) noexcept;

    // numSamples samples at once, the same as processSample on each. outRight
    // may be null (mono: only the left output is wanted); the outputs may be
    // the inputs. On x86-64 the sample loop is built three times: for the
    // baseline (SSE2), for AVX2 with FMA and for AVX-512; prepare picks AVX2
    // whenever the processor has it (AVX-512 is no faster on four double
    // lanes, and slower where it lowers the clock), else the baseline. The
    // wider builds' results differ from the baseline's only in rounding (FMA).
    // Elsewhere the baseline is the one build, the machine's own (NEON on
    // aarch64), and the others are never available.
    void processBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    enum class VectorUnits
    {
        baseline,
        avx2,
        avx512
    };

    static bool processorHas (VectorUnits units) noexcept;

    // For tests and benchmarks: the build for these units (the baseline if
    // the processor lacks them) until the next prepare.
    void useVectorUnits (VectorUnits units) noexcept;
    void useBaselineVectorUnits() noexcept { useVectorUnits (VectorUnits::baseline); }
    VectorUnits getVectorUnits() const noexcept { return vectorUnits; }
    bool usesWideVectorUnits() const noexcept { return vectorUnits != VectorUnits::baseline; }

    bool isPrepared() const noexcept { return ! outputTape[0].empty(); }
    double getSampleRate() const noexcept { return sampleRate; }
    double getTimeTarget() const noexcept { return timeTarget; }
    double getTimeSmoothed() const noexcept { return timeSmoothed; }
    double getFadeProgress() const noexcept { return fadeProgress; }
    bool isSynced() const noexcept { return synced; }
    int getGlideType() const noexcept { return glideType; }
    double getGlideDepthTarget() const noexcept { return glideDepthTarget; }
    int getSquishMode() const noexcept { return squish.getMode(); }
    double getWidthTarget() const noexcept { return width.getTarget(); }
    FilterCorners getFilterCorners() const noexcept { return filter.getCorners(); }
    std::size_t getOutputTapeLength() const noexcept { return outputTape[0].length(); }
    std::size_t getLoopTapeLength() const noexcept { return loopTape[0].length(); }

    // REPEATS (0..1) to the loop gain N: linear up to 0.8, then steeper, and
    // past 0.95 above unity so the top of the knob self-oscillates.
    static double repeatsGain (double repeats) noexcept;

    // Holds self-oscillation near N / (4 sqrt(N^2 - 0.999^2)) instead of
    // letting it grow; exactly x * N below N = 0.999.
    static double runawayLimit (double x, double gain) noexcept;

    // Soft-limits the wet signal toward 0.95 as REPEATS passes 95 %.
    static double overloadClip (double x, double repeats) noexcept;

private:
    // The four tape chains (loop left, loop right, output left, output right)
    // as the lanes of one vector, from the saturator through the echo filter:
    // each stage steps all four at once. The head bump is heard on the output
    // lanes only. Zeroed as a whole by prepare().
    struct TapeChains
    {
        BurnLanes<dsp::Lanes4> burn;
        ToneLanes<dsp::Lanes4> tone;
        HeadBumpLanes<dsp::Lanes4> headBump;
        FilterLanes<dsp::Lanes4> filter;
    };

    void processBlockBaseline (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;
#if VARNELLE_X86_BUILDS
    using BlockFunction = void (EchoEngine::*) (const float*, const float*, float*, float*, int) noexcept;

    void processBlockAvx2 (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;
    void processBlockAvx512 (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;
#endif

    // The samples the wet path after the heads runs over at once.
    static constexpr int spanLength = 64;
    static_assert (spanLength <= SquishCompressor::maxSpan && spanLength <= StereoEnhancer::maxSpan);

    // The heads' wet signal of each sample of a span, with the mix and
    // REPEATS it was smoothed to and the dry input, for the stages after the
    // heads; and the ghost of each sample (both channels, shaped, before the
    // MEMORY amount), found before the heads run.
    struct WetSpan
    {
        std::array<double, spanLength> left, right, mix, repeats, dryLeft, dryRight;
        std::array<dsp::Lanes2, spanLength> ghost;
        std::array<double, spanLength> injectionLeft, injectionRight; // over a settled span only
        std::array<double, spanLength> wowPerDepth; // the wow's deviation before the tone's depth
    };

    // What every head of a span does: any: decided sample by sample; plain:
    // not synced, no crossfade, each reads at the plain delay; steady:
    // synced, no crossfade running or starting, each reads at the time
    // faded to.
    enum class HeadsMode
    {
        any,
        plain,
        steady
    };

    // What the tape loop needs of the smoothed parameters, found once for a
    // span over which none of them moves, the tone's coefficients are those
    // of the time and the filter's control is idle (settled).
    struct SpanControl
    {
        bool settled = false;
        HeadsMode heads = HeadsMode::any;
        bool plainFitsLoop = false; // settled and plain: no plain delay is past the loop tape's longest
        double loopGain = 0.0;
        bool limitHolds = false; // the runaway limit is more than x * loopGain
        double memoryAmount = 0.0;
        double pingPong = 0.0;
    };

    // units: the build this runs in; each build inlines its own copy.
    template <VectorUnits units, bool settled, HeadsMode headsMode>
    void runTapes (const SpanControl& span, std::size_t spanIndex) noexcept;
    // The tapes over a span, settled (see SpanControl) or not, for its
    // heads' mode; each kind of span has its own copy of the loop.
    template <VectorUnits units, bool settled, HeadsMode headsMode>
    void tapeLoop (const SpanControl& span, int count) noexcept;
    template <VectorUnits units, bool settled>
    void tapeLoop (const SpanControl& span, int count) noexcept;
    template <VectorUnits units>
    void runGhosts (int count, const SpanControl& span) noexcept;
    template <VectorUnits units>
    void processSpan (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count) noexcept;
    template <VectorUnits units>
    void sampleLoop (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;

    void settleSmoothedValues() noexcept;
    template <HeadsMode headsMode>
    void controlTimeCrossfade (bool settledSpan) noexcept;
    void smoothParameters() noexcept;
    double limitDelay (double delaySamples, const TapeRing& ring) const noexcept;
    template <HeadsMode headsMode, typename Read>
    auto readHeads (double plainDelay, bool plainFitsLoop, Read read) const noexcept;

    double sampleRate = 48000.0;
    double paramSmoothing = 0.0;

    double timeTarget = 0.3, timeSmoothed = 0.3;
    double repeatsTarget = 0.0, repeatsSmoothed = 0.0;
    double mixTarget = 0.3, mixSmoothed = 0.3;
    double pingPongTarget = 0.0, pingPongSmoothed = 0.0;
    double memoryTarget = 0.0, memorySmoothed = 0.0;
    double burnTarget = 0.0, burnSmoothed = 0.0;
    bool parametersSettled = false; // the last smoothing step moved nothing

    bool synced = false;
    double fadeFromTime = 0.3, fadeToTime = 0.3;
    double fadeProgress = 1.0;
    double fadeStep = 0.0; // 1 / (0.04 * sr): the 40 ms head crossfade

    std::array<TapeRing, 2> outputTape, loopTape;
    std::int64_t outputWriteIndex = 0, loopWriteIndex = 0;
    std::int32_t toneTick = 0;
    double toneTime = 0.3; // the time the tone's coefficients were last computed for
    double wowDeviation = 0.0;

    int glideType = 0;
    double glideDepthTarget = 1.0;

#if VARNELLE_X86_BUILDS
    BlockFunction blockFunction = &EchoEngine::processBlockBaseline;
#endif
    VectorUnits vectorUnits = VectorUnits::baseline;

    TapeChains tapeChains {};
    WetSpan wetSpan {};
    GhostLanes<dsp::Lanes2> ghosts {}; // the MEMORY read of each channel
    BurnSaturator burn;
    TapeTone tone;
    WowGenerator wow;
    GlidePlayer glide;
    EchoFilter filter;
    SquishCompressor squish;
    WidthStage width;
};
