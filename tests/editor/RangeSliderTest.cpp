/*
 * Drives a two-thumb frequency slider with hand-built mouse events and checks it against the
 * processor parameters it edits, in both directions. Host changes made through setFromHost must
 * show on the slider, and presses and drags must come out as parameter values and gestures, which
 * HostEvents logs. The slider reports moves asynchronously, so each test decides when
 * deliverPendingMessages runs. Two horizontal scales are in play: mouse positions map over x = 12
 * to 210, drawing over 10 to 212.
 */
#include "ProcessorHarness.h"
#include "RenderedPixels.h"

#include "editor/CorvaneColours.h"
#include "editor/CorvaneRangeSlider.h"
#include "engine/CorvaneProcessor.h"
#include "engine/ParameterIds.h"

#include <cmath>

using namespace CorvaneColours;

namespace
{
// The framework lays the two thumbs out from x = 12 to x = 210 on the
// editor's 222 x 28 slider (thumb radius 12).
constexpr float layoutStart = 12.0f;
constexpr float layoutSize = 198.0f;

double frequencyAtMouseX (float x)
{
    // Uses the mouse scale, not the drawn one of frequencyToX. The three decades from 20 Hz to 20
    // kHz are spread evenly: x = 111 is halfway, 99 / 198 = 0.5, and gives 20 * sqrt (1000) =
    // 632.46 Hz.
    return 20.0 * std::pow (1000.0, (x - layoutStart) / layoutSize);
}

// Records the host-visible events of the two filter parameters, collapsing
// repeated value changes into one.
struct HostEvents : juce::AudioProcessorParameter::Listener
{
    explicit HostEvents (juce::AudioProcessorValueTreeState& state)
        : highPass (*state.getParameter (ID::filterHp)), lowPass (*state.getParameter (ID::filterLp))
    {
        // The parameters keep calling this object until the destructor removes it, so it must go
        // before the processor does. As a local of a test body it does, since the processor
        // belongs to the fixture.
        highPass.addListener (this);
        lowPass.addListener (this);
    }

    ~HostEvents() override
    {
        highPass.removeListener (this);
        lowPass.removeListener (this);
    }

    void parameterValueChanged (int index, float) override { add (nameOf (index) + " value"); }
    void parameterGestureChanged (int index, bool starting) override { add (nameOf (index) + (starting ? " begin" : " end")); }

    std::string nameOf (int index) const { return index == highPass.getParameterIndex() ? "hp" : "lp"; }

    void add (const std::string& event)
    {
        // Drops an entry only if it repeats the last one and is a value change. Several drag steps
        // leave one "hp value", while a doubled begin or end stays visible and fails the
        // comparison.
        if (log.empty() || log.back() != event || event.find (" value") == std::string::npos)
            log.push_back (event);
    }

    juce::RangedAudioParameter& highPass;
    juce::RangedAudioParameter& lowPass;
    std::vector<std::string> log;
};

struct FilterSliderFixture : ::testing::Test
{
    FilterSliderFixture() { slider.setSize (222, 28); }

    juce::MouseEvent mouseAt (float x, juce::Point<float> downAt, bool shift = false)
    {
        auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                        | (shift ? juce::ModifierKeys::shiftModifier : 0));
        const auto now = juce::Time::getCurrentTime();
        // A click count of 1 keeps repeated presses from looking like double clicks. The last
        // argument marks the event as a drag once x has left the press position.
        return { juce::Desktop::getInstance().getMainMouseSource(), { x, 14.0f }, mods,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &slider, &slider, now, downAt, now, 1, x != downAt.x };
    }

    // Presses at downX, drags through dragXs and releases, delivering the
    // slider's asynchronous notifications after every move.
    void drag (float downX, std::initializer_list<float> dragXs, bool shift = false)
    {
        const juce::Point<float> downAt (downX, 14.0f);
        slider.mouseDown (mouseAt (downX, downAt, shift));
        deliverPendingMessages();
        for (float x : dragXs)
        {
            slider.mouseDrag (mouseAt (x, downAt, shift));
            deliverPendingMessages();
        }
        // The release reuses the last drag position, so dragXs must hold at least one entry.
        slider.mouseUp (mouseAt (*std::prev (dragXs.end()), downAt, shift));
        deliverPendingMessages();
    }

    float live (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    void setFromHost (const char* id, float hz)
    {
        harness::setParameter (processor, id, hz);
    }

    CorvaneProcessor processor;
    // Built from the processor's parameters, so it must be declared after the processor: it is
    // then constructed second and destroyed first.
    CorvaneRangeSlider slider { processor.parameters };
};
} // namespace

