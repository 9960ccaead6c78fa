#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One tape reel: a picture cut from the background illustration, drawn
// exactly over the painted reel and turned about its centre. The editor's
// timer sets the angle; the reel only draws. Message thread.
class CorvaneReel : public juce::Component
{
public:
    // Positions per turn the reel is drawn at: one per 33 ms tick at 0.2
    // turns per second, so the motion stays as smooth as the timer.
    static constexpr int framesPerTurn = 150;

    CorvaneReel() = default;

    // A null image draws nothing, so the painted reel shows unchanged.
    void setImage (const juce::Image& picture);

    // Radians, clockwise on screen; 0 matches the painted reel.
    void setAngle (float radians) noexcept { angle = radians; }
    float getAngle() const noexcept { return angle; }

    // The position of `radians` among the framesPerTurn drawn ones.
    static int frameIndex (float radians) noexcept;

    void paint (juce::Graphics& g) override;

private:
    juce::Image image;
    float angle = 0.0f;

    // Each position, once drawn, is kept at the screen's pixel size: turning
    // the 272-pixel picture with bilinear resampling costs far more than
    // copying the turned result, and the reel comes round every 5 s. The
    // frames are dropped when the picture, the size or the scale changes.
    std::vector<juce::Image> frames;
    juce::Rectangle<int> framePixelBounds;

    const juce::Image& frameFor (int index, juce::Rectangle<int> pixelBounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneReel)
};
