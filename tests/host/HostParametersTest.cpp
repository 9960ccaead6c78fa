/*
 * Each test loads its own instance of the built plug-in, wraps the processor in a HostedParameters
 * and compares what that view reports with tables of expected texts, steps and values. Text values
 * go in through set, or a whole preset through apply, and come back through find and currentText,
 * so both directions of the conversion are covered. Raw host positions from 0 to 1 go straight to
 * setValue instead. The plug-in is declared before the view that was built from its processor, so
 * it is destroyed after it.
 */
#include "HostTestSupport.h"
#include "HostedParameters.h"

// The parameters as a DAW lists them, and setting them in their own units.

namespace
{
constexpr int continuous = 0x7fffffff; // the framework's "no steps"

struct ExpectedParameter
{
    const char* id;
    const char* name;
    // Counts positions, not the highest index: a switch has 2, and sync has 9, chosen by the
    // indices 0 to 8.
    int steps;
    // Compared as exact text, so the number of decimals counts: 300 for time but 50.0 for echo.
    const char* defaultText;
};

// Row order is part of the expectation: row i is compared with the plug-in's parameter i, so a
// parameter inserted or moved there needs the same change here.
const ExpectedParameter expectedParameters[] = {
    { "time", "TIME", continuous, "300" },
    { "echo", "REPEATS", continuous, "50.0" },
    { "mix", "DRY/WET", continuous, "30.0" },
    { "pingPong", "PING PONG", 2, "Off" },
    { "memory", "MEMORY", continuous, "0.0" },
    { "burn", "BURN", continuous, "0.0" },
    { "sync", "SYNC", 9, "FREE" },
    { "glideDown", "GLIDE DOWN", 2, "Off" },
    { "glideUp", "GLIDE UP", 2, "Off" },
    { "glideDown2", "GLIDE DOWN TWO", 2, "Off" },
    { "glideDown3", "GLIDE DOWN THREE", 2, "Off" },
    { "glideUp2", "GLIDE UP TWO", 2, "Off" },
    { "glideUp3", "GLIDE UP THREE", 2, "Off" },
    { "output", "OUTPUT", continuous, "0.0" },
    { "filterHp", "FILTER HIGH PASS", continuous, "20.0000000" },
    { "filterLp", "FILTER LOW PASS", continuous, "20000.0000000" },
    { "width", "WIDTH", continuous, "50.0" },
    { "squish", "SQUISH", 4, "OFF" },
    { "jumpVol", "Jump Vol", continuous, "100.0" },
};
} // namespace

TEST (HostParameters, NineteenInTableOrderThenBypass)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    host::HostedParameters parameters (plugin->processor());
    const auto& all = parameters.all();
    // Nineteen table rows plus the bypass. The assertion ends the test on a mismatch, before the
    // loop indexes the list by table row.
    ASSERT_EQ (all.size(), 20u);

    for (size_t i = 0; i < std::size (expectedParameters); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (all[i].id, expected.id);
        EXPECT_EQ (all[i].name, expected.name);
        EXPECT_EQ (all[i].parameter->getNumSteps(), expected.steps);
        EXPECT_EQ (all[i].defaultText(), expected.defaultText);
        // Nothing has been set on this instance yet, so the current value must still read as the
        // default.
        EXPECT_EQ (all[i].currentText(), expected.defaultText);
        EXPECT_TRUE (all[i].parameter->isAutomatable());
    }

    const auto& bypass = all.back();
    EXPECT_EQ (bypass.name, "Bypass");
    // Compares pointers: the last entry must be the very parameter the processor names as its
    // bypass, not just one with that name.
    EXPECT_EQ (bypass.parameter, plugin->processor().getBypassParameter());
    EXPECT_EQ (bypass.currentText(), "Off");
}