TEST (RangeSlider, FrequenciesMapLogarithmicallyBetweenTheDrawnEnds)
{
    // Drawing keeps 10 pixels free at each end, so a width of 222 gives 10 to 212 and 100 gives 10
    // to 90. The geometric mean of the ends falls midway, 10 + 202 / 2 = 111.
    EXPECT_FLOAT_EQ (CorvaneRangeSlider::frequencyToX (20.0, 222.0f), 10.0f);
    EXPECT_FLOAT_EQ (CorvaneRangeSlider::frequencyToX (20000.0, 222.0f), 212.0f);
    EXPECT_FLOAT_EQ (CorvaneRangeSlider::frequencyToX (20.0 * std::sqrt (1000.0), 222.0f), 111.0f);
    EXPECT_FLOAT_EQ (CorvaneRangeSlider::frequencyToX (20000.0, 100.0f), 90.0f);

    const auto range = CorvaneRangeSlider::frequencyRange();
    EXPECT_NEAR (range.convertFrom0to1 (0.5), 632.4555, 1.0e-3);
    EXPECT_NEAR (range.convertTo0to1 (1000.0), 0.5663, 1.0e-4);
}

TEST_F (FilterSliderFixture, StartsAtTheParametersWithItsSettings)
{
    EXPECT_EQ (slider.getTitle(), "FILTER");
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_EQ (slider.getTooltip(), "FILTER: left cuts lows, right cuts highs. Both ends = bypass. Shift-drag for precision.");
    EXPECT_DOUBLE_EQ (slider.getMinValue(), 20.0);
    EXPECT_DOUBLE_EQ (slider.getMaxValue(), 20000.0);
}

TEST_F (FilterSliderFixture, FollowsTheHostAndShowsAnInvertedPairAtItsGeometricMean)
{
    setFromHost (ID::filterHp, 300.0f);
    setFromHost (ID::filterLp, 6000.0f);
    // No messages are delivered before this read: a host change made on this thread must reach the
    // slider before setFromHost returns.
    EXPECT_NEAR (slider.getMinValue(), 300.0, 0.01);
    EXPECT_NEAR (slider.getMaxValue(), 6000.0, 0.1);

    // Still in order, 5000 below 6000; the low-pass change to 500 inverts the pair, and both
    // thumbs go to sqrt (5000 * 500) = 1581 Hz. The recorder starts in between, so it logs that
    // second change alone.
    setFromHost (ID::filterHp, 5000.0f);
    HostEvents events (processor.parameters);
    setFromHost (ID::filterLp, 500.0f);
    deliverPendingMessages();
    EXPECT_NEAR (slider.getMinValue(), std::sqrt (2500000.0), 0.05);
    EXPECT_NEAR (slider.getMaxValue(), std::sqrt (2500000.0), 0.05);
    EXPECT_EQ (events.log, (std::vector<std::string> { "lp value" })) << "showing the pair writes nothing back";
}

TEST_F (FilterSliderFixture, PaintsTrackPassBandAndThumbs)
{
    const juce::Colour backgroundColour (background);
    auto image = renderOver (slider, backgroundColour);

    // Both ends: the pass band spans the whole drawn track, x = 10 to 212.
    for (int x : { 20, 111, 200 })
        EXPECT_TRUE (pixelIs (image, x, 13, juce::Colour (filterPassBand))) << x;
    EXPECT_TRUE (pixelIs (image, 12, 9, juce::Colour (filterThumb))) << "left thumb's paper";
    EXPECT_TRUE (pixelIs (image, 214, 9, juce::Colour (filterThumb))) << "right thumb's paper";
    EXPECT_TRUE (pixelIs (image, 111, 4, backgroundColour)) << "above the track";

    // This corner is drawn at x = 111, so 60 lies outside the pass band and 160 inside. Thumbs are
    // sampled 2 pixels right of their centres: 12 for 10, 113 for 111, 214 for 212.
    setFromHost (ID::filterHp, 632.4555f);
    image = renderOver (slider, backgroundColour);
    const auto track = backgroundColour.overlaidWith (juce::Colour (filterTrack));
    EXPECT_TRUE (pixelIs (image, 60, 10, track)) << "the track above the base line";
    EXPECT_GT (largestChannelDifference (image.getPixelAt (60, 13), juce::Colour (filterPassBand)), 30)
        << "no pass band below the high-pass corner";
    EXPECT_TRUE (pixelIs (image, 160, 13, juce::Colour (filterPassBand)));
    EXPECT_TRUE (pixelIs (image, 113, 9, juce::Colour (filterThumb))) << "the left thumb at x = 111";
}

