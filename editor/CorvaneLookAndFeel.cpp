/*
 * Supplies fonts and draws knobs, toggles, tooltips and empty combo boxes for the components that
 * use this look. The typeface is made once in the constructor, and the font overrides all go
 * through makeCrookedFont, which also covers a typeface that failed to load. Knob and toggle
 * drawing first picks a style from the control's title or text, then works out geometry, then
 * paints in layers from shadow or glow up to pointer or mark. Irregular shapes come from
 * generators seeded afresh in each paint, so the seeds and the order of draws decide how a control
 * looks.
 */
#include "CorvaneLookAndFeel.h"

#include "CorvaneColours.h"
#include "CrookedTypeface.h"
#include "SeededGenerator.h"

using namespace CorvaneColours;

namespace
{
// Pixels from the knob's centre, whatever the knob's size, so a larger knob does not push its dot
// further out.
constexpr float bigKnobDotDistance = 11.0f;
} // namespace

CorvaneLookAndFeel::CorvaneLookAndFeel() : crookedTypeface (makeEmbeddedCrookedTypeface()) {}

CorvaneLookAndFeel::CorvaneLookAndFeel (const void* trueTypeData, size_t trueTypeSize)
    : crookedTypeface (makeCrookedTypeface (trueTypeData, trueTypeSize))
{
}

CorvaneLookAndFeel::~CorvaneLookAndFeel()
{
    // Drops only this object's reference. The typeface is reference counted, so a font still
    // holding it stays usable.
    crookedTypeface = nullptr;
}

juce::Font CorvaneLookAndFeel::makeCrookedFont (float height) const
{
    // Callers never need to test for a missing typeface, since they get a usable font of the
    // requested height either way.
    if (crookedTypeface == nullptr)
        return juce::Font (height);
    return juce::Font (crookedTypeface).withHeight (height);
}

