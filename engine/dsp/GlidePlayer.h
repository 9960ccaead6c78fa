#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// The six GLIDE pitch slides: an extra read delay on the heard output tape
// whose shape over one delay period bends the pitch and returns to zero at the
// period's end, so the echo timing never moves.
// Audio thread: nextGlideOffset(); buildSlideTables() allocates (prepare only).
class GlidePlayer
{
public:
    static constexpr int slideTypes = 6;
    static constexpr int tableSegments = 2048; // rows hold tableSegments + 1 points

    // Integrates the six slide shapes for this rate and resets the player.
    void buildSlideTables (double sampleRate);

    // type: 0 (none) .. 6; periodSeconds: the slide period; level: the larger
    // head-read magnitude; depthTarget: Jump Vol 0..1. Returns samples.
    // inHeldSpan: the call is one of a span that holdSmoothing began (its
    // inputs stay as they were given there).
    template <bool inHeldSpan = false>
    double nextGlideOffset (int type, double periodSeconds, double level, double depthTarget) noexcept
    {
        // Once a step leaves the depth and the period where they were, the
        // same inputs would leave them there again: skipped until an input
        // changes (a held span has found that once for all its samples).
        if (! (inHeldSpan && smoothingHeld))
        {
            if (tables.empty()) // not prepared
                return 0.0;
            if (! (smoothingSettled && depthTarget == settledDepthTarget && periodSeconds == settledPeriodSeconds))
                stepSmoothing (periodSeconds, depthTarget);
        }
        return nextOffset (type, level);
    }

    // Before a span over which the period and the depth target stay as
    // given (held false: they may move): whether its calls may skip the
    // smoothing's check, for nextGlideOffset<true>.
    void holdSmoothing (bool held, double periodSeconds, double depthTarget) noexcept
    {
        smoothingHeld = held && ! tables.empty() && smoothingSettled && depthTarget == settledDepthTarget
                        && periodSeconds == settledPeriodSeconds;
    }

    double getGlidePhase() const noexcept { return glidePhase; }
    double getGlideOffset() const noexcept { return glideOffset; }

private:
    // One step of the depth and the period toward their targets.
    void stepSmoothing (double periodSeconds, double depthTarget) noexcept
    {
        const double f = glideSmoothing;
        const double depthBefore = glideDepth, periodBefore = glidePeriod;
        const double depth = std::isfinite (depthTarget) ? std::clamp (depthTarget, 0.0, 1.0) : 1.0;
        glideDepth += (depth - glideDepth) * f;

        periodTarget = std::max (1.0, glideSampleRate * periodSeconds);
        if (glidePeriod == 0.0)
            glidePeriod = periodTarget;
        glidePeriod += (periodTarget - glidePeriod) * f;

        smoothingSettled = glideDepth == depthBefore && glidePeriod == periodBefore;
        settledDepthTarget = depthTarget;
        settledPeriodSeconds = periodSeconds;
    }

    // The rest of a step: the shapes' crossfade, the phase and the offset.
    double nextOffset (int type, double level) noexcept
    {
        const double f = glideSmoothing;
        const double periodSamples = periodTarget;

        // A change of switch crossfades the shapes in about 25 ms. Each weight
        // lands on its target once within 1e-12 of it (a millionth of a
        // sample's offset); from then on, until the switch changes, nothing
        // moves and the loop is skipped.
        if (type != settledType)
        {
            bool settled = true;
            for (int k = 1; k <= slideTypes; ++k)
            {
                auto& weight = weights[static_cast<std::size_t> (k)];
                const double target = k == type ? 1.0 : 0.0;
                weight += (target - weight) * f;
                if (std::abs (target - weight) < 1e-12)
                    weight = target;
                settled = settled && weight == target;
            }
            if (settled)
                settledType = type;
        }

        // After a pause at the head the next sound starts the shape afresh.
        const bool silent = level <= silenceLevel;
        silenceCount = silent ? std::min (silenceCount + 1, 1 + silenceSamples) : 0;
        if (silenceCount >= std::max (1, silenceSamples))
        {
            glidePhase = 0.0;
            parked = true;
            glideOffset = 0.0;
            return 0.0;
        }

        if (parked)
        {
            if (silent)
                return 0.0;
            parked = false;
            glidePhase = 0.0;
        }

        const double position = glidePhase * tableSegments;
        const int i = std::min (static_cast<int> (position), tableSegments - 1);
        const double t = position - i;
        // A shape whose weight is exactly 0 adds exactly 0: skipped (all of
        // them while every switch is off and faded, all but the chosen one
        // once the crossfade has settled).
        double shape = 0.0;
        if (type == settledType)
        {
            if (type >= 1 && type <= slideTypes)
                shape = interpolate (type, i, t);
        }
        else
        {
            for (int k = 1; k <= slideTypes; ++k)
                if (weights[static_cast<std::size_t> (k)] != 0.0)
                    shape += weights[static_cast<std::size_t> (k)] * interpolate (k, i, t);
        }

        glidePhase += 1.0 / periodSamples;
        glidePhase -= std::floor (glidePhase);

        // At most 0.1 sample per sample: no switch or depth change can move
        // the speed by more than about 10 %.
        const double target = shape * glidePeriod * glideDepth;
        glideOffset += std::clamp (target - glideOffset, -maxStepSamples, maxStepSamples);
        return glideOffset;
    }

    // Row `type` at segment i, fraction t.
    double interpolate (int type, int i, double t) const noexcept
    {
        const double* row = tables.data() + static_cast<std::size_t> (type) * rowLength + static_cast<std::size_t> (i);
        return row[0] + (row[1] - row[0]) * t;
    }

    // Nominal pitch curve of slide type 1..6 in cents at x (0..1 of a period).
    static double slideCents (int type, double x) noexcept;

    static constexpr std::size_t rowLength = tableSegments + 1;
    static constexpr double silenceLevel = 0.00001;
    static constexpr double maxStepSamples = 0.1;

    // Row 0 is all zero; row k holds the extra delay of slide type k, in
    // periods, at x = j / 2048.
    std::vector<double> tables; // (slideTypes + 1) rows of rowLength

    std::array<double, slideTypes + 1> weights {}; // index 0 unused
    int settledType = 0;                            // every weight is exactly on this switch's targets
    double glideDepth = 1.0;
    double glideSampleRate = 48000.0;
    double glideSmoothing = 0.0;
    double glidePhase = 0.0;
    double glidePeriod = 0.0;
    double glideOffset = 0.0;
    double periodTarget = 1.0;          // samples: the period the last smoothing step aimed at
    bool smoothingSettled = false;      // that step moved neither the depth nor the period
    bool smoothingHeld = false;         // set by holdSmoothing for its span
    double settledDepthTarget = 0.0, settledPeriodSeconds = 0.0; // its inputs
    int silenceSamples = 240; // trunc(5 ms * rate)
    int silenceCount = 0;
    bool parked = true;
};
