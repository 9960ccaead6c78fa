/*
 * Checks the editor's drawing rules on three levels: the seeded number sequence, the static
 * functions that choose a style or work out geometry, and the pixels left when a control is
 * painted. For the pixels, RotaryKnob or Toggle attaches the look-and-feel to a control,
 * renderOver paints it on the background, and chosen pixels are compared with palette colours,
 * blended where a layer is translucent. The look-and-feel has to be created before the control,
 * which lets go of it when destroyed.
 */
#include "RenderedPixels.h"

#include "editor/CorvaneColours.h"
#include "editor/CorvaneLookAndFeel.h"
#include "editor/SeededGenerator.h"

#include <cmath>

using namespace CorvaneColours;

namespace
{
constexpr float pi = 3.14159265358979f;

// Collects only the start and line points, in path order; curve and close elements add nothing, so
// the size is the number of corners.
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

struct RotaryKnob
{
    RotaryKnob (CorvaneLookAndFeel& lookAndFeel, int size, const juce::String& title)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Without a text box the whole square is the knob's, so geometry worked out for (0, 0,
        // size, size) matches what is painted.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setTitle (title);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSize (size, size);
    }

    // The slider refers to a look-and-feel it does not own; clearing the reference keeps that
    // object from being destroyed while still in use.
    ~RotaryKnob() { slider.setLookAndFeel (nullptr); }

    juce::Slider slider;
};

struct Toggle
{
    Toggle (CorvaneLookAndFeel& lookAndFeel, int width, int height)
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (width, height);
    }

    ~Toggle() { button.setLookAndFeel (nullptr); }

    juce::ToggleButton button;
};

const juce::Colour backgroundColour (background);
} // namespace

TEST (SeededGenerator, StepsTheFortyEightBitCongruentialSequence)
{
    // Seed 1: state 0x5DEECE66D + 11 = 0x5DEECE678, bits 16..47 = 0x5DEEC.
    EXPECT_FLOAT_EQ (SeededGenerator (1).next(), 384748.0f / 4294967296.0f);
    // Seed 0 leaves a state of 11, whose bits 16 to 47 are all zero.
    EXPECT_EQ (SeededGenerator (0).next(), 0.0f);

    // The framework's Random runs the same generator from a 64-bit seed.
    for (int seed : { 0, 1, -1, 75, 1709, 8119, 4111, 9701, -2147483647 - 1, 2147483647 })
    {
        SeededGenerator ours (seed);
        // The widening keeps the sign, so a seed of -1 has its upper bits set here, and both
        // generators must still agree on it.
        juce::Random framework ((juce::int64) seed);
        for (int i = 0; i < 1000; ++i)
        {
            const float number = ours.next();
            // Exact equality is meant: once the states differ, the numbers that follow differ too,
            // so the first mismatch ends the test.
            ASSERT_EQ (number, framework.nextFloat()) << "seed " << seed << ", step " << i;
            ASSERT_GE (number, 0.0f);
            // A float holds 24 significant bits, so a 32-bit draw just below 2^32 would round to
            // 1.0; this bound demands a result below 1.
            ASSERT_LE (number, 0.9999999f);
        }
    }
}

TEST (LookAndFeel, WobblyCircleIsRepeatableAndStaysNearItsRadius)
{
    const juce::Point<float> centre (40.0f, 30.0f);
    const float radius = 27.0f;

    for (int seed : { 1709, 75, -3, 0 })
    {
        const auto path = CorvaneLookAndFeel::wobblyCircle (centre, radius, seed);
        EXPECT_TRUE (path == CorvaneLookAndFeel::wobblyCircle (centre, radius, seed));

        const auto points = pointsOf (path);
        ASSERT_EQ (points.size(), 42u);
        EXPECT_NEAR (points[0].x, centre.x, 1.0e-4f) << "the first point is at the top";
        EXPECT_LT (points[0].y, centre.y);
        EXPECT_GT (points[1].x, centre.x) << "and the points run clockwise";

        for (const auto& point : points)
        {
            const float distance = point.getDistanceFrom (centre);
            // The wobble reaches further in than out: for radius 27, distances from 26.055 to
            // 27.27, with a little room for rounding.
            EXPECT_GE (distance, 0.965f * radius - 1.0e-4f);
            EXPECT_LE (distance, 1.01f * radius + 1.0e-4f);
        }
    }

    EXPECT_FALSE (CorvaneLookAndFeel::wobblyCircle (centre, radius, 1) == CorvaneLookAndFeel::wobblyCircle (centre, radius, 2));
}

