#pragma once

#include "../engine/CorvaneProcessor.h"
#include "../state/PresetBarModel.h"
#include "CorvaneFireSlider.h"
#include "CorvaneLookAndFeel.h"
#include "CorvanePitchButton.h"
#include "CorvaneRangeSlider.h"
#include "CorvaneReel.h"
#include "GlideClickWatch.h"
#include "PresetMenu.h"

#include <array>
#include <functional>
#include <memory>

// The plug-in window: a fixed 760 x 760 collage with the controls laid over
// it. Reaches the processor only through its `parameters` and
// `lastSyncDivision`. Controls without an attachment (TIME and TIME SYNC, the
// squish lamps, the frequency labels) are brought up to date from the
// parameters on every 33 ms tick, which also turns the reels. Everything runs
// on the message thread.
//
// The children are public so that tests can drive them as a user would.
class CorvaneEditor : public juce::AudioProcessorEditor,
                      public juce::Timer
{
public:
    // Milliseconds of a steady clock; the reels turn by its differences.
    using Clock = std::function<double()>;

    // An empty clock means the framework's high-resolution clock.
    explicit CorvaneEditor (CorvaneProcessor& processorToEdit, Clock millisecondClock = {});
    ~CorvaneEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Sets one parameter to a real value (snapped to its range and step) as a
    // complete host gesture.
    void setParameterWithGesture (const juce::String& parameterId, double value);

    // Re-synchronise the controls that have no attachment.
    void refreshTimeKnob();
    void refreshSquishButtons();
    void refreshFrequencyLabels();

    // Applies the typed text of the low (true) or high (false) frequency label.
    void commitFrequencyText (bool isLow);

    // The preset bar's handlers. Positions index the preset list; a menu item's
    // ID is its position + 1. refreshPresetMenu never applies a preset.
    void refreshPresetMenu (int position);
    void stepPreset (int step);
    void applySelectedPreset();
    void saveCurrentAsPreset();
    void deleteSelectedPreset();

    float getReelAngle() const noexcept { return reelAngle; }

    // Bytes of the pictures kept for painting (the background at the scale
    // last painted, both reels' frames): below 32 MB at any scale, as the
    // background and each reel keep at most 8 + 11 + 11 MiB (31.5 MB).
    size_t getCacheBytes() const;
    static constexpr size_t maxBackgroundCacheBytes = size_t { 8 } << 20;
    static constexpr size_t maxReelCacheBytes = size_t { 11 } << 20;

private:
    CorvaneProcessor& processorRef;
    Clock clock;

public:
    CorvaneLookAndFeel editorLookAndFeel;

    juce::Image tapeImage, footerImage, leftReelImage, rightReelImage;
    // The footer at twice the size, for hosts and desktops that scale the
    // window (the illustration has pixels to spare; the footer has not).
    juce::Image footerImage2x;

    CorvaneReel leftReel, rightReel;

    // TIME, REPEATS, MEMORY, DRY / WET.
    std::array<juce::Slider, 4> mainKnobs;
    juce::Slider& timeKnob = mainKnobs[0];

    juce::Slider outputKnob, widthKnob, jumpVolKnob;
    juce::Label widthLabel, compLabel, jumpVolLabel;

    // "SOFT", "SQUISH", "SQUASH": "squish" index 1..3.
    std::array<juce::ToggleButton, 3> squishButtons;

    juce::TooltipWindow tooltipWindow { this, 650 };

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> widthAttachment, jumpVolAttachment;

    CorvaneRangeSlider filterSlider;
    juce::Label filterLabel, lowFrequencyLabel, highFrequencyLabel, dashLabel;

    std::array<juce::Label, 4> knobNameLabels, knobValueLabels;
    juce::Label outputNameLabel, outputValueLabel;

    juce::ToggleButton pingPongButton;
    CorvaneFireSlider burnSlider;

    // Kinds 1..6: "glideDown", "glideDown2", "glideDown3", "glideUp", "glideUp2", "glideUp3".
    std::array<CorvanePitchButton, 6> glideButtons { CorvanePitchButton { 1 }, CorvanePitchButton { 2 },
                                                     CorvanePitchButton { 3 }, CorvanePitchButton { 4 },
                                                     CorvanePitchButton { 5 }, CorvanePitchButton { 6 } };

    juce::ToggleButton syncButton;

private:
    // TIME knob state. timeRefreshing: refreshTimeKnob is moving the knob, so
    // its value handler ignores the change. timeDragging: between drag start
    // and end, during which the mode never changes. syncShown: the knob shows
    // and writes divisions. timeGestureParameter: the parameter whose gesture
    // the drag holds open.
    bool timeRefreshing = false;
    bool timeDragging = false;
    bool syncShown = false;
    juce::RangedAudioParameter* timeGestureParameter = nullptr;

public:
    // The preset bar; presetBar holds the list of presets and does the work.
    PresetMenu presetMenu;
    juce::TextButton previousButton { "<" }, nextButton { ">" }, saveButton { "SAVE" }, deleteButton { "DELETE" };
    // Says why the last SAVE or DELETE wrote nothing; hidden otherwise.
    juce::Label presetMessage;

private:
    PresetBarModel presetBar;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // REPEATS, MEMORY, DRY / WET; TIME has none.
    std::array<std::unique_ptr<SliderAttachment>, 3> mainKnobAttachments;
    std::unique_ptr<SliderAttachment> outputAttachment, burnAttachment;
    std::unique_ptr<ButtonAttachment> pingPongAttachment;
    std::array<std::unique_ptr<ButtonAttachment>, 6> glideAttachments;
    std::array<std::unique_ptr<GlideClickWatch>, 6> glideClickWatches;

    // The colour, the illustration and the footer as paintBackground draws
    // them, at the scale of the last paint; rebuilt when that scale or the
    // size changes; null above maxBackgroundCacheBytes.
    juce::Image backgroundCache;
    void paintBackground (juce::Graphics& g);

    double lastTickMs = 0.0;
    float reelAngle = 0.0f; // radians, shared by both reels

    float liveValue (const char* parameterId) const;
    juce::RangedAudioParameter& parameter (const char* parameterId) const;

    void setUpMainKnobs();
    void setUpOutput();
    void setUpSwitches();
    void setUpTimeKnob();
    void setUpSquishButtons();
    void setUpCentreColumn();
    void setUpFrequencyLabels();
    void setUpPresetBar();
    void showPresetFailure();

    void timeKnobValueChanged();
    void timeKnobDragStarted();
    void timeKnobDragEnded();
    void syncButtonClicked();
    juce::String timeKnobText (double knobValue) const;

    void glideButtonClicked (std::size_t index);
    void squishButtonClicked (int buttonIndex);
    void showFrequencyEditor (juce::Label& label, bool isLow);
    void advanceReels();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneEditor)
};
