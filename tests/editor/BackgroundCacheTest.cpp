#include "EditorFixture.h"
#include "RenderedPixels.h"

namespace
{
using BackgroundCacheTest = EditorFixture;

// The editor's paint at a display scale, into an image of that many pixels.
juce::Image paintAtScale (CorvaneEditor& editor, float scale)
{
    const int side = juce::roundToInt (760.0f * scale);
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    editor.paint (g);
    return image;
}

// The illustration drawn straight from the 1448 x 1086 picture at a scale,
// as the window showed it before anything was cached.
juce::Image illustrationAtScale (const juce::Image& tape, float scale)
{
    const int side = juce::roundToInt (760.0f * scale);
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (juce::Colour (0xffe7baa7));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (tape, { 0.0f, 0.0f, 760.0f, 570.0f }, juce::RectanglePlacement::stretchToFit);
    return image;
}

// Largest channel difference over the illustration's rows.
int largestDifferenceInIllustration (const juce::Image& a, const juce::Image& b, float scale)
{
    const int rows = juce::roundToInt (570.0f * scale);
    int largest = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            largest = juce::jmax (largest, largestChannelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)));
    return largest;
}
} // namespace

// The background is drawn once per scale and copied afterwards: every copy
// must be exactly what drawing the picture directly gives at that scale, so
// the window looks as before at 1x and stays sharp at 2x, also after the
// scale has changed back and forth.
TEST_F (BackgroundCacheTest, PaintsTheIllustrationExactlyAtEveryScale)
{
    ASSERT_TRUE (editor->tapeImage.isValid());
    for (const float scale : { 1.0f, 1.0f, 2.0f, 1.0f, 1.5f, 2.0f })
    {
        const auto painted = paintAtScale (*editor, scale);
        EXPECT_EQ (largestDifferenceInIllustration (painted, illustrationAtScale (editor->tapeImage, scale), scale), 0)
            << "scale " << scale;
    }
}

TEST (CorvaneReelSize, AResizedReelFillsItsNewCircle)
{
    juce::Image picture (juce::Image::ARGB, 272, 272, true);
    picture.clear (picture.getBounds(), juce::Colours::grey);

    CorvaneReel reel;
    reel.setImage (picture);
    auto render = [&reel]
    {
        juce::Image out (juce::Image::ARGB, reel.getWidth(), reel.getHeight(), true);
        juce::Graphics g (out);
        reel.paintEntireComponent (g, false);
        return out;
    };

    reel.setBounds (0, 0, 100, 100);
    EXPECT_EQ (render().getPixelAt (50, 2).getAlpha(), 255);

    // Near the top of the bigger circle, outside the smaller one.
    reel.setBounds (0, 0, 143, 143);
    const auto bigger = render();
    EXPECT_EQ (bigger.getPixelAt (71, 3).getAlpha(), 255);
    EXPECT_EQ (bigger.getPixelAt (2, 2).getAlpha(), 0);
}

TEST (CorvaneReelFrames, PositionsRoundToTheNearestOfEachTurnAndWrap)
{
    constexpr float step = juce::MathConstants<float>::twoPi / (float) CorvaneReel::framesPerTurn;
    const struct
    {
        float radians;
        int frame;
    } cases[] = { { 0.0f, 0 },          { 0.49f * step, 0 },         { 0.51f * step, 1 },
                  { 75.0f * step, 75 }, { 149.6f * step, 0 },        { -0.2f * step, 0 },
                  { -1.0f * step, 149 }, { 150.0f * step + 2.0f * step, 2 }, { std::nanf (""), 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (CorvaneReel::frameIndex (c.radians), c.frame) << c.radians / step;
}

TEST (CorvaneReelFrames, AKeptPositionLooksAsTheTurnedPictureDrawnDirectly)
{
    // A picture with detail everywhere, so a wrong angle, scale or centre shows.
    juce::Image picture (juce::Image::ARGB, 272, 272, true);
    for (int y = 0; y < 272; ++y)
        for (int x = 0; x < 272; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) ((x ^ y) * 3)));

    CorvaneReel reel;
    reel.setBounds (0, 0, 143, 143);
    reel.setImage (picture);
    const float angle = 37.0f * juce::MathConstants<float>::twoPi / (float) CorvaneReel::framesPerTurn;

    for (int pass = 0; pass < 2; ++pass) // drawn, then copied from the kept frame
    {
        reel.setAngle (angle);
        juce::Image kept (juce::Image::ARGB, 143, 143, true);
        {
            juce::Graphics g (kept);
            reel.paintEntireComponent (g, false);
        }

        juce::Image direct (juce::Image::ARGB, 143, 143, true);
        {
            juce::Graphics g (direct);
            juce::Path circle;
            circle.addEllipse (0.0f, 0.0f, 143.0f, 143.0f);
            g.reduceClipRegion (circle);
            g.addTransform (juce::AffineTransform::rotation (angle, 71.5f, 71.5f));
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (picture, { 0.0f, 0.0f, 143.0f, 143.0f }, juce::RectanglePlacement::stretchToFit);
        }

        // Blending a kept frame rounds once more: one step of 255 at most.
        int largest = 0;
        for (int y = 0; y < 143; ++y)
            for (int x = 0; x < 143; ++x)
            {
                const auto a = kept.getPixelAt (x, y), b = direct.getPixelAt (x, y);
                for (const auto d : { a.getRed() - b.getRed(), a.getGreen() - b.getGreen(), a.getBlue() - b.getBlue(),
                                      a.getAlpha() - b.getAlpha() })
                    largest = std::max (largest, std::abs (d));
            }
        EXPECT_LE (largest, 1) << "pass " << pass;
    }
}
