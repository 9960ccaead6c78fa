/*
 * Turns --at texts into a frame-ordered list of parameter changes in two steps. The parser checks
 * only the shape of the text and its time; the scheduler then resolves each ID and value through
 * HostedParameters and converts seconds to frames. An unknown ID or a bad value is therefore
 * reported by the second step.
 */
#include "Automation.h"

#include "NumberText.h"

#include <algorithm>
#include <cmath>

namespace host
{
juce::String parseTimedSetting (const juce::String& text, TimedSetting& setting)
{
    const auto timeText = text.upToFirstOccurrenceOf (":", false, false).trim();
    const auto assignment = text.fromFirstOccurrenceOf (":", false, false);
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    // Without a separator the split returns the whole string, hence the explicit tests. Only the
    // first colon and the first equals sign after it split: "1.5:a:b=2" gives 1.5, "a:b" and "2".
    // An empty value passes here.
    if (! text.containsChar (':') || ! assignment.containsChar ('=') || timeText.isEmpty() || id.isEmpty())
        return "--at wants SECONDS:ID=VALUE, got \"" + text + "\"";

    double seconds = 0.0;
    if (! parseNumber (timeText, seconds))
        return "--at " + text + ": \"" + timeText + "\" is not a time in seconds";
    if (seconds < 0.0)
        return "--at " + text + ": the time must be 0 or more seconds";

    setting = { text, seconds, id, assignment.fromFirstOccurrenceOf ("=", false, false) };
    return {};
}

juce::String scheduleAutomation (const std::vector<TimedSetting>& settings, const HostedParameters& parameters,
                                 double sampleRate, juce::int64 totalFrames, std::vector<ParameterChange>& automation)
{
    // After an error return the list may hold the settings before the bad one, unsorted.
    automation.clear();
    for (const auto& setting : settings)
    {
        const ParameterView* view = nullptr;
        float normalised = 0.0f;
        if (auto message = parameters.normalise (setting.id, setting.value, view, normalised); message.isNotEmpty())
            return "--at " + setting.text + ": " + message;

        // Checked in seconds first, so that a huge time cannot overflow the frame count.
        const double lengthSeconds = static_cast<double> (totalFrames) / sampleRate;
        // Stays a double until it is known to be below totalFrames. At 48000 Hz and 96000 frames,
        // 1.99999 s rounds to frame 96000 and is refused.
        const double frame = std::round (setting.seconds * sampleRate);
        if (setting.seconds >= lengthSeconds + 1.0 || frame >= static_cast<double> (totalFrames))
            return "--at " + setting.text + ": past the end of the render (" + numberText (lengthSeconds)
                   + " s including the tail)";

        automation.push_back ({ static_cast<juce::int64> (frame), view->parameter, normalised });
    }
    std::stable_sort (automation.begin(), automation.end(),
                      [] (const ParameterChange& a, const ParameterChange& b) { return a.frame < b.frame; });
    return {};
}
} // namespace host
