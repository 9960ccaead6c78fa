#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Text of the two FILTER frequency labels. Not built yet: plain numbers.
inline juce::String formatFrequency (double hz)
{
    return juce::String (hz, 2) + " Hz";
}

// A typed frequency in Hz, limited to 20..20000; nothing when unreadable.
inline std::optional<double> parseFrequencyText (const juce::String& text)
{
    if (! text.trim().containsOnly ("0123456789."))
        return std::nullopt;
    return juce::jlimit (20.0, 20000.0, text.getDoubleValue());
}
