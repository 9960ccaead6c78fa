#include "../engine/CorvaneProcessor.h"
#include "../engine/ParameterIds.h"
#include "../engine/PropertyNumber.h"
#include "../engine/TempoSync.h"
#include "SafeXml.h"
#include "StateFormat.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// Parameters that states of earlier versions lack, with the value they had
// before the parameter existed. The first ten are added at 0; the last five
// at the values that reproduce the sound of those versions.
constexpr const char* parametersAddedAtZero[] = { ID::memory, ID::burn, ID::sync, ID::glideDown, ID::glideUp,
                                                  ID::glideDown2, ID::glideDown3, ID::glideUp2, ID::glideUp3, ID::output };

struct AddedParameter
{
    const char* id;
    double value;
};
constexpr AddedParameter parametersAddedLater[] = {
    { ID::squish, 0.0 }, { ID::width, 50.0 }, { ID::jumpVol, 100.0 }, { ID::filterHp, 20.0 }, { ID::filterLp, 20000.0 }
};

void appendParameter (juce::ValueTree& state, const char* id, double value)
{
    juce::ValueTree child (paramType);
    child.setProperty (idProperty, juce::String (id), nullptr);
    child.setProperty (valueProperty, value, nullptr);
    state.appendChild (child, nullptr);
}

bool hasParameter (const juce::ValueTree& state, const char* id)
{
    for (const auto& child : state)
        if (child.getProperty (idProperty).toString() == id)
            return true;
    return false;
}

// The division a restored state leaves TIME SYNC to return to: the synced
// division itself while "sync" is on one (saved states always agree), else the
// stored last division.
int restoredSyncDivision (const juce::ValueTree& state)
{
    for (const auto& child : state)
        if (child.getProperty (idProperty).toString() == ID::sync && child.hasProperty (valueProperty))
            if (const int index = tempo::syncIndexFromValue (child.getProperty (valueProperty)); index >= 1)
                return index;
    return state.getProperty (stateformat::lastSyncDivisionProperty, 5);
}

// Brings a restored tree of any schema version up to the current one: burn
// was a switch before version 8, parameters added since are filled in, and a
// value that is not a finite number is dropped so that the parameter takes
// its default instead of NaN. Works on the private tree, without a lock.
void migrateRestoredState (juce::ValueTree& state)
{
    const int version = state.getProperty (stateformat::schemaVersionProperty, 0);

    bool present[std::size (parametersAddedAtZero)] = {};
    for (auto child : state)
    {
        const auto id = child.getProperty (idProperty).toString();
        for (size_t i = 0; i < std::size (parametersAddedAtZero); ++i)
            if (id == parametersAddedAtZero[i])
                present[i] = true;

        // Each value is read here, once, and kept as a number, so that the
        // framework never reads the text itself (its reading overflows on
        // exponents of many digits).
        if (child.hasProperty (valueProperty))
        {
            const double value = propertyNumber (child.getProperty (valueProperty));
            if (std::isfinite (value))
                child.setProperty (valueProperty, value, nullptr);
            else
                child.removeProperty (valueProperty, nullptr);
        }

        if (id == ID::burn && version < stateformat::firstVersionWithContinuousBurn)
        {
            const auto stored = static_cast<float> (static_cast<double> (child.getProperty (valueProperty, 0.0)));
            child.setProperty (valueProperty, static_cast<double> (stateformat::burnFromSwitch (stored)), nullptr);
        }
    }

    for (size_t i = 0; i < std::size (parametersAddedAtZero); ++i)
        if (! present[i])
            appendParameter (state, parametersAddedAtZero[i], 0.0);

    for (const auto& added : parametersAddedLater)
        if (! hasParameter (state, added.id))
            appendParameter (state, added.id, added.value);
}
} // namespace

// Message thread. The copy is taken under the parameter state's own lock; the
// live tree is not touched.
void CorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty (stateformat::schemaVersionProperty, stateformat::schemaVersion, nullptr);

    const int syncIndex = tempo::syncIndexFromValue (values.sync->load());
    const int division = syncIndex >= 1 ? syncIndex : lastSyncDivision.load();
    state.setProperty (stateformat::lastSyncDivisionProperty, division, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// Message thread. A blob that cannot be used changes nothing; the tree is
// migrated privately and swapped in under the parameter state's lock.
void CorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = safexml::parseBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    // A root written in other letter case still becomes the parameter state's
    // own type, so later saves write "CORVANE".
    juce::ValueTree restored (parameters.state.getType());
    restored.copyPropertiesAndChildrenFrom (safexml::toValueTree (*xml), nullptr);

    migrateRestoredState (restored);

    // A parameter the state does not mention keeps its current value; left
    // without a child, the framework would reset it to its default.
    for (const auto* id : ID::all)
        if (! hasParameter (restored, id))
            appendParameter (restored, id, static_cast<double> (parameters.getRawParameterValue (id)->load()));

    // The division goes in after the parameters: a block that read the old
    // "sync" before they changed then finds it moved and leaves it alone.
    const int division = std::clamp (restoredSyncDivision (restored), 1, tempo::maxDivision);
    parameters.replaceState (restored);
    lastSyncDivision.exchange (division);
}

// Message thread; the preset bar is the only caller.
void CorvaneProcessor::setCurrentPresetName (const juce::String& name)
{
    if (name.isEmpty())
        parameters.state.removeProperty (stateformat::currentPresetNameProperty, nullptr);
    else
        parameters.state.setProperty (stateformat::currentPresetNameProperty, name, nullptr);
}
