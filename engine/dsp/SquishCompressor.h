#pragma once

#include "FastMath.h"
#include "Lanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// SQUISH: a linked-stereo compressor on the wet signal with three fixed
// settings (SOFT, SQUISH, SQUASH). All three detectors run all the time, so a
// change of mode crossfades two settled gains in about 25 ms and never clicks.
// Audio thread: process(); setMode() once per block; prepare() in
// EchoEngine::prepare.
struct SquishSetting
{
    double thresholdDb, ratio, attackSeconds, releaseSeconds, kneeDb, makeUpDb;
};

class SquishCompressor
{
public:
    static constexpr int modeCount = 3;

    // Indexed by mode - 1: SOFT, SQUISH, SQUASH.
    static constexpr std::array<SquishSetting, modeCount> settings { {
        { -12.0, 2.0, 0.025, 0.180, 8.0, 1.0 },
        { -20.0, 4.0, 0.010, 0.220, 10.0, 5.0 },
        { -28.0, 8.0, 0.003, 0.120, 12.0, 9.5 },
    } };

    // 0 off, 1 SOFT, 2 SQUISH, 3 SQUASH; anything else acts as off.
    void setMode (int newMode) noexcept
    {
        squishMode = newMode;
        modeTarget = laneModes == static_cast<double> (newMode) ? dsp::splat<dsp::Lanes4> (1.0) : dsp::Lanes4 {};
    }
    int getMode() const noexcept { return squishMode; }

    void prepare (double sampleRate);

    // The current mode at full weight at once, as prepare does; the
    // detectors keep their levels.
    void settle() noexcept;

    // The longest span process (left, right, count) takes.
    static constexpr int maxSpan = 64;

    // The three detectors are the lanes 0..2 of one vector (lane 3 idles),
    // so each step moves all three at once.
    VARNELLE_INLINE void process (double& left, double& right) noexcept
    {
        using dsp::Lanes4;
        follow (left, right);

        // Off and settled: every weight is exactly 0, nothing to add.
        if (modeWeight[0] == 0.0 && modeWeight[1] == 0.0 && modeWeight[2] == 0.0)
            return;

        // A lane whose weight is 0 adds exactly 0 (its term is finite), so
        // the sum is the same as adding only the modes that are heard.
        const Lanes4 terms = (gainOf (modeEnvelope, laneThresholdDb, laneKneeDb, laneSlope, laneMakeUpDb) - 1.0) * modeWeight;
        const double gain = ((1.0 + terms[0]) + terms[1]) + terms[2];

        if (gain != 1.0)
        {
            left *= gain;
            right *= gain;
        }
    }

    // count (at most maxSpan) samples of the wet pair in place, as process()
    // on each. While one mode is heard alone at full weight, its gain
    // depends on its own detector only: the detectors run through the span,
    // then that mode's gains are computed four samples to a vector (the
    // others' terms would add exactly 0). Off and settled, only the
    // detectors run.
    VARNELLE_INLINE void process (double* left, double* right, int count) noexcept
    {
        using dsp::Lanes4;
        const int mode = squishMode;
        const bool settledWeights = modeWeight[0] == modeTarget[0] && modeWeight[1] == modeTarget[1]
                                    && modeWeight[2] == modeTarget[2] && modeWeight[3] == modeTarget[3];
        if (! settledWeights || count < 4)
        {
            for (int i = 0; i < count; ++i)
                process (left[i], right[i]);
            return;
        }

        // The weights stay on their targets through the span: a crossfade
        // step from there moves nothing, so it is left out. Off, the
        // detectors alone run (every weight is 0).
        const bool heard = mode >= 1 && mode <= modeCount;
        const auto lane = static_cast<std::size_t> (heard ? mode - 1 : 0);
        // Each sample's peak first, four at a time (they depend on the
        // input alone), then the detectors step through them; each level
        // takes its peak's place.
        std::array<double, maxSpan + 3> levels;
        int first = 0;
        for (; first + 4 <= count; first += 4)
        {
            Lanes4 l, r;
            std::memcpy (&l, left + first, sizeof l);
            std::memcpy (&r, right + first, sizeof r);
            const Lanes4 peaks = peakOf (l, r);
            std::memcpy (&levels[static_cast<std::size_t> (first)], &peaks, sizeof peaks);
        }
        for (; first < count; ++first)
            levels[static_cast<std::size_t> (first)] = peakOf (left[first], right[first]);
        for (int i = 0; i < count; ++i)
        {
            auto& level = levels[static_cast<std::size_t> (i)];
            followPeak (level);
            level = modeEnvelope[lane];
        }
        if (! heard)
            return;

        // The last group may reach past count: its extra lanes repeat the
        // last level and are not applied.
        for (int j = count; j < count + 3; ++j)
            levels[static_cast<std::size_t> (j)] = levels[static_cast<std::size_t> (count - 1)];

        const Lanes4 threshold = dsp::splat<Lanes4> (laneThresholdDb[lane]), knee = dsp::splat<Lanes4> (laneKneeDb[lane]);
        const Lanes4 slope = dsp::splat<Lanes4> (laneSlope[lane]), makeUp = dsp::splat<Lanes4> (laneMakeUpDb[lane]);
        for (int i = 0; i < count; i += 4)
        {
            Lanes4 level;
            std::memcpy (&level, &levels[static_cast<std::size_t> (i)], sizeof level);
            const Lanes4 gains = 1.0 + (gainOf (level, threshold, knee, slope, makeUp) - 1.0);
            if (i + 4 <= count)
            {
                Lanes4 l, r;
                std::memcpy (&l, left + i, sizeof l);
                std::memcpy (&r, right + i, sizeof r);
                l *= gains;
                r *= gains;
                std::memcpy (left + i, &l, sizeof l);
                std::memcpy (right + i, &r, sizeof r);
                continue;
            }
            for (int j = 0; i + j < count; ++j)
            {
                left[i + j] *= gains[j];
                right[i + j] *= gains[j];
            }
        }
    }

