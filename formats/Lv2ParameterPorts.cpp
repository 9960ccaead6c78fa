/*
 * Turns moved control ports into parameter sets, and takes the framework's own parameter reports
 * out of its atom output. Reports noted by takeReportsFrom are what moved later checks a port's
 * new value against to recognise an echo. That history is plain data without a lock, so both must
 * run on the audio thread; the editor's side gets values only through the atomics.
 */
#include "formats/Lv2ParameterPorts.h"

// The library's header trips -Wparentheses in C++ with its own iteration
// macros.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

// At 48 kHz the echo window is 0.5 * 48000 = 24000 frames; it is never shorter than one frame.
Lv2ParameterPorts::Lv2ParameterPorts (const LV2_URID_Map& map, const std::string& pluginUri, const char* separator, double sampleRate)
    : echoWindowFrames (static_cast<uint64_t> (std::max (1.0, echoWindowSeconds * sampleRate)))
{
    const auto urid = [&] (const std::string& uri) { return map.map (map.handle, uri.c_str()); };
    for (size_t parameter = 0; parameter < count; ++parameter)
        properties[parameter] = urid (pluginUri + separator + ID::all[parameter]);
    types = { urid (LV2_ATOM__Object), urid (LV2_ATOM__Blank), urid (LV2_PATCH__Set), urid (LV2_PATCH__property),
              urid (LV2_PATCH__value), urid (LV2_ATOM__URID), urid (LV2_ATOM__Float) };
    // Never seen: the first run sets every connected port's value, which is
    // the host's setting (the framework ignores a value it already has).
    seen.fill (std::numeric_limits<float>::quiet_NaN());
    framesSinceReport.fill (echoWindowFrames);
}

void Lv2ParameterPorts::afterRestore (bool portsSaved) noexcept
{
    for (size_t parameter = 0; parameter < count; ++parameter)
    {
        const auto* port = ports[parameter];
        restoredBeforeConnected[parameter] = ! portsSaved && port == nullptr;
        // NaN equals nothing, so the next finite port value counts as moved; storing *port instead
        // makes the present value count as already seen.
        seen[parameter] = portsSaved || port == nullptr ? std::numeric_limits<float>::quiet_NaN() : *port;
    }
}

size_t Lv2ParameterPorts::moved (std::array<ParameterSet, count>& out, uint32_t frames) noexcept
{
    size_t changes = 0;
    for (size_t parameter = 0; parameter < count; ++parameter)
    {
        // Capped at the window, so the counter cannot wrap. With 24000 frames and runs of 512, the
        // 47th call after a report forgets the parameter's echoes; a new report restarts the wait
        // for all of them.
        framesSinceReport[parameter] = std::min (framesSinceReport[parameter] + frames, echoWindowFrames);
        if (framesSinceReport[parameter] >= echoWindowFrames)
            recentCount[parameter] = 0;

        const auto* port = ports[parameter];
        if (port == nullptr)
            continue;
        const float value = *port;
        if (! std::isfinite (value) || value == seen[parameter])
            continue;
        // Recorded before the two checks below, so a value they drop is not sent by a later run
        // once the echo window has passed.
        seen[parameter] = value;
        if (std::exchange (restoredBeforeConnected[parameter], false))
            continue;

        const auto& echoes = recent[parameter];
        // The count keeps growing past the eight slots, so it is capped to the filled ones. After
        // ten reports the slots hold the third to the tenth.
        const auto* echoesEnd = echoes.begin() + std::min (recentCount[parameter], echoSlots);
        if (std::find (echoes.begin(), echoesEnd, value) != echoesEnd)
            continue;
        out[changes++] = { properties[parameter], value };
    }
    return changes;
}

void Lv2ParameterPorts::takeReportsFrom (LV2_Atom_Sequence* output) noexcept
{
    if (output == nullptr)
        return;
    // The framework's forge wrote this output within its size. Events kept
    // move down over the ones taken out (never up, so memmove is safe).
    auto* const body = &output->body;
    auto* kept = reinterpret_cast<uint8_t*> (lv2_atom_sequence_begin (body));
    for (auto* event = lv2_atom_sequence_begin (body); ! lv2_atom_sequence_is_end (body, output->atom.size, event);)
    {
        // Found before the move, which may overwrite this event's header. The distance to next
        // includes the padding after the event.
        auto* const next = lv2_atom_sequence_next (event);
        const auto eventBytes = static_cast<size_t> (reinterpret_cast<const uint8_t*> (next) - reinterpret_cast<const uint8_t*> (event));
        if (! takeReport (event->body))
        {
            if (kept != reinterpret_cast<uint8_t*> (event))
                std::memmove (kept, event, eventBytes);
            kept += eventBytes;
        }
        event = next;
    }
    // The size counts the 8-byte sequence body header too. Of events of 32, 32 and 24 bytes with
    // the second taken out, 8 + 32 + 24 = 64 remains.
    output->atom.size = static_cast<uint32_t> (kept - reinterpret_cast<uint8_t*> (body));
}

bool Lv2ParameterPorts::takeReport (const LV2_Atom& message) noexcept
{
    if (message.type != types.object && message.type != types.blank)
        return false;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&message);
    if (object->body.otype != types.patchSet)
        return false;

    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    for (auto* entry = lv2_atom_object_begin (&object->body); ! lv2_atom_object_is_end (&object->body, object->atom.size, entry);
         entry = lv2_atom_object_next (entry))
    {
        if (entry->key == types.patchProperty)
            property = &entry->value;
        else if (entry->key == types.patchValue)
            value = &entry->value;
    }
    // Types are checked before the casts below; a value sent as another type, such as a double,
    // stays in the output.
    if (property == nullptr || value == nullptr || property->type != types.atomUrid || value->type != types.atomFloat)
        return false;

    const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
    const auto found = std::find (properties.begin(), properties.end(), urid);
    if (found == properties.end())
        return false;
    const auto parameter = static_cast<size_t> (found - properties.begin());
    const float reportedValue = reinterpret_cast<const LV2_Atom_Float*> (value)->body;

    recent[parameter][recentCount[parameter] % echoSlots] = reportedValue;
    ++recentCount[parameter];
    framesSinceReport[parameter] = 0;
    reported[parameter].store (reportedValue, std::memory_order_relaxed);
    // The value is stored before its bit is released, so the editor's thread, on seeing the bit,
    // reads this value or a newer one. Two reports between its calls give one write, of the
    // latest.
    reportedChanged.fetch_or (1u << parameter, std::memory_order_release);
    return true;
}
