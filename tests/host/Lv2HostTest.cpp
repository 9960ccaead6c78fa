#include "HostTestSupport.h"
#include "HostedParameters.h"
#include "Lv2Plugins.h"
#include "OfflineRender.h"
#include "engine/ParameterIds.h"

// The LV2 build as an LV2 host sees it, held against the VST3 build.

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> render (host::HostedPlugin& plugin, const juce::AudioBuffer<float>& input,
                                 std::optional<double> bpm = std::nullopt, juce::int64 tailFrames = 0)
{
    host::RenderSettings settings;
    settings.sampleRate = rate;
    settings.bpm = bpm;
    settings.tailFrames = tailFrames;
    return host::renderBuffer (plugin.processor(), input, settings);
}

// The value a parameter shows: a number for continuous ones (each format
// prints numbers its own way), the item text for the others.
void expectSameValue (const host::ParameterView& lv2, const host::ParameterView& vst3)
{
    SCOPED_TRACE (vst3.id);
    ASSERT_EQ (lv2.kind, vst3.kind);
    if (vst3.kind == host::ParameterKind::continuous)
        // The VST3 texts keep one decimal at most for these ranges.
        EXPECT_NEAR (lv2.currentText().getDoubleValue(), vst3.currentText().getDoubleValue(), 0.05);
    else
        EXPECT_EQ (lv2.currentText(), vst3.currentText());
}

// Samples that are not bit for bit equal; every sample differs when the
// lengths or channel counts do.
int countDifferingSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return std::max (a.getNumSamples(), b.getNumSamples()) * std::max (a.getNumChannels(), b.getNumChannels());
    int differing = 0;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            differing += a.getSample (channel, i) != b.getSample (channel, i) ? 1 : 0;
    return differing;
}

const std::pair<const char*, const char*> someSettings[] = {
    { "time", "420" },     { "echo", "62.5" },      { "mix", "80" },        { "sync", "1/8 D" },
    { "pingPong", "on" },  { "filterHp", "300" },   { "filterLp", "4200" }, { "squish", "SQUASH" },
    { "glideUp3", "1" },   { "output", "-24" },     { "width", "0" },       { "jumpVol", "40" },
    { "memory", "12.5" },  { "burn", "33" },
};
} // namespace

