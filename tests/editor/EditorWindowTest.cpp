/*
 * Checks the open window's fixed layout, how the reels turn with time, and the pixels that get
 * painted. The motion tests move the fixture's clock with tick() and read the angle back, so they
 * don't depend on real time. The picture tests render the editor, or a reel on its own, into an
 * image in memory and compare it with the source pictures or with a second rendering. Where a
 * threshold is used, a deliberately wrong picture is often measured too, to show that the
 * threshold can tell them apart.
 */
#include "EditorFixture.h"
#include "RenderedPixels.h"

#include <cmath>

namespace
{
using EditorWindowTest = EditorFixture;

constexpr double twoPi = 6.283185307179586;

// Angle a minus angle b, folded into -pi..pi.
double angleBetween (double a, double b)
{
    // remainder takes the nearest whole number of turns, so 6.28 against 0 gives about -0.003 and
    // not almost a full turn.
    return std::remainder (a - b, twoPi);
}

// Mean absolute difference of the RGB channels of 4 x 4 block averages over
// the circle inscribed in a square: paper grain and sub-pixel offsets wash
// out, a misplaced or turned picture does not.
double blockDifferenceInCircle (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> square)
{
    constexpr int block = 4;
    const auto centre = square.toFloat().getCentre();
    // Together with the further block taken off in the test below, this keeps block centres 8
    // pixels inside the rim. For a 143-pixel square the limit is 71.5 - 4 - 4 = 63.5, so no block
    // touches the reel's edge.
    const float radius = (float) square.getWidth() * 0.5f - (float) block;
    double sum = 0.0;
    int count = 0;
    // Only whole blocks count: a width of 143 gives 35 blocks and leaves the last 3 columns out.
    for (int by = square.getY(); by + block <= square.getBottom(); by += block)
        for (int bx = square.getX(); bx + block <= square.getRight(); bx += block)
        {
            if (centre.getDistanceFrom ({ (float) bx + block * 0.5f, (float) by + block * 0.5f }) > radius - block)
                continue;
            double channels[3] = {};
            for (int y = by; y < by + block; ++y)
                for (int x = bx; x < bx + block; ++x)
                {
                    const auto ca = a.getPixelAt (x, y), cb = b.getPixelAt (x, y);
                    // The differences keep their sign until the block is complete. Grain of +8 and
                    // -8 cancels to 0, while a shift of 3 in all 16 pixels still averages 3.
                    channels[0] += ca.getRed() - cb.getRed();
                    channels[1] += ca.getGreen() - cb.getGreen();
                    channels[2] += ca.getBlue() - cb.getBlue();
                }
            for (double c : channels)
                sum += std::abs (c) / (block * block);
            count += 3;
        }
    // An area with no block inside the limit gives 0 instead of a division by zero.
    return count > 0 ? sum / count : 0.0;
}

bool isRed (juce::Colour c)
{
    // The margins allow for slight resampling error, but a pixel blended with the grey around the
    // mark fails.
    return c.getAlpha() == 255 && c.getRed() > 240 && c.getGreen() < 15 && c.getBlue() < 15;
}
} // namespace

TEST_F (EditorWindowTest, FixedWindowWithTheKnobsOnTheFooter)
{
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_TRUE (editor->isShowing());
    EXPECT_EQ (editor->getWidth(), 760);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_FALSE (editor->isResizable());

    // The footer's ring eyes sit at x = 148, 303, 457, 612 and y = 95 of the footer.
    const int eyeX[] = { 148, 303, 457, 612 };
    for (std::size_t i = 0; i < 4; ++i)
    {
        const auto knob = editor->mainKnobs[i].getBounds();
        EXPECT_EQ (knob.getCentre(), juce::Point<int> (eyeX[i], 570 + 95)) << i;
        // Measured in floats, because a label of odd width has its centre half a pixel off a whole
        // column.
        EXPECT_NEAR (editor->knobNameLabels[i].getBounds().toFloat().getCentreX(), eyeX[i], 0.5) << i;
        EXPECT_GE (editor->knobNameLabels[i].getY(), 570);
        EXPECT_GE (editor->knobValueLabels[i].getY(), 570);
    }
    EXPECT_GT (editor->syncButton.getBounds().getCentreY(), 570);

    // Every child lies inside the window.
    for (auto* child : editor->getChildren())
    {
        if (child != &editor->tooltipWindow)
        {
            EXPECT_TRUE (editor->getLocalBounds().contains (child->getBounds())) << child->getTitle();
        }
    }
}

TEST_F (EditorWindowTest, NameLabelsLetClicksThroughToTheSyncBox)
{
    const auto point = editor->syncButton.getBounds().getCentre();
    EXPECT_EQ (editor->getComponentAt (point), &editor->syncButton);
    // The reels let clicks through as well: the hit at a reel's centre is the editor itself.
    EXPECT_EQ (editor->getComponentAt (editor->leftReel.getBounds().getCentre()), editor.get());
}

