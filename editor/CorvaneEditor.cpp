/*
 * Builds the plug-in window, draws its picture and carries values between the controls and the
 * processor's parameters. The constructor loads the images, prepares the controls group by group,
 * sets the size, which lays them out, and only then starts the timer. Attached controls exchange
 * values with their parameter through the attachment; the squish buttons and frequency labels
 * instead write through setParameterWithGesture and are read back by their refresh functions.
 * Painting copies a cached rendering of paintBackground, which the reels also use to draw what
 * lies behind them. The timer's ticks run the refreshes and turn both reels by the clock time that
 * has passed.
 */
#include "CorvaneEditor.h"

#include "../engine/ParameterIds.h"
#include "../engine/dsp/EchoFilter.h"
#include "CorvaneColours.h"
#include "EditorResources.h"
#include "FrequencyText.h"

#include <algorithm>
#include <cmath>

namespace
{
// The layout and the background use fixed coordinates in this square: the tape picture fills y = 0
// to 570 and the footer the remaining 190 units.
constexpr int editorSize = 760;
constexpr int footerTop = 570;
constexpr int timerIntervalMs = 33;

// The reels turn at a constant 0.2 turns per second, whatever the echo does;
// a late tick advances them by at most 0.1 s worth.
constexpr float twoPi = 6.2831855f;
// A 33 ms tick turns the reels by 0.033 * 0.2 = 0.0066 turns, about 2.4 degrees; the longest step,
// 0.1 s, is 7.2 degrees.
constexpr float reelTurnsPerSecond = 0.2f;
constexpr double longestReelStepSeconds = 0.1;

// Runs in step with mainKnobs and with the IDs on the next line. TIME's ID is null because its
// knob has no attachment; setUpMainKnobs skips index 0 before reading it.
const char* const mainKnobNames[] = { "TIME", "REPEATS", "MEMORY", "DRY / WET" };
const char* const mainKnobParameterIds[] = { nullptr, ID::echo, ID::memory, ID::mix };
// The order has to match glideButtons, since one index picks the button, its attachment and its
// click watch.
const char* const glideParameterIds[] = { ID::glideDown, ID::glideDown2, ID::glideDown3,
                                          ID::glideUp, ID::glideUp2, ID::glideUp3 };
// Entry j belongs to the value j + 1 of the squish parameter; 0 means no mode is lit.
const char* const squishModeNames[] = { "SOFT", "SQUISH", "SQUASH" };

// The limits named here are the ones limitCorner clamps to, so the text and that function have to
// change together.
const char* const frequencyTooltip = "Click to enter an exact frequency (20-20000 Hz). Enter = apply, "
                                     "Escape = cancel. You can also type 1.5 kHz.";

// Nearest integer, ties to even; NaN counts as 0.
int nearestInt (double value) noexcept
{
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. NaN stays NaN and fails the
    // comparison with itself below.
    const double rounded = std::nearbyint (value);
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined behaviour; infinities end up at plus or minus 1000000.
    return rounded == rounded ? static_cast<int> (std::clamp (rounded, -1.0e6, 1.0e6)) : 0;
}

// A corner limited to the filter's range; not finite gives `fallbackHz`.
double limitCorner (double hz, double fallbackHz) noexcept
{
    // So 5 Hz becomes 20 and 30000 Hz becomes 20000, while NaN or an infinity gives the fallback.
    // The finite test has to come first, because clamping a NaN would leave it NaN.
    return std::isfinite (hz) ? std::clamp (hz, 20.0, 20000.0) : fallbackHz;
}

// The knob keeps only a reference to the look and feel and does not own it, so each knob passed
// here is also detached in the destructor.
void setUpRotary (juce::Slider& knob, juce::LookAndFeel& lookAndFeel)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setLookAndFeel (&lookAndFeel);
}
} // namespace