TEST (HostParameters, ValuesInOwnUnitsShowThePluginsTexts)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    host::HostedParameters parameters (plugin->processor());

    // Choices can be given by index or by text in either case: for sync, 5 selects 1/4, while 1/8
    // d finds 1/8 D. The numeric rows include both ends of a range, such as 80 for time and -24
    // for output.
    const struct { const char* id; const char* value; const char* text; } cases[] = {
        { "time", "420", "420" },       { "time", "80", "80" },
        { "echo", "62.5", "62.5" },     { "output", "-24", "-24.0" },
        { "sync", "5", "1/4" },         { "sync", "1/8 d", "1/8 D" },
        { "sync", "8", "1/16 D" },      { "squish", "SQUASH", "SQUASH" },
        { "pingPong", "on", "On" },     { "glideUp3", "1", "On" },
        { "width", "0", "0.0" },        { "jumpVol", "100", "100.0" },
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE (juce::String (entry.id) + "=" + entry.value);
        ASSERT_EQ (parameters.set (entry.id, juce::String (entry.value)), "");
        EXPECT_EQ (parameters.find (entry.id)->currentText(), entry.text);
    }

    // The filter corners map logarithmically: 300 Hz comes back as 300 Hz,
    // and the middle of the host's range is 20 * sqrt(1000) Hz.
    ASSERT_EQ (parameters.set ("filterHp", juce::String ("300")), "");
    EXPECT_NEAR (parameters.find ("filterHp")->currentText().getDoubleValue(), 300.0, 0.01);
    // setValue takes the normalised position, not Hz. Halfway along the range from 20 to 20000
    // gives 20 * 1000^0.5, about 632.46 Hz, where a linear mapping would give 10010.
    parameters.find ("filterLp")->parameter->setValue (0.5f);
    EXPECT_NEAR (parameters.find ("filterLp")->currentText().getDoubleValue(), 20.0 * std::sqrt (1000.0), 0.01);
}

TEST (HostParameters, RefusesUnknownIdsAndBadValuesNamingRangeAndValue)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    host::HostedParameters parameters (plugin->processor());

    // The values sit where a loose check would slip: 79.5 is just under the minimum and must not
    // round up to 80, 4OO is spelt with letters, nan compares false against both limits, 9 is one
    // past the last sync index, and 2.5 lies between two choices.
    const struct { const char* id; const char* value; const char* mentions[3]; } cases[] = {
        { "tempo", "120", { "\"tempo\"", "--list-params", "" } },
        { "time", "900", { "time", "900", "80 to 800" } },
        { "time", "79.5", { "time", "79.5", "80 to 800" } },
        { "time", "4OO", { "time", "4OO", "80 to 800" } },
        { "time", "", { "time", "80 to 800", "" } },
        { "filterHp", "nan", { "filterHp", "nan", "20 to 20000" } },
        { "output", "7", { "output", "7", "-24 to 6" } },
        { "sync", "9", { "sync", "9", "FREE, 1/32" } },
        { "sync", "2.5", { "sync", "2.5", "0 to 8" } },
        { "sync", "1/64", { "sync", "1/64", "0 to 8" } },
        { "pingPong", "maybe", { "pingPong", "maybe", "Off, On" } },
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE (juce::String (entry.id) + "=" + entry.value);
        // For the time rows this shows that a refused value leaves the parameter alone; for the
        // others, that the refusal does not spill over into time.
        const auto before = parameters.find ("time")->currentText();
        const auto message = parameters.set (entry.id, juce::String (entry.value));
        for (const auto* expected : entry.mentions)
            EXPECT_TRUE (message.contains (expected)) << message;
        EXPECT_EQ (parameters.find ("time")->currentText(), before);
    }
}