TEST_F (EditorWindowTest, ReelsTurnOneTurnInFiveSeconds)
{
    // 50 steps of 50 ms make 2.5 seconds, half a turn. Each step stays below the tenth of a second
    // at which a single tick is capped.
    for (int i = 0; i < 50; ++i)
        tick (50.0);
    EXPECT_NEAR (angleBetween (editor->getReelAngle(), twoPi * 0.5), 0.0, 1.0e-4);
    // Exact equality: both reels must carry the editor's one angle, so they can't drift apart.
    EXPECT_EQ (editor->leftReel.getAngle(), editor->getReelAngle());
    EXPECT_EQ (editor->rightReel.getAngle(), editor->getReelAngle());

    for (int i = 0; i < 50; ++i)
        tick (50.0);
    // After a whole turn the angle may lie just above 0 or just below 2 pi; angleBetween accepts
    // both.
    EXPECT_NEAR (angleBetween (editor->getReelAngle(), 0.0), 0.0, 1.0e-4);
}

TEST_F (EditorWindowTest, AStallAdvancesTheReelsByAtMostATenthOfASecond)
{
    // Two seconds count as 0.1 s, and 0.1 / 5 = 0.02 of a turn, about 0.126 radians.
    tick (2000.0);
    EXPECT_NEAR (editor->getReelAngle(), 0.02 * twoPi, 1.0e-5);

    // A clock that runs backwards moves nothing.
    tick (-500.0);
    EXPECT_NEAR (editor->getReelAngle(), 0.02 * twoPi, 1.0e-5);
}

TEST_F (EditorWindowTest, HiddenReelsStandStill)
{
    editor->setVisible (false);
    for (int i = 0; i < 20; ++i)
        tick (33.0);
    EXPECT_EQ (editor->getReelAngle(), 0.0f);

    editor->setVisible (true);
    // A minute has passed on the clock, yet the first tick after showing adds only the capped 0.02
    // of a turn, so the reels don't jump.
    tick (60000.0);
    EXPECT_NEAR (editor->getReelAngle(), 0.02 * twoPi, 1.0e-5);
}

TEST_F (EditorWindowTest, MinimisedReelsStandStill)
{
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    peer->setMinimised (true);
    // The window manager may act on the request later, so this waits up to about a second. Ticks
    // sent before the window is minimised would still turn the reels.
    for (int i = 0; i < 100 && ! peer->isMinimised(); ++i)
        pumpMessages (10);
    ASSERT_TRUE (peer->isMinimised()) << "the window manager did not minimise the window";

    for (int i = 0; i < 20; ++i)
        tick (33.0);
    EXPECT_EQ (editor->getReelAngle(), 0.0f);
    EXPECT_EQ (editor->leftReel.getAngle(), 0.0f);

    peer->setMinimised (false);
    for (int i = 0; i < 100 && peer->isMinimised(); ++i)
        pumpMessages (10);
    ASSERT_FALSE (peer->isMinimised());
    tick (60000.0);
    EXPECT_NEAR (editor->getReelAngle(), 0.02 * twoPi, 1.0e-5);
}

TEST (CorvaneReel, DrawsItsPictureTurnedClockwiseInsideACircle)
{
    // A picture with a red mark at twelve o'clock on grey.
    juce::Image picture (juce::Image::ARGB, 272, 272, true);
    {
        // The inner scope ends the Graphics before the picture is handed to the reel.
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::grey);
        g.setColour (juce::Colours::red);
        // Centred on (136, 30) in a 272-pixel picture. Drawn at 143 pixels, a scale of about
        // 0.526, the centre lands near (71.5, 15.8), which is why pixel (71, 16) is tested below.
        g.fillRect (126, 10, 20, 40);
    }

    CorvaneReel reel;
    reel.setBounds (0, 0, 143, 143);

    // Paints onto a transparent image, so an alpha of 0 means that the reel drew nothing at that
    // pixel.
    auto render = [&reel]
    {
        juce::Image out (juce::Image::ARGB, 143, 143, true);
        juce::Graphics g (out);
        reel.paintEntireComponent (g, false);
        return out;
    };

    EXPECT_EQ (render().getPixelAt (71, 71).getAlpha(), 0) << "no picture, nothing drawn";

    reel.setImage (picture);
    auto upright = render();
    EXPECT_EQ (upright.getPixelAt (2, 2).getAlpha(), 0) << "corners lie outside the circle";
    EXPECT_TRUE (isRed (upright.getPixelAt (71, 16)));
    EXPECT_FALSE (isRed (upright.getPixelAt (126, 71)));

    // The mark sits about 55.7 pixels above the centre at 71.5; a clockwise quarter turn puts it
    // as far to the right, near x = 127. The tested pixel (126, 71) lies well inside it.
    reel.setAngle (static_cast<float> (twoPi / 4.0));
    auto quarter = render();
    EXPECT_TRUE (isRed (quarter.getPixelAt (126, 71))) << "a quarter turn clockwise puts the mark at three o'clock";
    EXPECT_FALSE (isRed (quarter.getPixelAt (71, 16)));
}