TEST (Lv2Host, BundleDeclaresOnePluginThatLooksLikeTheVst3)
{
    juce::String error;
    EXPECT_EQ (host::lv2PluginUrisIn (juce::File (VARNELLE_BUILT_LV2_BUNDLE), error), juce::StringArray (VARNELLE_LV2_URI));
    EXPECT_EQ (error, "");

    auto lv2 = loadBuiltLv2();
    auto vst3 = loadBuiltPlugin();
    ASSERT_TRUE (lv2 != nullptr && vst3 != nullptr);
    EXPECT_EQ (lv2->kind(), host::PluginKind::lv2);

    const auto& description = lv2->description();
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_EQ (description.fileOrIdentifier, VARNELLE_LV2_URI);
    EXPECT_EQ (description.name, "Varnelle");
    EXPECT_EQ (description.manufacturerName, "Ombrin Plugins");
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_FALSE (description.isInstrument);

    auto& processor = lv2->processor();
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    // The VST3's one program does nothing when selected: the LV2 offers no
    // preset for it, only the factory presets.
    for (const auto& name : vst3->programNames())
        EXPECT_FALSE (lv2->programNames().contains (name)) << name;

    // LV2 ports are fixed: stereo only.
    EXPECT_TRUE (lv2->acceptsLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    EXPECT_FALSE (lv2->useChannels (1));
}

TEST (Lv2Host, LoadsAnInstalledPluginByUri)
{
    const auto folder = juce::File (VARNELLE_BUILT_LV2_BUNDLE).getParentDirectory();
    juce::String error;
    {
        ScopedLv2Path path (folder.getFullPathName());
        auto plugin = host::HostedPlugin::load (juce::String (VARNELLE_LV2_URI), error);
        ASSERT_NE (plugin, nullptr) << error;
        EXPECT_EQ (plugin->description().name, "Varnelle");
    }

    const juce::String unknown ("https://ombrin-plugins.example/no-such-effect");
    EXPECT_EQ (host::HostedPlugin::load (unknown, error), nullptr);
    EXPECT_TRUE (error.contains ("no LV2 plug-in " + unknown)) << error;
    EXPECT_TRUE (error.contains ("/usr/lib/lv2")) << error;
}

TEST (Lv2Host, NineteenParametersAsInTheVst3PlusBypass)
{
    auto lv2 = loadBuiltLv2();
    auto vst3 = loadBuiltPlugin();
    ASSERT_TRUE (lv2 != nullptr && vst3 != nullptr);
    host::HostedParameters lv2Parameters (lv2->processor()), vst3Parameters (vst3->processor());
    ASSERT_EQ (lv2Parameters.all().size(), 20u);

    for (const auto* id : ID::all)
    {
        SCOPED_TRACE (id);
        const auto* lv2View = lv2Parameters.find (id);
        const auto* vst3View = vst3Parameters.find (id);
        ASSERT_TRUE (lv2View != nullptr && vst3View != nullptr);
        EXPECT_EQ (lv2View->name, vst3View->name);
        EXPECT_EQ (lv2View->items, vst3View->items);
        EXPECT_EQ (lv2View->minimum, vst3View->minimum);
        EXPECT_EQ (lv2View->maximum, vst3View->maximum);
        EXPECT_TRUE (lv2View->parameter->isAutomatable());
        expectSameValue (*lv2View, *vst3View);
        // It is the control port of that symbol.
        EXPECT_EQ (lv2View->hostId, juce::String ("sym:") + id);
    }

    const auto* bypass = lv2Parameters.find ("enabled");
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->parameter, lv2->processor().getBypassParameter());
    EXPECT_EQ (bypass->name, "Bypass");
}

TEST (Lv2Host, ValuesSetInOwnUnitsReadBackAsInTheVst3)
{
    auto lv2 = loadBuiltLv2();
    auto vst3 = loadBuiltPlugin();
    ASSERT_TRUE (lv2 != nullptr && vst3 != nullptr);
    host::HostedParameters lv2Parameters (lv2->processor()), vst3Parameters (vst3->processor());

    for (const auto& [id, value] : someSettings)
    {
        SCOPED_TRACE (juce::String (id) + "=" + value);
        ASSERT_EQ (lv2Parameters.set (id, juce::String (value)), "");
        ASSERT_EQ (vst3Parameters.set (id, juce::String (value)), "");
        expectSameValue (*lv2Parameters.find (id), *vst3Parameters.find (id));
    }
    // Discrete parameters set by index land on the same item.
    for (const auto* id : { "sync", "squish" })
        for (int index = 0; index < vst3Parameters.find (id)->items.size(); ++index)
        {
            SCOPED_TRACE (juce::String (id) + " " + juce::String (index));
            ASSERT_EQ (lv2Parameters.set (id, static_cast<double> (index)), "");
            ASSERT_EQ (vst3Parameters.set (id, static_cast<double> (index)), "");
            expectSameValue (*lv2Parameters.find (id), *vst3Parameters.find (id));
        }

    const auto refusal = lv2Parameters.set ("time", juce::String ("900"));
    EXPECT_TRUE (refusal.contains ("80 to 800")) << refusal;
}

