#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One of the six GLIDE switches, kind 1..6 ("glideDown", "glideDown2",
// "glideDown3", "glideUp", "glideUp2", "glideUp3"): a paper plate with one to
// three ink arrows tracing the slide shape. The editor binds it to its
// parameter and keeps the six exclusive. Message thread.
class CorvanePitchButton : public juce::ToggleButton
{
public:
    explicit CorvanePitchButton (int kind);

    int getGlideKind() const noexcept { return glideKind; }

    struct Arrows
    {
        int count = 0;
        float x[3] {};          // shaft positions, left to right
        bool pointsDown[3] {};
        float centreY = 0.0f;   // the shaft runs from centreY - 6 to centreY + 5 (pointing down)
    };

    // The arrows of a kind on a plate of W x H (the button less a pixel all round).
    static Arrows arrowsFor (int kind, float plateWidth, float plateHeight) noexcept;

    // The name shown as button text and title, and the description; kinds
    // outside 1..6 are read as the nearest kind.
    static juce::String nameOf (int kind);
    static juce::String descriptionOf (int kind);

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    int glideKind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvanePitchButton)
};
