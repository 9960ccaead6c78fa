#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Text of the two FILTER frequency labels: two decimals without trailing
// zeros, always in Hz ("20 Hz", "632.46 Hz", "440.5 Hz", "20000 Hz").
juce::String formatFrequency (double hz);

// The number alone with two decimals, as the label shows it while it is
// being edited ("632.46", "20.00").
juce::String formatFrequencyForEditing (double hz);

// A typed frequency in Hz: a plain number, optionally followed by "Hz", "kHz"
// or "k" in any case ("1.5 kHz", "1500 hz", " 1.5K "); a decimal point only,
// never a comma. Limited to 20..20000; nothing when unreadable or not finite.
std::optional<double> parseFrequencyText (const juce::String& text);
