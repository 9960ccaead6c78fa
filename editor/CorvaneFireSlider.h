#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The BURN control. Not built yet: a plain horizontal slider stands in.
class CorvaneFireSlider : public juce::Slider
{
public:
    CorvaneFireSlider()
    {
        setSliderStyle (juce::Slider::LinearHorizontal);
        setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        setRange (0.0, 100.0, 0.1);
        setTitle ("BURN");
        setDescription ("Continuous tape burn saturation, 0 to 100 percent");
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
};