    // Soft-knee static curve: decibels of reduction for a level `overDb` above
    // the threshold.
    static double gainReductionDb (double overDb, double kneeDb, double ratio) noexcept
    {
        return gainReductionDbForSlope (overDb, kneeDb, 1.0 - 1.0 / ratio);
    }

    // The same for each lane, with slope = 1 - 1 / ratio.
    template <typename V>
    VARNELLE_INLINE static V gainReductionDbForSlope (V overDb, V kneeDb, V slope) noexcept
    {
        const V intoKnee = overDb + kneeDb * 0.5;
        const V inKnee = slope * intoKnee * intoKnee / (2.0 * kneeDb);
        return overDb >= kneeDb * 0.5 ? slope * overDb : (overDb > -kneeDb * 0.5 ? inKnee : V {});
    }

private:
    // The weights' crossfade and the three detectors, one sample.
    VARNELLE_INLINE void follow (double left, double right) noexcept
    {
        modeWeight += (modeTarget - modeWeight) * squishSmoothing;
        modeWeight = dsp::laneAbs (modeTarget - modeWeight) < 1e-9 ? modeTarget : modeWeight;
        followLevels (left, right);
    }

    // The three detectors alone, one sample.
    VARNELLE_INLINE void followLevels (double left, double right) noexcept { followPeak (peakOf (left, right)); }

    // The larger magnitude of the pair: one sample, or several as lanes.
    template <typename V>
    VARNELLE_INLINE static V peakOf (V left, V right) noexcept
    {
        return dsp::laneMax (dsp::laneAbs (left), dsp::laneAbs (right));
    }

    VARNELLE_INLINE void followPeak (double peak) noexcept
    {
        using dsp::Lanes4;
        const Lanes4 peaks = dsp::splat<Lanes4> (peak);
        const Lanes4 k = peaks > modeEnvelope ? modeAttack : modeRelease;
        modeEnvelope = modeEnvelope * k + (1.0 - k) * peaks;
    }

    // The gain (before weighting) for each lane's detector level: 20 log10
    // of the level and 10^(dB / 20) through ln and exp.
    VARNELLE_INLINE static dsp::Lanes4 gainOf (dsp::Lanes4 level, dsp::Lanes4 thresholdDb, dsp::Lanes4 kneeDb, dsp::Lanes4 slope,
                                               dsp::Lanes4 makeUpDb) noexcept
    {
        using dsp::Lanes4;
        const Lanes4 levelDb = 8.6858896380650365530 * dsp::fast::logPositive (dsp::laneMax (dsp::splat<Lanes4> (1e-12), level));
        const Lanes4 reductionDb = gainReductionDbForSlope (levelDb - thresholdDb, kneeDb, slope);
        return dsp::fast::expNonPositive ((makeUpDb - reductionDb) * 0.11512925464970228420);
    }

    // Lane m is mode m + 1; lane 3 is never chosen (its mode number is 4).
    static constexpr dsp::Lanes4 laneModes { 1.0, 2.0, 3.0, 4.0 };
    static constexpr dsp::Lanes4 laneThresholdDb { settings[0].thresholdDb, settings[1].thresholdDb, settings[2].thresholdDb, 0.0 };
    static constexpr dsp::Lanes4 laneKneeDb { settings[0].kneeDb, settings[1].kneeDb, settings[2].kneeDb, 1.0 };
    static constexpr dsp::Lanes4 laneSlope { 1.0 - 1.0 / settings[0].ratio, 1.0 - 1.0 / settings[1].ratio, 1.0 - 1.0 / settings[2].ratio, 0.0 };
    static constexpr dsp::Lanes4 laneMakeUpDb { settings[0].makeUpDb, settings[1].makeUpDb, settings[2].makeUpDb, 0.0 };

    int squishMode = 0;
    double squishSmoothing = 0.0;
    dsp::Lanes4 modeTarget {}; // 1 in the chosen mode's lane, set with the mode
    dsp::Lanes4 modeEnvelope {}, modeWeight {}, modeAttack {}, modeRelease {};
};
