/*
 * Pins the text forms of a frequency: formatting to at most two decimals, and parsing that yields
 * either hertz limited to 20 to 20000 or nothing.
 */
#include <gtest/gtest.h>

#include "editor/FrequencyText.h"

#include <cmath>
#include <limits>

TEST (FrequencyText, FormatsHertzWithoutTrailingZeros)
{
    struct Case { double hz; const char* text; };
    const Case cases[] = {
        { 20.0, "20 Hz" },
        { 20.0 * std::sqrt (1000.0), "632.46 Hz" },
        { 440.5, "440.5 Hz" },
        { 1000.0, "1000 Hz" },
        { 1500.004, "1500 Hz" },
        { 19999.999, "20000 Hz" },
        { 20000.0, "20000 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatFrequency (c.hz), c.text) << c.hz;

    // The editing form drops the unit and keeps both decimals, so 20 Hz is offered as 20.00.
    EXPECT_EQ (formatFrequencyForEditing (20.0 * std::sqrt (1000.0)), "632.46");
    EXPECT_EQ (formatFrequencyForEditing (20.0), "20.00");
}

TEST (FrequencyText, ParsesHertzAndKilohertzAndLimitsTheRange)
{
    struct Case { const char* text; double hz; };
    // Finite numbers outside the range are limited, not refused: 50k is 50000 Hz and becomes
    // 20000, while -100 and 0 become 20.
    const Case accepted[] = {
        { "1.5 kHz", 1500.0 }, { "1.5khz", 1500.0 }, { " 1.5K ", 1500.0 }, { "1500 Hz", 1500.0 },
        { "\t1500\r\n", 1500.0 }, { "1500HZ", 1500.0 }, { "2 k", 2000.0 }, { "1e3", 1000.0 },
        { "632.46", 632.46 }, { "+440", 440.0 }, { ".5k", 500.0 },
        { "5", 20.0 }, { "50k", 20000.0 }, { "-100", 20.0 }, { "0", 20.0 }, { "1e9", 20000.0 },
    };
    for (const auto& c : accepted)
    {
        const auto hz = parseFrequencyText (c.text);
        // ASSERT ends the test here, since the next line reads an optional that must not be empty.
        ASSERT_TRUE (hz.has_value()) << '"' << c.text << '"';
        EXPECT_NEAR (*hz, c.hz, 1.0e-9) << '"' << c.text << '"';
    }

    // 1e400 overflows a double and is refused, unlike 1e9 above. inf, nan and 0x10 are forms
    // strtod would take, so the parser has to be stricter.
    const char* rejected[] = {
        "abc", "1,5k", "2k5", "", "   ", "k", "hz", "inf", "-inf", "nan", "1e400", "1.5 kHz!",
        "1.5 kHz Hz", "12 34", "0x10", "1.5 mhz", "kHz 1.5",
    };
    for (const char* text : rejected)
        EXPECT_FALSE (parseFrequencyText (text).has_value()) << '"' << text << '"';

    // Bytes the framework lets into a string unchecked (a paste from another
    // program): an overlong zero made its trimming write past the buffer.
    for (const char* bytes : { "\r\r\xc0\x80\r1000", "1000\xc0\x80", "\xe2\x82" })
        EXPECT_FALSE (parseFrequencyText (juce::String (juce::CharPointer_UTF8 (bytes))).has_value()) << bytes;
}