TEST_F (FilterSliderFixture, ShiftDragMovesTheThumbATenthAsFar)
{
    // The thumbs at x = 78 and 170: a press at 100 takes the left one.
    setFromHost (ID::filterHp, 200.0f);
    setFromHost (ID::filterLp, 5000.0f);
    const juce::Point<float> downAt (100.0f, 14.0f);

    slider.mouseDown (mouseAt (100.0f, downAt, true));
    slider.mouseDrag (mouseAt (200.0f, downAt, true));
    // The mouse moved 100 pixels and a tenth of that counts: 100 + 10 = 110, about 611 Hz. The
    // slider shows this before any message is delivered.
    EXPECT_NEAR (slider.getMinValue(), frequencyAtMouseX (110.0f), 0.01);
    EXPECT_NEAR (slider.getMaxValue(), 5000.0, 0.01) << "Shift never drags the other thumb along";
    deliverPendingMessages();
    slider.mouseUp (mouseAt (200.0f, downAt, true));
    deliverPendingMessages();

    EXPECT_NEAR (live (ID::filterHp), frequencyAtMouseX (110.0f), 0.01);
    EXPECT_NEAR (live (ID::filterLp), 5000.0f, 0.01);

    drag (100.0f, { 150.0f });
    EXPECT_NEAR (slider.getMinValue(), frequencyAtMouseX (150.0f), 0.01) << "without Shift the thumb follows the mouse";
}

TEST_F (FilterSliderFixture, EachThumbDragIsOneGestureOfItsOwnParameter)
{
    HostEvents events (processor.parameters);
    // With the thumbs at 12 and 210, a press at 100 is 88 pixels from the left one and 110 from
    // the right, so it takes the left.
    drag (100.0f, { 120.0f, 130.0f });
    EXPECT_EQ (events.log, (std::vector<std::string> { "hp begin", "hp value", "hp end" }));
    EXPECT_NEAR (live (ID::filterHp), frequencyAtMouseX (130.0f), 0.01);
    EXPECT_FLOAT_EQ (live (ID::filterLp), 20000.0f);

    events.log.clear();
    drag (190.0f, { 180.0f, 170.0f });
    EXPECT_EQ (events.log, (std::vector<std::string> { "lp begin", "lp value", "lp end" }));
    EXPECT_NEAR (live (ID::filterLp), frequencyAtMouseX (170.0f), 0.1);
    EXPECT_NEAR (slider.getMaxValue(), frequencyAtMouseX (170.0f), 0.1);
    EXPECT_NEAR (live (ID::filterHp), frequencyAtMouseX (130.0f), 0.01);
}

TEST_F (FilterSliderFixture, ReleaseBeforeTheMoveIsReportedKeepsTheLastPosition)
{
    HostEvents events (processor.parameters);
    const juce::Point<float> downAt (100.0f, 14.0f);

    slider.mouseDown (mouseAt (100.0f, downAt));
    slider.mouseDrag (mouseAt (150.0f, downAt));
    // Nothing has been delivered since the press, so the release itself has to write the pending
    // move to the parameter.
    slider.mouseUp (mouseAt (150.0f, downAt));

    EXPECT_NEAR (live (ID::filterHp), frequencyAtMouseX (150.0f), 0.01);
    EXPECT_NEAR (slider.getMinValue(), frequencyAtMouseX (150.0f), 0.01);

    // A write caused by this delivery would follow "hp end" and so appear in the log as a second
    // "hp value".
    deliverPendingMessages();
    EXPECT_EQ (events.log, (std::vector<std::string> { "hp begin", "hp value", "hp end" }))
        << "the late notification writes nothing more";
    EXPECT_NEAR (slider.getMinValue(), frequencyAtMouseX (150.0f), 0.01);
}

TEST_F (FilterSliderFixture, ChangeWithoutADragWritesBothAsCompleteGestures)
{
    HostEvents events (processor.parameters);
    // No mouse press has opened a gesture here, so each parameter needs its own begin and end
    // around its write.
    slider.setMinAndMaxValues (500.0, 5000.0, juce::sendNotificationSync);

    EXPECT_EQ (events.log, (std::vector<std::string> { "hp begin", "hp value", "hp end", "lp begin", "lp value", "lp end" }));
    EXPECT_NEAR (live (ID::filterHp), 500.0f, 0.01f);
    EXPECT_NEAR (live (ID::filterLp), 5000.0f, 0.1f);
    EXPECT_NEAR (slider.getMinValue(), 500.0, 0.01);
    EXPECT_NEAR (slider.getMaxValue(), 5000.0, 0.1);
}
