// The TIME knob and the TIME SYNC box. Neither has an attachment: while
// "sync" is "FREE" the knob writes "time" in whole milliseconds; while it
// holds a division the knob steps through the eight divisions by length and
// writes "sync". Switching sync off never touches "time", so the free time
// comes back. Message thread.

#include "CorvaneEditor.h"

#include "../engine/ParameterIds.h"
#include "../engine/TempoSync.h"
#include "TimeKnobDivisions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double freeTimeMinMs = 80.0;
constexpr double freeTimeMaxMs = 800.0;

int knobPositionFromValue (double knobValue) noexcept
{
    const double rounded = std::nearbyint (knobValue);
    if (! (rounded >= 0.0))
        return 0;
    return static_cast<int> (std::min (rounded, static_cast<double> (timeDivisions::positionCount - 1)));
}

// Only whole divisions 1..8 ever go into the value the audio thread shares.
void storeSyncDivision (std::atomic<int>& lastSyncDivision, int division) noexcept
{
    lastSyncDivision.exchange (std::clamp (division, 1, tempo::maxDivision));
}
} // namespace

void CorvaneEditor::setUpTimeKnob()
{
    timeKnob.setTitle ("TIME");
    timeKnob.onValueChange = [this] { timeKnobValueChanged(); };
    timeKnob.onDragStart = [this] { timeKnobDragStarted(); };
    timeKnob.onDragEnd = [this] { timeKnobDragEnded(); };
    refreshTimeKnob();
}

juce::String CorvaneEditor::timeKnobText (double knobValue) const
{
    if (syncShown)
        return timeDivisions::divisionLabels[timeDivisions::knobPositionDivisions[knobPositionFromValue (knobValue)]];
    return juce::String (juce::roundToInt (knobValue)) + " ms";
}

void CorvaneEditor::refreshTimeKnob()
{
    // A drag keeps the mode it started in until it ends.
    if (timeDragging)
        return;

    const int division = tempo::syncIndexFromValue (liveValue (ID::sync));
    if (division > 0)
        storeSyncDivision (processorRef.lastSyncDivision, division);

    const juce::ScopedValueSetter<bool> refreshing (timeRefreshing, true);

    syncShown = division > 0;
    syncButton.setToggleState (syncShown, juce::dontSendNotification);

    if (syncShown)
        timeKnob.setRange (0.0, timeDivisions::positionCount - 1, 1.0);
    else
        timeKnob.setRange (freeTimeMinMs, freeTimeMaxMs, 1.0);

    timeKnob.setTextValueSuffix ({});
    timeKnob.textFromValueFunction = [this] (double knobValue) { return timeKnobText (knobValue); };

    timeKnob.setValue (syncShown ? timeDivisions::knobPositionOfDivision (division) : liveValue (ID::time),
                       juce::dontSendNotification);
    knobValueLabels[0].setText (timeKnob.getTextFromValue (timeKnob.getValue()), juce::dontSendNotification);
}

void CorvaneEditor::timeKnobValueChanged()
{
    if (timeRefreshing)
        return;

    // The mode was changed behind the knob (host or preset): show it rather
    // than write into the wrong parameter.
    const bool syncOn = liveValue (ID::sync) > 0.5f;
    if (syncOn != syncShown)
    {
        if (! timeDragging)
            refreshTimeKnob();
        return;
    }

    const double value = syncShown ? timeDivisions::knobPositionDivisions[knobPositionFromValue (timeKnob.getValue())]
                                   : timeKnob.getValue();
    const char* targetId = syncShown ? ID::sync : ID::time;

    if (timeDragging)
    {
        auto& target = parameter (targetId);
        target.setValueNotifyingHost (target.convertTo0to1 (static_cast<float> (value)));
    }
    else
    {
        setParameterWithGesture (targetId, value);
    }

    if (syncShown)
        storeSyncDivision (processorRef.lastSyncDivision, static_cast<int> (value));

    knobValueLabels[0].setText (timeKnob.getTextFromValue (timeKnob.getValue()), juce::dontSendNotification);
}

void CorvaneEditor::timeKnobDragStarted()
{
    timeDragging = true;
    timeGestureParameter = &parameter (syncShown ? ID::sync : ID::time);
    timeGestureParameter->beginChangeGesture();
}

void CorvaneEditor::timeKnobDragEnded()
{
    if (timeGestureParameter != nullptr)
        timeGestureParameter->endChangeGesture();
    timeGestureParameter = nullptr;
    timeDragging = false;
    refreshTimeKnob();
}

void CorvaneEditor::syncButtonClicked()
{
    const int current = tempo::syncIndexFromValue (liveValue (ID::sync));
    if (current > 0)
        storeSyncDivision (processorRef.lastSyncDivision, current);

    int target = 0; // "FREE"
    if (syncButton.getToggleState())
    {
        const int now = tempo::syncIndexFromValue (liveValue (ID::sync));
        target = now > 0 ? now : std::clamp (processorRef.lastSyncDivision.load(), 1, tempo::maxDivision);
    }

    setParameterWithGesture (ID::sync, target);
    refreshTimeKnob();
}
