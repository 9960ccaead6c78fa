/*
 * Checks the factory preset table at three depths: as the model lists it, as the processor's
 * parameters after a preset is applied, and as audio rendered with it. The first two use a fixture
 * whose model loads its presets before each test, and compare against factoryPresets or against
 * values written out by hand. The render test runs once per table index with a processor of its
 * own, feeding it a sweep that is built once and shared. Table order matters throughout, because
 * an index into factoryPresets is also used as the model's position.
 */
#include "StateTestSupport.h"

#include "state/PresetBarModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
// GoogleTest builds a new fixture for each test, so no parameter change carries over. The model
// works on processor, so processor is declared first and destroyed after it.
struct FactoryFixture : ::testing::Test
{
    TempFolder temp;
    CorvaneProcessor processor;
    PresetBarModel model { processor, temp.file ("UserPresets.xml") };

    void SetUp() override { model.loadPresets(); }

    // Matches the whole name, number included, and gives -1 when nothing matches; apply passes
    // that on unchecked, so names must be spelt exactly as in the table.
    int positionOf (const juce::String& name) const
    {
        const auto& presets = model.getPresets();
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == name)
                return static_cast<int> (i);
        return -1;
    }

    void apply (const juce::String& name) { model.applyPreset (positionOf (name)); }
};
} // namespace

TEST_F (FactoryFixture, SeedingListsTheTableInOrder)
{
    const auto& presets = model.getPresets();
    // An assertion rather than an expectation, because the loop below uses the same index on
    // factoryPresets.
    ASSERT_EQ (presets.size(), 37u);
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_TRUE (presets[i].isFactory);
        EXPECT_EQ (presets[i].name, factoryPresets[i].name);
        EXPECT_EQ (presets[i].values, factoryPresets[i].values);
        EXPECT_EQ (presets[i].lastSyncDivision, factoryPresets[i].lastSyncDivision);
        EXPECT_EQ (presets[i].squish, factoryPresets[i].squish);
        EXPECT_EQ (presets[i].jumpVol, 100.0f);
    }
    EXPECT_EQ (presets.front().name, "01 HELLO POND");
    EXPECT_EQ (presets.back().name, "37 LAST LIGHT ON THE POND");
}

TEST_F (FactoryFixture, EveryFactoryPresetSetsAllNineteenParameters)
{
    for (size_t i = 0; i < factoryPresets.size(); ++i)
    {
        const auto& row = factoryPresets[i];
        // Moved off 100 so that the jumpVol check below can pass only if applying the preset
        // writes it.
        set (processor, ID::jumpVol, 40.0f);
        set (processor, ID::output, -6.0f);
        model.applyPreset (static_cast<int> (i));

        for (int k = 0; k < presetCoreCount; ++k)
            EXPECT_NEAR (value (processor, presetCoreIds[k]), row.values[static_cast<size_t> (k)], 1e-3f) << row.name << " " << presetCoreIds[k];
        EXPECT_EQ (value (processor, ID::squish), static_cast<float> (row.squish)) << row.name;
        EXPECT_NEAR (value (processor, ID::width), row.width, 1e-3f) << row.name;
        // The filter tolerances are relative because the range is wide: 20 allows an error of
        // 0.002, 20000 an error of 2.
        EXPECT_NEAR (value (processor, ID::filterHp), row.filterHp, row.filterHp * 1e-4f) << row.name;
        EXPECT_NEAR (value (processor, ID::filterLp), row.filterLp, row.filterLp * 1e-4f) << row.name;
        EXPECT_EQ (value (processor, ID::jumpVol), 100.0f) << row.name;
        EXPECT_EQ (processor.lastSyncDivision.load(), row.lastSyncDivision) << row.name;
        EXPECT_EQ (currentPresetName (processor), row.name);
    }
}

TEST_F (FactoryFixture, NamedPresetsSetWhatTheirRowsSay)
{
    apply ("35 OPEN SKY");
    EXPECT_EQ (value (processor, ID::squish), 0.0f);
    EXPECT_EQ (value (processor, ID::memory), 0.0f);
    EXPECT_EQ (value (processor, ID::burn), 0.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::filterHp), 20.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::filterLp), 20000.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::width), 100.0f);
    EXPECT_EQ (value (processor, ID::sync), 5.0f);

    // OPEN SKY has just set sync to 5, the same number expected after PAPER SLAP. Planting 7 first
    // shows that the 5 comes from the preset and is not left over.
    processor.lastSyncDivision.exchange (7);
    apply ("02 PAPER SLAP");
    EXPECT_EQ (value (processor, ID::sync), 0.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::time), 95.0f);
    EXPECT_EQ (processor.lastSyncDivision.load(), 5);

    apply ("07 DOTTED POSTCARD");
    EXPECT_EQ (value (processor, ID::sync), 8.0f);
    EXPECT_EQ (processor.lastSyncDivision.load(), 8);

    apply ("32 GHOST NOTEBOOK");
    EXPECT_EQ (value (processor, ID::echo), 0.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::memory), 100.0f);
    EXPECT_EQ (currentPresetName (processor), "32 GHOST NOTEBOOK");
}

