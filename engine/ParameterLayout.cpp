#include "CorvaneProcessor.h"

#include "ParameterIds.h"
#include "PropertyNumber.h"

#include <cmath>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

juce::ParameterID pid (const char* id) { return { id, 0 }; }

// Text a host or the generic editor types, as a value in the parameter's
// range: read as the framework reads it ("420 ms" is 420), except that an
// exponent of many digits cannot overflow (propertyNumber). Text that is not
// a number reads as 0, as in the framework; NaN gives the default.
juce::AudioParameterFloatAttributes readsTextWithin (const juce::NormalisableRange<float>& range, float defaultValue)
{
    return juce::AudioParameterFloatAttributes().withValueFromStringFunction ([=] (const juce::String& text) {
        const auto value = static_cast<float> (propertyNumber (juce::var (text)));
        return std::isnan (value) ? defaultValue : range.getRange().clipValue (value);
    });
}

void addFloat (Layout& layout, const char* id, const char* name, float min, float max, float step, float defaultValue)
{
    const juce::NormalisableRange<float> range (min, max, step);
    layout.add (std::make_unique<juce::AudioParameterFloat> (pid (id), name, range, defaultValue, readsTextWithin (range, defaultValue)));
}

// The framework's bool parameter keeps whatever normalised value a host sets
// (0.218, say) and reports it back, while the state stores what it means, 0
// or 1; a host comparing the two after a restore finds them different. This
// one reports the meaning: on from 0.5 up, as get() and the value tree's
// snapped value have it. Any thread, like the value it reads.
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};

void addBool (Layout& layout, const char* id, const char* name)
{
    layout.add (std::make_unique<SwitchParameter> (pid (id), name, false));
}

// 20 Hz .. 20 kHz on a logarithmic scale, continuous: 20 * 1000^p.
juce::NormalisableRange<float> filterRange()
{
    return { 20.0f, 20000.0f,
             [] (float start, float end, float position) { return start * std::pow (end / start, position); },
             [] (float start, float end, float value) { return std::log (value / start) / std::log (end / start); } };
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout CorvaneProcessor::createParameterLayout()
{
    Layout layout;
    addFloat (layout, ID::time, "TIME", 80.0f, 800.0f, 1.0f, 300.0f);
    addFloat (layout, ID::echo, "REPEATS", 0.0f, 100.0f, 0.1f, 50.0f);
    addFloat (layout, ID::mix, "DRY/WET", 0.0f, 100.0f, 0.1f, 30.0f);
    addBool (layout, ID::pingPong, "PING PONG");
    addFloat (layout, ID::memory, "MEMORY", 0.0f, 100.0f, 0.1f, 0.0f);
    addFloat (layout, ID::burn, "BURN", 0.0f, 100.0f, 0.1f, 0.0f);
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        pid (ID::sync), "SYNC", juce::StringArray { "FREE", "1/32", "1/16", "1/8", "1/8 D", "1/4", "1/4 D", "1/2", "1/16 D" }, 0));
    addBool (layout, ID::glideDown, "GLIDE DOWN");
    addBool (layout, ID::glideUp, "GLIDE UP");
    addBool (layout, ID::glideDown2, "GLIDE DOWN TWO");
    addBool (layout, ID::glideDown3, "GLIDE DOWN THREE");
    addBool (layout, ID::glideUp2, "GLIDE UP TWO");
    addBool (layout, ID::glideUp3, "GLIDE UP THREE");
    addFloat (layout, ID::output, "OUTPUT", -24.0f, 6.0f, 0.1f, 0.0f);
    layout.add (std::make_unique<juce::AudioParameterFloat> (pid (ID::filterHp), "FILTER HIGH PASS", filterRange(), 20.0f,
                                                             readsTextWithin (filterRange(), 20.0f)));
    layout.add (std::make_unique<juce::AudioParameterFloat> (pid (ID::filterLp), "FILTER LOW PASS", filterRange(), 20000.0f,
                                                             readsTextWithin (filterRange(), 20000.0f)));
    addFloat (layout, ID::width, "WIDTH", 0.0f, 100.0f, 0.1f, 50.0f);
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        pid (ID::squish), "SQUISH", juce::StringArray { "OFF", "SOFT", "SQUISH", "SQUASH" }, 0));
    addFloat (layout, ID::jumpVol, "Jump Vol", 0.0f, 100.0f, 0.1f, 100.0f);
    return layout;
}
