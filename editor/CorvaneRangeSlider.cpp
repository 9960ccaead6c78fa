/*
 * Binds two thumbs on a logarithmic frequency scale to the high-pass and low-pass corner
 * parameters. Mouse events lose their Shift flag before they reach the framework slider, whose
 * drag and value callbacks then write through the two parameter attachments. Changes to either
 * parameter come back through updateFromParameters, which copies both corners into the thumbs. Two
 * flags steer thumbsChanged: one stops values copied from the parameters being written back, the
 * other sends moves into the gesture that dragStarted opened and dragEnded closes.
 */
#include "CorvaneRangeSlider.h"

#include "CorvaneColours.h"
#include "engine/ParameterIds.h"
#include "engine/dsp/EchoFilter.h"

#include <cmath>

using namespace CorvaneColours;

namespace
{
constexpr double lowestHz = 20.0;
constexpr double highestHz = 20000.0;

// Thumb positions coming back from the float parameters differ from the
// slider's doubles by rounding only; such differences move no thumb.
bool differs (double a, double b) noexcept
{
    // The tolerance is relative, so it suits the logarithmic scale: about 0.0002 Hz at 20 Hz and
    // 0.2 Hz at 20 kHz.
    return std::abs (a - b) > 1.0e-5 * juce::jmax (std::abs (a), std::abs (b));
}

// The framework's two-value slider moves both thumbs together while Shift is
// held; here Shift means precision instead, so the slider never sees it.
juce::MouseEvent withoutShift (const juce::MouseEvent& e, juce::Point<float> position)
{
    // Only the position and the Shift flag change; the press position and click count stay those
    // of the real event.
    return { e.source, position, e.mods.withoutFlags (juce::ModifierKeys::shiftModifier),
             e.pressure, e.orientation, e.rotation, e.tiltX, e.tiltY,
             e.eventComponent, e.originalComponent, e.eventTime,
             e.mouseDownPosition, e.mouseDownTime, e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown() };
}

// Both corners are float parameters by the parameter layout.
juce::AudioParameterFloat& floatParameter (juce::AudioProcessorValueTreeState& state, const char* id)
{
    // The id must name a float parameter of this state, as the result is dereferenced
    // unconditionally.
    return *dynamic_cast<juce::AudioParameterFloat*> (state.getParameter (id));
}
} // namespace

