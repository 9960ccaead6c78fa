#include "EchoEngine.h"

#include "FastMath.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double outputTapeSeconds = 6.0;
constexpr double loopTapeSeconds = 3.02;
constexpr double crossfadeSeconds = 0.04;
constexpr double smoothingSeconds = 0.04;
constexpr int toneUpdateInterval = 32; // a power of two

// On x86-64 the sample loop is built three times: for the baseline every
// processor has (the four tape lanes in two SSE2 registers), for AVX2 with FMA
// (one register) and for AVX-512 (F, DQ, VL, BW, CD: more registers and mask
// operations). prepare picks AVX2 whenever the processor has it, even where
// AVX-512 is there too: see chosenVectorUnits. Other machines have the
// baseline build only.
#if VARNELLE_X86_BUILDS
#define VARNELLE_AVX2_TARGET __attribute__ ((target ("arch=x86-64-v3")))
#define VARNELLE_AVX512_TARGET __attribute__ ((target ("arch=x86-64-v4")))
#define VARNELLE_ALWAYS_INLINE __attribute__ ((always_inline))
bool hasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
bool hasAvx512() noexcept
{
    __builtin_cpu_init();
    return hasAvx2() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
           && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx512cd");
}
#else
#define VARNELLE_ALWAYS_INLINE __attribute__ ((always_inline))
bool hasAvx2() noexcept { return false; }
bool hasAvx512() noexcept { return false; }
#endif

// The four tape lanes are four doubles, one 256-bit register, so the AVX-512
// build gains no width, only registers and masks. Measured with every stage
// active, it was 21 % slower than AVX2 on an Intel Xeon (which lowers its
// clock for 512-bit code) and no faster on AMD EPYCs. A timing at prepare
// could only choose AVX-512 by a margin it never shows, and would make the
// build, and so the last bits of the sound, depend on how busy the machine
// was at that moment; a fixed rule costs nothing and renders the same on
// every run.
EchoEngine::VectorUnits chosenVectorUnits() noexcept
{
    return hasAvx2() ? EchoEngine::VectorUnits::avx2 : EchoEngine::VectorUnits::baseline;
}

// Lanes 2 and 3 of the tape chains are the output tapes, the ones with the
// head bump.
const dsp::Lanes4Mask outputLanes { 0, 0, -1, -1 };
} // namespace

void EchoEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    const auto outputLength = static_cast<std::size_t> (std::ceil (outputTapeSeconds * sampleRate));
    const auto loopLength = static_cast<std::size_t> (std::ceil (loopTapeSeconds * sampleRate)) + 4;
    for (auto& ring : outputTape)
        ring.resize (outputLength);
    for (auto& ring : loopTape)
        ring.resize (loopLength);

    outputWriteIndex = 0;
    loopWriteIndex = 0;
    toneTick = 0;
    wowDeviation = 0.0;
    tapeChains = {};
    ghosts = {};

    settleSmoothedValues();

    wow.prepare (sampleRate);

    paramSmoothing = dsp::onePoleCoefficient (smoothingSeconds, sampleRate);
    fadeStep = 1.0 / (crossfadeSeconds * sampleRate);
    tone.prepare (sampleRate);
    burn.prepare (sampleRate);

    toneTime = timeSmoothed;
    tone.update (timeSmoothed);
    burn.setDrive (tone.getSatDrive());

    filter.prepare (sampleRate);
    width.prepare (sampleRate);
    squish.prepare (sampleRate);
    glide.buildSlideTables (sampleRate);

    useVectorUnits (chosenVectorUnits());
}

bool EchoEngine::processorHas (VectorUnits units) noexcept
{
    switch (units)
    {
        case VectorUnits::avx512: return hasAvx512();
        case VectorUnits::avx2: return hasAvx2();
        case VectorUnits::baseline: break;
    }
    return true;
}

void EchoEngine::useVectorUnits (VectorUnits units) noexcept
{
    if (! processorHas (units))
        units = VectorUnits::baseline;
    vectorUnits = units;
#if VARNELLE_X86_BUILDS
    blockFunction = units == VectorUnits::avx512 ? &EchoEngine::processBlockAvx512
                  : units == VectorUnits::avx2   ? &EchoEngine::processBlockAvx2
                                                 : &EchoEngine::processBlockBaseline;
#endif
}

