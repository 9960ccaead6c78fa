// LV2 host calls made wrongly, through the built library's own entry points
// (Lv2Direct.h), as a careless or broken host makes them: damaged events on
// the atom input, ports left unconnected, an absurd block length, a store
// that fails. None crashes or hangs the host; what is wrong is left out and
// the rest plays as if the host had called correctly.

#include "HostTestSupport.h"
#include "Lv2Direct.h"
#include "Lv2PortLayout.h"

#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <thread>

namespace
{
using Bytes = std::vector<uint8_t>;
constexpr uint32_t blockFrames = 512;

std::unique_ptr<direct::Lv2Plugin> loadLv2 (const direct::BlockLengthOption& blockLength = {}, direct::HostFeatures features = {})
{
    const std::string bundle = VARNELLE_BUILT_LV2_BUNDLE;
    return std::make_unique<direct::Lv2Plugin> (bundle + "/libVarnelle.so", bundle + "/", blockLength, features);
}

template <typename T>
void append (Bytes& bytes, T value)
{
    const auto* raw = reinterpret_cast<const uint8_t*> (&value);
    bytes.insert (bytes.end(), raw, raw + sizeof (T));
}

void padTo8 (Bytes& bytes) { bytes.resize ((bytes.size() + 7) & ~size_t (7), 0); }

// An atom input as a host writes it, event by event. A claimed size stands
// in for the true one where a row damages it.
class Sequence
{
public:
    explicit Sequence (direct::Lv2Plugin& pluginToMap) : plugin (pluginToMap)
    {
        append<uint32_t> (bytes, 0);
        append<uint32_t> (bytes, plugin.map (LV2_ATOM__Sequence));
        append<uint64_t> (bytes, 0); // unit and padding
    }

    struct Property
    {
        const char* key;
        const char* type;
        Bytes value;
        std::optional<uint32_t> claimedSize = {};
    };

    static Bytes object (direct::Lv2Plugin& plugin, const char* otype, const std::vector<Property>& properties)
    {
        Bytes body;
        append<uint32_t> (body, 0);
        append<uint32_t> (body, plugin.map (otype));
        for (const auto& p : properties)
        {
            append<uint32_t> (body, plugin.map (p.key));
            append<uint32_t> (body, 0);
            append<uint32_t> (body, p.claimedSize.value_or (static_cast<uint32_t> (p.value.size())));
            append<uint32_t> (body, plugin.map (p.type));
            body.insert (body.end(), p.value.begin(), p.value.end());
            padTo8 (body);
        }
        return body;
    }

    // patch:Set of the parameter with this ID to a value in its own units.
    static Bytes patchSet (direct::Lv2Plugin& plugin, const char* id, float value, std::optional<uint32_t> claimedValueSize = {})
    {
        const auto property = plugin.map ((std::string (VARNELLE_LV2_URI) + ":" + id).c_str());
        return object (plugin, LV2_PATCH__Set,
                       { { LV2_PATCH__property, LV2_ATOM__URID, asBytes (property) },
                         { LV2_PATCH__value, LV2_ATOM__Float, asBytes (value), claimedValueSize } });
    }

    Sequence& event (const char* type, const Bytes& body, std::optional<uint32_t> claimedSize = {})
    {
        append<int64_t> (bytes, 0);
        append<uint32_t> (bytes, claimedSize.value_or (static_cast<uint32_t> (body.size())));
        append<uint32_t> (bytes, plugin.map (type));
        bytes.insert (bytes.end(), body.begin(), body.end());
        padTo8 (bytes);
        return *this;
    }

    Sequence& set (const char* id, float value) { return event (LV2_ATOM__Object, patchSet (plugin, id, value)); }

    // The whole atom, its size the content's unless claimed otherwise.
    Bytes atom (std::optional<uint32_t> claimedSize = {}) const
    {
        auto whole = bytes;
        const auto size = claimedSize.value_or (static_cast<uint32_t> (bytes.size() - sizeof (LV2_Atom)));
        std::memcpy (whole.data(), &size, sizeof (size));
        return whole;
    }