TEST (LookAndFeel, KnobStyleAndGeometryFollowTitleAndSize)
{
    juce::Slider slider;
    // Titles are matched exactly, case included: Jump Vol is a small knob and JUMP VOL is not.
    for (const char* title : { "OUTPUT", "WIDTH", "Jump Vol" })
    {
        slider.setTitle (title);
        EXPECT_TRUE (CorvaneLookAndFeel::isSmallKnob (slider)) << title;
    }
    for (const char* title : { "", "TIME", "output", "JUMP VOL" })
    {
        slider.setTitle (title);
        EXPECT_FALSE (CorvaneLookAndFeel::isSmallKnob (slider)) << title;
    }

    const auto big = CorvaneLookAndFeel::bigKnobGeometry (0, 0, 90, 90);
    EXPECT_FLOAT_EQ (big.centreX, 45.0f);
    EXPECT_FLOAT_EQ (big.centreY, 45.0f);
    EXPECT_FLOAT_EQ (big.radius, 33.0f);
    EXPECT_FLOAT_EQ (big.bodyRadius, 27.0f);

    const auto small = CorvaneLookAndFeel::smallKnobGeometry (0, 0, 23, 23);
    EXPECT_FLOAT_EQ (small.centreX, 11.5f);
    EXPECT_FLOAT_EQ (small.radius, 10.0f);
    EXPECT_FLOAT_EQ (small.bodyRadius, 8.5f);
    // The pointer ends 2.5 inside the body radius: 8.5 - 2.5 = 6.
    EXPECT_FLOAT_EQ (CorvaneLookAndFeel::pointerLineEnd (small, 0.3f).getDistanceFrom ({ 11.5f, 11.5f }), 6.0f);

    // An untitled 23 x 23 slider is a big knob with no room: nothing of size.
    const auto squeezed = CorvaneLookAndFeel::bigKnobGeometry (0, 0, 23, 23);
    // At 90 pixels the arc keeps 12 from the edge (45 - 33). Half of 23 is 11.5, less than that
    // margin, so the radii stop at 0 instead of turning negative.
    EXPECT_EQ (squeezed.radius, 0.0f);
    EXPECT_EQ (squeezed.bodyRadius, 0.0f);

    for (float angle : { 1.2f * pi, 2.8f * pi })
    {
        const auto dot = CorvaneLookAndFeel::pointerDotCentre (big, angle);
        EXPECT_NEAR (dot.getDistanceFrom ({ 45.0f, 45.0f }), 11.0f, 1.0e-4f);
        // Angles run clockwise from the top. At 1.2 pi the sine is -0.588 and the cosine -0.809,
        // which puts the dot at about (38.5, 53.9), down and left of the centre.
        EXPECT_NEAR (dot.x, 45.0f + 11.0f * std::sin (angle), 1.0e-4f);
        EXPECT_NEAR (dot.y, 45.0f - 11.0f * std::cos (angle), 1.0e-4f);
    }
}

TEST (LookAndFeel, BigKnobShowsValueArcAndPointerDot)
{
    CorvaneLookAndFeel lookAndFeel;
    RotaryKnob knob (lookAndFeel, 90, "");
    const auto rotary = knob.slider.getRotaryParameters();
    // Translucent ink for the part of the arc the value has not reached; at value 1 the opaque
    // value arc covers it.
    const auto inkAt64 = backgroundColour.overlaidWith (withAlphaByte (ink, 64));

    for (double value : { 0.0, 1.0 })
    {
        knob.slider.setValue (value, juce::dontSendNotification);
        const auto image = renderOver (knob.slider, backgroundColour);

        // The top of the arc, radius 33 above the centre, lies on the value
        // arc only when the knob is turned past it.
        EXPECT_TRUE (pixelIs (image, 45, 12, value > 0.5 ? juce::Colour (ink) : inkAt64)) << "value " << value;

        const float angle = value > 0.5 ? rotary.endAngleRadians : rotary.startAngleRadians;
        const auto dot = CorvaneLookAndFeel::pointerDotCentre (CorvaneLookAndFeel::bigKnobGeometry (0, 0, 90, 90), angle);
        // Below and right of the dot's centre, clear of its highlight.
        EXPECT_TRUE (pixelIs (image, (int) (dot.x + 2.0f), (int) (dot.y + 2.0f), juce::Colour (pointerDot))) << "value " << value;
    }
}