void EchoEngine::settleSmoothedValues() noexcept
{
    repeatsSmoothed = repeatsTarget;
    mixSmoothed = mixTarget;
    pingPongSmoothed = pingPongTarget;
    memorySmoothed = memoryTarget;
    burnSmoothed = burnTarget;
    timeSmoothed = fadeFromTime = fadeToTime = timeTarget;
    fadeProgress = 1.0;
    parametersSettled = false;
}

void EchoEngine::settleToTargets() noexcept
{
    settleSmoothedValues();
    toneTime = timeSmoothed;
    tone.update (timeSmoothed);
    burn.setDrive (tone.getSatDrive());
    filter.settle();
    width.settle();
    squish.settle();
}

void EchoEngine::setTargets (double timeMs, double echo, double mix, bool pingPongOn, double memory, double burnAmount,
                             bool glideDown, bool glideUp, bool glideDown2, bool glideDown3, bool glideUp2, bool glideUp3) noexcept
{
    const std::array<double, 6> before { timeTarget, repeatsTarget, mixTarget, memoryTarget, burnTarget, pingPongTarget };
    timeTarget = std::isfinite (timeMs) ? std::clamp (timeMs, 20.0, 3000.0) / 1000.0 : 0.02;
    repeatsTarget = dsp::percentToUnit (echo, 0.0);
    mixTarget = dsp::percentToUnit (mix, 0.0);
    memoryTarget = dsp::percentToUnit (memory, 0.0);
    burnTarget = dsp::percentToUnit (burnAmount, 0.0);
    pingPongTarget = pingPongOn ? 1.0 : 0.0;
    if (before != std::array<double, 6> { timeTarget, repeatsTarget, mixTarget, memoryTarget, burnTarget, pingPongTarget })
        parametersSettled = false;

    // At most one slide plays; the first switch that is on wins.
    glideType = glideDown3 ? 3 : glideDown2 ? 2 : glideUp3 ? 6 : glideUp2 ? 5 : glideDown ? 1 : glideUp ? 4 : 0;
}

void EchoEngine::setSynced (bool isSynced) noexcept
{
    if (! isSynced && synced && fadeProgress >= 1.0)
    {
        timeSmoothed = fadeToTime;
        parametersSettled = false;
    }
    synced = isSynced;
}

void EchoEngine::followTimeline (std::int64_t samplePosition) noexcept
{
    if (isPrepared() && samplePosition >= 0 && samplePosition != wow.getPosition())
        wow.seek (samplePosition);
}

double EchoEngine::repeatsGain (double repeats) noexcept
{
    if (repeats <= 0.8)
        return 0.975 * repeats;
    if (repeats <= 0.95)
        return 0.78 + 1.2 * (repeats - 0.8);
    return 0.96 + 3.2 * (repeats - 0.95);
}

namespace
{
// How far the loop gain's square is past 0.999^2: where the runaway limit
// begins to hold.
VARNELLE_ALWAYS_INLINE inline double runawayExcess (double gain) noexcept
{
    return std::max (gain * gain - 0.998001, 0.0);
}
} // namespace

double EchoEngine::runawayLimit (double x, double gain) noexcept
{
    return x * gain / std::sqrt (1.0 + 16.0 * runawayExcess (gain) * x * x);
}

double EchoEngine::overloadClip (double x, double repeats) noexcept
{
    if (std::abs (x) <= 0.85 || repeats <= 0.95)
        return x;
    const double amount = std::clamp ((repeats - 0.95) / 0.05, 0.0, 1.0);
    const double clipped = std::copysign (0.85 + 0.1 * std::tanh ((std::abs (x) - 0.85) / 0.1), x);
    return x + (clipped - x) * amount;
}

