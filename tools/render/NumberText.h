#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace host
{
// A number typed by the user: the whole text must be one finite number.
inline bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (trimmed.c_str(), &end);
    return end == trimmed.c_str() + trimmed.size() && std::isfinite (value);
}

// A number for messages: up to six decimals, trailing zeros dropped.
inline juce::String numberText (double value)
{
    auto text = juce::String (value, 6);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}
} // namespace host
