#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The BURN control: a paper plate that browns as the amount grows, a thin
// track with an ember dot, and a drawn flame whose fill uncovers from its
// left edge with the amount. Dragging and double-click return are Slider's;
// the editor binds it to "burn". Message thread.
class CorvaneFireSlider : public juce::Slider
{
public:
    CorvaneFireSlider();

    void paint (juce::Graphics& g) override;

    // The flame outline around its centre (cx, cy).
    static juce::Path flamePath (float centreX, float centreY);

    // The part of the flame that is filled at fraction 0..1 of BURN, for a
    // plate of W x H (the component less a pixel all round): the flame's
    // bounds cut to the given fraction of their width, rounded halves to even.
    static juce::Rectangle<int> fillClip (float plateWidth, float plateHeight, float fraction);

    // Where the ember's centre sits along the track.
    static float emberX (float plateWidth, float fraction) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneFireSlider)
};
