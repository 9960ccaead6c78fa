#pragma once

#include "state/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace host
{
enum class ParameterKind
{
    continuous, // a number within a range
    toggle,     // two states
    choice      // a list of items, set by index or item text
};

// One parameter as the host sees it, with what the host can learn about its
// units from the plug-in's own text conversions.
struct ParameterView
{
    juce::AudioProcessorParameter* parameter = nullptr;
    int index = 0;
    juce::String id;     // the plug-in's ID ("time") when known, else the host's
    juce::String hostId; // the framework host's: a VST3 parameter ID, an LV2 "des:URI" or "sym:SYMBOL"
    juce::String name; // display name ("TIME")
    ParameterKind kind = ParameterKind::continuous;
    double minimum = 0.0, maximum = 1.0;    // continuous: own units, from the texts at 0 and 1
    juce::StringArray items;                // toggle and choice: item texts by index

    juce::String rangeText() const;         // "80 to 800", "0 to 8 (FREE, 1/32, ...)"
    juce::String defaultText() const;
    juce::String currentText() const;
};

// The parameters of a hosted instance, addressed by ID and set in their own
// units ("time" 420 ms, "sync" 5 or "1/4", "filterHp" 300 Hz). A VST3 host
// sees only numeric parameter IDs; the plug-in's IDs are recognised by the
// hash the framework's VST3 wrapper derives them from. An LV2 parameter is
// known by its URI, or by the part after the plug-in's URI, or by its port
// symbol. Message thread.
class HostedParameters
{
public:
    explicit HostedParameters (juce::AudioProcessor& instance);

    const std::vector<ParameterView>& all() const noexcept { return views; }
    const ParameterView* find (const juce::String& id) const;

    // Sets one parameter from text in its own units. Returns an empty string,
    // or one line naming the parameter, its range and the bad value.
    juce::String set (const juce::String& id, const juce::String& valueText);
    juce::String set (const juce::String& id, double value);

    // Checks text in its own units exactly as set() does, without setting
    // anything: on success view and normalised hold the parameter and the
    // value a host sends it (for changes made later, during a render).
    juce::String normalise (const juce::String& id, const juce::String& valueText, const ParameterView*& view,
                            float& normalised) const;

    // Sets the nineteen parameters from one row of the factory table.
    juce::String apply (const FactoryPreset& preset);

private:
    std::vector<ParameterView> views;

    juce::String checkedValue (const ParameterView& view, double value, const juce::String& shownValue, float& normalised) const;
};

// The factory preset of that name, compared without case; the leading
// number may be left out ("dub in a jar" finds "24 DUB IN A JAR").
const FactoryPreset* findFactoryPreset (const juce::String& name);

// The VST3 parameter ID the framework's wrapper gives a plug-in parameter ID.
juce::uint32 vst3ParameterIdFor (const juce::String& pluginParameterId);
} // namespace host
