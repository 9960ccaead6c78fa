// The parameters' control ports through the built library's own entry
// points (Lv2Direct.h), as a host that knows only ports drives them: the
// echo is heard where the TIME port puts it, a moved port moves it, and a
// restored state plays its own TIME against ports the host left as they
// were, unless it was saved with its port values.

#include "Lv2Direct.h"
#include "Lv2PortLayout.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr uint32_t blockFrames = 512;

// One instance with its audio ports and every parameter's port connected,
// the ports at their defaults as a port-only host sets them.
struct PortHost
{
    PortHost()
    {
        for (size_t i = 0; i < ID::count; ++i)
            plugin->connect (lv2Ports().parameters[i], &values[i]);
        values = { 300, 50, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 20000, 50, 0, 100 };
        for (uint32_t channel = 0; channel < 2; ++channel)
        {
            plugin->connect (lv2Ports().audioIn[channel], in[channel].data());
            plugin->connect (lv2Ports().audioOut[channel], out[channel].data());
        }
        plugin->activate();
    }

    float& port (const char* id)
    {
        for (size_t i = 0; i < ID::count; ++i)
            if (std::string (ID::all[i]) == id)
                return values[i];
        ADD_FAILURE() << id;
        return values[0];
    }

    // Runs the given seconds with a click at the start of the first block;
    // returns the left output.
    std::vector<float> play (double seconds)
    {
        std::vector<float> output;
        const auto total = static_cast<size_t> (seconds * rate);
        for (size_t from = 0; from < total; from += blockFrames)
        {
            for (auto& channel : in)
                channel.fill (0.0f);
            if (from == 0)
                in[0][0] = in[1][0] = 0.5f;
            plugin->run (blockFrames);
            output.insert (output.end(), out[0].begin(), out[0].end());
        }
        return output;
    }

    std::unique_ptr<direct::Lv2Plugin> plugin = std::make_unique<direct::Lv2Plugin> (
        std::string (VARNELLE_BUILT_LV2_BUNDLE) + "/libVarnelle.so", std::string (VARNELLE_BUILT_LV2_BUNDLE) + "/");
    std::array<float, ID::count> values {};
    std::array<std::array<float, blockFrames>, 2> in {}, out {};
};

// The loudest output after 50 ms (past the dry click), in ms after the click.
double echoMs (const std::vector<float>& output)
{
    const auto start = static_cast<size_t> (0.05 * rate);
    size_t loudest = start;
    for (size_t i = start; i < output.size(); ++i)
        if (std::abs (output[i]) > std::abs (output[loudest]))
            loudest = i;
    return 1000.0 * static_cast<double> (loudest) / rate;
}

// The wow moves an echo by at most 0.0016 of the delay; the tape's filters
// smear the click by a fraction of a millisecond.
double toleranceMs (double delayMs) { return 0.0016 * delayMs + 0.5; }
} // namespace

TEST (Lv2ControlPorts, TheTimePortPutsTheEchoAndAMovedPortMovesIt)
{
    PortHost host;
    ASSERT_TRUE (host.plugin->hasInstance());
    host.port (ID::time) = 500.0f;
    EXPECT_NEAR (echoMs (host.play (0.7)), 500.0, toleranceMs (500.0));
    host.port (ID::time) = 250.0f;
    // Let the tape glide to the new time, then click again.
    host.play (0.6);
    EXPECT_NEAR (echoMs (host.play (0.4)), 250.0, toleranceMs (250.0));
}

TEST (Lv2ControlPorts, ARestoredStatePlaysItsOwnTimeUnlessSavedWithPortValues)
{
    // A state whose TIME is 200 ms, saved by a host that keeps ports: the
    // plug-in marks it as saved with its port values.
    PortHost source;
    source.port (ID::time) = 200.0f;
    source.play (0.1);
    auto state = source.plugin->save();
    const auto markKey = std::string (VARNELLE_LV2_URI) + ":ControlPorts";
    ASSERT_EQ (state.count (markKey), 1u);

    // The host's TIME port holds 600 from before and does not move; the
    // state is restored, the tape glides to its time, then a click.
    const auto echoAfterRestoring = [] (const auto& restored) {
        PortHost host;
        host.port (ID::time) = 600.0f;
        host.play (0.1);
        EXPECT_EQ (host.plugin->restore (restored), LV2_STATE_SUCCESS);
        host.play (0.7);
        return echoMs (host.play (0.8));
    };

    // As a session saved before the ports existed (no mark): the state's
    // TIME plays.
    auto unmarked = state;
    unmarked.erase (markKey);
    EXPECT_NEAR (echoAfterRestoring (unmarked), 200.0, toleranceMs (200.0)) << "the state's TIME";

    // Marked, the host's ports are the newer values (lilv restores a
    // preset's or a session's port values with its state): its 600 plays.
    EXPECT_NEAR (echoAfterRestoring (state), 600.0, toleranceMs (600.0)) << "the port's TIME";
}
