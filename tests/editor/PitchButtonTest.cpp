/*
 * Checks a toggle button that draws one to three arrows on a plate, first through its static arrow
 * layout and then through painted pixels in the off, on and held states. The pixel tests use a 36
 * x 24 button, whose arrow positions the first test fixes, so a change of layout affects both.
 * Solid areas are compared with a computed blend, while arrow heads only have to differ clearly
 * from the plate.
 */
#include "RenderedPixels.h"

#include "editor/CorvaneColours.h"
#include "editor/CorvanePitchButton.h"

using namespace CorvaneColours;

namespace
{
const juce::Colour backgroundColour (background);
} // namespace

TEST (PitchButton, NamesDescriptionsAndArrowsOfTheSixKinds)
{
    struct Case
    {
        // Kinds 1 to 3 start downwards and 4 to 6 upwards, with one to three arrows that alternate
        // in direction.
        int kind;
        const char* name;
        // Shaft positions are symmetric about the middle, 18: two arrows sit 5.5 to either side,
        // three sit 9 apart.
        std::vector<float> x;
        std::vector<bool> down;
    };
    // On a 36-pixel-wide button (plate 34 x 22).
    const Case cases[] = {
        { 1, "GLIDE DOWN", { 18.0f }, { true } },
        { 2, "GLIDE DOWN TWO", { 12.5f, 23.5f }, { true, false } },
        { 3, "GLIDE DOWN THREE", { 9.0f, 18.0f, 27.0f }, { true, false, true } },
        { 4, "GLIDE UP", { 18.0f }, { false } },
        { 5, "GLIDE UP TWO", { 12.5f, 23.5f }, { false, true } },
        { 6, "GLIDE UP THREE", { 9.0f, 18.0f, 27.0f }, { false, true, false } },
    };

    for (const auto& c : cases)
    {
        CorvanePitchButton button (c.kind);
        EXPECT_EQ (button.getGlideKind(), c.kind);
        EXPECT_EQ (button.getButtonText(), c.name);
        EXPECT_EQ (button.getTitle(), c.name);
        EXPECT_TRUE (button.getDescription().startsWith ("Emphasised ")) << c.kind;
        EXPECT_TRUE (button.getClickingTogglesState());
        EXPECT_TRUE (button.getTooltip().isEmpty());

        const auto arrows = CorvanePitchButton::arrowsFor (c.kind, 34.0f, 22.0f);
        // ASSERT, since the loop indexes the expected vectors up to arrows.count, which must not
        // exceed their size.
        ASSERT_EQ (arrows.count, (int) c.x.size()) << "kind " << c.kind;
        // The plate is inset by one pixel, so its middle is 1 + 22 / 2 = 12.
        EXPECT_FLOAT_EQ (arrows.centreY, 12.0f);
        for (int i = 0; i < arrows.count; ++i)
        {
            EXPECT_FLOAT_EQ (arrows.x[i], c.x[(size_t) i]) << "kind " << c.kind << ", arrow " << i;
            EXPECT_EQ (arrows.pointsDown[i], c.down[(size_t) i]) << "kind " << c.kind << ", arrow " << i;
        }
    }

    EXPECT_EQ (CorvanePitchButton::descriptionOf (2), "Emphasised middle/end slides: down 42, then up 30 cents");
    EXPECT_EQ (CorvanePitchButton::descriptionOf (5), "Emphasised middle/end slides: up 42, then down 45 cents");
}

