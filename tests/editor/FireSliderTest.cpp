/*
 * Checks a horizontal 0 to 100 slider by its settings, its static geometry helpers and its
 * rendered pixels. Expected colours are rebuilt from the palette by plateAt and flameFillAtRow in
 * the order the layers lie: background, translucent plate, then glow, fill or ember. The sampled
 * coordinates belong to a 67 x 23 slider, so a change of size or geometry means working them out
 * again.
 */
#include "RenderedPixels.h"

#include "editor/CorvaneColours.h"
#include "editor/CorvaneFireSlider.h"

using namespace CorvaneColours;

namespace
{
const juce::Colour backgroundColour (background);

// Plate of the 67 x 23 slider at a BURN fraction, not pressed, over the background.
juce::Colour plateAt (float fraction)
{
    // At full burn the mix stops at 0.9, so the darkest plate still holds a tenth of paper; alpha
    // 219 lets about 14 percent of the background through.
    const auto plate = juce::Colour (paper).interpolatedWith (juce::Colour (burntPlate), fraction * 0.9f);
    return backgroundColour.overlaidWith (plate.withAlpha ((juce::uint8) 219));
}

// The flame's gradient runs from its foot (y = 19.5) to its tip (y = 1.5).
juce::Colour flameFillAtRow (int y)
{
    // Sampled at the pixel's centre, hence the half: row 12 gives (19.5 - 12.5) / 18 = 0.39 of the
    // way from foot to tip.
    const float proportion = (19.5f - ((float) y + 0.5f)) / 18.0f;
    return juce::Colour (flameFoot).interpolatedWith (juce::Colour (flameTip), proportion);
}

struct FireSlider
{
    FireSlider() { slider.setSize (67, 23); }

    juce::Image renderAt (double burn)
    {
        // Takes percent, not the 0 to 1 fraction that plateAt expects: renderAt (50.0) goes with
        // plateAt (0.5f).
        slider.setValue (burn, juce::dontSendNotification);
        return renderOver (slider, backgroundColour);
    }

    CorvaneFireSlider slider;
};
} // namespace

TEST (FireSlider, SettingsOfTheBurnControl)
{
    CorvaneFireSlider slider;
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 100.0);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.1);
    EXPECT_EQ (slider.getTitle(), "BURN");
    EXPECT_EQ (slider.getDescription(), "Continuous tape burn saturation, 0 to 100 percent");
    EXPECT_TRUE (slider.getTooltip().isEmpty());
}

TEST (FireSlider, FlameFillClipGrowsFromTheLeftEdge)
{
    // 67 x 23: plate 65 x 21, flame centre (33.5, 11.5), bounds including
    // the control points (24.5, 1.5) to (43.5, 19.5).
    const auto bounds = CorvaneFireSlider::flamePath (33.5f, 11.5f).getBounds();
    EXPECT_EQ (bounds, juce::Rectangle<float> (24.5f, 1.5f, 19.0f, 18.0f));

    struct Case { float fraction; juce::Rectangle<int> clip; };
    // The clip's left edge stays at 24 while its width is 19 times the fraction; position and size
    // are rounded separately, so 9.5 becomes 10 and 4.75 becomes 5.
    const Case cases[] = {
        { 0.5f, { 24, 2, 10, 18 } }, // 24.5, 1.5, 9.5, 18 rounded halves to even
        { 1.0f, { 24, 2, 19, 18 } },
        { 0.0f, { 24, 2, 0, 18 } },
        { 0.25f, { 24, 2, 5, 18 } }, // 4.75
    };
    for (const auto& c : cases)
        EXPECT_EQ (CorvaneFireSlider::fillClip (65.0f, 21.0f, c.fraction), c.clip) << "fraction " << c.fraction;

    EXPECT_FLOAT_EQ (CorvaneFireSlider::emberX (65.0f, 0.0f), 6.0f);
    EXPECT_FLOAT_EQ (CorvaneFireSlider::emberX (65.0f, 1.0f), 61.0f);
}

TEST (FireSlider, AtZeroTheFlameIsAnEmptyOutlineOnALightPlate)
{
    FireSlider fire;
    const auto image = fire.renderAt (0.0);

    EXPECT_TRUE (pixelIs (image, 4, 8, plateAt (0.0f)));
    EXPECT_TRUE (pixelIs (image, 30, 12, plateAt (0.0f))) << "no fill inside the flame";
    EXPECT_TRUE (pixelIs (image, 37, 12, plateAt (0.0f))) << "no glow";

    // Ember centred on (6, 18.7), radius 1.7, alpha 0.5 (128); pixel
    // (5, 18) lies wholly inside it and left of the track.
    EXPECT_TRUE (pixelIs (image, 5, 18, plateAt (0.0f).overlaidWith (juce::Colour (ember).withAlpha ((juce::uint8) 128)), 6));
}

TEST (FireSlider, AtFiftyTheLeftHalfOfTheFlameIsFilled)
{
    FireSlider fire;
    const auto image = fire.renderAt (50.0);

    const auto glowing = plateAt (0.5f).overlaidWith (withAlphaFraction (flameGlow, 0.12));
    // The half clip covers columns 24 to 33, so column 30 is filled and 37 is not. The fill is
    // opaque, so its expected colour leaves out plate and glow.
    EXPECT_TRUE (pixelIs (image, 30, 12, flameFillAtRow (12), 6)) << "inside the clip";
    EXPECT_TRUE (pixelIs (image, 37, 12, glowing)) << "right of the clip: glow only";
    EXPECT_TRUE (pixelIs (image, 4, 8, plateAt (0.5f))) << "outside the glow";
}

TEST (FireSlider, AtHundredTheFlameIsWholeAndThePlateDark)
{
    FireSlider fire;
    const auto image = fire.renderAt (100.0);

    EXPECT_TRUE (pixelIs (image, 4, 8, plateAt (1.0f)));
    EXPECT_TRUE (pixelIs (image, 30, 12, flameFillAtRow (12), 6));
    // The full clip reaches column 42, so column 37, bare at 50, now has the fill.
    EXPECT_TRUE (pixelIs (image, 37, 12, flameFillAtRow (12), 6));
    EXPECT_TRUE (pixelIs (image, 35, 8, flameFillAtRow (8), 6)) << "towards the tip";

    // Ember centred on (W - 4, 18.7) = (61, 18.7), alpha 0.85; pixel
    // (61, 18) lies wholly inside it and right of the track.
    EXPECT_TRUE (pixelIs (image, 61, 18, plateAt (1.0f).overlaidWith (withAlphaFraction (ember, 0.85)), 6));
}