// headsMode: what the whole span's heads do (see HeadsMode); settledSpan: the
// time does not move either, and the span's start has put both fade times
// on it. Synced with no crossfade running or starting, nothing moves.
template <EchoEngine::HeadsMode headsMode>
VARNELLE_INLINE void EchoEngine::controlTimeCrossfade (bool settledSpan) noexcept
{
    constexpr bool plainSpan = headsMode == HeadsMode::plain;
    if ((plainSpan && settledSpan) || headsMode == HeadsMode::steady)
        return;
    if (plainSpan || (! synced && fadeProgress >= 1.0))
    {
        fadeFromTime = fadeToTime = timeSmoothed;
        return;
    }

    double progress = fadeProgress;
    if (progress >= 1.0 && std::abs (timeTarget - fadeToTime) > 1e-9)
    {
        fadeFromTime = fadeToTime;
        fadeToTime = timeTarget;
        progress = 0.0;
    }

    fadeProgress = std::min (1.0, progress + fadeStep);

    // Left sync during a crossfade: the free glide starts where the fade ended.
    if (! synced && progress < 1.0 && fadeProgress >= 1.0)
    {
        timeSmoothed = fadeToTime;
        parametersSettled = false;
    }
}

// Once a step leaves every value where it was (each on its target, or where
// its step can no longer move it), nothing moves until a target or the time
// changes, so the steps are skipped.
VARNELLE_INLINE void EchoEngine::smoothParameters() noexcept
{
    if (parametersSettled)
        return;

    const double k = paramSmoothing;
    auto follow = [k] (double& value, double target, double snapDistance) VARNELLE_INLINE_LAMBDA
    {
        value += (target - value) * k;
        if (std::abs (target - value) < snapDistance)
            value = target;
    };

    const std::array<double, 6> before { timeSmoothed, pingPongSmoothed, repeatsSmoothed, mixSmoothed, memorySmoothed, burnSmoothed };
    timeSmoothed += (timeTarget - timeSmoothed) * k;
    pingPongSmoothed += (pingPongTarget - pingPongSmoothed) * k;
    follow (repeatsSmoothed, repeatsTarget, 1e-12);
    follow (mixSmoothed, mixTarget, 1e-9);
    follow (memorySmoothed, memoryTarget, 1e-12);
    follow (burnSmoothed, burnTarget, 1e-12);
    parametersSettled = before == std::array<double, 6> { timeSmoothed, pingPongSmoothed, repeatsSmoothed, mixSmoothed, memorySmoothed, burnSmoothed };
}

VARNELLE_INLINE double EchoEngine::limitDelay (double delaySamples, const TapeRing& ring) const noexcept
{
    const double maxDelay = ring.longestDelay();
    if (delaySamples > maxDelay)
        return maxDelay;
    if (delaySamples < 3.0)
        return 3.0;
    return delaySamples;
}

// read (delayOf) reads the heads, delayOf (ring, extraOffset) giving the
// delay of a head extraOffset samples past the heads' place on that ring:
// the plain delay, or while synced the delay of the time faded to (and
// during a crossfade of the one faded from, the two blended). A steady span
// still asks per sample: with the plain path gone from its loop, the FMA
// builds round the delay differently (by up to 1.5e-8 of full scale).
template <EchoEngine::HeadsMode headsMode, typename Read>
VARNELLE_INLINE auto EchoEngine::readHeads (double plainDelay, bool plainFitsLoop, Read read) const noexcept
{
    if (headsMode != HeadsMode::plain && (synced || fadeProgress < 1.0))
    {
        const double speed = 1.0 + wowDeviation;
        const auto incoming = read ([this, speed] (const TapeRing& ring, double extraOffset) VARNELLE_INLINE_LAMBDA
                                    { return limitDelay (sampleRate * fadeToTime * speed + extraOffset, ring); });
        if (fadeProgress >= 1.0)
            return incoming;

        const auto outgoing = read ([this, speed] (const TapeRing& ring, double extraOffset) VARNELLE_INLINE_LAMBDA
                                    { return limitDelay (sampleRate * fadeFromTime * speed + extraOffset, ring); });
        const double s = dsp::smoothstep (fadeProgress);
        return outgoing * (1.0 - s) + incoming * s;
    }

    // plainDelay is already limited to the output tape: a head there at no
    // extra offset would be limited to the same value again, and so would
    // one on the loop tape where the span has found it fits that too.
    return read ([this, plainDelay, plainFitsLoop] (const TapeRing& ring, double extraOffset) VARNELLE_INLINE_LAMBDA
                 {
                     const bool limited = &ring == &outputTape[0] || (&ring == &loopTape[0] && plainFitsLoop);
                     return limited && extraOffset == 0.0 ? plainDelay : limitDelay (plainDelay + extraOffset, ring);
                 });
}

