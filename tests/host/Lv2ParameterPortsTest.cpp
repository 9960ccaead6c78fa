// The translation between the parameters' control ports and the framework's
// parameter messages, driven as the LV2 entry point drives it: the host's
// port values before each run, the framework's atom output after it, the
// editor's idle call in between.

#include "formats/Lv2ParameterPorts.h"

// The library's header trips -Wparentheses in C++ with its own iteration
// macros.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/patch/patch.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockFrames = 512;
constexpr size_t timeParameter = 0, syncParameter = 6;

class PortsFixture : public ::testing::Test
{
protected:
    PortsFixture()
    {
        values.fill (0.0f);
        for (size_t parameter = 0; parameter < Lv2ParameterPorts::count; ++parameter)
            ports.connect (parameter, &values[parameter]);
    }

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = *static_cast<std::map<std::string, LV2_URID>*> (handle);
        return uris.emplace (uri, static_cast<LV2_URID> (uris.size() + 1)).first->second;
    }
    LV2_URID urid (const std::string& uri) { return map (&uris, uri.c_str()); }

    // The moves of one run, as parameter ID -> value.
    std::map<std::string, float> run()
    {
        std::array<ParameterSet, Lv2ParameterPorts::count> sets {};
        const auto moves = ports.moved (sets, blockFrames);
        std::map<std::string, float> result;
        for (size_t i = 0; i < moves; ++i)
            for (size_t parameter = 0; parameter < Lv2ParameterPorts::count; ++parameter)
                if (sets[i].property == urid (std::string ("urn:varnelle:") + ID::all[parameter]))
                    result[ID::all[parameter]] = sets[i].value;
        return result;
    }

    // One message of the framework's atom output: a patch:Set of property
    // to value (a float, or an int where a row says so), or an object of
    // another type with no properties.
    struct Message
    {
        std::string property;
        float value = 0.0f;
        bool valueAsInt = false;
        const char* otype = LV2_PATCH__Set;
    };
    static Message set (size_t parameter, float value) { return { std::string ("urn:varnelle:") + ID::all[parameter], value }; }

    // The framework's output after a run, as its forge writes it: it
    // reports the parameters that changed other than by the host. Returns
    // the messages left in it for the host, as "otype property".
    std::vector<std::string> report (const std::vector<Message>& messages)
    {
        std::vector<uint8_t> buffer (4096);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &uridMap);
        lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& message : messages)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urid (message.otype));
            if (! message.property.empty())
            {
                lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urid (message.property));
                lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
                if (message.valueAsInt)
                    lv2_atom_forge_int (&forge, static_cast<int32_t> (message.value));
                else
                    lv2_atom_forge_float (&forge, message.value);
            }
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        auto* output = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
        ports.takeReportsFrom (output);

        std::vector<std::string> left;
        for (auto* event = lv2_atom_sequence_begin (&output->body); ! lv2_atom_sequence_is_end (&output->body, output->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            const LV2_Atom_URID* property = nullptr;
            lv2_atom_object_get (object, urid (LV2_PATCH__property), &property, 0);
            left.push_back (uriOf (object->body.otype) + " " + (property != nullptr ? uriOf (property->body) : ""));
        }
        return left;
    }

    std::string uriOf (LV2_URID id) const
    {
        for (const auto& [uri, mapped] : uris)
            if (mapped == id)
                return uri;
        return "?";
    }

    // What the editor's idle call writes to the host's ports.
    std::map<size_t, float> idle()
    {
        std::map<size_t, float> written;
        ports.takeReported ([&] (size_t parameter, float value) { written[parameter] = value; });
        return written;
    }

    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map uridMap { &uris, map };
    Lv2ParameterPorts ports { uridMap, "urn:varnelle", ":", sampleRate };
    std::array<float, Lv2ParameterPorts::count> values {};
};
} // namespace

TEST_F (PortsFixture, TheFirstRunSetsEveryPortThenOnlyThoseTheHostMoves)
{
    values[timeParameter] = 420.0f;
    EXPECT_EQ (run().size(), Lv2ParameterPorts::count);
    EXPECT_TRUE (run().empty());

    values[timeParameter] = 500.0f;
    values[syncParameter] = 3.0f;
    EXPECT_EQ (run(), (std::map<std::string, float> { { ID::time, 500.0f }, { ID::sync, 3.0f } }));
    EXPECT_TRUE (run().empty());
}