TEST (LookAndFeel, SmallKnobIsAPaperDiscWithAnInkPointer)
{
    CorvaneLookAndFeel lookAndFeel;
    RotaryKnob knob (lookAndFeel, 23, "OUTPUT");
    const auto image = renderOver (knob.slider, backgroundColour);

    // At the minimum the pointer points down-left at the start angle.
    const float angle = knob.slider.getRotaryParameters().startAngleRadians;
    const float sine = std::sin (angle), cosine = std::cos (angle);
    // With the signs swapped the sample falls across the centre: at 1.2 pi it is pixel (14, 7),
    // while the pointer is sampled at (9, 14).
    EXPECT_TRUE (pixelIs (image, (int) (11.5f - 5.0f * sine), (int) (11.5f + 5.0f * cosine), juce::Colour (knobFace)))
        << "the face opposite the pointer";

    const auto pointerPixel = image.getPixelAt ((int) (11.5f + 4.0f * sine), (int) (11.5f - 4.0f * cosine));
    // The pointer's edges blend with the face, so the pixel only has to be nearer to ink than to
    // the face colour.
    EXPECT_LT (largestChannelDifference (pointerPixel, juce::Colour (ink)),
               largestChannelDifference (pointerPixel, juce::Colour (knobFace)));

    EXPECT_TRUE (pixelIs (image, 0, 0, backgroundColour)) << "outside the disc";
}

TEST (LookAndFeel, ToggleStyleFollowsTitleAndText)
{
    juce::ToggleButton button;
    const auto styleFor = [&] (const char* title, const char* text)
    {
        button.setTitle (title);
        button.setButtonText (text);
        return CorvaneLookAndFeel::toggleStyleFor (button);
    };

    using Style = CorvaneLookAndFeel::ToggleStyle;
    // The lamp prefix includes the space after SQUISH, and it wins over a PING PONG text. The
    // paddle goes by the text, which is why a PING PONG title without text stays plain.
    EXPECT_EQ (styleFor ("SQUISH SOFT", ""), Style::lamp);
    EXPECT_EQ (styleFor ("SQUISH ", "PING PONG"), Style::lamp);
    EXPECT_EQ (styleFor ("SQUISH", ""), Style::plain);
    EXPECT_EQ (styleFor ("TIME SYNC", ""), Style::checkBox);
    EXPECT_EQ (styleFor ("PING PONG", "PING PONG"), Style::paddle);
    EXPECT_EQ (styleFor ("", "PING PONG"), Style::paddle);
    EXPECT_EQ (styleFor ("PING PONG", ""), Style::plain);

    button.setComponentID ("2");
    // The seed is 73 plus the number in the component ID: 73 + 2 = 75.
    EXPECT_EQ (CorvaneLookAndFeel::lampSeed (button), 75);
    button.setComponentID ("0");
    EXPECT_EQ (CorvaneLookAndFeel::lampSeed (button), 73);
}

TEST (LookAndFeel, SquishLampLightsWithGlowAndSpark)
{
    CorvaneLookAndFeel lookAndFeel;
    Toggle lamp (lookAndFeel, 28, 24);
    lamp.button.setTitle ("SQUISH SQUASH");
    lamp.button.setComponentID ("2");

    auto image = renderOver (lamp.button, backgroundColour);
    EXPECT_TRUE (pixelIs (image, 14, 14, juce::Colour (lampOff)));
    EXPECT_TRUE (pixelIs (image, 22, 12, backgroundColour)) << "no glow while off";

    lamp.button.setToggleState (true, juce::dontSendNotification);
    image = renderOver (lamp.button, backgroundColour);
    EXPECT_TRUE (pixelIs (image, 14, 14, juce::Colour (lampOn)));
    EXPECT_TRUE (pixelIs (image, 13, 10, juce::Colour (lampSpark)));
    // The glow lies over the bare background beside the lamp, so its alpha of 56 blends with that
    // and not with the lamp's colour.
    EXPECT_TRUE (pixelIs (image, 22, 12, backgroundColour.overlaidWith (withAlphaByte (lampGlow, 56))));
}

TEST (LookAndFeel, SyncCheckBoxShowsATickWhenOn)
{
    CorvaneLookAndFeel lookAndFeel;
    Toggle box (lookAndFeel, 58, 28);
    box.button.setTitle ("TIME SYNC");

    auto image = renderOver (box.button, backgroundColour);
    EXPECT_TRUE (pixelIs (image, 9, 14, juce::Colour (paper)));
    EXPECT_TRUE (pixelIs (image, 2, 2, backgroundColour));

    box.button.setToggleState (true, juce::dontSendNotification);
    image = renderOver (box.button, backgroundColour);
    // The wide tolerance allows for the stroke's soft edge in this pixel, which was plain paper
    // when off.
    EXPECT_TRUE (pixelIs (image, 9, 14, juce::Colour (ink), 40)) << "the tick's down stroke";
    EXPECT_TRUE (pixelIs (image, 8, 9, juce::Colour (paper))) << "inside the box, off the tick";
}