namespace
{
// Non-finite input is silence. x: the input (float, exact as a double), one
// sample or several as lanes.
template <typename V>
VARNELLE_ALWAYS_INLINE inline V dryInput (V x) noexcept
{
    return dsp::laneAbs (x) <= std::numeric_limits<double>::max() ? x : V {};
}

VARNELLE_ALWAYS_INLINE inline double dryInput (float x) noexcept
{
    return dryInput (static_cast<double> (x));
}

// The dry input each loop takes in: with ping-pong on (q = 1), the mono sum
// enters the left loop only. One sample or several as lanes.
template <typename V>
VARNELLE_ALWAYS_INLINE inline std::pair<V, V> injectionOf (V dryL, V dryR, double q) noexcept
{
    return { dryL + (dryR - dryL) * q * 0.5, (1.0 - q) * dryR };
}

VARNELLE_ALWAYS_INLINE inline dsp::Lanes2 injectionOf (double dryL, double dryR, double q) noexcept
{
    const auto [left, right] = injectionOf<double> (dryL, dryR, q);
    return dsp::Lanes2 { left, right };
}

// How loud the ghost is heard at a MEMORY setting (0..1).
VARNELLE_ALWAYS_INLINE inline double memoryAmountOf (double memory) noexcept
{
    return 0.62 * memory * memory;
}

// The wet signal (after the overload clip) mixed with the dry at m.
template <typename V>
VARNELLE_ALWAYS_INLINE inline V mixed (V wet, V m, V dry) noexcept
{
    return wet * m + (1.0 - m) * dry;
}

// Four samples of the span, from its arrays, as lanes.
VARNELLE_ALWAYS_INLINE inline dsp::Lanes4 fourOf (const double* samples) noexcept
{
    dsp::Lanes4 lanes;
    std::memcpy (&lanes, samples, sizeof lanes);
    return lanes;
}

VARNELLE_ALWAYS_INLINE inline dsp::Lanes4 fourOf (const float* samples) noexcept
{
    dsp::Lanes4f lanes;
    std::memcpy (&lanes, samples, sizeof lanes);
    return __builtin_convertvector (lanes, dsp::Lanes4);
}

VARNELLE_ALWAYS_INLINE inline void storeFour (float* samples, dsp::Lanes4 lanes) noexcept
{
    const auto narrowed = __builtin_convertvector (lanes, dsp::Lanes4f);
    std::memcpy (samples, &narrowed, sizeof narrowed);
}

VARNELLE_ALWAYS_INLINE inline void storeFour (double* samples, dsp::Lanes4 lanes) noexcept
{
    std::memcpy (samples, &lanes, sizeof lanes);
}

VARNELLE_ALWAYS_INLINE inline bool allLanes (dsp::Lanes4Mask mask) noexcept
{
    return ((mask[0] & mask[1]) & (mask[2] & mask[3])) != 0;
}
} // namespace

