/*
 * Pins down what a host sees of the processor's parameters: order, IDs, names, ranges, steps,
 * defaults and display texts. The first test walks the processor's list alongside parameterTable,
 * row by row, so a parameter that is added, removed or moved needs the same change in the table.
 * The other two check text formatting, rounding to steps and the logarithmic scale of the filter
 * corners.
 */
#include "ProcessorHarness.h"
#include "engine/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
// Values are in the parameter's own units, not normalised.
struct ParameterCase
{
    const char* id;
    const char* name;
    float min, max, defaultValue;
    float step;              // 0: continuous
    const char* defaultText; // as the host shows it
};

// The host-facing contract of every parameter, in the order the host lists them.
const ParameterCase parameterTable[] = {
    { ID::time, "TIME", 80, 800, 300, 1, "300" },
    { ID::echo, "REPEATS", 0, 100, 50, 0.1f, "50.0" },
    { ID::mix, "DRY/WET", 0, 100, 30, 0.1f, "30.0" },
    { ID::pingPong, "PING PONG", 0, 1, 0, 1, "Off" },
    { ID::memory, "MEMORY", 0, 100, 0, 0.1f, "0.0" },
    { ID::burn, "BURN", 0, 100, 0, 0.1f, "0.0" },
    { ID::sync, "SYNC", 0, 8, 0, 1, "FREE" },
    { ID::glideDown, "GLIDE DOWN", 0, 1, 0, 1, "Off" },
    { ID::glideUp, "GLIDE UP", 0, 1, 0, 1, "Off" },
    { ID::glideDown2, "GLIDE DOWN TWO", 0, 1, 0, 1, "Off" },
    { ID::glideDown3, "GLIDE DOWN THREE", 0, 1, 0, 1, "Off" },
    { ID::glideUp2, "GLIDE UP TWO", 0, 1, 0, 1, "Off" },
    { ID::glideUp3, "GLIDE UP THREE", 0, 1, 0, 1, "Off" },
    { ID::output, "OUTPUT", -24, 6, 0, 0.1f, "0.0" },
    { ID::filterHp, "FILTER HIGH PASS", 20, 20000, 20, 0, "20.0000000" },
    { ID::filterLp, "FILTER LOW PASS", 20, 20000, 20000, 0, "20000.0000000" },
    { ID::width, "WIDTH", 0, 100, 50, 0.1f, "50.0" },
    { ID::squish, "SQUISH", 0, 3, 0, 1, "OFF" },
    { ID::jumpVol, "Jump Vol", 0, 100, 100, 0.1f, "100.0" },
};
} // namespace

TEST (Parameters, NineteenInTableOrderWithNamesRangesDefaultsAndTexts)
{
    CorvaneProcessor processor;
    const auto& list = processor.getParameters();
    // Stops the test on a mismatch, because the loop below indexes both the list and the table up
    // to 19.
    ASSERT_EQ (list.size(), 19);

    for (int i = 0; i < 19; ++i)
    {
        const auto& expected = parameterTable[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (parameter, nullptr);
        // Adds the parameter's ID to any failure in this pass of the loop, since the checks
        // themselves do not name it.
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        // The 100 is a length limit, longer than any name in the table, so nothing is cut off.
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_TRUE (parameter->getLabel().isEmpty());

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.min);
        EXPECT_FLOAT_EQ (range.end, expected.max);
        EXPECT_FLOAT_EQ (range.interval, expected.step);
        // The default is reported as a 0 to 1 value and must be converted before it can be
        // compared with the table. The next check confirms that a new processor really starts
        // there.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (*processor.parameters.getRawParameterValue (expected.id), expected.defaultValue);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText);
    }
}

TEST (Parameters, DisplayTextsAndSteps)
{
    CorvaneProcessor processor;
    // Formats a value without setting it: the plain value is normalised and passed to getText, so
    // the parameter keeps its current state.
    auto text = [&] (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->getText (parameter->convertTo0to1 (value), 100);
    };
    EXPECT_EQ (text (ID::output, -24.0f), "-24.0");
    EXPECT_EQ (text (ID::output, 6.0f), "6.0");
    EXPECT_EQ (text (ID::sync, 4.0f), "1/8 D");
    EXPECT_EQ (text (ID::sync, 8.0f), "1/16 D");
    EXPECT_EQ (text (ID::squish, 3.0f), "SQUASH");
    EXPECT_EQ (text (ID::pingPong, 1.0f), "On");

    // "time" takes whole milliseconds, percentages tenths.
    harness::setParameter (processor, ID::time, 123.4f);
    // A step of 1 rounds 123.4 to 123. For the repeats a step of 0.1 turns 33.33 into 33.3,
    // compared with a tolerance because a float cannot hold 33.3 exactly.
    EXPECT_FLOAT_EQ (*processor.parameters.getRawParameterValue (ID::time), 123.0f);
    harness::setParameter (processor, ID::echo, 33.33f);
    EXPECT_NEAR (*processor.parameters.getRawParameterValue (ID::echo), 33.3f, 1e-4f);
}

TEST (Parameters, FilterCornersUseALogarithmicScale)
{
    CorvaneProcessor processor;
    for (const char* id : { ID::filterHp, ID::filterLp })
    {
        auto* parameter = processor.parameters.getParameter (id);
        // Position p stands for 20 * 1000^p, so the middle is 632.46 Hz, the geometric mean of 20
        // and 20000. Backwards, 1000 Hz is 50 times the lower end: log (50) / log (1000) = 0.5663.
        EXPECT_NEAR (parameter->convertFrom0to1 (0.5f), 20.0f * std::sqrt (1000.0f), 0.01f);
        EXPECT_NEAR (parameter->convertTo0to1 (1000.0f), std::log (50.0f) / std::log (1000.0f), 1e-5f);
        // Repeats the check against a plain number, so it does not rest on the formula alone.
        EXPECT_NEAR (parameter->convertTo0to1 (1000.0f), 0.566f, 0.001f);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (0.0f), 20.0f);
        EXPECT_NEAR (parameter->convertFrom0to1 (1.0f), 20000.0f, 0.01f);
    }
}