    template <typename T>
    static Bytes asBytes (T value)
    {
        Bytes b;
        append (b, value);
        return b;
    }

private:
    direct::Lv2Plugin& plugin;
    Bytes bytes;
};

// A plug-in instance with a host's buffers on every port; a test leaves some
// unconnected. Renders an impulse on both inputs, the given events arriving
// with the first block.
class HostedLv2
{
public:
    explicit HostedLv2 (const direct::BlockLengthOption& blockLength = {}) : plugin (loadLv2 (blockLength)) {}

    void connectEverything()
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            plugin->connect (lv2Ports().audioIn[channel], input[channel].data());
            plugin->connect (lv2Ports().audioOut[channel], output[channel].data());
        }
        plugin->connect (lv2Ports().eventsIn, eventsIn.data());
        plugin->connect (lv2Ports().eventsOut, eventsOut.data());
        plugin->activate();
    }

    using Audio = std::array<std::vector<float>, 2>;

    // silentInputs: inputs the impulse is not played into.
    Audio render (const Bytes& firstEvents, int blocks, std::array<bool, 2> silentInputs = {})
    {
        Audio result;
        const Bytes empty = Sequence (*plugin).atom();
        for (int b = 0; b < blocks; ++b)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                std::fill (input[channel].begin(), input[channel].end(), 0.0f);
                input[channel][0] = (b == 0 && ! silentInputs[channel]) ? 1.0f : 0.0f;
            }
            const auto& events = b == 0 ? firstEvents : empty;
            std::memcpy (eventsIn.data(), events.data(), std::min (events.size(), eventsIn.size() * sizeof (uint64_t)));
            // An output's atom.size is its capacity, as hosts set it.
            eventsOut[0] = (eventsOut.size() - 1) * sizeof (uint64_t);
            plugin->run (blockFrames);
            for (int channel = 0; channel < 2; ++channel)
                result[channel].insert (result[channel].end(), output[channel].begin(), output[channel].end());
        }
        return result;
    }

    // The parameter values of the saved state, by ID.
    std::map<juce::String, double> parameters()
    {
        const auto values = plugin->save();
        const auto found = values.find (std::string (VARNELLE_LV2_URI) + ":StateString");
        if (found == values.end())
            return {};
        juce::MemoryBlock blob;
        blob.fromBase64Encoding (juce::String (found->second.bytes.data()));
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
        std::map<juce::String, double> result;
        if (xml != nullptr)
            for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                result[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
        return result;
    }

    std::unique_ptr<direct::Lv2Plugin> plugin;
    std::array<std::vector<float>, 2> input { std::vector<float> (blockFrames), std::vector<float> (blockFrames) };
    std::array<std::vector<float>, 2> output { std::vector<float> (blockFrames), std::vector<float> (blockFrames) };
    // Twice the declared size, so that a row can hold events beyond it.
    std::vector<uint64_t> eventsIn = std::vector<uint64_t> (2 * lv2Ports().eventBytes / sizeof (uint64_t), 0);
    std::vector<uint64_t> eventsOut = std::vector<uint64_t> (lv2Ports().eventBytes / sizeof (uint64_t), 0);
};

// A call that never returns hangs the host: the test program ends with a
// message instead of stalling.
template <typename Call>
void returnsWithinSeconds (const std::string& what, Call&& call)
{
    std::atomic<bool> returned { false };
    std::thread watchdog ([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (! returned.load())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                std::fprintf (stderr, "%s: the call has not returned in 20 s, it hangs\n", what.c_str());
                std::_Exit (1);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });
    call();
    returned.store (true);
    watchdog.join();
}
} // namespace

// The layer in front of the framework numbers the audio ports as the
// framework does; the description a host reads agrees.
TEST (Lv2HostMisuse, TheDescriptionGivesThePortsAHostConnects)
{
    EXPECT_EQ (lv2Ports().audioIn, (std::array<uint32_t, 2> { 0, 1 }));
    EXPECT_EQ (lv2Ports().audioOut, (std::array<uint32_t, 2> { 2, 3 }));
    EXPECT_GE (lv2Ports().eventBytes, 1024u);
}