template <EchoEngine::VectorUnits units, bool settled, EchoEngine::HeadsMode headsMode>
VARNELLE_ALWAYS_INLINE inline void EchoEngine::runTapes (const SpanControl& span, std::size_t spanIndex) noexcept
{
    // Over a settled span the smoothing has nothing to move, and the mix and
    // REPEATS the wet path is given were set for the whole span.
    controlTimeCrossfade<headsMode> (settled);
    if constexpr (! settled)
        smoothParameters();

    // The tone's coefficients follow the time only: a time that has not
    // moved since the last update would compute the same ones. Over a
    // settled span neither they nor the filter's move (the span counts
    // their ticks).
    if constexpr (! settled)
    {
        if (toneTick == 0 && timeSmoothed != toneTime)
        {
            toneTime = timeSmoothed;
            tone.update (timeSmoothed);
            burn.setDrive (tone.getSatDrive());
        }
        toneTick = (toneTick + 1) & (toneUpdateInterval - 1);

        filter.control();
    }
    wowDeviation = wetSpan.wowPerDepth[spanIndex] * tone.getWowDepth();

    const double plainDelay = limitDelay (timeSmoothed * sampleRate * (1.0 + wowDeviation), outputTape[0]);

    // Heads read before anything is written this sample: the output tape's
    // and the loop tape's at once (where four doubles are one register;
    // with two, the two reads of two lanes each cost less).
    const dsp::Lanes4 bothHeads = readHeads<headsMode> (plainDelay, span.plainFitsLoop, [this] (auto delayOf) VARNELLE_INLINE_LAMBDA
    {
        if constexpr (units == VectorUnits::baseline)
        {
            const dsp::Lanes2 output = TapeRing::read (outputTape[0], outputTape[1], outputWriteIndex, delayOf (outputTape[0], 0.0));
            const dsp::Lanes2 loop = TapeRing::read (loopTape[0], loopTape[1], loopWriteIndex, delayOf (loopTape[0], 0.0));
            return dsp::Lanes4 (__builtin_shufflevector (output, loop, 0, 1, 2, 3));
        }
        else
            return TapeRing::readPair (outputTape[0], outputTape[1], outputWriteIndex, delayOf (outputTape[0], 0.0),
                                       loopTape[0], loopTape[1], loopWriteIndex, delayOf (loopTape[0], 0.0));
    });
    const dsp::Lanes2 heads = __builtin_shufflevector (bothHeads, bothHeads, 0, 1);
    const dsp::Lanes2 taps = __builtin_shufflevector (bothHeads, bothHeads, 2, 3);
    const double level = std::max (std::abs (heads[0]), std::abs (heads[1]));

    const double periodSeconds = synced ? fadeToTime : timeSmoothed;
    // A settled span whose heads start no crossfade holds the period and the
    // depth target the glide follows (see processSpan).
    const double glideOffset = glide.nextGlideOffset<settled && headsMode != HeadsMode::any> (glideType, periodSeconds, level, glideDepthTarget);

    const dsp::Lanes2 wet = glideOffset != 0.0 ? readHeads<headsMode> (plainDelay, span.plainFitsLoop, [this, glideOffset] (auto delayOf) VARNELLE_INLINE_LAMBDA
                                                            { return TapeRing::read (outputTape[0], outputTape[1], outputWriteIndex,
                                                                                     delayOf (outputTape[0], glideOffset)); })
                                               : heads;
    wetSpan.left[spanIndex] = wet[0];
    wetSpan.right[spanIndex] = wet[1];
    if constexpr (! settled)
    {
        wetSpan.mix[spanIndex] = mixSmoothed;
        wetSpan.repeats[spanIndex] = repeatsSmoothed;
    }


    // Over a settled span these follow from values that do not move, so
    // they were found once for the span (the same arithmetic).
    const double loopGain = settled ? span.loopGain : repeatsGain (repeatsSmoothed);
    const double memoryAmount = settled ? span.memoryAmount : memoryAmountOf (memorySmoothed);
    const double q = settled ? span.pingPong : pingPongSmoothed;
    const dsp::Lanes2 injection = settled ? dsp::Lanes2 { wetSpan.injectionLeft[spanIndex], wetSpan.injectionRight[spanIndex] }
                                          : injectionOf (wetSpan.dryLeft[spanIndex], wetSpan.dryRight[spanIndex], q);

    const auto outputIndex = static_cast<std::size_t> (outputWriteIndex);
    const auto loopIndex = static_cast<std::size_t> (loopWriteIndex);

    // The four chains' inputs first: lanes 0 and 1 the loop chain of each
    // channel, lanes 2 and 3 its output chain (the loop value plus the ghost
    // of six seconds ago, shaped by runGhosts). Every tape write still
    // follows every read. At MEMORY 0 the ghost is not heard.
    // (The choice at MEMORY 0 also keeps the product rounded before it is
    // added, as it always was: the FMA builds would otherwise fuse the two.)
    const dsp::Lanes2 heardGhost = settled ? wetSpan.ghost[spanIndex]
                                           : memoryAmount == 0.0 ? dsp::Lanes2 {} : wetSpan.ghost[spanIndex] * memoryAmount;

    // Each pass of the loop changes side as ping-pong rises.
    const dsp::Lanes2 passed = (1.0 - q) * taps + q * __builtin_shufflevector (taps, taps, 1, 0);
    // Below a gain of 0.999 the runaway limit is exactly x * N (its square
    // root is of exactly 1), so only the multiply is left.
    const bool limitHolds = settled ? span.limitHolds : runawayExcess (loopGain) != 0.0;
    dsp::Lanes2 loopIn = ! limitHolds ? passed * loopGain
                                      : dsp::Lanes2 { runawayLimit (passed[0], loopGain), runawayLimit (passed[1], loopGain) };
    loopIn += injection;
    // Over a settled span at MEMORY 0 the ghost is -0 (see runGhosts), which
    // adds exactly nothing.
    const dsp::Lanes2 outputIn = settled ? loopIn + heardGhost : memoryAmount == 0.0 ? loopIn : loopIn + heardGhost;
    const dsp::Lanes4 toTape = __builtin_shufflevector (loopIn, outputIn, 0, 1, 2, 3);

    auto& lanes = tapeChains;
    dsp::Lanes4 onTape = toTape;
    burn.process (onTape, lanes.burn, burnSmoothed);
    onTape = tone.toneAndDc (onTape, lanes.tone);
    const dsp::Lanes4 bumped = tone.headBump (onTape, lanes.headBump);
    onTape = outputLanes != 0 ? bumped : onTape;
    onTape = filter.process (onTape, lanes.filter);

    TapeRing::write (loopTape[0], loopTape[1], loopIndex, onTape[0], onTape[1]);
    TapeRing::write (outputTape[0], outputTape[1], outputIndex, onTape[2], onTape[3]);

    if (++outputWriteIndex >= static_cast<std::int64_t> (outputTape[0].length()))
        outputWriteIndex = 0;
    if (++loopWriteIndex >= static_cast<std::int64_t> (loopTape[0].length()))
        loopWriteIndex = 0;
}