TEST_F (PortsFixture, ValuesThatAreNoNumberMoveNothing)
{
    run();
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        values[timeParameter] = bad;
        EXPECT_TRUE (run().empty()) << bad;
    }
    values[timeParameter] = 300.0f;
    EXPECT_EQ (run(), (std::map<std::string, float> { { ID::time, 300.0f } }));
}

// A state saved before the ports existed (no mark) stands against the
// ports as they are, also ports the host sets before it restores; only a
// port moved after the restore sets its parameter, even before a run.
TEST_F (PortsFixture, AnUnmarkedStateStandsAgainstThePortsAsTheyAre)
{
    values[timeParameter] = 600.0f;
    run();
    values[timeParameter] = 250.0f;
    ports.afterRestore (false);
    EXPECT_TRUE (run().empty());
    values[timeParameter] = 400.0f;
    EXPECT_EQ (run(), (std::map<std::string, float> { { ID::time, 400.0f } }));

    ports.afterRestore (false);
    values[syncParameter] = 5.0f;
    EXPECT_EQ (run(), (std::map<std::string, float> { { ID::sync, 5.0f } }));

    // Ports connected only after the restore: as they are when connected.
    ports.connect (timeParameter, nullptr);
    ports.afterRestore (false);
    values[timeParameter] = 700.0f;
    ports.connect (timeParameter, &values[timeParameter]);
    EXPECT_TRUE (run().empty());
    values[timeParameter] = 710.0f;
    EXPECT_EQ (run(), (std::map<std::string, float> { { ID::time, 710.0f } }));
}

// A state saved with its port values (the mark): the ports set every
// parameter at the next run, those the host set after the restore too (a
// preset, then a user's own setting over it).
TEST_F (PortsFixture, AMarkedStateLetsThePortsSetEveryParameter)
{
    run();
    ports.afterRestore (true);
    values[syncParameter] = 0.0f;
    EXPECT_EQ (run().size(), Lv2ParameterPorts::count);
    EXPECT_TRUE (run().empty());
}

// A drag in the editor: the framework reports 300, 310, 320 on three runs;
// the idle call writes each to the host's port, and the host's port follows
// a run or two behind. Those echoes never set the parameter back.
TEST_F (PortsFixture, TheEditorsValuesReachThePortsAndTheirEchoesSetNothing)
{
    run();
    report ({ set (timeParameter, 300.0f) });
    EXPECT_EQ (idle(), (std::map<size_t, float> { { timeParameter, 300.0f } }));
    report ({ set (timeParameter, 310.0f) });
    report ({ set (timeParameter, 320.0f), set (syncParameter, 2.0f) });
    // Written once each, the latest value.
    EXPECT_EQ (idle(), (std::map<size_t, float> { { timeParameter, 320.0f }, { syncParameter, 2.0f } }));
    EXPECT_TRUE (idle().empty());

    for (const float echo : { 300.0f, 310.0f, 320.0f })
    {
        values[timeParameter] = echo;
        EXPECT_TRUE (run().empty()) << echo;
    }

    // Once the editor has been still for longer than the echo window, the
    // host's moves set the parameter again, to any value.
    for (uint32_t frames = 0; frames < Lv2ParameterPorts::echoWindowSeconds * sampleRate; frames += blockFrames)
        run();
    values[timeParameter] = 300.0f;
    EXPECT_EQ (run(), (std::map<std::string, float> { { ID::time, 300.0f } }));
}

// The host is never told of the parameters as properties: their messages
// leave the output, everything else stays for the host in its order.
TEST_F (PortsFixture, OnlyTheParametersMessagesAreTakenOutOfTheOutput)
{
    // Between reports of the parameters: a patch:Set of a property that is
    // none of them, one whose value is no float, and a state-changed notice.
    const auto left = report ({ set (timeParameter, 250.0f), { "urn:varnelle:nothing", 1.0f }, set (syncParameter, 1.0f),
                                { "urn:varnelle:time", 500.0f, true },
                                { "", 0.0f, false, "http://lv2plug.in/ns/ext/state#StateChanged" }, set (1, 40.0f) });
    EXPECT_EQ (left, (std::vector<std::string> { LV2_PATCH__Set " urn:varnelle:nothing", LV2_PATCH__Set " urn:varnelle:time",
                                                 "http://lv2plug.in/ns/ext/state#StateChanged " }));
    EXPECT_EQ (idle(), (std::map<size_t, float> { { timeParameter, 250.0f }, { 1, 40.0f }, { syncParameter, 1.0f } }));

    EXPECT_TRUE (report ({}).empty());
    ports.takeReportsFrom (nullptr);
    EXPECT_TRUE (idle().empty());
}