// Each row: what the host writes into the atom input, and the good events
// among them the plug-in still gets (what a reference instance is sent).
// Good events set TIME before the damage and REPEATS after it. Each instance
// has its host's own URI map, so the events are written for each.
TEST (Lv2HostMisuse, DamagedEventsAreLeftOutAndTheAudioPlaysOn)
{
    using Plugin = direct::Lv2Plugin;
    const auto before = [] (Plugin& p) { return Sequence (p).set ("time", 420.0f); };
    const auto withEcho = [&] (Plugin& p) { return before (p).set ("echo", 70.0f).atom(); };
    const auto damagedObject = [&] (Plugin& p, const char* type, const Bytes& body) {
        return before (p).event (type, body).set ("echo", 70.0f).atom();
    };
    const auto cutPatchSet = [] (Plugin& p, long bodyBytes) {
        const auto whole = Sequence::patchSet (p, "mix", 90.0f);
        return Bytes (whole.begin(), whole.begin() + bodyBytes);
    };

    const struct
    {
        const char* what;
        std::function<Bytes (Plugin&)> damaged, good;
    } rows[] = {
        { "sequence size 0x7fffff00, beyond the port buffer", [&] (Plugin& p) { return before (p).atom (0x7fffff00u); },
          [&] (Plugin& p) { return before (p).atom(); } },
        { "event body size 0x7fffff00",
          [&] (Plugin& p) { return before (p).event (LV2_ATOM__Object, Sequence::patchSet (p, "mix", 90.0f), 0x7fffff00u).set ("echo", 70.0f).atom(); },
          [&] (Plugin& p) { return before (p).atom(); } },
        { "patch:Set value size 0xfffffff0",
          [&] (Plugin& p) { return damagedObject (p, LV2_ATOM__Object, Sequence::patchSet (p, "mix", 90.0f, 0xfffffff0u)); }, withEcho },
        { "object shorter than its own header", [&] (Plugin& p) { return damagedObject (p, LV2_ATOM__Object, cutPatchSet (p, 4)); }, withEcho },
        { "object ending inside a property header", [&] (Plugin& p) { return damagedObject (p, LV2_ATOM__Object, cutPatchSet (p, 16)); },
          withEcho },
        { "patch:subject a URID of size 0",
          [&] (Plugin& p) {
              return damagedObject (p, LV2_ATOM__Object, Sequence::object (p, LV2_PATCH__Set, { { LV2_PATCH__subject, LV2_ATOM__URID, {}, {} } }));
          },
          withEcho },
        { "a blank object of size 0", [&] (Plugin& p) { return damagedObject (p, LV2_ATOM__Blank, {}); }, withEcho },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        HostedLv2 damaged, reference;
        ASSERT_TRUE (damaged.plugin->hasInstance() && reference.plugin->hasInstance());
        damaged.connectEverything();
        reference.connectEverything();

        HostedLv2::Audio heard;
        const auto events = row.damaged (*damaged.plugin);
        returnsWithinSeconds (row.what, [&] { heard = damaged.render (events, 40); });
        const auto expected = reference.render (row.good (*reference.plugin), 40);
        EXPECT_EQ (heard, expected);
        EXPECT_EQ (damaged.parameters(), reference.parameters());
        EXPECT_EQ (damaged.parameters()["time"], 420.0);
        // The echo is heard: repeats after the first quarter second.
        float loudestRepeat = 0.0f;
        for (auto i = static_cast<size_t> (0.25 * 48000.0); i < heard[0].size(); ++i)
            loudestRepeat = std::max (loudestRepeat, std::abs (heard[0][i]));
        EXPECT_GT (loudestRepeat, 0.01f);
    }
}