// An empty clock is replaced here, so clock can be called without a check everywhere else.
// filterSlider and presetBar are built from the processor directly, before the constructor body
// runs.
CorvaneEditor::CorvaneEditor (CorvaneProcessor& processorToEdit, Clock millisecondClock)
    : AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit),
      clock (millisecondClock ? std::move (millisecondClock)
                              : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); })),
      filterSlider (processorToEdit.parameters),
      presetBar (processorToEdit)
{
    setLookAndFeel (&editorLookAndFeel);
    // The background covers the window: nothing behind it needs painting.
    setOpaque (true);

    // Loaded before the loop below, which hands the two reel images on to the reels.
    tapeImage = editorResources::tapeImage();
    footerImage = editorResources::footerImage();
    footerImage2x = editorResources::footerImage2x();
    leftReelImage = editorResources::leftReelImage();
    rightReelImage = editorResources::rightReelImage();

    // The reels go in first, beneath every control. They keep the
    // background beneath them, so turning repaints nothing of the editor.
    for (auto* reel : { &leftReel, &rightReel })
    {
        reel->setImage (reel == &leftReel ? leftReelImage : rightReelImage);
        reel->setMaxCacheBytes (maxReelCacheBytes);
        // paintBackground draws in editor coordinates, so the origin is shifted by the reel's
        // position: for the left reel at (192, 91) the translation is (-192, -91), and the part of
        // the picture behind the reel lands on its own (0, 0). The position is read at each call,
        // so it follows resized().
        reel->setBackdrop ([this, reel] (juce::Graphics& g)
                           {
                               g.addTransform (juce::AffineTransform::translation ((float) -reel->getX(), (float) -reel->getY()));
                               paintBackground (g);
                           });
        // Clicks on a reel pass through to whatever lies under it.
        reel->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*reel);
    }

    setUpMainKnobs();
    setUpOutput();
    setUpSwitches();
    setUpTimeKnob();
    setUpSquishButtons();
    setUpCentreColumn();
    setUpFrequencyLabels();
    // Comes after the TIME knob and the squish buttons, because the callbacks it installs on
    // presetBar refresh both.
    setUpPresetBar();

    // Changing the size calls resized(), which places the children, so this follows the set-up
    // calls.
    setSize (editorSize, editorSize);
    // Taken before the timer starts; otherwise the first tick would measure from 0 and turn the
    // reels by the full 0.1 s step.
    lastTickMs = clock();
    startTimer (timerIntervalMs);
}

CorvaneEditor::~CorvaneEditor()
{
    // Stopped first, so that no tick can reach controls that are being taken apart.
    stopTimer();

    for (auto& knob : mainKnobs)
        knob.setLookAndFeel (nullptr);
    for (auto* knob : { &outputKnob, &widthKnob, &jumpVolKnob })
        knob->setLookAndFeel (nullptr);
    for (auto& button : squishButtons)
        button.setLookAndFeel (nullptr);
    pingPongButton.setLookAndFeel (nullptr);
    syncButton.setLookAndFeel (nullptr);
    // The base class component is destroyed after the members, so without this it would still
    // refer to editorLookAndFeel when that is already gone.
    setLookAndFeel (nullptr);

    // A window closed in the middle of a TIME drag must not leave the host's
    // gesture open.
    if (timeGestureParameter != nullptr)
    {
        // Closes the gesture once; clearing the pointer marks it as no longer open.
        timeGestureParameter->endChangeGesture();
        timeGestureParameter = nullptr;
    }

    // A slider destroyed mid-drag still reports the drag's end; by then the
    // members these handlers touch are gone.
    timeKnob.onValueChange = nullptr;
    timeKnob.onDragStart = nullptr;
    timeKnob.onDragEnd = nullptr;
    timeKnob.textFromValueFunction = nullptr;
}

static void styleLabel (juce::Label& label, const juce::String& text, juce::Colour colour, float height,
                        juce::Justification justification, const CorvaneLookAndFeel& lookAndFeel)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (lookAndFeel.makeCrookedFont (height));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

