/*
 * Shows a hosted plug-in's parameters under readable IDs and in their own units, and turns texts
 * and numbers back into normalised values from 0 to 1. The constructor builds one view per
 * parameter by asking the plug-in for its texts. Both set() overloads and normalise() end in
 * checkedValue(), so typed settings, timed changes and presets obey the same ranges. The views
 * point at the plug-in's own parameters and are usable only while that instance lives.
 */
#include "HostedParameters.h"

#include "NumberText.h"
#include "engine/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace host
{
namespace
{
// The wrapper's IDs are the plug-in IDs' hashes; with the default
// "Studio One compatible" setting the sign bit is cleared.
bool matchesPluginId (juce::uint32 vst3Id, const char* pluginId)
{
    // A hash of 0x9234abcd matches as itself and as 0x1234abcd.
    const auto hash = vst3ParameterIdFor (pluginId);
    return vst3Id == hash || vst3Id == (hash & 0x7fffffffu);
}

// The framework's LV2 host names a parameter "sym:" and its port symbol, or
// "des:" and the parameter's URI; a URI under the plug-in's own
// ("https://example.org/delay:time", "...#time") is known by the rest.
juce::String lv2ParameterId (const juce::String& hostId, const juce::String& pluginUri)
{
    // Both prefixes are four characters long; the cut text is used only once one of them is
    // confirmed.
    const auto body = hostId.substring (4);
    if (! hostId.startsWith ("des:"))
        return hostId.startsWith ("sym:") ? body : hostId;
    // The length test leaves at least one character after the separator. The separator test keeps
    // a URI ending in "delay2" from being read as "delay" plus an ID of "2".
    if (body.startsWith (pluginUri) && body.length() > pluginUri.length() + 1
        && juce::String (":#/").containsChar (body[pluginUri.length()]))
        return body.substring (pluginUri.length() + 1);
    return body;
}
} // namespace

juce::uint32 vst3ParameterIdFor (const juce::String& pluginParameterId)
{
    // hashCode() is a signed int; the cast keeps its bits, so a negative hash becomes an ID with
    // the top bit set.
    return static_cast<juce::uint32> (pluginParameterId.hashCode());
}

juce::String ParameterView::rangeText() const
{
    if (kind == ParameterKind::continuous)
        return numberText (minimum) + " to " + numberText (maximum);
    // Items are numbered from 0 because checkedValue() takes the index as a value: three items
    // read "0 to 2 (...)".
    return "0 to " + juce::String (items.size() - 1) + " (" + items.joinIntoString (", ") + ")";
}

juce::String ParameterView::defaultText() const { return parameter->getText (parameter->getDefaultValue(), 64); }
juce::String ParameterView::currentText() const { return parameter->getText (parameter->getValue(), 64); }

HostedParameters::HostedParameters (juce::AudioProcessor& instance)
{
    // Stays empty for other formats, which selects the VST3 matching in the loop below.
    juce::String lv2Uri;
    if (auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (&instance))
        if (plugin->getPluginDescription().pluginFormatName == juce::LV2PluginFormat::getFormatName())
            lv2Uri = plugin->getPluginDescription().fileOrIdentifier;

    const auto& parameters = instance.getParameters();
    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = parameters[index];
        ParameterView view;
        view.parameter = parameter;
        view.index = index;
        view.name = parameter->getName (128);

        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            view.hostId = hosted->getParameterID();
        else
            view.hostId = juce::String (index);

        view.id = view.hostId;
        if (lv2Uri.isNotEmpty())
        {
            view.id = lv2ParameterId (view.hostId, lv2Uri);
        }
        else
        {
            // The ID arrives as decimal text. It is read as a 64-bit number because an unsigned ID
            // can exceed the signed 32-bit range. Without a match the view keeps the host's ID.
            const auto vst3Id = static_cast<juce::uint32> (view.id.getLargeIntValue());
            for (const auto* pluginId : ID::all)
                if (matchesPluginId (vst3Id, pluginId))
                    view.id = pluginId;
        }

        const int steps = parameter->getNumSteps();
        // At least two steps keep the division by steps - 1 from being by zero, and the upper
        // bound keeps the item list short for parameters that report a huge step count.
        if (parameter->isDiscrete() && steps >= 2 && steps <= 1024)
        {
            view.kind = parameter->isBoolean() || steps == 2 ? ParameterKind::toggle : ParameterKind::choice;
            // Four steps are asked for at 0, 1/3, 2/3 and 1, the same spacing checkedValue() uses
            // on the way back.
            for (int item = 0; item < steps; ++item)
                view.items.add (parameter->getText (static_cast<float> (item) / static_cast<float> (steps - 1), 64));
        }
        else
        {
            view.kind = ParameterKind::continuous;
            // Takes the number at the start of the text, so "20 Hz" gives 20; a text without one
            // gives 0.
            view.minimum = parameter->getText (0.0f, 64).getDoubleValue();
            view.maximum = parameter->getText (1.0f, 64).getDoubleValue();
        }
        views.push_back (view);
    }
}

const ParameterView* HostedParameters::find (const juce::String& id) const
{
    // Accepts the readable ID, the host's ID, or an LV2 ID without its four-character prefix. The
    // earliest parameter that matches wins.
    for (const auto& view : views)
        if (view.id == id || view.hostId == id
            || ((view.hostId.startsWith ("des:") || view.hostId.startsWith ("sym:")) && view.hostId.substring (4) == id))
            return &view;
    return nullptr;
}

