#pragma once

#include "FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>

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
    void setMode (int newMode) noexcept { squishMode = newMode; }
    int getMode() const noexcept { return squishMode; }

    void prepare (double sampleRate);

    // The current mode at full weight at once, as prepare does; the
    // detectors keep their levels.
    void settle() noexcept;

    void process (double& left, double& right) noexcept
    {
        const double peak = std::max (std::abs (left), std::abs (right));
        double gain = 1.0;

        for (std::size_t m = 0; m < modeCount; ++m)
        {
            auto& detector = detectors[m];

            const double target = static_cast<int> (m) + 1 == squishMode ? 1.0 : 0.0;
            detector.modeWeight += (target - detector.modeWeight) * squishSmoothing;
            if (std::abs (target - detector.modeWeight) < 1e-9)
                detector.modeWeight = target;

            const double k = peak > detector.modeEnvelope ? detector.modeAttack : detector.modeRelease;
            detector.modeEnvelope = detector.modeEnvelope * k + (1.0 - k) * peak;

            if (detector.modeWeight == 0.0)
                continue;

            const auto& setting = settings[m];
            // 20 log10(level) and 10^(dB / 20) through ln and exp.
            const double levelDb = 8.6858896380650365530 * dsp::fast::logPositive (std::max (1e-12, detector.modeEnvelope));
            const double reductionDb = gainReductionDb (levelDb - setting.thresholdDb, setting.kneeDb, setting.ratio);
            gain += (dsp::fast::expNonPositive ((setting.makeUpDb - reductionDb) * 0.11512925464970228420) - 1.0) * detector.modeWeight;
        }

        if (gain != 1.0)
        {
            left *= gain;
            right *= gain;
        }
    }

    // Soft-knee static curve: decibels of reduction for a level `overDb` above
    // the threshold.
    static double gainReductionDb (double overDb, double kneeDb, double ratio) noexcept
    {
        const double slope = 1.0 - 1.0 / ratio;
        if (overDb >= kneeDb * 0.5)
            return slope * overDb;
        if (overDb > -kneeDb * 0.5)
        {
            const double intoKnee = overDb + kneeDb * 0.5;
            return slope * intoKnee * intoKnee / (2.0 * kneeDb);
        }
        return 0.0;
    }

private:
    struct Detector
    {
        double modeEnvelope = 0.0;
        double modeWeight = 0.0;
        double modeAttack = 0.0;
        double modeRelease = 0.0;
    };

    int squishMode = 0;
    double squishSmoothing = 0.0;
    std::array<Detector, modeCount> detectors {};
};