// Takes one random number per point, in order, so a seed fixes the outline and the radius only
// scales it. With radius 5.5 a draw of 0.5 puts the point 0.9875 * 5.5, about 5.43, from the
// centre.
juce::Path CorvaneLookAndFeel::wobblyCircle (juce::Point<float> centre, float radius, int seed)
{
    constexpr int pointCount = 42;
    constexpr float step = 6.2831855f / (float) pointCount;

    SeededGenerator random (seed);
    juce::Path path;

    for (int i = 0; i < pointCount; ++i)
    {
        const float angle = (float) i * step;
        const float distance = (random.next() * 0.045f + 0.965f) * radius;
        const juce::Point<float> point (centre.x + std::sin (angle) * distance, centre.y - std::cos (angle) * distance);

        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    // The loop stops one step short of a full turn, so this closing edge joins the last point to
    // the first without a duplicate point.
    path.closeSubPath();
    return path;
}

// The match is exact and case sensitive. A slider whose title is changed falls through to the big
// knob without any error.
bool CorvaneLookAndFeel::isSmallKnob (const juce::Slider& slider)
{
    const auto title = slider.getTitle();
    return title == "OUTPUT" || title == "WIDTH" || title == "Jump Vol";
}

// A knob squeezed below its margins keeps a disc of radius 0 rather than a
// negative one, which would draw a mirrored disc.
CorvaneLookAndFeel::KnobGeometry CorvaneLookAndFeel::smallKnobGeometry (int x, int y, int width, int height) noexcept
{
    // Leaves 1.5 px on each side. A 30 x 30 area at the origin gives centre 15, radius 13.5 and
    // body radius 12.
    const float w = (float) juce::jmax (width - 3, 0);
    const float h = (float) juce::jmax (height - 3, 0);
    KnobGeometry knob;
    knob.centreX = (float) x + 1.5f + w / 2.0f;
    knob.centreY = (float) y + 1.5f + h / 2.0f;
    knob.radius = juce::jmin (w, h) / 2.0f;
    knob.bodyRadius = juce::jmax (knob.radius - 1.5f, 0.0f);
    return knob;
}

CorvaneLookAndFeel::KnobGeometry CorvaneLookAndFeel::bigKnobGeometry (int x, int y, int width, int height) noexcept
{
    // Leaves 12 px on each side, which holds the outer half of the arc's stroke. An 80 x 80 area
    // at the origin gives centre 40, arc radius 28 and body radius 22, so the arc runs 6 px
    // outside the disc.
    const float w = (float) juce::jmax (width - 24, 0);
    const float h = (float) juce::jmax (height - 24, 0);
    KnobGeometry knob;
    knob.centreX = (float) x + 12.0f + w / 2.0f;
    knob.centreY = (float) y + 12.0f + h / 2.0f;
    knob.radius = juce::jmin (w, h) / 2.0f;
    knob.bodyRadius = juce::jmax (knob.radius - 6.0f, 0.0f);
    return knob;
}

juce::Point<float> CorvaneLookAndFeel::pointerDotCentre (const KnobGeometry& knob, float angle) noexcept
{
    return { knob.centreX + bigKnobDotDistance * std::sin (angle), knob.centreY - bigKnobDotDistance * std::cos (angle) };
}

juce::Point<float> CorvaneLookAndFeel::pointerLineEnd (const KnobGeometry& knob, float angle) noexcept
{
    // Stops 2.5 px inside the paper disc: with radius 13.5 the line is 9.5 long and the disc's
    // radius is 12.
    const float length = knob.radius - 4.0f;
    return { knob.centreX + length * std::sin (angle), knob.centreY - length * std::cos (angle) };
}

// Titles are tested before the button text, so a matching title wins. The trailing space in the
// lamp prefix matters: "SQUISH 2" is a lamp, plain "SQUISH" is not.
CorvaneLookAndFeel::ToggleStyle CorvaneLookAndFeel::toggleStyleFor (const juce::Button& button)
{
    const auto title = button.getTitle();
    if (title.startsWith ("SQUISH "))
        return ToggleStyle::lamp;
    if (title == "TIME SYNC")
        return ToggleStyle::checkBox;
    if (button.getButtonText() == "PING PONG")
        return ToggleStyle::paddle;
    return ToggleStyle::plain;
}

int CorvaneLookAndFeel::lampSeed (const juce::Component& lamp)
{
    // An ID of "2" gives 75. An ID that doesn't start with a number reads as 0, so such lamps all
    // share seed 73 and the same rim.
    return lamp.getComponentID().getIntValue() + 73;
}

juce::Font CorvaneLookAndFeel::getLabelFont (juce::Label& label)
{
    // Only the height of the label's own font survives; its typeface and style are replaced.
    return makeCrookedFont (label.getFont().getHeight());
}

juce::Font CorvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A 20 px button gets 11 px text; from about 22 px upwards the cap of 12 applies.
    return makeCrookedFont (juce::jmin ((float) buttonHeight * 0.55f, 12.0f));
}

juce::Font CorvaneLookAndFeel::getComboBoxFont (juce::ComboBox&) { return makeCrookedFont (12.0f); }

juce::Font CorvaneLookAndFeel::getPopupMenuFont() { return makeCrookedFont (13.0f); }

juce::Font CorvaneLookAndFeel::getSliderPopupFont (juce::Slider&) { return makeCrookedFont (12.0f); }

void CorvaneLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.5f));
    const auto font = getLabelFont (label);
    g.setFont (font);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // Allows as many lines as fit the label's inner height, but at least one: 30 px with a 12 px
    // font gives two, and an area lower than the font still gives one.
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

void CorvaneLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colour (paper));
    g.setColour (juce::Colour (ink));
    g.drawRect (0, 0, width, height, 1);
    g.setFont (makeCrookedFont (12.0f));
    g.drawFittedText (text, 5, 3, width - 10, height - 6, juce::Justification::centred, 3);
}

void CorvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosition,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Maps the slider's 0 to 1 position linearly onto the rotary range: from -2 to 2 radians,
    // position 0.25 gives -1. Only the big knob also needs the end angles, for its track.
    const float angle = rotaryStartAngle + sliderPosition * (rotaryEndAngle - rotaryStartAngle);

    if (isSmallKnob (slider))
        drawSmallKnob (g, x, y, width, height, angle);
    else
        drawBigKnob (g, x, y, width, height, angle, rotaryStartAngle, rotaryEndAngle);
}