TEST (Lv2Host, StateSavedThroughTheHostRestoresIntoANewInstance)
{
    auto original = loadBuiltLv2();
    ASSERT_NE (original, nullptr);
    host::HostedParameters parameters (original->processor());
    for (const auto& [id, value] : someSettings)
        ASSERT_EQ (parameters.set (id, juce::String (value)), "");

    // An LV2 state is Turtle text carrying the plug-in's own state blob.
    const auto blob = original->saveState();
    const auto text = blob.toString();
    EXPECT_TRUE (text.contains ("<" VARNELLE_LV2_URI ">")) << text;
    EXPECT_TRUE (text.contains (VARNELLE_LV2_URI ":StateString")) << text;

    auto restored = loadBuiltLv2();
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (restored->restoreState (blob));
    host::HostedParameters restoredParameters (restored->processor());
    for (size_t i = 0; i < parameters.all().size(); ++i)
        EXPECT_EQ (restoredParameters.all()[i].currentText(), parameters.all()[i].currentText()) << parameters.all()[i].id;

    // Data that is not an LV2 state of this plug-in is refused and changes nothing.
    auto vst3 = loadBuiltPlugin();
    ASSERT_NE (vst3, nullptr);
    const juce::String otherUri ("https://example.org/another-effect");
    const juce::MemoryBlock refused[] = {
        vst3->saveState(),
        juce::MemoryBlock ("not a state", 11),
        juce::MemoryBlock {},
        [&] { const auto other = text.replace (VARNELLE_LV2_URI ">", otherUri + ">"); return juce::MemoryBlock (other.toRawUTF8(), other.getNumBytesAsUTF8()); }(),
    };
    for (const auto& data : refused)
        EXPECT_FALSE (restored->restoreState (data)) << data.toString();
    for (size_t i = 0; i < parameters.all().size(); ++i)
        EXPECT_EQ (restoredParameters.all()[i].currentText(), parameters.all()[i].currentText()) << parameters.all()[i].id;
}

TEST (Lv2Host, ImpulseRendersBitForBitAsThroughTheVst3)
{
    auto lv2 = loadBuiltLv2();
    auto vst3 = loadBuiltPlugin();
    ASSERT_TRUE (lv2 != nullptr && vst3 != nullptr);

    const auto input = impulse (2, static_cast<int> (rate));
    const auto throughLv2 = render (*lv2, input, std::nullopt, static_cast<juce::int64> (rate));
    const auto throughVst3 = render (*vst3, input, std::nullopt, static_cast<juce::int64> (rate));
    EXPECT_EQ (countDifferingSamples (throughLv2, throughVst3), 0);
    // And it is the echo, not silence: the first repeat 300 ms on.
    EXPECT_GT (throughLv2.getMagnitude (0, static_cast<int> (0.29 * rate), static_cast<int> (0.02 * rate)), 0.05f);
}

// The framework's LV2 wrapper prepares the plug-in before the host sets its
// parameters; the first block still starts on them, as in the VST3.
TEST (Lv2Host, SettingsMadeBeforeTheFirstBlockRenderBitForBitAsThroughTheVst3)
{
    auto lv2 = loadBuiltLv2();
    auto vst3 = loadBuiltPlugin();
    ASSERT_TRUE (lv2 != nullptr && vst3 != nullptr);
    for (auto* plugin : { lv2.get(), vst3.get() })
    {
        host::HostedParameters parameters (plugin->processor());
        for (const auto& [id, value] : someSettings)
            ASSERT_EQ (parameters.set (id, juce::String (value)), "") << id;
    }

    const auto input = impulse (2, static_cast<int> (rate));
    const auto throughLv2 = render (*lv2, input, 120.0, static_cast<juce::int64> (rate));
    const auto throughVst3 = render (*vst3, input, 120.0, static_cast<juce::int64> (rate));
    EXPECT_EQ (countDifferingSamples (throughLv2, throughVst3), 0);
    EXPECT_GT (throughVst3.getMagnitude (0, input.getNumSamples()), 0.0f);
}

TEST (Lv2Host, PlayHeadTempoReachesThePlugin)
{
    auto plugin = loadBuiltLv2();
    ASSERT_NE (plugin, nullptr);
    host::HostedParameters parameters (plugin->processor());
    ASSERT_EQ (parameters.set ("sync", juce::String ("1/4")), "");

    // A quarter note at 100 BPM. Sync mode crossfades between exact delay
    // times, so the repeat lands on time even though the plug-in hears of
    // the setting only with the first block.
    const auto output = render (*plugin, impulse (2, static_cast<int> (rate)), 100.0);
    EXPECT_NEAR (loudestMs (output, rate, 50.0, 900.0), 600.0, 0.0016 * 600.0 + 1.0);
}
