#pragma once

#include <juce_core/juce_core.h>

// The number the framework reads from a property or a typed text (text read
// as it reads it: "420 ms" is 420, text that is not a number 0), except that
// an exponent of more than four digits is read as 9999 of the same sign: the
// framework's own reading overflows an int on such exponents, and 9999 gives
// the same infinity or zero. Any thread; allocates for text.
double propertyNumber (const juce::var& value);
