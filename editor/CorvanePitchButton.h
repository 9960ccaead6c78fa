#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One of the six GLIDE switches, kind 1..6. Not built yet: a plain toggle
// stands in.
class CorvanePitchButton : public juce::ToggleButton
{
public:
    explicit CorvanePitchButton (int kind) : glideKind (kind)
    {
        setClickingTogglesState (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    int getGlideKind() const noexcept { return glideKind; }

private:
    int glideKind;
};