// For labels that are only read: the mouse goes through them to what lies below. The frequency
// labels use styleLabel directly because they have to take clicks.
static void styleStaticLabel (juce::Label& label, const juce::String& text, juce::Colour colour, float height,
                              juce::Justification justification, const CorvaneLookAndFeel& lookAndFeel)
{
    styleLabel (label, text, colour, height, justification, lookAndFeel);
    label.setInterceptsMouseClicks (false, false);
}

void CorvaneEditor::setUpMainKnobs()
{
    auto& parameters = processorRef.parameters;

    for (std::size_t i = 0; i < mainKnobs.size(); ++i)
    {
        auto& knob = mainKnobs[i];
        setUpRotary (knob, editorLookAndFeel);
        knob.setTextValueSuffix (i == 0 ? " ms" : " %");
        addAndMakeVisible (knob);

        styleStaticLabel (knobNameLabels[i], mainKnobNames[i], juce::Colour (CorvaneColours::ink), 13.0f,
                          juce::Justification::centred, editorLookAndFeel);
        styleStaticLabel (knobValueLabels[i], {}, juce::Colour (CorvaneColours::ink), 12.0f,
                          juce::Justification::centred, editorLookAndFeel);
        addAndMakeVisible (knobNameLabels[i]);
        addAndMakeVisible (knobValueLabels[i]);

        // TIME gets its handlers and label text from the TIME knob code.
        if (i == 0)
            continue;

        // Set before the attachment is made, so the label already follows any change that the
        // attachment's first synchronisation causes.
        knob.onValueChange = [this, i]
        {
            knobValueLabels[i].setText (mainKnobs[i].getTextFromValue (mainKnobs[i].getValue()),
                                        juce::dontSendNotification);
        };
        // The attachments leave out TIME and are therefore shifted by one: REPEATS, knob 1, uses
        // slot 0 and DRY / WET, knob 3, uses slot 2.
        mainKnobAttachments[i - 1] = std::make_unique<SliderAttachment> (parameters, mainKnobParameterIds[i], knob);
        // A slider reports only changes. If the parameter's value equals the one the knob already
        // had, no callback comes, and the label would stay empty without this call.
        knob.onValueChange();
    }
}

void CorvaneEditor::setUpOutput()
{
    setUpRotary (outputKnob, editorLookAndFeel);
    outputKnob.setRange (-24.0, 6.0, 0.1);
    outputKnob.setTitle ("OUTPUT");
    outputKnob.setDescription ("Final output level, -24 to +6 dB");
    addAndMakeVisible (outputKnob);

    styleStaticLabel (outputNameLabel, "OUT", juce::Colour (CorvaneColours::ink), 10.0f, juce::Justification::centredRight,
                      editorLookAndFeel);
    styleStaticLabel (outputValueLabel, {}, juce::Colour (CorvaneColours::ink), 9.5f, juce::Justification::centredLeft,
                      editorLookAndFeel);
    addAndMakeVisible (outputNameLabel);
    addAndMakeVisible (outputValueLabel);

    // For -0.04 the product is -0.4, which rounds to -0.0; adding 0.0 turns that into +0.0, so the
    // label reads "0.0 dB". A value of -3.26 reads "-3.3 dB".
    outputKnob.onValueChange = [this]
    {
        // Rounded to tenths first so that a value a hair below zero never reads "-0.0".
        const double levelDb = std::round (outputKnob.getValue() * 10.0) / 10.0 + 0.0;
        outputValueLabel.setText (juce::String (levelDb, 1) + " dB", juce::dontSendNotification);
    };
    outputAttachment = std::make_unique<SliderAttachment> (processorRef.parameters, ID::output, outputKnob);
    outputKnob.onValueChange();
}

