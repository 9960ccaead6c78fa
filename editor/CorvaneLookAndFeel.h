#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's paper look. Not built yet: the framework's own drawing and
// default font stand in.
class CorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CorvaneLookAndFeel() = default;

    juce::Font makeCrookedFont (float height) const { return juce::Font (height); }
};
