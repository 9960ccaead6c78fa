// Renders stereo noise through the echo engine at the settings of a factory
// preset (or the defaults, or every stage engaged), as the plug-in's
// parameter intake would pass them, for an instruction profile:
// tools/profile-stages.sh runs it under callgrind and counts what each stage
// costs per stereo sample. Only measuredSpan() is counted: the first second
// and a half fill the tapes (the longest preset delay is one second), so the
// heads read sound and the glide is not parked.
//
//   stage_profile SETTING [SECONDS]
//
// With STAGE_PROFILE_BASELINE set, the baseline build of the sample loop runs
// even where the processor has wider units.
// SETTING: "defaults", "every stage" or a factory preset's name, with or
// without its number ("last light on the pond"), case-insensitive.
#include "EchoEngine.h"
#include "TempoSync.h"
#include "state/FactoryPresets.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::string lowered (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

// The intake's conversions for a stereo instance at the fallback 120 BPM.
bool configure (EchoEngine& engine, const std::string& setting)
{
    const auto wanted = lowered (setting);
    if (wanted == "defaults")
    {
        engine.setTargets (300.0, 50.0, 30.0, false, 0.0, 0.0, false, false, false, false, false, false);
        return true;
    }
    if (wanted == "every stage")
    {
        // As tools/bench-peers.sh: BURN 100, MEMORY 100, REPEATS 90, a glide,
        // FILTER 300 Hz to 5 kHz, SQUASH, WIDTH 100, sync 1/4 D at 120 BPM.
        engine.setFilterCorners (300.0, 5000.0);
        engine.setSquishMode (3);
        engine.setWidthTarget (1.0);
        engine.setSynced (true);
        engine.setTargets (tempo::syncedDelayMs (6, tempo::fallbackBpm), 90.0, 30.0, false, 100.0, 100.0,
                           true, false, false, false, false, false);
        return true;
    }

    for (const auto& preset : factoryPresets)
    {
        const std::string name = lowered (preset.name);
        if (name != wanted && name.substr (3) != wanted)
            continue;
        const auto& v = preset.values; // time, echo, mix, pingPong, memory, burn, sync, six glides, output
        const int sync = tempo::syncIndexFromValue (v[6]);
        engine.setFilterCorners (preset.filterHp, preset.filterLp);
        engine.setSquishMode (preset.squish);
        engine.setWidthTarget (preset.width / 100.0);
        engine.setSynced (sync > 0);
        const double timeMs = sync > 0 ? tempo::syncedDelayMs (sync, tempo::fallbackBpm) : v[0];
        auto on = [] (float value) { return value > 0.5f; };
        engine.setTargets (timeMs, v[1], v[2], on (v[3]), v[4], v[5], on (v[7]), on (v[8]), on (v[9]), on (v[10]), on (v[11]), on (v[12]));
        return true;
    }
    return false;
}

void render (EchoEngine& engine, std::vector<float>& left, std::vector<float>& right, std::size_t from, std::size_t to)
{
    for (std::size_t start = from; start < to; start += blockSize)
    {
        const int n = static_cast<int> (std::min<std::size_t> (blockSize, to - start));
        engine.processBlock (left.data() + start, right.data() + start, left.data() + start, right.data() + start, n);
    }
}

// Not inlined, so the profiler can count this call alone.
__attribute__ ((noinline)) void measuredSpan (EchoEngine& engine, std::vector<float>& left, std::vector<float>& right, std::size_t from, std::size_t to)
{
    render (engine, left, right, from, to);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: stage_profile SETTING [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof (argv[2]) : 2.0;
    if (! (seconds > 0.0 && seconds <= 60.0))
    {
        std::fprintf (stderr, "stage_profile: SECONDS must be above 0 and at most 60\n");
        return 2;
    }

    EchoEngine engine;
    if (! configure (engine, argv[1]))
    {
        std::fprintf (stderr, "stage_profile: no setting called \"%s\"\n", argv[1]);
        return 2;
    }
    engine.prepare (rate);
    if (std::getenv ("STAGE_PROFILE_BASELINE") != nullptr)
        engine.useBaselineVectorUnits();

    // A quarter of full scale, the right channel partly its own (xorshift, so
    // every run plays the same samples).
    const auto warmUp = static_cast<std::size_t> (1.5 * rate);
    const auto frames = warmUp + static_cast<std::size_t> (seconds * rate);
    std::vector<float> left (frames), right (frames);
    std::uint32_t state = 0x2545f491u;
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double> (state) / 4294967295.0 * 0.5 - 0.25;
    };
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double a = next(), b = next();
        left[i] = static_cast<float> (a);
        right[i] = static_cast<float> (0.7 * a + 0.3 * b);
    }

    render (engine, left, right, 0, warmUp);
    measuredSpan (engine, left, right, warmUp, frames);
    std::printf ("%zu\n", frames - warmUp);
    return 0;
}