void CorvaneEditor::setUpSwitches()
{
    auto& parameters = processorRef.parameters;

    pingPongButton.setButtonText ("PING PONG");
    pingPongButton.setTitle ("PING PONG");
    pingPongButton.setDescription ("Alternating stereo repeats");
    pingPongButton.setLookAndFeel (&editorLookAndFeel);
    addAndMakeVisible (pingPongButton);
    pingPongAttachment = std::make_unique<ButtonAttachment> (parameters, ID::pingPong, pingPongButton);

    addAndMakeVisible (burnSlider);
    burnAttachment = std::make_unique<SliderAttachment> (parameters, ID::burn, burnSlider);

    for (std::size_t i = 0; i < glideButtons.size(); ++i)
    {
        addAndMakeVisible (glideButtons[i]);
        // The attachment's first synchronisation can itself send a click message. onClick is
        // assigned two lines further on, so that message cannot reach glideButtonClicked before
        // the click watch it dereferences exists.
        glideAttachments[i] = std::make_unique<ButtonAttachment> (parameters, glideParameterIds[i], glideButtons[i]);
        glideClickWatches[i] = std::make_unique<GlideClickWatch> (parameter (glideParameterIds[i]));
        // The handler also runs when the attachment moves the button after a host or preset
        // change, not just on a mouse click; the click watch is there to tell these apart.
        glideButtons[i].onClick = [this, i] { glideButtonClicked (i); };
    }

    syncButton.setTitle ("TIME SYNC");
    syncButton.setTooltip ("Sync TIME to host BPM. Uncheck to restore the saved free time.");
    syncButton.setLookAndFeel (&editorLookAndFeel);
    addAndMakeVisible (syncButton);
    syncButton.onClick = [this] { syncButtonClicked(); };
}

void CorvaneEditor::setUpSquishButtons()
{
    for (std::size_t j = 0; j < squishButtons.size(); ++j)
    {
        auto& button = squishButtons[j];
        const juce::String mode (squishModeNames[j]);
        button.setTitle ("SQUISH " + mode);
        button.setComponentID (juce::String (static_cast<int> (j)));
        button.setTooltip (mode + ": click again to turn compression off");
        button.setLookAndFeel (&editorLookAndFeel);
        addAndMakeVisible (button);
        button.onClick = [this, j] { squishButtonClicked (static_cast<int> (j)); };
    }

    styleStaticLabel (compLabel, "COMP", juce::Colour (CorvaneColours::ink), 10.0f, juce::Justification::centred, editorLookAndFeel);
    addAndMakeVisible (compLabel);

    // Shows the parameter's present value at once instead of waiting for the first tick.
    refreshSquishButtons();
}

void CorvaneEditor::setUpCentreColumn()
{
    auto& parameters = processorRef.parameters;

    setUpRotary (jumpVolKnob, editorLookAndFeel);
    jumpVolKnob.setTextValueSuffix (" %");
    jumpVolKnob.setTitle ("Jump Vol");
    jumpVolKnob.setTooltip ("Pitch arrow depth: 100% = original bends, 0% = no bend. Keeps the delay tempo "
                            "unchanged in Sync and Free. Double-click = 100%.");
    // This knob has no value label, so its value appears in a popup while it is dragged. The
    // second flag is false here and true for WIDTH, whose popup also appears on hovering.
    jumpVolKnob.setPopupDisplayEnabled (true, false, this, 2000);
    jumpVolKnob.setDoubleClickReturnValue (true, 100.0);
    addAndMakeVisible (jumpVolKnob);
    jumpVolAttachment = std::make_unique<SliderAttachment> (parameters, ID::jumpVol, jumpVolKnob);
    styleStaticLabel (jumpVolLabel, "Jump Vol", juce::Colour (CorvaneColours::white), 10.0f, juce::Justification::centred,
                      editorLookAndFeel);
    addAndMakeVisible (jumpVolLabel);

    setUpRotary (widthKnob, editorLookAndFeel);
    widthKnob.setTextValueSuffix (" %");
    widthKnob.setTitle ("WIDTH");
    widthKnob.setTooltip ("Wet WIDTH: 0% mono, 50% original, 100% Tovrel enhancement. Double-click = neutral.");
    widthKnob.setPopupDisplayEnabled (true, true, this, 2000);
    widthKnob.setDoubleClickReturnValue (true, 50.0);
    addAndMakeVisible (widthKnob);
    widthAttachment = std::make_unique<SliderAttachment> (parameters, ID::width, widthKnob);
    styleStaticLabel (widthLabel, "WIDTH", juce::Colour (CorvaneColours::white), 11.0f, juce::Justification::centred,
                      editorLookAndFeel);
    addAndMakeVisible (widthLabel);

    addAndMakeVisible (filterSlider);
}

