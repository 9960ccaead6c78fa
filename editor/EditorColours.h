#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours the editor sets on its own components (ARGB).
namespace editorColours
{
inline const juce::Colour background { 0xffe7baa7 };
inline const juce::Colour ink { 0xff354b47 };
inline const juce::Colour paper { 0xffeee1c5 };
inline const juce::Colour white { 0xffffffff };

// The preset bar sits on the illustration: paper at 0.9 and ink at 0.6 keep
// it readable without hiding the picture.
inline const juce::Colour presetPaper { 0xe6eee1c5 };
inline const juce::Colour presetOutline { 0x99354b47 };
} // namespace editorColours
