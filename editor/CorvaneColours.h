#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// Every colour of the editor's paper look, as ARGB.
namespace CorvaneColours
{
inline constexpr juce::uint32 background = 0xffe7baa7;
inline constexpr juce::uint32 ink = 0xff354b47;
inline constexpr juce::uint32 paper = 0xffeee1c5;
inline constexpr juce::uint32 white = 0xffffffff;

inline constexpr juce::uint32 knobFace = 0xfff2dfbf;
inline constexpr juce::uint32 pointerDot = 0xff392820;
inline constexpr juce::uint32 dotHighlight = 0xfff4ddba;

inline constexpr juce::uint32 lampOn = 0xffeaaa60;
inline constexpr juce::uint32 lampOff = 0xff998f7a;
inline constexpr juce::uint32 lampGlow = 0xffe79748;
inline constexpr juce::uint32 lampSpark = 0xffffe9ae;
inline constexpr juce::uint32 paddleGlow = 0xff45a49b;

// BURN: the plate browns from paper towards burntPlate as the amount grows.
inline constexpr juce::uint32 burntPlate = 0xff4b2b20;
inline constexpr juce::uint32 burnBorder = 0xff3b2922;
inline constexpr juce::uint32 burnTrack = 0x383b2922;
inline constexpr juce::uint32 ember = 0xffff8b32;
inline constexpr juce::uint32 flameOutline = 0xff6b3c2c;
inline constexpr juce::uint32 flameGlow = 0xffff7a32;
inline constexpr juce::uint32 flameFoot = 0xffffd85a;
inline constexpr juce::uint32 flameTip = 0xffe74628;

// GLIDE: teal plate and cream arrows when on.
inline constexpr juce::uint32 glideOn = 0xff3e7770;
inline constexpr juce::uint32 glideArrowOn = 0xffffead1;

// FILTER.
inline constexpr juce::uint32 filterTrack = 0xd9eee1c5;
inline constexpr juce::uint32 filterBaseLine = 0x66354b47;
inline constexpr juce::uint32 filterPassBand = 0xff779d80;
inline constexpr juce::uint32 filterThumb = 0xfff3d5a7;

// The preset bar sits on the illustration: paper at 0.9 and ink at 0.6 keep
// it readable without hiding the picture.
inline constexpr juce::uint32 presetPaper = 0xe6eee1c5;
inline constexpr juce::uint32 presetOutline = 0x99354b47;

// The colour with its alpha byte replaced (0..255).
inline juce::Colour withAlphaByte (juce::uint32 argb, int alpha)
{
    return juce::Colour (argb).withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

// The colour with its alpha set to a fraction 0..1: a * 255 rounded to the
// nearest byte, halves to even.
inline juce::Colour withAlphaFraction (juce::uint32 argb, double alpha)
{
    return withAlphaByte (argb, (int) std::nearbyint (juce::jlimit (0.0, 1.0, alpha) * 255.0));
}
} // namespace CorvaneColours