// A host that honours rsz:minimumSize gives the atom input at least that
// many bytes; a sequence said to be longer is read that far and no further.
TEST (Lv2HostMisuse, TheAtomInputIsReadAsFarAsItsDeclaredSize)
{
    HostedLv2 host;
    ASSERT_TRUE (host.plugin->hasInstance());
    host.connectEverything();

    Sequence events (*host.plugin);
    const auto eventBytes = sizeof (LV2_Atom_Event) + Sequence::patchSet (*host.plugin, "mix", 40.0f).size();
    size_t used = sizeof (LV2_Atom_Sequence);
    while (used + 2 * eventBytes <= lv2Ports().eventBytes)
    {
        events.set ("mix", 40.0f);
        used += eventBytes;
    }
    // The last event that fits, then one beyond the declared size.
    events.set ("echo", 77.0f);
    events.set ("width", 13.0f);
    host.render (events.atom(), 1);

    const auto values = host.parameters();
    EXPECT_EQ (values.at ("mix"), 40.0);
    EXPECT_EQ (values.at ("echo"), 77.0);
    EXPECT_EQ (values.at ("width"), 50.0);
}

// Each row leaves some ports unconnected (null, or never connected at all).
// The outputs the host did connect carry what a host that connected silence
// (and a scratch output) there would hear.
TEST (Lv2HostMisuse, UnconnectedPortsGiveNoOutputThere)
{
    const auto& ports = lv2Ports();
    const struct
    {
        const char* what;
        std::vector<uint32_t> nullPorts;
        std::array<bool, 2> silentInputs;
    } rows[] = {
        { "left audio input null", { ports.audioIn[0] }, { true, false } },
        { "both audio inputs null", { ports.audioIn[0], ports.audioIn[1] }, { true, true } },
        { "right audio output null", { ports.audioOut[1] }, {} },
        { "atom input null", { ports.eventsIn }, {} },
        { "atom output null", { ports.eventsOut }, {} },
        { "every port null", { ports.audioIn[0], ports.audioIn[1], ports.audioOut[0], ports.audioOut[1], ports.eventsIn, ports.eventsOut }, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        HostedLv2 host, reference;
        ASSERT_TRUE (host.plugin->hasInstance() && reference.plugin->hasInstance());
        host.connectEverything();
        reference.connectEverything();
        for (const auto port : row.nullPorts)
            host.plugin->connect (port, nullptr);

        const auto events = Sequence (*host.plugin).set ("time", 200.0f).atom();
        HostedLv2::Audio heard;
        returnsWithinSeconds (row.what, [&] { heard = host.render (events, 20); });
        const bool eventsReach = std::find (row.nullPorts.begin(), row.nullPorts.end(), ports.eventsIn) == row.nullPorts.end();
        auto referenceEvents = Sequence (*reference.plugin);
        if (eventsReach)
            referenceEvents.set ("time", 200.0f);
        const auto expected = reference.render (referenceEvents.atom(), 20, row.silentInputs);
        for (int channel = 0; channel < 2; ++channel)
            if (std::find (row.nullPorts.begin(), row.nullPorts.end(), ports.audioOut[channel]) == row.nullPorts.end())
            {
                EXPECT_EQ (heard[channel], expected[channel]) << "channel " << channel;
            }
        EXPECT_EQ (host.parameters()["time"], eventsReach ? 200.0 : 300.0);
    }

    // A host that never connects a port at all.
    HostedLv2 unconnected;
    ASSERT_TRUE (unconnected.plugin->hasInstance());
    returnsWithinSeconds ("never connected", [&] { unconnected.plugin->run (blockFrames); });
}

// Stand-in buffers hold one block of the promised length: a longer block
// with a port unconnected is silence on the outputs that are.
// A run longer than the promised block length (or longer than the plug-in's
// own, for a host that promised none) reaches the framework in pieces: it
// sounds as the same audio in runs of the promised length, also with an
// input unconnected (a silent one of the plug-in's, one block long).
TEST (Lv2HostMisuse, ARunLongerThanPromisedIsProcessedInPieces)
{
    const struct
    {
        const char* what;
        direct::HostFeatures features;
        int longRun, shortRun;
    } rows[] = {
        { "four promised blocks at once", {}, 4 * blockFrames, blockFrames },
        { "no options, no bounded length, no map: the plug-in's own length", { false, false, false }, 10000, blockFrames },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        std::array<std::array<std::vector<float>, 2>, 2> outputs;
        for (const int runLength : { row.longRun, row.shortRun })
        {
            auto plugin = loadLv2 ({}, row.features);
            ASSERT_TRUE (plugin->hasInstance());
            std::vector<float> input (static_cast<size_t> (row.longRun), 0.0f);
            input[0] = 1.0f;
            auto& output = outputs[runLength == row.longRun ? 0 : 1];
            for (auto& channel : output)
                channel.assign (static_cast<size_t> (row.longRun), 0.5f);
            plugin->activate();
            for (int from = 0; from < row.longRun; from += runLength)
            {
                plugin->connect (lv2Ports().audioIn[1], input.data() + from);
                for (int channel = 0; channel < 2; ++channel)
                    plugin->connect (lv2Ports().audioOut[channel], output[channel].data() + from);
                returnsWithinSeconds ("run", [&] { plugin->run (std::min (runLength, row.longRun - from)); });
            }
        }
        EXPECT_EQ (outputs[0], outputs[1]);
        EXPECT_GT (*std::max_element (outputs[0][1].begin(), outputs[0][1].end()), 0.1f);
    }
}

TEST (Lv2HostMisuse, AnAbsurdMaximumBlockLengthMakesNoInstance)
{
    using direct::bytesOf;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        direct::BlockLengthOption option;
        bool instance;
    } rows[] = {
        { "512 as atom:Int", { LV2_ATOM__Int, bytesOf (int32_t (512)) }, true },
        { "4096 as atom:Long", { LV2_ATOM__Long, bytesOf (int64_t (4096)) }, true },
        { "8192 as atom:Double", { LV2_ATOM__Double, bytesOf (8192.0) }, true },
        { "2^20, the longest", { LV2_ATOM__Int, bytesOf (int32_t (1 << 20)) }, true },
        { "-1", { LV2_ATOM__Int, bytesOf (int32_t (-1)) }, false },
        { "2^31 as atom:Long", { LV2_ATOM__Long, bytesOf (int64_t (1) << 31) }, false },
        { "2^31 - 1", { LV2_ATOM__Int, bytesOf (std::numeric_limits<int32_t>::max()) }, false },
        { "2^20 + 1", { LV2_ATOM__Int, bytesOf (int32_t ((1 << 20) + 1)) }, false },
        { "NaN as atom:Float", { LV2_ATOM__Float, bytesOf (nan) }, false },
        { "1e12 as atom:Double", { LV2_ATOM__Double, bytesOf (1.0e12) }, false },
        // A length that cannot be read promises nothing: the plug-in's own
        // applies, and longer runs are cut to it.
        { "an atom:Int of 2 bytes", { LV2_ATOM__Int, { 0, 2 } }, true },
    };
    for (const auto& row : rows)
    {
        auto plugin = loadLv2 (row.option);
        EXPECT_EQ (plugin->hasInstance(), row.instance) << row.what;
    }
}

TEST (Lv2HostMisuse, SaveAnswersTheStoresFailure)
{
    auto plugin = loadLv2();
    ASSERT_TRUE (plugin->isLoaded());
    for (const auto answer : { LV2_STATE_ERR_UNKNOWN, LV2_STATE_ERR_NO_SPACE, LV2_STATE_ERR_BAD_FLAGS })
        EXPECT_EQ (plugin->saveStatus (answer), answer);
    EXPECT_EQ (plugin->saveWithoutStore(), LV2_STATE_ERR_UNKNOWN);
    EXPECT_EQ (plugin->saveStatus (LV2_STATE_SUCCESS), LV2_STATE_SUCCESS);
}