template <EchoEngine::VectorUnits units, bool settled, EchoEngine::HeadsMode headsMode>
VARNELLE_ALWAYS_INLINE inline void EchoEngine::tapeLoop (const SpanControl& span, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        runTapes<units, settled, headsMode> (span, static_cast<std::size_t> (i));
}

template <EchoEngine::VectorUnits units, bool settled>
VARNELLE_ALWAYS_INLINE inline void EchoEngine::tapeLoop (const SpanControl& span, int count) noexcept
{
    switch (span.heads)
    {
        case HeadsMode::plain: tapeLoop<units, settled, HeadsMode::plain> (span, count); break;
        case HeadsMode::steady: tapeLoop<units, settled, HeadsMode::steady> (span, count); break;
        case HeadsMode::any: tapeLoop<units, settled, HeadsMode::any> (span, count); break;
    }
}

namespace
{
// The ghost as heard before the MEMORY amount: softly limited.
template <typename V>
VARNELLE_ALWAYS_INLINE inline V shapedGhost (V ghost) noexcept
{
    return dsp::fast::tanh (0.6 * ghost) / 0.6;
}
} // namespace

// The ghost of each sample of the span: the slot the sample will overwrite
// on the output tape was written one ring length (six seconds) ago, so
// nothing the span writes reaches it, and the ghost filters and their shaping
// run over the span before the heads. The shaping works on two samples'
// channels at once. Its filters move also at MEMORY 0, so MEMORY starts from
// settled states; the shaping is skipped there (MEMORY at 0 and aimed at 0
// stays 0 over the span: nothing uses it).
template <EchoEngine::VectorUnits units>
VARNELLE_ALWAYS_INLINE inline void EchoEngine::runGhosts (int count, const SpanControl& span) noexcept
{
    const auto length = outputTape[0].length();
    auto index = static_cast<std::size_t> (outputWriteIndex);
    for (int i = 0; i < count; ++i)
    {
        wetSpan.ghost[static_cast<std::size_t> (i)] = tone.ghost (dsp::Lanes2 { outputTape[0][index], outputTape[1][index] }, ghosts);
        if (++index == length)
            index = 0;
    }

    // A settled span at no MEMORY amount hears nothing of the ghost: -0 in
    // its place adds exactly nothing (x + -0 is x, -0 included), so its
    // tapes add the ghost without asking.
    if (span.settled && span.memoryAmount == 0.0)
    {
        std::fill_n (wetSpan.ghost.begin(), count, dsp::splat<dsp::Lanes2> (-0.0));
        return;
    }
    if (memorySmoothed == 0.0 && memoryTarget == 0.0)
        return;
    static_assert (spanLength % 2 == 0);
    for (int i = 0; i < count; i += 2)
    {
        // Two samples' lanes side by side (past count, the last span's
        // values: shaped, never used).
        auto* pair = &wetSpan.ghost[static_cast<std::size_t> (i)];
        dsp::Lanes4 both;
        std::memcpy (&both, pair, sizeof both);
        both = shapedGhost (both);
        // Over a settled span, at its one MEMORY amount.
        if (span.settled)
            both *= span.memoryAmount;
        std::memcpy (pair, &both, sizeof both);
    }
}

