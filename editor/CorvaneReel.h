#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One tape reel: a picture cut from the background illustration, drawn
// exactly over the painted reel and turned about its centre. The editor's
// timer sets the angle; the reel only draws. Message thread.
class CorvaneReel : public juce::Component
{
public:
    CorvaneReel() = default;

    // A null image draws nothing, so the painted reel shows unchanged.
    void setImage (const juce::Image& picture);

    // Radians, clockwise on screen; 0 matches the painted reel.
    void setAngle (float radians) noexcept { angle = radians; }
    float getAngle() const noexcept { return angle; }

    void paint (juce::Graphics& g) override;

private:
    juce::Image image;
    float angle = 0.0f;
    juce::Path circle; // the clip, inscribed in the bounds

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneReel)
};
