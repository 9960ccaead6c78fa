#include "FuzzCheck.h"
#include "editor/FrequencyText.h"

#include <cmath>
#include <cstdint>

// Arbitrary text typed into a FILTER frequency label: valid UTF-8 as it is,
// other bytes one character each. A frequency that reads is within 20..20000
// Hz, and both texts shown for it read back as the shown number.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);
    juce::String text;
    if (juce::CharPointer_UTF8::isValidString (chars, static_cast<int> (size)))
        text = juce::String::fromUTF8 (chars, static_cast<int> (size));
    else
        for (size_t i = 0; i < size; ++i)
            text += juce::String::charToString (static_cast<juce::juce_wchar> (data[i]));

    const auto hz = parseFrequencyText (text);
    if (! hz.has_value())
        return 0;
    FUZZ_CHECK (std::isfinite (*hz) && *hz >= 20.0 && *hz <= 20000.0, "frequency out of range");

    // Both texts round to hundredths; reading one back gives that rounding.
    for (const auto& shown : { formatFrequency (*hz), formatFrequencyForEditing (*hz) })
    {
        const auto back = parseFrequencyText (shown);
        FUZZ_CHECK (back.has_value(), "a shown frequency does not read back");
        FUZZ_CHECK (std::abs (*back - *hz) <= 0.005 + 1e-9 * *hz, "a shown frequency reads back as another");
    }
    return 0;
}
