#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// FILTER: two thumbs for the high-pass and low-pass corners. Not built yet:
// a plain two-value slider, not yet bound to the parameters.
class CorvaneRangeSlider : public juce::Slider
{
public:
    explicit CorvaneRangeSlider (juce::AudioProcessorValueTreeState& state) : parameters (state)
    {
        setTitle ("FILTER");
        setSliderStyle (juce::Slider::TwoValueHorizontal);
        setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }

private:
    juce::AudioProcessorValueTreeState& parameters;
};