void CorvaneEditor::setUpFrequencyLabels()
{
    styleStaticLabel (filterLabel, "FILTER", juce::Colour (CorvaneColours::white), 11.0f, juce::Justification::centred,
                      editorLookAndFeel);
    styleStaticLabel (dashLabel, "-", juce::Colour (CorvaneColours::ink), 11.0f, juce::Justification::centred, editorLookAndFeel);
    addAndMakeVisible (filterLabel);

    const std::pair<juce::Label*, bool> frequencyLabels[] = { { &lowFrequencyLabel, true },
                                                              { &highFrequencyLabel, false } };
    for (auto [label, isLow] : frequencyLabels)
    {
        styleLabel (*label, {}, juce::Colour (CorvaneColours::ink), 11.0f, juce::Justification::centred, editorLookAndFeel);
        label->setTitle (isLow ? "FILTER LOW FREQUENCY" : "FILTER HIGH FREQUENCY");
        label->setTooltip (frequencyTooltip);
        // One click or a double click opens the field. The last argument is false, so losing the
        // focus keeps the typed text, as Enter does, rather than discarding it.
        label->setEditable (true, true, false);
        label->setInterceptsMouseClicks (true, false);
        label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (CorvaneColours::paper));
        label->setColour (juce::Label::textWhenEditingColourId, juce::Colour (CorvaneColours::ink));
        addAndMakeVisible (*label);
        // Structured bindings cannot be captured by name before C++20, hence the copies made in
        // the capture lists. The copied label is a pointer to a member, so it stays valid as long
        // as the label that owns the handler.
        label->onEditorShow = [this, label = label, isLow = isLow] { showFrequencyEditor (*label, isLow); };
        label->onTextChange = [this, isLow = isLow] { commitFrequencyText (isLow); };
    }
    addAndMakeVisible (dashLabel);

    refreshFrequencyLabels();
}

void CorvaneEditor::paint (juce::Graphics& g)
{
    // The background is rendered once at the scale the window is shown at
    // (so it stays sharp on a scaled screen) and copied from then on:
    // rescaling the illustration costs many times the copy, and controls
    // repaint often while they are used. Above about 200 % the copy would
    // take more memory than it is worth, and the picture is drawn directly.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // At a scale of 1.5 the cache is 1140 x 1140 pixels.
    const int cacheWidth = juce::roundToInt ((float) getWidth() * scale);
    const int cacheHeight = juce::roundToInt ((float) getHeight() * scale);
    if (cacheWidth < 1 || cacheHeight < 1)
        return;

    // Three bytes per pixel against 8 MiB: at scale 2, 1520 * 1520 * 3 is 6931200 bytes and fits.
    // The largest square that fits is 1672 pixels wide, a scale of 2.2.
    if ((size_t) cacheWidth * (size_t) cacheHeight * 3 > maxBackgroundCacheBytes)
    {
        // Frees the cache left from a smaller scale, which would otherwise go on counting in
        // getCacheBytes().
        backgroundCache = {};
        paintBackground (g);
        return;
    }

    // The size is the whole cache key. That is enough because the background depends only on fixed
    // colours and on images loaded in the constructor; if something changeable were drawn there,
    // the cache would also need clearing when it changes.
    if (backgroundCache.getWidth() != cacheWidth || backgroundCache.getHeight() != cacheHeight)
    {
        // Opaque, so drawing it copies its pixels without blending.
        backgroundCache = juce::Image (juce::Image::RGB, cacheWidth, cacheHeight, true, juce::SoftwareImageType());
        juce::Graphics cacheGraphics (backgroundCache);
        // Uses the ratio of the rounded sizes, not scale itself. At 1.33 the width 1010.8 becomes
        // 1011, and 1011 / 760 fills the last pixel column completely.
        cacheGraphics.addTransform (juce::AffineTransform::scale ((float) cacheWidth / (float) getWidth(),
                                                                  (float) cacheHeight / (float) getHeight()));
        paintBackground (cacheGraphics);
    }

    // At 1x this is a plain copy, pixel for pixel what paintBackground drew.
    g.drawImageTransformed (backgroundCache, juce::AffineTransform::scale ((float) getWidth() / (float) cacheWidth,
                                                                         (float) getHeight() / (float) cacheHeight));
}

