#include "BurstNoise.h"
#include "EchoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

// Making the engine cheaper must not change its sound. These renders are
// compared sample by sample with renders stored in reference/ next to this
// file, which were made with the engine as it was before any of its speed
// work. The stored files are raw 32-bit float, little-endian, interleaved
// left/right, 48 kHz.
//
// To remake them deliberately (only when the sound is meant to change):
//   VARNELLE_REMAKE_REFERENCES=1 build/tests/engine_tests --gtest_filter='ReferenceRender*'
// then commit the rewritten files with the reason.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct ReferenceCase
{
    const char* name;
    const char* file;
    void (*configure) (EchoEngine&); // the settings, as the processor's parameter intake passes them
    double renderSeconds;            // from the first sample
    double storedSeconds;            // the stored and compared end of the render
    double tolerance;                // of full scale
};

// The parameters' defaults: TIME 300 ms, REPEATS 50 %, DRY/WET 30 %, WIDTH
// 50 %, the filter open, Jump Vol 100 %, everything else off.
void defaults (EchoEngine& engine)
{
    engine.setTargets (300.0, 50.0, 30.0, false, 0.0, 0.0, false, false, false, false, false, false);
}

// Every stage engaged: BURN 100, MEMORY 100, REPEATS 90, the three-step
// glide down, filter 300 Hz to 5 kHz, SQUASH, WIDTH 100, synced to 1/4 D at
// 140 BPM (642.857 ms), DRY/WET 60 so the echo dominates the comparison.
void everyStage (EchoEngine& engine)
{
    engine.setFilterCorners (300.0, 5000.0);
    engine.setSquishMode (3);
    engine.setWidthTarget (1.0);
    engine.setSynced (true);
    engine.setTargets (60000.0 / 140.0 * 1.5, 90.0, 60.0, false, 100.0, 100.0, false, false, false, true, false, false);
}

// The costliest factory preset, "37 LAST LIGHT ON THE POND": dotted quarter
// at the fallback 120 BPM (750 ms), REPEATS 88, DRY/WET 45, ping-pong,
// MEMORY 90, BURN 92, the two-step glide up, filter 350 Hz to 4.4 kHz,
// SQUASH, WIDTH 100.
void lastLightOnThePond (EchoEngine& engine)
{
    engine.setFilterCorners (350.0, 4400.0);
    engine.setSquishMode (3);
    engine.setWidthTarget (1.0);
    engine.setSynced (true);
    engine.setTargets (750.0, 88.0, 45.0, true, 90.0, 92.0, false, false, false, false, true, false);
}

enum class Path
{
    blocks,    // processBlock in 512-sample blocks, as the processor runs it
    timeline,  // the same, each block told its position on a host timeline playing from zero
    perSample, // processSample: the baseline build, one sample at a time
    baseline,  // processBlock forced to each build of the sample loop
    avx2,
    avx512
};

const char* pathName (Path path)
{
    switch (path)
    {
        case Path::blocks: return "blocks";
        case Path::timeline: return "blocks on a timeline";
        case Path::perSample: return "per sample";
        case Path::baseline: return "baseline build";
        case Path::avx2: return "AVX2 build";
        case Path::avx512: return "AVX-512 build";
    }
    return "";
}

// The stored end of the render, interleaved.
std::vector<float> render (const ReferenceCase& c, Path path)
{
    EchoEngine engine;
    c.configure (engine);
    engine.prepare (rate);
    if (path == Path::baseline)
        engine.useVectorUnits (EchoEngine::VectorUnits::baseline);
    else if (path == Path::avx2)
        engine.useVectorUnits (EchoEngine::VectorUnits::avx2);
    else if (path == Path::avx512)
        engine.useVectorUnits (EchoEngine::VectorUnits::avx512);

    const auto frames = static_cast<std::size_t> (c.renderSeconds * rate);
    const auto input = burstNoise (frames, rate);
    std::vector<float> left (frames), right (frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        left[i] = input[2 * i];
        right[i] = input[2 * i + 1];
    }

    if (path == Path::perSample)
    {
        for (std::size_t i = 0; i < frames; ++i)
            std::tie (left[i], right[i]) = engine.processSample (left[i], right[i]);
    }
    else
    {
        for (std::size_t start = 0; start < frames; start += blockSize)
        {
            const int n = static_cast<int> (std::min<std::size_t> (blockSize, frames - start));
            if (path == Path::timeline)
                engine.followTimeline (static_cast<std::int64_t> (start));
            engine.processBlock (left.data() + start, right.data() + start, left.data() + start, right.data() + start, n);
        }
    }

    const auto stored = static_cast<std::size_t> (c.storedSeconds * rate);
    std::vector<float> out;
    out.reserve (2 * stored);
    for (std::size_t i = frames - stored; i < frames; ++i)
    {
        out.push_back (left[i]);
        out.push_back (right[i]);
    }
    return out;
}

