#include "EditorFixture.h"
#include "RenderedPixels.h"

// The window on scaled screens: hosts at 150 % or 200 % (VST3 content
// scale) and desktops with a scale factor paint the editor through a scaling
// graphics context.

namespace
{
using EditorScaleTest = EditorFixture;

const juce::Rectangle<int> illustrationArea (0, 0, 760, 570);
const juce::Rectangle<int> footerArea (0, 570, 760, 190);

juce::Rectangle<int> scaled (juce::Rectangle<int> area, float scale)
{
    return (area.toFloat() * scale).toNearestInt();
}

// The editor's own painting (the two background pictures) at `scale`
// physical pixels per window pixel.
juce::Image paintAt (CorvaneEditor& editor, float scale)
{
    const int side = juce::roundToInt (760.0f * scale);
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // The editor keeps its background for the scale it last drew at; a draw
    // at 1x first makes it draw this scale afresh, with the pictures as
    // they are now.
    juce::Image oneToOne (juce::Image::ARGB, 760, 760, true);
    juce::Graphics unscaled (oneToOne);
    editor.paint (unscaled);
    editor.paint (g);
    return image;
}

// Fine detail in an area: the mean squared luminance step (0 to 255)
// between horizontal and vertical neighbours. Paper grain and torn edges
// drawn at the screen's resolution give large steps; a picture stretched to
// twice its pixels spreads each step over two pixels and keeps about half.
double detailEnergy (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    auto luma = [&] (int x, int y) { return 255.0 * pixels.getPixelColour (x, y).getPerceivedBrightness(); };
    double sum = 0.0;
    int count = 0;
    for (int y = area.getY(); y + 1 < area.getBottom(); ++y)
        for (int x = area.getX(); x + 1 < area.getRight(); ++x)
        {
            const double here = luma (x, y);
            const double right = luma (x + 1, y) - here, below = luma (x, y + 1) - here;
            sum += right * right + below * below;
            count += 2;
        }
    return count > 0 ? sum / count : 0.0;
}
} // namespace

TEST_F (EditorScaleTest, ScaledFooterComesFromTheDoublePictureAndIsAsSharpAsTheIllustration)
{
    ASSERT_EQ (editor->footerImage2x.getBounds(), juce::Rectangle<int> (0, 0, 1520, 380));

    for (const float scale : { 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto sharp = paintAt (*editor, scale);
        const auto keep = editor->footerImage2x;
        editor->footerImage2x = {};
        const auto stretched = paintAt (*editor, scale); // the 1x footer, as without the double picture
        editor->footerImage2x = keep;

        // The stretched 1x footer keeps about half (150 %) or a quarter
        // (200 %) of the fine detail; the double picture keeps as much as
        // the illustration shows at that scale.
        const auto footer = scaled (footerArea, scale);
        const double sharpFooter = detailEnergy (sharp, footer);
        EXPECT_GT (sharpFooter, 1.5 * detailEnergy (stretched, footer));
        EXPECT_GT (sharpFooter, 0.7 * detailEnergy (sharp, scaled (illustrationArea, scale)));
    }

    // At 200 % the picture lands pixel for pixel.
    const auto doubled = paintAt (*editor, 2.0f);
    EXPECT_LT (meanDifferenceInArea (doubled.getClippedImage (scaled (footerArea, 2.0f)), editor->footerImage2x,
                                     editor->footerImage2x.getBounds()),
               0.5);
}

TEST_F (EditorScaleTest, HostContentScaleReachesTheFooter)
{
    // A VST3 host's content scale reaches the editor as setScaleFactor, a
    // transform on the editor inside the wrapper's own component.
    editor->removeFromDesktop();
    juce::Component wrapper;
    wrapper.setSize (1520, 1520);
    wrapper.addAndMakeVisible (*editor);
    editor->setScaleFactor (2.0f);
    editor->setTopLeftPosition (0, 0);

    const auto shown = wrapper.createComponentSnapshot (wrapper.getLocalBounds());
    wrapper.removeChildComponent (editor.get());

    // Below the knobs (window rows 712 to 760) nothing covers the footer.
    const juce::Rectangle<int> bottom (0, 1424, 1520, 96);
    EXPECT_LT (meanDifferenceInArea (shown.getClippedImage (bottom), editor->footerImage2x.getClippedImage ({ 0, 284, 1520, 96 }),
                                     { 0, 0, 1520, 96 }),
               0.5);
}