// Line stride times height gives the memory the bitmap takes, including padding at the end of
// rows, so the result can be above width * height * 3.
size_t CorvaneEditor::getCacheBytes() const
{
    size_t bytes = leftReel.getCacheBytes() + rightReel.getCacheBytes();
    if (backgroundCache.isValid())
    {
        const juce::Image::BitmapData pixels (backgroundCache, juce::Image::BitmapData::readOnly);
        bytes += (size_t) pixels.lineStride * (size_t) pixels.height;
    }
    return bytes;
}

// Shared by paint() and the reels' backdrops, so that the background inside a reel's square
// matches the one around it. It draws in editor units and leaves scaling to the transform already
// set on the context.
void CorvaneEditor::paintBackground (juce::Graphics& g)
{
    // Covers the whole area first, so the window stays opaque even if an image is not valid.
    g.fillAll (juce::Colour (CorvaneColours::background));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (tapeImage.isValid())
        g.drawImage (tapeImage, juce::Rectangle<float> (0.0f, 0.0f, (float) editorSize, (float) footerTop),
                     juce::RectanglePlacement::stretchToFit);

    // On a scaled screen (a host's content scale, the desktop's scale) the
    // 1x footer would be stretched soft; the 2x one is drawn down to size.
    // Unscaled, the footer stays pixel for pixel the 1x picture.
    const bool scaled = g.getInternalContext().getPhysicalPixelScaleFactor() > 1.001f;
    // If the 2x footer is not valid, the 1x picture is used on a scaled screen too.
    if (scaled && footerImage2x.isValid())
        g.drawImage (footerImage2x, juce::Rectangle<float> (0.0f, (float) footerTop, (float) editorSize, (float) (editorSize - footerTop)),
                     juce::RectanglePlacement::stretchToFit);
    else if (footerImage.isValid())
        g.drawImageAt (footerImage, 0, footerTop);
}

