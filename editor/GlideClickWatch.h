#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

// Tells a click on a glide button from its attachment echoing a change made
// elsewhere (host automation, a preset): both flip the button and run its
// onClick, but only a click makes the attachment write the parameter as a
// complete gesture. Message thread.
class GlideClickWatch : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GlideClickWatch (juce::AudioProcessorParameter& glideParameter) : parameter (glideParameter)
    {
        parameter.addListener (this);
    }

    ~GlideClickWatch() override { parameter.removeListener (this); }

    // True once after each gesture on the parameter.
    bool takeClick() noexcept { return std::exchange (gestureEnded, false); }

private:
    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int, bool starting) override
    {
        if (! starting)
            gestureEnded = true;
    }

    juce::AudioProcessorParameter& parameter;
    bool gestureEnded = false;

    JUCE_DECLARE_NON_COPYABLE (GlideClickWatch)
};