TEST (LookAndFeel, PingPongPillDarkensItsIconWhenOn)
{
    CorvaneLookAndFeel lookAndFeel;
    Toggle pill (lookAndFeel, 67, 23);
    pill.button.setButtonText ("PING PONG");
    const auto plate = backgroundColour.overlaidWith (withAlphaByte (paper, 230));

    // The paddle head is centred at (cx - 1, cy - 1.5) = (32.5, 10).
    auto image = renderOver (pill.button, backgroundColour);
    EXPECT_TRUE (pixelIs (image, 6, 11, plate));
    // Off, the icon is ink at alpha 158 and the plate shows through; on, it is opaque, so the
    // expected colour below needs no blending.
    EXPECT_TRUE (pixelIs (image, 32, 10, plate.overlaidWith (withAlphaByte (ink, 158))));

    pill.button.setToggleState (true, juce::dontSendNotification);
    image = renderOver (pill.button, backgroundColour);
    EXPECT_TRUE (pixelIs (image, 32, 10, juce::Colour (ink)));
    EXPECT_TRUE (pixelIs (image, 6, 11, plate)) << "the glow stays near the icon";
}

TEST (LookAndFeel, TooltipIsPaperInAnInkFrame)
{
    CorvaneLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 160, 30, true);
    {
        // The inner scope destroys the Graphics before the pixels are read, so pending drawing is
        // finished.
        juce::Graphics g (image);
        // The empty text keeps glyphs off the centre pixel, which must be plain paper.
        lookAndFeel.drawTooltip (g, "", 160, 30);
    }
    EXPECT_TRUE (pixelIs (image, 0, 0, juce::Colour (ink)));
    EXPECT_TRUE (pixelIs (image, 159, 29, juce::Colour (ink)));
    EXPECT_TRUE (pixelIs (image, 80, 15, juce::Colour (paper)));
}

TEST (LookAndFeel, FontsTakeTheirHeightsFromTheControls)
{
    CorvaneLookAndFeel lookAndFeel;
    juce::TextButton button;
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 23).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 20).getHeight(), 11.0f);

    juce::Label label;
    label.setFont (juce::Font (9.5f));
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (label).getHeight(), 9.5f);

    juce::ComboBox box;
    juce::Slider slider;
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getSliderPopupFont (slider).getHeight(), 12.0f);
}

TEST (LookAndFeel, UnreadableFontFallsBackToTheDefaultFont)
{
    const char notAFont[] = "this is not a TrueType file";
    CorvaneLookAndFeel lookAndFeel (notAFont, sizeof (notAFont));

    // A TrueType header whose table directory runs past the end of the data.
    const unsigned char truncated[] = { 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0, 0, 0, 0, 0, 0, 'c', 'm', 'a', 'p' };
    EXPECT_FALSE (CorvaneLookAndFeel (truncated, sizeof (truncated)).hasCrookedTypeface());

    EXPECT_FALSE (lookAndFeel.hasCrookedTypeface());
    const auto font = lookAndFeel.makeCrookedFont (13.0f);
    // The fallback still has the requested height; its typeface name has to equal that of a font
    // made without any look-and-feel.
    EXPECT_EQ (font.getTypefaceName(), juce::Font (13.0f).getTypefaceName());
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);

    CorvaneLookAndFeel withoutData (nullptr, 0);
    EXPECT_FALSE (withoutData.hasCrookedTypeface());
}

TEST (LookAndFeel, EmbeddedCrookedFontIsUsed)
{
    CorvaneLookAndFeel lookAndFeel;
    // ASSERT, because without the embedded typeface the name comparisons below would say nothing.
    ASSERT_TRUE (lookAndFeel.hasCrookedTypeface());

    const auto font = lookAndFeel.makeCrookedFont (11.0f);
    EXPECT_NE (font.getTypefaceName(), juce::Font (11.0f).getTypefaceName());
    EXPECT_FLOAT_EQ (font.getHeight(), 11.0f);
    EXPECT_GT (font.getStringWidthFloat ("FILTER"), 0.0f);

    juce::Label label;
    label.setFont (juce::Font (16.0f));
    // The label's font gives the height alone; its typeface is replaced by the crooked one.
    EXPECT_EQ (lookAndFeel.getLabelFont (label).getTypefaceName(), font.getTypefaceName());
}