TEST (PitchButton, GlideDownOffIsAPaperPlateWithOneInkArrowPointingDown)
{
    CorvanePitchButton button (1);
    button.setSize (36, 24);
    const auto image = renderOver (button, backgroundColour);
    const auto plate = backgroundColour.overlaidWith (withAlphaByte (paper, 224));
    // The arrow is translucent too: its alpha of 199 is cut to about 159 by the 0.8 coverage
    // worked out below, then laid over the plate.
    const auto arrowInk = withAlphaByte (ink, 199);

    EXPECT_TRUE (pixelIs (image, 5, 12, plate));
    EXPECT_TRUE (pixelIs (image, 0, 0, backgroundColour)) << "the rounded corner";

    // The shaft at x = 18, 1.6 wide, covers 0.8 of columns 17 and 18 from
    // y = 6 to the tip at y = 17.
    const auto shaft = plate.overlaidWith (arrowInk.withMultipliedAlpha (0.8f));
    EXPECT_TRUE (pixelIs (image, 17, 9, shaft, 8));
    EXPECT_TRUE (pixelIs (image, 18, 9, shaft, 8));
    EXPECT_TRUE (pixelIs (image, 17, 3, plate)) << "above the shaft";
    EXPECT_TRUE (pixelIs (image, 18, 20, plate)) << "below the tip";

    // The head runs from (14.5, 13) through the tip (18, 17) to (21.5, 13):
    // it crosses pixels (15, 14) and (20, 14); nothing is drawn at the
    // mirrored places above the centre, where an up arrow's head would be.
    EXPECT_GT (largestChannelDifference (image.getPixelAt (15, 14), plate), 60);
    // At this row's centre, y = 14.5, the head is 3.5 x 2.5 / 4 = 2.2 from the shaft, so it passes
    // x = 15.8 and 20.2.
    EXPECT_GT (largestChannelDifference (image.getPixelAt (20, 14), plate), 60);
    EXPECT_TRUE (pixelIs (image, 15, 9, plate));
    EXPECT_TRUE (pixelIs (image, 20, 9, plate));
}

TEST (PitchButton, GlideUpThreeDrawsThreeArrowsUpDownUp)
{
    CorvanePitchButton button (6);
    button.setSize (36, 24);
    const auto image = renderOver (button, backgroundColour);
    const auto plate = backgroundColour.overlaidWith (withAlphaByte (paper, 224));

    // Shafts at x = 9, 18 and 27. A down arrow's head crosses the pixel 3
    // left of its shaft and 2 below the centre (y = 12); an up arrow's the
    // pixel 3 left and 3 above.
    for (int shaftX : { 9, 18, 27 })
        EXPECT_GT (largestChannelDifference (image.getPixelAt (shaftX, 12), plate), 60) << "shaft at " << shaftX;

    // The middle arrow points the other way, so it is left out here and checked on its own.
    for (int shaftX : { 9, 27 })
    {
        EXPECT_GT (largestChannelDifference (image.getPixelAt (shaftX - 3, 9), plate), 60) << "up at " << shaftX;
        EXPECT_TRUE (pixelIs (image, shaftX - 3, 14, plate)) << "up at " << shaftX;
    }
    EXPECT_GT (largestChannelDifference (image.getPixelAt (15, 14), plate), 60) << "down in the middle";
    EXPECT_TRUE (pixelIs (image, 15, 9, plate)) << "down in the middle";
}

TEST (PitchButton, OnIsTealWithCreamArrowsAndHoldingRaisesThePlate)
{
    CorvanePitchButton button (1);
    button.setSize (36, 24);
    button.setToggleState (true, juce::dontSendNotification);

    auto image = renderOver (button, backgroundColour);
    EXPECT_TRUE (pixelIs (image, 5, 12, backgroundColour.overlaidWith (withAlphaByte (glideOn, 224))));
    const auto shaftPixel = image.getPixelAt (17, 9);
    // The cream covers only 0.8 of this column, so the match is loose; the brightness check then
    // makes sure the arrow is lighter than its plate.
    EXPECT_LT (largestChannelDifference (shaftPixel, juce::Colour (glideArrowOn)), 80);
    EXPECT_GT (shaftPixel.getBrightness(), image.getPixelAt (5, 12).getBrightness());

    // Sets the held state without a click, so the button stays toggled on; the plate turns opaque
    // and the background no longer shows.
    button.setState (juce::Button::buttonDown);
    image = renderOver (button, backgroundColour);
    EXPECT_TRUE (pixelIs (image, 5, 12, juce::Colour (glideOn)));
}