// The wet path after the heads (squish, width, the mix) never feeds the
// tapes, so it runs over the whole span once the tapes have: each stage
// sees its samples in the same order as ever, with the same arithmetic.
template <EchoEngine::VectorUnits units>
VARNELLE_ALWAYS_INLINE inline void EchoEngine::processSpan (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count) noexcept
{
    // The dry input, four samples at a time.
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const auto index = static_cast<std::size_t> (i);
        storeFour (&wetSpan.dryLeft[index], dryInput (fourOf (inLeft + i)));
        storeFour (&wetSpan.dryRight[index], dryInput (fourOf (inRight + i)));
    }
    for (; i < count; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        wetSpan.dryLeft[index] = dryInput (inLeft[i]);
        wetSpan.dryRight[index] = dryInput (inRight[i]);
    }

    // No smoothed parameter moves over this span (a crossfade could only
    // unsettle them as it ends while not synced), the tone's coefficients
    // are those of the time, and the filter's control is idle.
    SpanControl span;
    span.settled = parametersSettled && fadeProgress >= 1.0 && timeSmoothed == toneTime && filter.controlIsIdle();
    // With no crossfade running, whether one starts is decided by the sync
    // and the time's target, which stay as they are until the next block.
    if (fadeProgress >= 1.0)
        span.heads = ! synced ? HeadsMode::plain : ! (std::abs (timeTarget - fadeToTime) > 1e-9) ? HeadsMode::steady : HeadsMode::any;
    if (span.settled && span.heads == HeadsMode::plain)
    {
        fadeFromTime = fadeToTime = timeSmoothed; // as each sample of the span would set them
        // The plain delay of every sample, timeSmoothed * sampleRate * (1 +
        // the wow), stays below this bound (with room for far more than its
        // rounding): then the loop tape never needs to limit it.
        const double longestPlain = timeSmoothed * sampleRate * (1.0 + 1.01 * WowGenerator::maxDeviationPerDepth * tone.getWowDepth());
        span.plainFitsLoop = longestPlain < loopTape[0].longestDelay();
    }
    if (span.settled)
    {
        span.loopGain = repeatsGain (repeatsSmoothed);
        span.limitHolds = runawayExcess (span.loopGain) != 0.0;
        span.memoryAmount = memoryAmountOf (memorySmoothed);
        span.pingPong = pingPongSmoothed;
        const double q = span.pingPong;
        for (i = 0; i < count; i += 4)
        {
            // Past count, the last span's values: never used.
            const auto index = static_cast<std::size_t> (i);
            storeFour (&wetSpan.mix[index], dsp::splat<dsp::Lanes4> (mixSmoothed));
            storeFour (&wetSpan.repeats[index], dsp::splat<dsp::Lanes4> (repeatsSmoothed));
            const auto [left, right] = injectionOf (fourOf (&wetSpan.dryLeft[index]), fourOf (&wetSpan.dryRight[index]), q);
            storeFour (&wetSpan.injectionLeft[index], left);
            storeFour (&wetSpan.injectionRight[index], right);
        }
    }
    glide.holdSmoothing (span.settled && span.heads != HeadsMode::any, synced ? fadeToTime : timeSmoothed, glideDepthTarget);
    // The wow is a function of time alone.
    wow.nextDeviationsPerDepth<units != VectorUnits::baseline> (wetSpan.wowPerDepth.data(), count);
    runGhosts<units> (count, span);
    // Each kind of span has its own copy of the loop, so what is fixed for
    // the span is decided once.
    if (span.settled)
    {
        tapeLoop<units, true> (span, count);
        toneTick = (toneTick + count) & (toneUpdateInterval - 1);
        filter.countIdleControl (count);
    }
    else
    {
        tapeLoop<units, false> (span, count);
    }

    squish.process (wetSpan.left.data(), wetSpan.right.data(), count);
    width.process (wetSpan.left.data(), wetSpan.right.data(), count);

    // The mix, four samples at a time where the overload clip leaves all four
    // as they are (as good as always: it acts only past REPEATS 95 %), else
    // and for the last few one by one.
    auto mixOne = [this, outLeft, outRight] (int at) VARNELLE_INLINE_LAMBDA
    {
        const auto index = static_cast<std::size_t> (at);
        const double dryL = wetSpan.dryLeft[index], dryR = wetSpan.dryRight[index];
        const double m = wetSpan.mix[index], repeats = wetSpan.repeats[index];
        double left = dryL, right = dryR;
        if (m != 0.0)
        {
            left = mixed (overloadClip (wetSpan.left[index], repeats), m, dryL);
            right = mixed (overloadClip (wetSpan.right[index], repeats), m, dryR);
        }
        outLeft[at] = static_cast<float> (left);
        if (outRight != nullptr)
            outRight[at] = static_cast<float> (right);
    };
    i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const auto index = static_cast<std::size_t> (i);
        const dsp::Lanes4 m = fourOf (&wetSpan.mix[index]), repeats = fourOf (&wetSpan.repeats[index]);
        const dsp::Lanes4 wetL = fourOf (&wetSpan.left[index]), wetR = fourOf (&wetSpan.right[index]);
        // overloadClip's own test for returning x unchanged, lane by lane.
        const dsp::Lanes4Mask unclipped = (repeats <= 0.95) | ((dsp::laneAbs (wetL) <= 0.85) & (dsp::laneAbs (wetR) <= 0.85));
        if (! allLanes (unclipped))
        {
            for (int k = i; k < i + 4; ++k)
                mixOne (k);
            continue;
        }
        const dsp::Lanes4 dryL = fourOf (&wetSpan.dryLeft[index]), dryR = fourOf (&wetSpan.dryRight[index]);
        const dsp::Lanes4Mask wetHeard = m != 0.0;
        storeFour (outLeft + i, wetHeard ? mixed (wetL, m, dryL) : dryL);
        if (outRight != nullptr)
            storeFour (outRight + i, wetHeard ? mixed (wetR, m, dryR) : dryR);
    }
    for (; i < count; ++i)
        mixOne (i);
}