CorvaneRangeSlider::CorvaneRangeSlider (juce::AudioProcessorValueTreeState& state)
    : parameters (state),
      highPassParameter (floatParameter (state, ID::filterHp)),
      lowPassParameter (floatParameter (state, ID::filterLp))
{
    setTitle ("FILTER");
    setSliderStyle (juce::Slider::TwoValueHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Must come before the initial updates below: they limit the corners to
    // getMinimum()..getMaximum(), which until now is the framework's default range.
    setNormalisableRange (frequencyRange());
    setTooltip ("FILTER: left cuts lows, right cuts highs. Both ends = bypass. Shift-drag for precision.");

    // Both callbacks ignore the value they are handed and read the pair again, because
    // sanitiseCorners takes the two corners together.
    highPassAttachment = std::make_unique<juce::ParameterAttachment> (
        highPassParameter, [this] (float) { updateFromParameters(); }, nullptr);
    lowPassAttachment = std::make_unique<juce::ParameterAttachment> (
        lowPassParameter, [this] (float) { updateFromParameters(); }, nullptr);

    onDragStart = [this] { dragStarted(); };
    onDragEnd = [this] { dragEnded(); };
    onValueChange = [this] { thumbsChanged(); };

    highPassAttachment->sendInitialUpdate();
    lowPassAttachment->sendInitialUpdate();
}

CorvaneRangeSlider::~CorvaneRangeSlider() = default;

juce::NormalisableRange<double> CorvaneRangeSlider::frequencyRange()
{
    // The first function turns a 0..1 position into Hz, the second is its exact inverse: position
    // 0.5 gives 20 * 1000^0.5 = 632.46 Hz, and log(31.623) / log(1000) gives 0.5 back. No snapping
    // function is passed, so values are continuous.
    return { lowestHz, highestHz,
             [] (double start, double end, double position) { return start * std::pow (end / start, position); },
             [] (double start, double end, double value) { return std::log (value / start) / std::log (end / start); } };
}

float CorvaneRangeSlider::frequencyToX (double hz, float width) noexcept
{
    // Ten pixels are kept free at each end. At width 220 the span is 200, so 632.46 Hz lands at
    // 0.5 * 200 + 10 = 110. Nothing is limited here: hz must be above zero, and values outside
    // 20..20000 fall outside the span.
    const double span = (double) width - 20.0;
    return (float) (std::log (hz / lowestHz) / std::log (highestHz / lowestHz) * span + 10.0);
}

juce::ParameterAttachment& CorvaneRangeSlider::attachmentOf (int thumb) const
{
    return thumb == 1 ? *highPassAttachment : *lowPassAttachment;
}

double CorvaneRangeSlider::valueOf (int thumb) const
{
    return thumb == 1 ? getMinValue() : getMaxValue();
}

void CorvaneRangeSlider::updateFromParameters()
{
    const auto corners = sanitiseCorners (highPassParameter.get(), lowPassParameter.get());

    // While this is set thumbsChanged returns at once, so a value that came from a parameter is
    // not written back to it.
    updatingFromParameters = true;

    const auto constrain = [this] (double hz) { return juce::jlimit (getMinimum(), getMaximum(), hz); };
    // The slider needs an ordered pair, so corners of 5000 and 300 would be shown as 300 and 5000.
    const double newMinimum = constrain (juce::jmin (corners.highPassHz, corners.lowPassHz));
    const double newMaximum = constrain (juce::jmax (corners.highPassHz, corners.lowPassHz));

    if (differs (newMinimum, getMinValue()) || differs (newMaximum, getMaxValue()))
    {
        setMinAndMaxValues (newMinimum, newMaximum, juce::dontSendNotification);
        repaint();
    }

    updatingFromParameters = false;
    repaint();
}

void CorvaneRangeSlider::thumbsChanged()
{
    if (updatingFromParameters)
        return;

    // The gesture is already open, so only the dragged thumb's parameter is written and the other
    // is left alone. Changes outside a drag have no open gesture and take the path below, where
    // each write is a complete gesture of its own.
    if (thumbDragging)
    {
        attachmentOf (draggedThumb).setValueAsPartOfGesture ((float) valueOf (draggedThumb));
        return;
    }

    // Read both before writing: the first write re-reads the parameters into
    // the thumbs. A thumb that already shows its parameter is not written
    // again.
    const double highPassHz = getMinValue();
    const double lowPassHz = getMaxValue();

    if (differs (highPassHz, highPassParameter.get()))
        highPassAttachment->setValueAsCompleteGesture ((float) highPassHz);
    if (differs (lowPassHz, lowPassParameter.get()))
        lowPassAttachment->setValueAsCompleteGesture ((float) lowPassHz);
}

void CorvaneRangeSlider::dragStarted()
{
    thumbDragging = true;
    // Remembered for the whole drag, so that the begin, the moves and the end of the gesture reach
    // the same attachment. Any answer other than 1 counts as the maximum thumb.
    draggedThumb = getThumbBeingDragged() == 1 ? 1 : 2;
    attachmentOf (draggedThumb).beginGesture();
}

void CorvaneRangeSlider::dragEnded()
{
    // The slider reports a thumb's moves asynchronously, so a release can
    // arrive before the last move is reported: write it now, inside the
    // gesture, or the re-read below would throw it away.
    attachmentOf (draggedThumb).setValueAsPartOfGesture ((float) valueOf (draggedThumb));
    // The flag falls only after the gesture is closed. A value change reported later takes the
    // other path of thumbsChanged, which writes only a thumb that differs from its parameter.
    attachmentOf (draggedThumb).endGesture();
    thumbDragging = false;
    updateFromParameters();
}

void CorvaneRangeSlider::mouseDown (const juce::MouseEvent& e)
{
    mouseDownPosition = e.position;
    juce::Slider::mouseDown (withoutShift (e, e.position));
}

void CorvaneRangeSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Shift scales the whole distance from the press, not the last step: pressed at x = 100 with
    // the mouse now at 150, the slider is told 105.
    auto position = e.position;
    if (e.mods.isShiftDown())
        position = mouseDownPosition + (e.position - mouseDownPosition) * precisionDragScale;

    if (isEnabled())
        juce::Slider::mouseDrag (withoutShift (e, position));
}

void CorvaneRangeSlider::paint (juce::Graphics& g)
{
    const float width = (float) getWidth();
    const float cy = (float) getHeight() / 2.0f;

    g.setColour (juce::Colour (filterTrack));
    g.fillRoundedRectangle (6.0f, cy - 6.0f, width - 12.0f, 12.0f, 3.0f);

    // The base line's left end sits a pixel lower, like a hand-ruled line.
    g.setColour (juce::Colour (filterBaseLine));
    // Starts and ends 10 pixels in, the same margin as frequencyToX, so thumbs at 20 Hz and 20 kHz
    // sit on the line's ends.
    g.drawLine (10.0f, cy + 1.0f, width - 10.0f, cy, 1.3f);

    const float minimumX = frequencyToX (getMinValue(), width);
    const float maximumX = frequencyToX (getMaxValue(), width);
    g.setColour (juce::Colour (filterPassBand));
    g.drawLine (minimumX, cy, maximumX, cy, 4.0f);

    // Drawn after the pass band so they cover its ends; where the two overlap, the maximum thumb
    // lies on top. The corner offsets are deliberately unequal, which gives a slightly crooked
    // plate about 10 pixels wide.
    for (const float tx : { minimumX, maximumX })
    {
        juce::Path thumb;
        thumb.startNewSubPath (tx - 5.0f, cy - 7.0f);
        thumb.lineTo (tx + 4.0f, cy - 8.0f);
        thumb.lineTo (tx + 6.0f, cy + 6.0f);
        thumb.lineTo (tx - 4.0f, cy + 7.0f);
        thumb.closeSubPath();

        g.setColour (juce::Colour (filterThumb));
        g.fillPath (thumb);
        g.setColour (juce::Colour (ink));
        g.strokePath (thumb, juce::PathStrokeType (1.1f));
        g.drawLine (tx, cy - 3.0f, tx, cy + 3.0f, 1.0f);
    }
}
