#pragma once

#include "Lanes.h"

#include <cstdint>

// FILTER: a 12 dB/octave high-pass and low-pass pair in both tape chains
// (stage A in the loop, stage B on the output tape), so the n-th repeat has
// been filtered n times. Each section is two identical trapezoidal one-poles;
// a section at its end of the range (20 Hz, 20 kHz) is faded out entirely.
// Audio thread: control() and process(); setCorners() once per block from the
// parameter intake; prepare() in EchoEngine::prepare.
struct FilterCorners
{
    double highPassHz = 20.0;
    double lowPassHz = 20000.0;
};

// Limits both corners to 20..20000 Hz (non-finite: the bypass ends) and closes
// an inverted pair at the geometric mean instead of letting the band invert.
// Shared with the editor's frequency entry.
FilterCorners sanitiseCorners (double filterHp, double filterLp) noexcept;

// One chain (V = double) or several as lanes (V = dsp::Lanes4, see Lanes.h).
template <typename V>
struct FilterLanes
{
    V s1 {}, s2 {}; // high-pass
    V s3 {}, s4 {}; // low-pass
};

using FilterState = FilterLanes<double>;

class EchoFilter
{
public:
    static constexpr double minCornerHz = 20.0;
    static constexpr double maxCornerHz = 20000.0;
    static constexpr std::int32_t coefficientInterval = 32; // samples between coefficient updates (a power of two)
    static_assert ((coefficientInterval & (coefficientInterval - 1)) == 0);

    EchoFilter() noexcept;

    void setCorners (double filterHp, double filterLp) noexcept;
    FilterCorners getCorners() const noexcept { return corners; }

    void prepare (double sampleRate);

    // Puts the smoothed corners and bypass fades on the current corners at
    // once, as prepare does, without touching the filter states.
    void settle() noexcept;

    // Once per sample, before process(): the corners glide on a
    // log scale (25 ms), the bypass fades follow, coefficients every 32nd
    // sample. Once a step leaves every glide and fade where it was (each has
    // reached its target or the nearest value its step can no longer move),
    // they are skipped until the corners change, and the coefficients are
    // computed only while they can still differ from the last ones.
    void control() noexcept
    {
        // Wraps instead of counting up forever: the cadence stays every 32nd
        // sample and the counter never overflows however long the host plays.
        const std::int32_t tick = filterTick;
        filterTick = (tick + 1) & (coefficientInterval - 1);

        if (! glidesSettled)
        {
            const double k = filterSmoothing;
            const double highPass = lnHighPass, lowPass = lnLowPass, highMix = highPassMix, lowMix = lowPassMix;
            lnHighPass += (lnHighPassTarget - lnHighPass) * k;
            lnLowPass += (lnLowPassTarget - lnLowPass) * k;

            highPassMix += ((corners.highPassHz > minCornerHz ? 1.0 : 0.0) - highPassMix) * k;
            lowPassMix += ((corners.lowPassHz < maxCornerHz ? 1.0 : 0.0) - lowPassMix) * k;
            if (highPassMix < 1e-9)
                highPassMix = 0.0;
            if (lowPassMix < 1e-9)
                lowPassMix = 0.0;

            glidesSettled = highPass == lnHighPass && lowPass == lnLowPass && highMix == highPassMix && lowMix == lowPassMix;
            coefficientsCurrent = false;
        }

        if (tick == 0 && ! coefficientsCurrent)
        {
            updateCoefficients();
            coefficientsCurrent = glidesSettled;
        }
    }

    // Every glide and fade settled and the coefficients current: until the
    // corners change, control() only counts its samples.
    bool controlIsIdle() const noexcept { return glidesSettled && coefficientsCurrent; }

    // As that many control() calls while idle.
    void countIdleControl (int samples) noexcept { filterTick = (filterTick + samples) & (coefficientInterval - 1); }

    // The states are updated on every call, also while a mix is 0, so a
    // section that fades in starts from settled states.
    template <typename V>
    VARNELLE_INLINE V process (V x, FilterLanes<V>& state) const noexcept
    {
        V v = (x - state.s1) * highPassCoef;
        V low1 = v + state.s1;
        state.s1 = low1 + v;
        const V high1 = x - low1;
        v = (high1 - state.s2) * highPassCoef;
        const V low2 = v + state.s2;
        state.s2 = low2 + v;
        const V high2 = high1 - low2;
        if (highPassMix != 0.0)
            x += (high2 - x) * highPassMix;

        v = (x - state.s3) * lowPassCoef;
        low1 = v + state.s3;
        state.s3 = low1 + v;
        v = (low1 - state.s4) * lowPassCoef;
        const V lowOut = v + state.s4;
        state.s4 = lowOut + v;
        if (lowPassMix != 0.0)
            x += (lowOut - x) * lowPassMix;

        return x;
    }

    double getHighPassMix() const noexcept { return highPassMix; }
    double getLowPassMix() const noexcept { return lowPassMix; }
    double getHighPassCoef() const noexcept { return highPassCoef; }
    double getLowPassCoef() const noexcept { return lowPassCoef; }

private:
    void updateCoefficients() noexcept;

    double sampleRate = 48000.0;
    FilterCorners corners;
    double lnHighPassTarget, lnLowPassTarget;
    double lnHighPass = 0.0, lnLowPass = 0.0;
    double highPassMix = 0.0, lowPassMix = 0.0;
    double filterSmoothing = 0.0;
    double highPassCoef = 0.0, lowPassCoef = 0.0;
    std::int32_t filterTick = 0;
    bool glidesSettled = false;       // the last control() step moved nothing
    bool coefficientsCurrent = false; // the coefficients belong to the settled corners
};