// The positions are literals for the 760 x 760 window and do not follow getWidth() or getHeight().
void CorvaneEditor::resized()
{
    leftReel.setBounds (192, 91, 143, 143);
    rightReel.setBounds (446, 91, 143, 143);

    // Centred on the footer's ring eyes at x = 148, 303, 457 and 612.
    const int mainKnobX[] = { 103, 258, 412, 567 };
    // Knob and labels share a centre to within a unit: for i = 2 the knob spans 412 to 502, centre
    // 457, and the labels start at 70 + 310 = 380 and are 155 wide, centre 457.5.
    for (int i = 0; i < 4; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        mainKnobs[index].setBounds (mainKnobX[i], 620, 90, 90);
        knobNameLabels[index].setBounds (70 + 155 * i, 571, 155, 16);
        knobValueLabels[index].setBounds (70 + 155 * i, 587, 155, 15);
    }
    syncButton.setBounds (70, 565, 58, 28);

    outputNameLabel.setBounds (650, 18, 31, 23);
    outputKnob.setBounds (683, 18, 23, 23);
    outputValueLabel.setBounds (709, 18, 49, 23);
    pingPongButton.setBounds (347, 18, 67, 23);

    burnSlider.setBounds (351, 265, 67, 23);
    widthKnob.setBounds (364, 336, 40, 40);
    widthLabel.setBounds (352, 378, 64, 16);
    filterLabel.setBounds (340, 438, 88, 16);
    filterSlider.setBounds (274, 455, 222, 28);
    lowFrequencyLabel.setBounds (281, 482, 98, 17);
    dashLabel.setBounds (379, 482, 12, 17);
    highFrequencyLabel.setBounds (391, 482, 98, 17);

    // Indices 0 to 2 are on the left, 3 to 5 on the right, mirrored in outline. The lower row
    // keeps its order from left to right on both sides, so index 4 is the inner button and index 5
    // the outer one.
    glideButtons[0].setBounds (207, 499, 36, 24);
    glideButtons[1].setBounds (207, 525, 36, 23);
    glideButtons[2].setBounds (246, 525, 36, 23);
    glideButtons[3].setBounds (500, 499, 36, 24);
    glideButtons[4].setBounds (461, 525, 36, 23);
    glideButtons[5].setBounds (500, 525, 36, 23);
    jumpVolKnob.setBounds (367, 523, 32, 32);
    jumpVolLabel.setBounds (350, 553, 66, 15);

    // The buttons stack without gaps at y = 54, 78 and 102 and end at 126, just above the COMP
    // label.
    for (int j = 0; j < 3; ++j)
        squishButtons[static_cast<std::size_t> (j)].setBounds (706, 54 + 24 * j, 28, 24);
    compLabel.setBounds (685, 128, 70, 15);

    previousButton.setBounds (18, 18, 25, 23);
    nextButton.setBounds (46, 18, 25, 23);
    presetMenu.setBounds (74, 18, 198, 23);
    saveButton.setBounds (486, 18, 70, 23);
    deleteButton.setBounds (562, 18, 82, 23);
    presetMessage.setBounds (278, 18, 202, 23);
}

void CorvaneEditor::timerCallback()
{
    refreshTimeKnob();
    refreshSquishButtons();
    refreshFrequencyLabels();
    advanceReels();
}

void CorvaneEditor::advanceReels()
{
    const double now = clock();
    double seconds = (now - lastTickMs) * 0.001;
    // Stored before the early return below, so time spent hidden is not made up when the window
    // shows again.
    lastTickMs = now;
    // A clock that stands still or runs backwards gives no step; a NaN difference fails the
    // comparison and gives 0 as well.
    seconds = seconds > 0.0 ? std::min (seconds, longestReelStepSeconds) : 0.0;

    // Hidden or minimised: the reels stand still while the clock runs on.
    if (! isVisible() || ! isShowing())
        return;

    const float previousAngle = reelAngle;
    // fmod keeps the angle from 0 up to, but not including, a full turn, so the float does not
    // grow and lose precision while the window stays open.
    reelAngle = std::fmod (reelAngle + static_cast<float> (seconds) * twoPi * reelTurnsPerSecond, twoPi);
    for (auto* reel : { &leftReel, &rightReel })
        reel->setAngle (reelAngle);

    // A tick that does not reach the next drawn position repaints nothing.
    // Each reel repaints only its own square: one area around both would
    // save a copy to the window but repaint the background between them,
    // which costs more (measured), the more so on scaled screens.
    if (CorvaneReel::frameIndex (reelAngle) != CorvaneReel::frameIndex (previousAngle))
    {
        leftReel.repaint();
        rightReel.repaint();
    }
}

// The value is in the parameter's own units, such as Hz for the filter corners, not normalised to
// 0..1. An unknown ID asserts in debug builds and otherwise reads as 0.
float CorvaneEditor::liveValue (const char* parameterId) const
{
    auto* value = processorRef.parameters.getRawParameterValue (parameterId);
    jassert (value != nullptr);
    return value != nullptr ? value->load() : 0.0f;
}

// The ID has to exist: the result is a reference, so unlike liveValue there is no fallback value.
juce::RangedAudioParameter& CorvaneEditor::parameter (const char* parameterId) const
{
    auto* found = processorRef.parameters.getParameter (parameterId);
    jassert (found != nullptr);
    return *found;
}

void CorvaneEditor::setParameterWithGesture (const juce::String& parameterId, double value)
{
    presetBar.setParameterWithGesture (parameterId, static_cast<float> (value));
}

