#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// FILTER: two thumbs on a logarithmic 20 Hz .. 20 kHz scale, the left one
// the high-pass corner ("filterHp", cuts lows), the right one the low-pass
// corner ("filterLp", cuts highs); both at the ends bypass the filter. A
// thumb drag holds its own parameter's gesture open; Shift-drag moves a tenth
// as far as the mouse. Shows the parameters at all times except during a
// drag, and re-reads them when the drag ends. Message thread.
class CorvaneRangeSlider : public juce::Slider
{
public:
    explicit CorvaneRangeSlider (juce::AudioProcessorValueTreeState& state);
    ~CorvaneRangeSlider() override;

    // Copies the sanitised corner pair into the thumbs; also the callback of
    // both parameter attachments.
    void updateFromParameters();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Where a frequency is drawn on a slider of the given width: 20 Hz at
    // x = 10, 20 kHz at x = width - 10.
    static float frequencyToX (double hz, float width) noexcept;

    // 20 * 1000^p, the same scale as the two parameters.
    static juce::NormalisableRange<double> frequencyRange();

    static constexpr float precisionDragScale = 0.1f;

private:
    juce::AudioProcessorValueTreeState& parameters;
    // Read through the parameter objects: the attachments are told of a
    // change before the state's raw values follow it.
    juce::AudioParameterFloat& highPassParameter;
    juce::AudioParameterFloat& lowPassParameter;
    std::unique_ptr<juce::ParameterAttachment> highPassAttachment;
    std::unique_ptr<juce::ParameterAttachment> lowPassAttachment;

    bool updatingFromParameters = false;
    bool thumbDragging = false;
    int draggedThumb = 1; // 1 the minimum (high-pass) thumb, 2 the maximum
    juce::Point<float> mouseDownPosition;

    juce::ParameterAttachment& attachmentOf (int thumb) const;
    double valueOf (int thumb) const;
    void thumbsChanged();
    void dragStarted();
    void dragEnded();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneRangeSlider)
};