namespace
{
constexpr double renderRate = 48000.0;
constexpr int renderSeconds = 20;

// A logarithmic sweep from 40 Hz to 12 kHz at 0 dBFS; the right channel runs
// a quarter turn ahead so the width stage has a difference to work on. Made
// once and shared by every preset's test.
const std::vector<float>& sweep (int channel)
{
    // Built by the first call and kept until the program ends, so the returned references stay
    // valid.
    static const auto channels = []
    {
        constexpr int totalSamples = static_cast<int> (renderSeconds * renderRate);
        std::array<std::vector<float>, 2> made { std::vector<float> (totalSamples), std::vector<float> (totalSamples) };
        // Growth rate of the frequency: ln(300) / 20 is about 0.285 per second, which gives 40 Hz
        // at the start, about 693 Hz after 10 s and 12 kHz at 20 s.
        const double rate = std::log (12000.0 / 40.0) / renderSeconds;
        for (int i = 0; i < totalSamples; ++i)
        {
            const double t = i / renderRate;
            // The phase is the integral of 40 * exp (rate * t), not that frequency times t, which
            // would sweep too far.
            const double phase = juce::MathConstants<double>::twoPi * 40.0 * (std::exp (rate * t) - 1.0) / rate;
            made[0][static_cast<size_t> (i)] = static_cast<float> (std::sin (phase));
            made[1][static_cast<size_t> (i)] = static_cast<float> (std::cos (phase));
        }
        return made;
    }();
    return channels[static_cast<size_t> (channel)];
}

// One test per preset, so that a failure names its preset, and a cross build
// running under the emulator, where each preset's 20 s of audio take about
// half a minute, can share the presets out among parallel runs
// (tests/CMakeLists.txt).
struct FactoryRender : ::testing::TestWithParam<size_t>
{
};

// GoogleTest accepts only letters, digits and underscores here, so "01 HELLO POND" becomes
// "01_HELLO_POND". Names must also stay distinct after the replacement.
std::string renderTestName (const ::testing::TestParamInfo<size_t>& info)
{
    std::string name = factoryPresets[info.param].name;
    for (auto& c : name)
        if (! std::isalnum (static_cast<unsigned char> (c)))
            c = '_';
    return name;
}
} // namespace

// Every factory preset, fed 20 s of a full-scale signal, stays finite and
// bounded. The colouring stages are still being tuned, so the bound is
// generous; the peaks are printed for the record.
TEST_P (FactoryRender, FullScaleSweepStaysFiniteAndBounded)
{
    constexpr int blockSize = 512;
    const auto& left = sweep (0);
    const auto& right = sweep (1);
    const int totalSamples = static_cast<int> (left.size());
    const auto& preset = factoryPresets[GetParam()];

    TempFolder temp;
    CorvaneProcessor renderer;
    PresetBarModel presets (renderer, temp.file ("unused.xml"));
    presets.loadPresets();
    presets.applyPreset (static_cast<int> (GetParam()));
    // Stops here if the preset was not applied, since the render would otherwise be reported under
    // the wrong name.
    ASSERT_EQ (currentPresetName (renderer), preset.name);
    renderer.prepareToPlay (renderRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    bool finite = true;
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        // 960000 samples make exactly 1875 blocks of 512; the minimum matters only if the length
        // or block size changes.
        const int n = std::min (blockSize, totalSamples - start);
        // The last argument lets the buffer keep its memory. Old contents need no clearing, as
        // both channels are overwritten in full.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, left.data() + start, n);
        buffer.copyFrom (1, 0, right.data() + start, n);
        renderer.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = buffer.getSample (ch, i);
                // Tracked apart from the peak because std::max keeps the old peak when compared
                // with NaN, so a NaN would not show there. Once false it stays false.
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
    }
    // The floor of 1e-9 keeps the logarithm finite for a silent render, which prints as -180 dBFS.
    std::printf ("[ peak     ] %-28s %.3f (%+.1f dBFS)\n", preset.name, peak, 20.0 * std::log10 (std::max (peak, 1e-9f)));
    EXPECT_TRUE (finite);
    // 4.0 is about 12 dB above full scale.
    EXPECT_LT (peak, 4.0f);
}

// Range excludes its end, so the indices run from 0 to factoryPresetCount - 1.
INSTANTIATE_TEST_SUITE_P (EveryFactoryPreset, FactoryRender, ::testing::Range<size_t> (0, factoryPresetCount), renderTestName);