// takeClick() stands first in the test, so it is called even when the click turned the button off.
void CorvaneEditor::glideButtonClicked (std::size_t index)
{
    // Only the user's clicks keep the glides exclusive: the parameters are
    // independent, and a host or preset that turns on two keeps both.
    if (! glideClickWatches[index]->takeClick() || ! glideButtons[index].getToggleState())
        return;

    // Synchronous, so each attachment writes false to its parameter at once.
    for (std::size_t other = 0; other < glideButtons.size(); ++other)
        if (other != index && glideButtons[other].getToggleState())
            glideButtons[other].setToggleState (false, juce::sendNotificationSync);
}

// Clicking the middle button, index 1, means mode 2: if the parameter already reads 2 it is set to
// 0, otherwise to 2. The parameter is asked rather than the button, because a toggle button has
// already flipped itself when onClick runs.
void CorvaneEditor::squishButtonClicked (int buttonIndex)
{
    const int mode = buttonIndex + 1;
    const bool wasLit = nearestInt (liveValue (ID::squish)) == mode;
    setParameterWithGesture (ID::squish, wasLit ? 0 : mode);
    // Undoes the button's own flip where needed and puts out the lamp of the previous mode without
    // waiting for the next tick.
    refreshSquishButtons();
}

// At most one button is lit, and none when the value rounds to something outside 1..3. No
// notification is sent, so refreshing never runs squishButtonClicked.
void CorvaneEditor::refreshSquishButtons()
{
    const int mode = nearestInt (liveValue (ID::squish));
    for (std::size_t i = 0; i < squishButtons.size(); ++i)
        squishButtons[i].setToggleState (mode == static_cast<int> (i) + 1, juce::dontSendNotification);
}

// A label with an open text editor is left alone; otherwise the next tick would replace the text
// while the user types. The silent setText keeps a refresh from being taken for a typed value.
void CorvaneEditor::refreshFrequencyLabels()
{
    const auto corners = sanitiseCorners (liveValue (ID::filterHp), liveValue (ID::filterLp));

    if (lowFrequencyLabel.getCurrentTextEditor() == nullptr)
        lowFrequencyLabel.setText (formatFrequency (corners.highPassHz), juce::dontSendNotification);
    if (highFrequencyLabel.getCurrentTextEditor() == nullptr)
        highFrequencyLabel.setText (formatFrequency (corners.lowPassHz), juce::dontSendNotification);
}

// Swaps the label's formatted text for the plain frequency with two decimals, so 1500 Hz is
// offered as "1500.00". It is all selected, so typing replaces it.
void CorvaneEditor::showFrequencyEditor (juce::Label& label, bool isLow)
{
    if (auto* textEditor = label.getCurrentTextEditor())
    {
        const auto corners = sanitiseCorners (liveValue (ID::filterHp), liveValue (ID::filterLp));
        textEditor->setText (juce::String (isLow ? corners.highPassHz : corners.lowPassHz, 2), false);
        textEditor->selectAll();
    }
}

void CorvaneEditor::commitFrequencyText (bool isLow)
{
    const auto& label = isLow ? lowFrequencyLabel : highFrequencyLabel;

    // A typed corner stops at the other one instead of crossing it.
    if (const auto typedHz = parseFrequencyText (label.getText()))
    {
        // With the high corner at 300 Hz, typing 500 for the low one stores 300; the other branch
        // mirrors this with max. If the opposite corner is not finite, the fallback is the end of
        // the range, which leaves the typed value unrestricted within it.
        if (isLow)
            setParameterWithGesture (ID::filterHp, std::min (*typedHz, limitCorner (liveValue (ID::filterLp), 20000.0)));
        else
            setParameterWithGesture (ID::filterLp, std::max (*typedHz, limitCorner (liveValue (ID::filterHp), 20.0)));
    }

    // Runs even when the text could not be parsed: nothing was written then, and the label returns
    // to the parameter's value. After a successful entry it shows what the parameter now holds,
    // which can differ from the typed number.
    refreshFrequencyLabels();
}
