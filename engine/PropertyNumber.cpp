/*
 * Shortens an overlong exponent in text before the framework parses it; other values convert
 * directly.
 */
#include "PropertyNumber.h"

double propertyNumber (const juce::var& value)
{
    if (! value.isString())
        return static_cast<double> (value);

    auto text = value.toString();
    const int e = text.indexOfAnyOf ("eE");
    if (e >= 0)
    {
        int digits = e + 1;
        if (text[digits] == '+' || text[digits] == '-')
            ++digits;
        // Leading zeros are not counted, so 1e00005 stays untouched and reads as 100000.
        int significant = digits;
        while (text[significant] == '0')
            ++significant;
        int end = significant;
        while (juce::CharacterFunctions::isDigit (text[end]))
            ++end;
        // Turns 2e-123456 into 2e-9999; an e without digits after it changes nothing.
        if (end - significant > 4)
            text = text.substring (0, digits) + "9999" + text.substring (end);
    }
    return text.getDoubleValue();
}
