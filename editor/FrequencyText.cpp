#include "FrequencyText.h"

#include "../state/SafeXml.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

// The classic locale writes a decimal point whatever the host's locale is, so
// the text reads back through parseFrequencyText.
juce::String formatFrequencyForEditing (double hz)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << std::fixed << std::setprecision (2) << hz;
    return stream.str();
}

juce::String formatFrequency (double hz)
{
    auto text = formatFrequencyForEditing (hz);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text + " Hz";
}

std::optional<double> parseFrequencyText (const juce::String& text)
{
    // A string can hold bytes that are not strict UTF-8 (text pasted from
    // another program arrives unchecked); an overlong zero among them makes
    // the framework's string copies write past their buffers. No frequency
    // is written that way.
    if (! safexml::isStrictUtf8 (text))
        return std::nullopt;

    auto number = text.trimCharactersAtStart (" \t\r\n").trimCharactersAtEnd (" \t\r\n").toLowerCase();
    double multiplier = 1.0;

    if (number.endsWith ("khz"))
    {
        number = number.dropLastCharacters (3);
        multiplier = 1000.0;
    }
    else if (number.endsWith ("hz"))
    {
        number = number.dropLastCharacters (2);
    }
    else if (number.endsWith ("k"))
    {
        number = number.dropLastCharacters (1);
        multiplier = 1000.0;
    }

    // The classic locale reads a decimal point whatever the host's locale is.
    std::istringstream stream (number.trim().toStdString());
    stream.imbue (std::locale::classic());

    double value = 0.0;
    if (! (stream >> value))
        return std::nullopt;

    stream >> std::ws;
    if (stream.peek() != std::char_traits<char>::eof())
        return std::nullopt;

    value *= multiplier;
    if (! std::isfinite (value))
        return std::nullopt;

    return juce::jlimit (20.0, 20000.0, value);
}
