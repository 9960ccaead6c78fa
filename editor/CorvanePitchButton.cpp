/*
 * Draws toggle buttons whose arrows picture a pitch slide, one button for each kind from 1 to 6.
 * The kind is the shared key: it selects the name and description from a table and the number,
 * spacing and direction of the arrows. Kinds 1 to 3 start downwards and 4 to 6 upwards, with one,
 * two or three arrows in each group. Table order and arrow arithmetic must therefore change
 * together.
 */
#include "CorvanePitchButton.h"

#include "CorvaneColours.h"

using namespace CorvaneColours;

namespace
{
struct GlideKindText
{
    const char* name;
    const char* description;
};

constexpr GlideKindText glideKindTexts[] = {
    { "GLIDE DOWN", "Emphasised tail slide: down about 42 cents" },
    { "GLIDE DOWN TWO", "Emphasised middle/end slides: down 42, then up 30 cents" },
    { "GLIDE DOWN THREE", "Emphasised third/three-quarter/end slides: down 42, up 30, down 42 cents" },
    { "GLIDE UP", "Emphasised tail slide: up about 42 cents" },
    { "GLIDE UP TWO", "Emphasised middle/end slides: up 42, then down 45 cents" },
    { "GLIDE UP THREE", "Emphasised third/three-quarter/end slides: up 42, down 30, up 42 cents" },
};

// Out-of-range kinds take the nearest entry, so 0 reads as 1 and 9 as 6, and the lookup never
// leaves the table.
const GlideKindText& textOf (int kind) { return glideKindTexts[juce::jlimit (1, 6, kind) - 1]; }
} // namespace

CorvanePitchButton::CorvanePitchButton (int kind) : glideKind (kind)
{
    // The name is set as button text and title but isn't painted; paintButton draws only the plate
    // and arrows.
    setButtonText (nameOf (kind));
    setTitle (nameOf (kind));
    setDescription (descriptionOf (kind));
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String CorvanePitchButton::nameOf (int kind) { return textOf (kind).name; }

juce::String CorvanePitchButton::descriptionOf (int kind) { return textOf (kind).description; }

CorvanePitchButton::Arrows CorvanePitchButton::arrowsFor (int kind, float plateWidth, float plateHeight) noexcept
{
    // One arrow for the tail slides, two 11 px apart, three 9 px apart.
    const int shapeInFamily = (juce::jlimit (1, 6, kind) - 1) % 3;
    // Using the unclamped kind is consistent with the clamp above: anything below 1 counts as
    // down, anything above 6 as up.
    const bool downFamily = kind < 4;
    const float spacing = shapeInFamily == 1 ? 11.0f : 9.0f;

    Arrows arrows;
    arrows.count = shapeInFamily + 1;
    arrows.centreY = plateHeight / 2.0f + 1.0f;
    // Centres the row on the plate. Kind 5 on a plate 58 wide has two arrows around x = 30, at
    // 24.5 and 35.5.
    const float firstX = plateWidth / 2.0f + 1.0f - (float) (arrows.count - 1) * spacing / 2.0f;

    for (int i = 0; i < arrows.count; ++i)
    {
        arrows.x[i] = firstX + (float) i * spacing;
        // Directions alternate, starting with the family's own. For kind 5 the first arrow points
        // up and the second down.
        arrows.pointsDown[i] = downFamily == (i % 2 == 0);
    }

    return arrows;
}

void CorvanePitchButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const float w = (float) juce::jmax (getWidth() - 2, 0);
    const float h = (float) juce::jmax (getHeight() - 2, 0);
    const bool on = getToggleState();
    const juce::Rectangle<float> plate (1.0f, 1.0f, w, h);

    g.setColour (withAlphaByte (on ? glideOn : paper, shouldDrawButtonAsDown ? 255 : 224));
    g.fillRoundedRectangle (plate, 7.0f);
    g.setColour (withAlphaByte (ink, shouldDrawButtonAsHighlighted ? 255 : 184));
    g.drawRoundedRectangle (plate, 7.0f, 1.2f);

    const auto arrows = arrowsFor (glideKind, w, h);
    const float cy = arrows.centreY;
    juce::Path path;

    for (int i = 0; i < arrows.count; ++i)
    {
        const float x = arrows.x[i];
        // Mirrors the arrow about cy: 1 puts the tip at cy + 5 and -1 puts it at cy - 5, with the
        // head's barbs 4 px behind it.
        const float s = arrows.pointsDown[i] ? 1.0f : -1.0f;
        path.startNewSubPath (x, cy - 6.0f * s);
        path.lineTo (x, cy + 5.0f * s);
        path.startNewSubPath (x - 3.5f, cy + s);
        path.lineTo (x, cy + 5.0f * s);
        path.lineTo (x + 3.5f, cy + s);
    }

    g.setColour (on ? juce::Colour (glideArrowOn) : withAlphaByte (ink, 199));
    // Shafts and heads are stroked as one path, so the translucent ink doesn't darken where they
    // meet at the tip.
    g.strokePath (path, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
