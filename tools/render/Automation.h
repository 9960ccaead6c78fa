#pragma once

#include "HostedParameters.h"
#include "OfflineRender.h"

#include <vector>

namespace host
{
// One --at SECONDS:ID=VALUE as given: a parameter change during the render.
struct TimedSetting
{
    juce::String text; // as typed, for messages
    double seconds = 0.0;
    juce::String id, value;
};

// Reads "SECONDS:ID=VALUE": seconds from the start of IN, 0 or more, then
// an ID and a value as --set takes them. Returns an error line, or empty.
juce::String parseTimedSetting (const juce::String& text, TimedSetting& setting);

// The render's automation: each time rounded to the nearest frame at
// sampleRate, each value checked as --set checks it; a time whose frame is
// not before totalFrames (IN plus the tail) is past the end. Equal frames
// keep their order. Returns an error line, or empty.
juce::String scheduleAutomation (const std::vector<TimedSetting>& settings, const HostedParameters& parameters,
                                 double sampleRate, juce::int64 totalFrames, std::vector<ParameterChange>& automation);
} // namespace host