std::pair<float, float> EchoEngine::processSample (float inL, float inR) noexcept
{
    float left = 0.0f, right = 0.0f;
    processBlockBaseline (&inL, &inR, &left, &right, 1);
    return { left, right };
}

void EchoEngine::processBlock (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
#if VARNELLE_X86_BUILDS
    (this->*blockFunction) (inLeft, inRight, outLeft, outRight, numSamples);
#else
    processBlockBaseline (inLeft, inRight, outLeft, outRight, numSamples);
#endif
}

template <EchoEngine::VectorUnits units>
VARNELLE_ALWAYS_INLINE inline void EchoEngine::sampleLoop (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    if (! isPrepared())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            outLeft[i] = static_cast<float> (dryInput (inLeft[i]));
            if (outRight != nullptr)
                outRight[i] = static_cast<float> (dryInput (inRight[i]));
        }
        return;
    }

    for (int start = 0; start < numSamples; start += spanLength)
    {
        const int count = std::min (spanLength, numSamples - start);
        processSpan<units> (inLeft + start, inRight + start, outLeft + start, outRight != nullptr ? outRight + start : nullptr, count);
    }
}

void EchoEngine::processBlockBaseline (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    sampleLoop<VectorUnits::baseline> (inLeft, inRight, outLeft, outRight, numSamples);
}

#if VARNELLE_X86_BUILDS
VARNELLE_AVX2_TARGET void EchoEngine::processBlockAvx2 (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    sampleLoop<VectorUnits::avx2> (inLeft, inRight, outLeft, outRight, numSamples);
}

VARNELLE_AVX512_TARGET void EchoEngine::processBlockAvx512 (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    sampleLoop<VectorUnits::avx512> (inLeft, inRight, outLeft, outRight, numSamples);
}
#endif
