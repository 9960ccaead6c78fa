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

// On a scaled screen the reels keep frames at the screen's pixel size, as
// many as their memory allows, and turn the other positions afresh: through
// five seconds of ticks the editor's pictures stay below 32 MB at every
// scale, and the painted reel is, at every tick, the picture turned by a
// fifth of a turn per second laid over the background, as drawing it
// directly gives.
TEST_F (EditorScaleTest, ReelsTurnAsDrawnDirectlyWithinTheirMemoryAtEveryScale)
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    // At 150 % a reel covers 214.5 screen pixels and its 215-pixel frames are
    // drawn to that size, so there only its memory is compared.
    const struct
    {
        float scale;
        bool keepsEveryPosition, pixelForPixel;
    } cases[] = { { 1.0f, true, true }, { 1.5f, false, false }, { 2.0f, false, true }, { 3.0f, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        close();
        open();
        auto& reel = editor->leftReel;
        const int side = juce::roundToInt ((float) reel.getWidth() * c.scale);

        // The window's background at this scale, as the editor paints it.
        paintAt (*editor, c.scale);

        auto paintReel = [&] (auto&& draw)
        {
            juce::Image image (juce::Image::ARGB, side, side, true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            draw (g);
            return image;
        };
        auto direct = [&] (float radians)
        {
            return paintReel ([&] (juce::Graphics& g)
            {
                g.saveState();
                g.addTransform (juce::AffineTransform::translation ((float) -reel.getX(), (float) -reel.getY()));
                editor->paint (g);
                g.restoreState();
                const auto bounds = reel.getLocalBounds().toFloat();
                juce::Path circle;
                circle.addEllipse (bounds);
                g.reduceClipRegion (circle);
                g.addTransform (juce::AffineTransform::rotation (radians, bounds.getCentreX(), bounds.getCentreY()));
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.drawImage (editor->leftReelImage, bounds, juce::RectanglePlacement::stretchToFit);
            });
        };

        // 152 ticks of 33 ms: a little more than one whole turn.
        double worstMean = 0.0;
        int worstInside = 0;
        for (int i = 1; i <= 152; ++i)
        {
            tick (33.0);
            const auto painted = paintReel ([&] (juce::Graphics& g) { reel.paintEntireComponent (g, false); });
            if (i % 19 != 0 || ! c.pixelForPixel)
                continue; // every position is painted; a sample of them is compared

            const double turns = 0.2 * 0.033 * i;
            const int position = (int) std::lround (turns * CorvaneReel::framesPerTurn) % CorvaneReel::framesPerTurn;
            const auto expected = direct ((float) position * twoPi / (float) CorvaneReel::framesPerTurn);

            // Inside the circle the turned pixels agree to rounding; along
            // its edge the framework also trims the four points where the
            // picture's own turned edges touch the circle, so a few pixels
            // differ there, which the mean over the square allows.
            const float centre = (float) side * 0.5f, inner = (float) side * 0.5f - 1.5f;
            double sum = 0.0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    const auto difference = largestChannelDifference (painted.getPixelAt (x, y), expected.getPixelAt (x, y));
                    sum += difference;
                    if (juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom ({ centre, centre }) < inner)
                        worstInside = std::max (worstInside, difference);
                }
            worstMean = std::max (worstMean, sum / (side * side));
        }
        EXPECT_LE (worstInside, 2);
        EXPECT_LT (worstMean, 0.1);

        EXPECT_EQ (reel.getKeptPositions() == CorvaneReel::framesPerTurn, c.keepsEveryPosition);
        EXPECT_GT (reel.getKeptPositions(), 0);
        EXPECT_LT (editor->getCacheBytes(), size_t { 32'000'000 });
    }
}