TEST_F (EditorWindowTest, ScreenshotOfTheWindowAsItOpens)
{
    // As on an ordinary screen, and as a host at 200 % shows it.
    const struct { float scale; const char* name; } shots[] = { { 1.0f, "editor-screenshot.png" },
                                                                { 2.0f, "editor-screenshot@2x.png" } };
    for (const auto& shot : shots)
    {
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, shot.scale);
        ASSERT_EQ (snapshot.getWidth(), juce::roundToInt (760 * shot.scale));
        ASSERT_EQ (snapshot.getHeight(), juce::roundToInt (760 * shot.scale));

        // The binary lives in build/tests; the pictures go to build/.
        const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getParentDirectory()
                              .getSiblingFile (shot.name);
        // FileOutputStream appends to an existing file, so without this the new picture would be
        // written after the old one's bytes.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, stream));
    }
}

TEST_F (EditorWindowTest, IllustrationFillsTheTopAndTheFooterTheBottom)
{
    ASSERT_EQ (editor->tapeImage.getBounds(), juce::Rectangle<int> (0, 0, 1448, 1086));
    ASSERT_EQ (editor->footerImage.getBounds(), juce::Rectangle<int> (0, 0, 760, 190));

    juce::Image window (juce::Image::ARGB, 760, 760, true);
    {
        juce::Graphics g (window);
        editor->paint (g);
    }

    const auto footer = window.getClippedImage ({ 0, 570, 760, 190 });
    const juce::Rectangle<int> wholeFooter (0, 0, 760, 190);
    // Exactly 0, because at this scale the footer is copied pixel for pixel to row 570 with no
    // resampling.
    EXPECT_EQ (meanDifferenceInArea (footer, editor->footerImage, wholeFooter), 0.0);

    // Stretched by 760/1448 both ways, not cropped or centred.
    const auto top = window.getClippedImage ({ 0, 0, 760, 570 });
    juce::Image scaled (juce::Image::ARGB, 760, 570, true);
    {
        juce::Graphics g (scaled);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (editor->tapeImage, juce::AffineTransform::scale (760.0f / 1448.0f, 570.0f / 1086.0f));
    }
    // Some difference is allowed here, since the editor may resample the picture in another way
    // than this direct drawing.
    EXPECT_LT (meanDifferenceInArea (top, scaled, { 0, 0, 760, 570 }), 4.0);
    // The counter-check: the unscaled top left corner, as cropping would show it, must differ
    // clearly.
    EXPECT_GT (meanDifferenceInArea (top, editor->tapeImage.getClippedImage ({ 0, 0, 760, 570 }), { 0, 0, 760, 570 }), 10.0);
}

TEST_F (EditorWindowTest, ReelsAtRestCoverTheirPaintedCounterparts)
{
    ASSERT_EQ (editor->leftReelImage.getBounds(), juce::Rectangle<int> (0, 0, 272, 272));
    ASSERT_EQ (editor->rightReelImage.getBounds(), juce::Rectangle<int> (0, 0, 272, 272));

    auto snapshot = [this] { return editor->createComponentSnapshot (editor->getLocalBounds()); };
    // No tick has moved the clock, so the reels still stand at angle 0. The second snapshot, with
    // them hidden, shows the reels painted in the illustration itself.
    const auto withReels = snapshot();
    editor->leftReel.setVisible (false);
    editor->rightReel.setVisible (false);
    const auto painted = snapshot();
    editor->leftReel.setVisible (true);
    editor->rightReel.setVisible (true);

    // The placement is rounded to whole pixels (the right reel sits half a
    // pixel off its painted centre); a reel two pixels off, or turned by a
    // twelfth of a turn, differs three to ten times as much.
    for (auto* reel : { &editor->leftReel, &editor->rightReel })
    {
        EXPECT_LT (blockDifferenceInCircle (withReels, painted, reel->getBounds()), 6.0) << reel->getX();

        const auto home = reel->getBounds();
        // The comparison stays on the home square, so the shifted reel is measured against the
        // place it should cover.
        reel->setBounds (home.translated (2, 0));
        EXPECT_GT (blockDifferenceInCircle (snapshot(), painted, home), 10.0) << reel->getX();
        // Back home before the turn, so that the next check sees the rotation alone; the angle is
        // then reset too, before the other reel is measured.
        reel->setBounds (home);

        reel->setAngle (static_cast<float> (twoPi / 12.0));
        EXPECT_GT (blockDifferenceInCircle (snapshot(), painted, home), 20.0) << reel->getX();
        reel->setAngle (0.0f);
    }
}