juce::String HostedParameters::set (const juce::String& id, const juce::String& valueText)
{
    const ParameterView* view = nullptr;
    float normalised = 0.0f;
    if (auto message = normalise (id, valueText, view, normalised); message.isNotEmpty())
        return message;
    // Reached only after every check has passed, so a refused value leaves the plug-in as it was.
    view->parameter->setValue (normalised);
    return {};
}

juce::String HostedParameters::normalise (const juce::String& id, const juce::String& valueText, const ParameterView*& view,
                                          float& normalised) const
{
    // The view is null for an unknown ID but is set even when the value is then refused;
    // normalised is written only on success.
    view = find (id);
    if (view == nullptr)
        return "unknown parameter \"" + id + "\" (--list-params shows the IDs)";

    const auto text = valueText.trim();
    if (view->kind != ParameterKind::continuous)
    {
        // Item texts come before indexes. With items "4", "8" and "16", the text "8" picks item 1
        // and is not tried as index 8.
        for (int item = 0; item < view->items.size(); ++item)
            if (text.equalsIgnoreCase (view->items[item]))
                return checkedValue (*view, item, text, normalised);
        if (view->kind == ParameterKind::toggle)
        {
            // These words work whatever the plug-in calls its two states; "1" and "0" go through
            // the number path below.
            if (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("true"))
                return checkedValue (*view, 1.0, text, normalised);
            if (text.equalsIgnoreCase ("off") || text.equalsIgnoreCase ("false"))
                return checkedValue (*view, 0.0, text, normalised);
        }
    }

    double value = 0.0;
    if (! parseNumber (text, value))
        return id + ": \"" + valueText + "\" is not a valid " + view->name + " value; the range is " + view->rangeText();
    return checkedValue (*view, value, text, normalised);
}

// Skips the item texts: for a toggle or choice the number is the item's index.
juce::String HostedParameters::set (const juce::String& id, double value)
{
    const auto* view = find (id);
    if (view == nullptr)
        return "unknown parameter \"" + id + "\" (--list-params shows the IDs)";
    float normalised = 0.0f;
    if (auto message = checkedValue (*view, value, numberText (value), normalised); message.isNotEmpty())
        return message;
    view->parameter->setValue (normalised);
    return {};
}

juce::String HostedParameters::checkedValue (const ParameterView& view, double value, const juce::String& shownValue,
                                             float& normalised) const
{
    auto refuse = [&] { return view.id + ": " + shownValue + " is outside the " + view.name + " range " + view.rangeText(); };

    if (view.kind == ParameterKind::continuous)
    {
        // The texts at 0 and 1 are rounded to the display precision.
        const double slack = 1.0e-6 * std::max (1.0, std::abs (view.maximum - view.minimum));
        // Written as a negated test so that NaN is refused too. For 20 to 20000 the slack is about
        // 0.02, so 20000.01 passes and is clamped to 20000.
        if (! (value >= view.minimum - slack && value <= view.maximum + slack))
            return refuse();
        const double clamped = std::clamp (value, view.minimum, view.maximum);
        // The plug-in's own text conversion maps units to its normalised
        // value, so skewed and logarithmic ranges come out right.
        normalised = view.parameter->getValueForText (juce::String (clamped, 9));
        return {};
    }

    const int last = view.items.size() - 1;
    // NaN also stops here, since it never equals itself.
    if (value != std::floor (value))
        return view.id + ": " + shownValue + " is not a whole item index; the range is " + view.rangeText();
    if (value < 0.0 || value > last)
        return refuse();
    // Item 2 of 5 becomes 2 / 4 = 0.5. The divisor is at least 1, because only parameters with two
    // or more steps get items.
    normalised = static_cast<float> (value / last);
    return {};
}

// Sets the parameters one after another and stops at the first refusal, so those already set keep
// their new values.
juce::String HostedParameters::apply (const FactoryPreset& preset)
{
    // presetCoreIds and preset.values run in parallel: the ID at one position names the value at
    // the same position.
    for (int core = 0; core < presetCoreCount; ++core)
        if (auto message = set (presetCoreIds[core], static_cast<double> (preset.values[static_cast<size_t> (core)])); message.isNotEmpty())
            return message;

    // jumpVol has no value taken from the preset; setting it to 100 keeps the result independent
    // of what it was before.
    const std::pair<const char*, double> rest[] = {
        { ID::filterHp, preset.filterHp },
        { ID::filterLp, preset.filterLp },
        { ID::width, preset.width },
        { ID::squish, static_cast<double> (preset.squish) },
        { ID::jumpVol, 100.0 },
    };
    for (const auto& [id, value] : rest)
        if (auto message = set (id, value); message.isNotEmpty())
            return message;
    return {};
}

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    const auto wanted = name.trim();
    for (const auto& preset : factoryPresets)
    {
        const juce::String full (preset.name);
        // A preset called "07 Wide Room" answers to its full name and to "wide room".
        const auto withoutNumber = full.fromFirstOccurrenceOf (" ", false, false);
        // The pointer returned refers to an entry of factoryPresets itself, so the caller must not
        // delete it.
        if (wanted.equalsIgnoreCase (full) || wanted.equalsIgnoreCase (withoutNumber))
            return &preset;
    }
    return nullptr;
}
} // namespace host
