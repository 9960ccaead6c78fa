#pragma once

#include "ReelTurn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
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

    // What the reel may keep (frames, backdrop, turning tables) at any
    // scale; the editor sets its share of its own bound.
    void setMaxCacheBytes (size_t bytes);

    CorvaneReel() = default;

    // A null image draws nothing, so the painted reel shows unchanged.
    void setImage (const juce::Image& picture);

    // Paints what lies beneath the reel, in the reel's own coordinates. With
    // it the reel is opaque: its frames hold the backdrop around the circle,
    // so a turn repaints nothing beneath it and copies one opaque frame.
    void setBackdrop (std::function<void (juce::Graphics&)> paintBeneath);

    // Radians, clockwise on screen; 0 matches the painted reel.
    void setAngle (float radians) noexcept { angle = radians; }
    float getAngle() const noexcept { return angle; }

    // The position of `radians` among the framesPerTurn drawn ones.
    static int frameIndex (float radians) noexcept;

    // At the scale last painted: the bytes kept, and how many of the
    // framesPerTurn positions are kept (the others are turned afresh).
    size_t getCacheBytes() const noexcept;
    int getKeptPositions() const noexcept { return keptPositions; }

    void paint (juce::Graphics& g) override;

private:
    juce::Image image;
    float angle = 0.0f;
    std::function<void (juce::Graphics&)> paintBeneath;
    size_t maxCacheBytes = size_t { 16 } << 20;

    // All at the screen's pixel size of the last paint; dropped when the
    // picture, the backdrop, the size, the place or the scale changes.
    juce::Rectangle<int> framePixelBounds;
    juce::Point<int> backdropPosition;
    juce::Image backdrop; // null without a backdrop
    // One slot per position. Each kept position, once drawn, is copied from
    // then on: turning the 272-pixel picture costs far more than copying the
    // turned result, and the reel comes round every 5 s. Where every
    // position would not fit (scales above about 140 %), an even share is
    // kept and the others are turned into `turnedFrame` on each paint.
    std::vector<juce::Image> frames;
    int keptPositions = 0;
    ReelTurn turn;
    juce::Image turnedFrame;

    void dropFrames();
    void prepareFrames (juce::Rectangle<int> pixelBounds);
    bool isKept (int index) const noexcept;
    juce::Image newFrame() const;
    const juce::Image& frameFor (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneReel)
};
