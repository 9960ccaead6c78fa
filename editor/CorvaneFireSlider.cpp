/*
 * Paints a horizontal slider as a plate holding a flame, with the value shown three ways: plate
 * tint, ember position and how much of the flame is filled. The paint method turns the value into
 * a fraction from 0 to 1 and hands it, with the plate size, to the static geometry helpers. The
 * same flame shape serves the outline, the fill and the clip, so the three stay aligned only while
 * they use the same centre.
 */
#include "CorvaneFireSlider.h"

#include "CorvaneColours.h"

#include <cmath>

using namespace CorvaneColours;

CorvaneFireSlider::CorvaneFireSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 100.0, 0.1);
    setTitle ("BURN");
    setDescription ("Continuous tape burn saturation, 0 to 100 percent");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Runs from the foot up the left side to a shoulder, dips into a notch, rises to the tip at cy -
// 10 and returns down the right side.
juce::Path CorvaneFireSlider::flamePath (float cx, float cy)
{
    juce::Path flame;
    flame.startNewSubPath (cx, cy + 8.0f);
    flame.cubicTo (cx - 9.0f, cy + 4.0f, cx - 7.0f, cy - 3.0f, cx - 2.0f, cy - 8.0f);
    flame.cubicTo (cx - 2.5f, cy - 3.0f, cx + 1.0f, cy - 4.5f, cx + 2.5f, cy - 10.0f);
    flame.cubicTo (cx + 10.0f, cy - 3.0f, cx + 9.0f, cy + 4.0f, cx, cy + 8.0f);
    flame.closeSubPath();
    return flame;
}

juce::Rectangle<int> CorvaneFireSlider::fillClip (float plateWidth, float plateHeight, float fraction)
{
    // The bounds include the curves' control points, so the box is 19 x 18. A 98 x 26 plate puts
    // its left edge at 41; at fraction 0.5 the width 9.5 rounds to 10.
    const auto bounds = flamePath (plateWidth / 2.0f + 1.0f, plateHeight / 2.0f + 1.0f).getBounds();
    const auto nearestEven = [] (float v) { return (int) std::nearbyint (v); };
    return { nearestEven (bounds.getX()), nearestEven (bounds.getY()),
             nearestEven (bounds.getWidth() * fraction), nearestEven (bounds.getHeight()) };
}

float CorvaneFireSlider::emberX (float plateWidth, float fraction) noexcept
{
    // Fraction 0 gives 6 and fraction 1 gives plateWidth - 4, the two ends of the track drawn in
    // paint.
    return (plateWidth - 10.0f) * fraction + 6.0f;
}

void CorvaneFireSlider::paint (juce::Graphics& g)
{
    const float w = (float) juce::jmax (getWidth() - 2, 0);
    const float h = (float) juce::jmax (getHeight() - 2, 0);
    const float f = juce::jlimit (0.0f, 1.0f, (float) getValue() / 100.0f);
    const bool hot = isMouseOverOrDragging();
    const bool pressed = isMouseButtonDown();
    const juce::Rectangle<float> plate (1.0f, 1.0f, w, h);

    const auto plateColour = juce::Colour (paper).interpolatedWith (juce::Colour (burntPlate), f * 0.9f);
    g.setColour (plateColour.withAlpha ((juce::uint8) std::nearbyint ((pressed ? 0.94 : 0.86) * 255.0)));
    g.fillRoundedRectangle (plate, 4.5f);

    g.setColour (withAlphaFraction (burnBorder, hot ? 0.95 : 0.72));
    g.drawRoundedRectangle (plate, 4.5f, 1.2f);

    g.setColour (juce::Colour (burnTrack));
    g.fillRoundedRectangle (6.0f, h + 1.0f - 3.5f, w - 10.0f, 1.5f, 0.75f);

    const float ember = emberX (w, f);
    // The colour needs its namespace here because the local float of the same name hides it.
    g.setColour (withAlphaFraction (CorvaneColours::ember, f * 0.35 + 0.5));
    g.fillEllipse (ember - 1.7f, h + 1.0f - 5.0f, 3.4f, 3.4f);

    const float cx = w / 2.0f + 1.0f, cy = h / 2.0f + 1.0f;
    const auto flame = flamePath (cx, cy);
    g.setColour (withAlphaFraction (flameOutline, hot ? 0.95 : 0.72));
    g.strokePath (flame, juce::PathStrokeType (1.5f));

    if (f <= 0.0f)
        return;

    g.setColour (withAlphaFraction (flameGlow, f * 0.24));
    g.fillEllipse (cx - 14.0f, cy - 13.0f, 28.0f, 27.0f);

    // The clip must stay inside this saved state, and the outline is stroked before it so that the
    // whole flame shows at any amount.
    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (fillClip (w, h, f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (flameFoot), cx, cy + 8.0f,
                                             juce::Colour (flameTip), cx, cy - 10.0f, false));
    g.fillPath (flame);
}