void CorvaneLookAndFeel::drawSmallKnob (juce::Graphics& g, int x, int y, int width, int height, float angle)
{
    const auto knob = smallKnobGeometry (x, y, width, height);
    // The seed is constant, so the small knobs share one rim shape. The body path is reused for
    // shadow, face and outline, which keeps them in register.
    const auto body = wobblyCircle ({ knob.centreX, knob.centreY }, knob.bodyRadius, 8119);

    g.setColour (withAlphaByte (ink, 46));
    g.fillPath (body, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (juce::Colour (knobFace));
    g.fillPath (body);
    g.setColour (withAlphaByte (ink, 153));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    const auto tip = pointerLineEnd (knob, angle);
    g.setColour (juce::Colour (ink));
    g.drawLine ({ { knob.centreX, knob.centreY }, tip }, 1.7f);
}

void CorvaneLookAndFeel::drawBigKnob (juce::Graphics& g, int x, int y, int width, int height,
                                      float angle, float startAngle, float endAngle)
{
    const auto knob = bigKnobGeometry (x, y, width, height);
    const float cx = knob.centreX, cy = knob.centreY, radius = knob.radius;
    // This seed and the two below depend on x and y, so knobs drawn at the same x and y get the
    // same rim, speckles and dot. At the origin the seeds are 1709, 4111 and 9701.
    const auto body = wobblyCircle ({ cx, cy }, knob.bodyRadius, y * 29 + x * 17 + 1709);

    g.setColour (withAlphaByte (ink, 41));
    g.fillPath (body, juce::AffineTransform::translation (0.0f, 3.0f));

    juce::Path track;
    track.addCentredArc (cx, cy, radius, radius, 0.0f, startAngle, endAngle, true);
    g.setColour (withAlphaByte (ink, 64));
    g.strokePath (track, juce::PathStrokeType (3.0f));

    juce::Path valueArc;
    // Lies on the same radius as the track and must be stroked after it, so that solid ink covers
    // the faint track up to the current angle.
    valueArc.addCentredArc (cx, cy, radius, radius, 0.0f, startAngle, angle, true);
    g.setColour (juce::Colour (ink));
    g.strokePath (valueArc, juce::PathStrokeType (3.0f));

    g.setColour (juce::Colour (knobFace));
    g.fillPath (body);

    // Printed speckles: short strokes, every third one white, the rest ink.
    {
        // Speckles are scattered over a square, so the clip cuts those in its corners. The scope
        // has to end before the rim is stroked, or the rim's outer half would be cut away too.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (body);

        // This square is the box around the paper disc: with arc radius 28 it starts 22 px left of
        // and above the centre and is 44 px wide.
        const float left = cx - radius + 6.0f, top = cy - radius + 6.0f;
        const float side = juce::jmax (2.0f * radius - 12.0f, 0.0f);
        SeededGenerator random (x * 31 + y * 13 + 4111);

        for (int i = 0; i < 62; ++i)
        {
            // Each speckle takes six draws in this order. Adding, removing or swapping one changes
            // that speckle and all that follow. Separate statements keep the order defined.
            const float startX = left + random.next() * side;
            const float startY = top + random.next() * side;
            const float length = random.next() * 7.0f + 1.0f;
            const float opacity = random.next() * 0.055f + 0.035f;
            const float thickness = random.next() * 0.45f + 0.35f;
            const float drift = (random.next() - 0.5f) * 1.4f;

            g.setColour (withAlphaByte (i % 3 == 0 ? white : ink, juce::roundToInt (opacity * 255.0f)));
            g.drawLine (startX, startY, startX + length, startY + drift, thickness);
        }
    }

    g.setColour (withAlphaByte (ink, 158));
    g.strokePath (body, juce::PathStrokeType (1.15f));

    const auto dot = pointerDotCentre (knob, angle);
    g.setColour (juce::Colour (pointerDot));
    g.fillPath (wobblyCircle (dot, 6.2f, x * 19 + y * 37 + 9701));
    g.setColour (withAlphaByte (dotHighlight, 140));
    // The highlight sits at a fixed offset up and left of the dot's centre, so it doesn't turn
    // with the knob.
    g.fillEllipse (dot.x - 1.8f, dot.y - 2.6f, 2.2f, 2.2f);
}

void CorvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    switch (toggleStyleFor (button))
    {
        case ToggleStyle::lamp:     drawLamp (g, button, shouldDrawButtonAsHighlighted); break;
        case ToggleStyle::checkBox: drawCheckBox (g, button, shouldDrawButtonAsHighlighted); break;
        case ToggleStyle::paddle:   drawPaddlePill (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown); break;
        case ToggleStyle::plain:
            LookAndFeel_V4::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
            break;
    }
}

