#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's hand-made paper look: one crooked-ink font for every text it
// lays out, paper knobs with an irregular rim and printed speckles, lamp,
// check-box and paddle-pill toggles, and paper tooltips. The style of a
// control is chosen by the accessibility title (and, for PING PONG, the button
// text) that the editor gives it. All drawing is seeded, so repaints are
// identical. Message thread.
class CorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Loads the embedded font.
    CorvaneLookAndFeel();

    // Loads the font from the given TrueType data instead (for checking what
    // happens with a font that cannot be read).
    CorvaneLookAndFeel (const void* trueTypeData, size_t trueTypeSize);

    ~CorvaneLookAndFeel() override;

    // The crooked font at the given height; the framework's default font when
    // the typeface could not be made.
    juce::Font makeCrookedFont (float height) const;

    bool hasCrookedTypeface() const noexcept { return crookedTypeface != nullptr; }

    // A closed path of 42 points around the centre at 96.5 % to 101 % of the
    // radius; angle 0 at the top, growing clockwise.
    static juce::Path wobblyCircle (juce::Point<float> centre, float radius, int seed);

    struct KnobGeometry
    {
        float centreX = 0.0f, centreY = 0.0f;
        float radius = 0.0f;     // R: the big knob's arc radius, the small knob's outer radius
        float bodyRadius = 0.0f; // the paper disc
    };

    // Small knobs are the sliders titled "OUTPUT", "WIDTH" and "Jump Vol".
    static bool isSmallKnob (const juce::Slider& slider);
    static KnobGeometry smallKnobGeometry (int x, int y, int width, int height) noexcept;
    static KnobGeometry bigKnobGeometry (int x, int y, int width, int height) noexcept;

    // The big knob's pointer dot and the small knob's pointer tip at angle
    // (radians, 0 at the top, clockwise).
    static juce::Point<float> pointerDotCentre (const KnobGeometry& knob, float angle) noexcept;
    static juce::Point<float> pointerLineEnd (const KnobGeometry& knob, float angle) noexcept;

    enum class ToggleStyle
    {
        lamp,     // title starting with "SQUISH "
        checkBox, // title "TIME SYNC"
        paddle,   // button text "PING PONG"
        plain     // anything else: the framework's toggle
    };

    static ToggleStyle toggleStyleFor (const juce::Button& button);

    // A squish lamp's shape seed: its component ID as a number, plus 73.
    static int lampSeed (const juce::Component& lamp);

    juce::Font getLabelFont (juce::Label& label) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getSliderPopupFont (juce::Slider& slider) override;

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // The framework draws the "nothing selected" text in its own scheme's
    // text colour (near white), unreadable on the paper menu; this uses the
    // colour the editor set on the box, at half alpha as the framework does.
    void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosition,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Typeface::Ptr crookedTypeface;

    void drawSmallKnob (juce::Graphics& g, int x, int y, int width, int height, float angle);
    void drawBigKnob (juce::Graphics& g, int x, int y, int width, int height,
                      float angle, float startAngle, float endAngle);
    void drawLamp (juce::Graphics& g, juce::ToggleButton& button, bool highlighted);
    void drawCheckBox (juce::Graphics& g, juce::ToggleButton& button, bool highlighted);
    void drawPaddlePill (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneLookAndFeel)
};