std::string referencePath (const char* file) { return std::string (VARNELLE_REFERENCE_DIR) + "/" + file; }

// Little-endian float32, as on every machine the project builds for (x86-64, aarch64).
std::vector<float> readReference (const char* file)
{
    std::ifstream in (referencePath (file), std::ios::binary);
    std::vector<float> samples;
    float value;
    while (in.read (reinterpret_cast<char*> (&value), sizeof value))
        samples.push_back (value);
    return samples;
}

class ReferenceRender : public ::testing::TestWithParam<ReferenceCase>
{
};
} // namespace

TEST_P (ReferenceRender, MatchesTheStoredRender)
{
    const auto& c = GetParam();

    if (std::getenv ("VARNELLE_REMAKE_REFERENCES") != nullptr)
    {
        const auto rendered = render (c, Path::perSample);
        std::ofstream out (referencePath (c.file), std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (rendered.data()), static_cast<std::streamsize> (rendered.size() * sizeof (float)));
        GTEST_SKIP() << "rewrote " << referencePath (c.file);
    }

    const auto reference = readReference (c.file);
    ASSERT_EQ (reference.size(), static_cast<std::size_t> (2 * c.storedSeconds * rate)) << referencePath (c.file);
    // Not silent, so a match means something.
    EXPECT_GT (*std::max_element (reference.begin(), reference.end()), 0.05f);

    for (const auto path : { Path::blocks, Path::perSample, Path::baseline, Path::avx2, Path::avx512 })
    {
        if ((path == Path::avx2 && ! EchoEngine::processorHas (EchoEngine::VectorUnits::avx2))
            || (path == Path::avx512 && ! EchoEngine::processorHas (EchoEngine::VectorUnits::avx512)))
        {
            std::cout << "  " << pathName (path) << ": this processor lacks its units\n";
            continue;
        }
        const auto rendered = render (c, path);
        double worst = 0.0;
        std::size_t worstIndex = 0;
        for (std::size_t i = 0; i < rendered.size(); ++i)
        {
            const double difference = std::abs (static_cast<double> (rendered[i]) - reference[i]);
            if (! (difference <= worst)) // NaN counts as the worst
            {
                worst = difference;
                worstIndex = i;
            }
        }
        std::cout << "  " << pathName (path) << ": largest difference " << worst << "\n";
        EXPECT_LE (worst, c.tolerance) << pathName (path) << ", frame " << worstIndex / 2 << " channel "
                                       << worstIndex % 2 << ": " << rendered[worstIndex] << " instead of " << reference[worstIndex];
    }

    // A host playing from zero after prepare is continuous playback: nothing
    // is moved, bit for bit.
    EXPECT_EQ (render (c, Path::timeline), render (c, Path::blocks));
}

// Defaults: 1.5 s, all stored, within 1e-6. Every stage: MEMORY replays the
// output tape six seconds late, so 7.5 s are rendered and the last 1.5 s,
// where the ghost is heard, stored; the feedback loop accumulates rounding,
// hence 1e-5. The costliest factory preset likewise; its reference was made
// with the engine as it stood before its lanes were vectorised.
INSTANTIATE_TEST_SUITE_P (Settings, ReferenceRender,
                          ::testing::Values (ReferenceCase { "Defaults", "defaults.f32", defaults, 1.5, 1.5, 1e-6 },
                                             ReferenceCase { "EveryStage", "every-stage.f32", everyStage, 7.5, 1.5, 1e-5 },
                                             ReferenceCase { "LastLightOnThePond", "last-light-on-the-pond.f32", lastLightOnThePond, 7.5, 1.5, 1e-5 }),
                          [] (const auto& info) { return std::string (info.param.name); });