TEST (HostParameters, FactoryPresetSetsTheNineteenFromItsRow)
{
    const auto* preset = host::findFactoryPreset ("dub in a jar");
    ASSERT_NE (preset, nullptr);
    EXPECT_STREQ (preset->name, "24 DUB IN A JAR");
    // The name matches in any letter case, with or without its leading number, and both spellings
    // must lead to the same row.
    EXPECT_EQ (host::findFactoryPreset ("24 Dub In A Jar"), preset);
    EXPECT_EQ (host::findFactoryPreset ("no such preset"), nullptr);

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    host::HostedParameters parameters (plugin->processor());
    // Moves jumpVol away from its default of 100 first; otherwise the last check would pass even
    // if apply never touched it.
    ASSERT_EQ (parameters.set ("jumpVol", 20.0), "");
    ASSERT_EQ (parameters.apply (*preset), "");

    for (int core = 0; core < presetCoreCount; ++core)
    {
        const auto* view = parameters.find (presetCoreIds[core]);
        const double value = preset->values[static_cast<size_t> (core)];
        // Continuous values are read back from rounded text, so 0.05 allows half a unit of its
        // single decimal. For the other kinds the preset stores an index into items, and the text
        // must match exactly.
        if (view->kind == host::ParameterKind::continuous)
            EXPECT_NEAR (view->currentText().getDoubleValue(), value, 0.05) << view->id;
        else
            EXPECT_EQ (view->currentText(), view->items[static_cast<int> (value)]) << view->id;
    }
    EXPECT_NEAR (parameters.find ("filterHp")->currentText().getDoubleValue(), preset->filterHp, 0.01);
    EXPECT_NEAR (parameters.find ("filterLp")->currentText().getDoubleValue(), preset->filterLp, 0.1);
    EXPECT_NEAR (parameters.find ("width")->currentText().getDoubleValue(), preset->width, 0.05);
    EXPECT_EQ (parameters.find ("squish")->currentText(), parameters.find ("squish")->items[preset->squish]);
    EXPECT_EQ (parameters.find ("jumpVol")->currentText(), "100.0");
}

// What a validator does with random values: set every switch somewhere
// between off and on, save, restore, scramble, restore again. The host's view
// of a parameter after a restore comes from the plug-in, so it must read what
// the state holds, 0 or 1 (on from 0.5), both times.
TEST (HostParameters, SwitchesSetBetweenOffAndOnReadBackAsStoredAcrossRestores)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->processor();
    host::HostedParameters parameters (instance);
    // The pairs 0.499 and 0.5 pin the threshold from both sides: the first means off, the second
    // on.
    const struct
    {
        const char* id;
        float hostValue, meant;
    } cases[] = {
        { "pingPong", 0.218f, 0.0f },   { "glideDown", 0.87f, 1.0f }, { "glideUp", 0.5f, 1.0f },  { "glideDown2", 0.499f, 0.0f },
        { "glideDown3", 0.668f, 1.0f }, { "glideUp2", 0.13f, 0.0f },  { "glideUp3", 0.93f, 1.0f },
    };
    auto parameter = [&] (const char* id) { return parameters.find (id)->parameter; };

    for (const auto& c : cases)
        parameter (c.id)->setValue (c.hostValue);
    juce::MemoryBlock saved;
    // Saved once, after all seven switches are set; every later restore uses this same block.
    instance.getStateInformation (saved);

    // The comparison is exact: pingPong, set to 0.218, must read 0 after the restore, not 0.218.
    auto restoreAndCheck = [&] (const char* when) {
        instance.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        for (const auto& c : cases)
            EXPECT_EQ (parameter (c.id)->getValue(), c.meant) << c.id << " " << when;
    };
    restoreAndCheck ("after a restore");

    const struct
    {
        const char* name;
        float off, on; // values for the switches meant off and on
    } scrambles[] = { { "scrambled within the same meaning", 0.4f, 0.6f }, { "scrambled to the other meaning", 0.9f, 0.1f } };
    // The first pass keeps each switch's meaning, so a restore that acted only on a change between
    // off and on would leave 0.4 or 0.6 showing. The second reverses it: glideDown, meant on, goes
    // to 0.6 and later to 0.1, and must read 1 after each restore.
    for (const auto& scramble : scrambles)
    {
        for (const auto& c : cases)
            parameter (c.id)->setValue (c.meant > 0.5f ? scramble.on : scramble.off);
        restoreAndCheck (scramble.name);
    }
}