void CorvaneLookAndFeel::drawLamp (juce::Graphics& g, juce::ToggleButton& button, bool highlighted)
{
    const float cx = (float) button.getWidth() / 2.0f, cy = (float) button.getHeight() / 2.0f;
    const bool on = button.getToggleState();
    const auto body = wobblyCircle ({ cx, cy }, 5.5f, lampSeed (button));

    if (on)
    {
        // The glow goes under the body, leaving only a ring visible outside the rim. Sizes are
        // fixed in pixels; just the centre follows the button's size.
        g.setColour (withAlphaByte (lampGlow, 56));
        g.fillEllipse (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);
    }

    g.setColour (juce::Colour (on ? lampOn : lampOff));
    g.fillPath (body);
    g.setColour (withAlphaByte (ink, highlighted ? 230 : 153));
    g.strokePath (body, juce::PathStrokeType (1.2f));

    if (on)
    {
        g.setColour (juce::Colour (lampSpark));
        g.fillEllipse (cx - 2.0f, cy - 3.0f, 3.0f, 3.0f);
    }
}

void CorvaneLookAndFeel::drawCheckBox (juce::Graphics& g, juce::ToggleButton& button, bool highlighted)
{
    // Box, tick and caption use fixed coordinates from the top left corner, so the button needs
    // about 56 x 26 px to show them whole.
    juce::Path box;
    box.startNewSubPath (5.0f, 6.0f);
    box.lineTo (18.0f, 5.0f);
    box.lineTo (19.0f, 19.0f);
    box.lineTo (5.0f, 20.0f);
    box.closeSubPath();

    g.setColour (juce::Colour (paper));
    g.fillPath (box);
    // This colour stays set for the tick and the caption below.
    g.setColour (juce::Colour (ink));
    g.strokePath (box, juce::PathStrokeType (highlighted ? 1.6f : 1.1f));

    if (button.getToggleState())
    {
        juce::Path tick;
        tick.startNewSubPath (7.0f, 12.0f);
        tick.lineTo (11.0f, 17.0f);
        tick.lineTo (18.0f, 7.0f);
        g.strokePath (tick, juce::PathStrokeType (2.0f));
    }

    g.setFont (makeCrookedFont (10.0f));
    g.drawText ("SYNC", juce::Rectangle<float> (24.0f, 0.0f, 32.0f, 26.0f), juce::Justification::centredLeft, true);
}

void CorvaneLookAndFeel::drawPaddlePill (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const float w = (float) juce::jmax (button.getWidth() - 2, 0);
    const float h = (float) juce::jmax (button.getHeight() - 2, 0);
    const juce::Rectangle<float> pill (1.0f, 1.0f, w, h);
    const bool on = button.getToggleState();

    g.setColour (withAlphaByte (paper, down ? 255 : 230));
    g.fillRoundedRectangle (pill, 12.0f);
    g.setColour (withAlphaByte (ink, highlighted ? 255 : 166));
    g.drawRoundedRectangle (pill, 12.0f, 1.2f);

    const float cx = w / 2.0f + 1.0f, cy = h / 2.0f + 1.0f;

    if (on)
    {
        g.setColour (withAlphaByte (paddleGlow, 64));
        g.fillEllipse (cx - 13.0f, cy - 10.0f, 26.0f, 20.0f);
    }

    juce::Path handle;
    handle.addRoundedRectangle (cx + 1.0f, cy + 1.0f, 3.8f, 9.0f, 1.5f);
    // Turns the handle about the middle of its top edge, where it meets the blade. The negative
    // angle is anticlockwise, so the lower end swings out to the right.
    handle.applyTransform (juce::AffineTransform::rotation (-0.58f, cx + 2.9f, cy + 1.0f));

    g.setColour (on ? juce::Colour (ink) : withAlphaByte (ink, 158));
    g.fillEllipse (cx - 6.5f, cy - 7.0f, 11.0f, 11.0f);
    g.fillPath (handle);
    g.fillEllipse (cx + 10.0f, cy - 6.0f, 3.7f, 3.7f);
}
