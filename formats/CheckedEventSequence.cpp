#include "formats/CheckedEventSequence.h"

#include <algorithm>
#include <cstring>

namespace
{
// Sizes in a sequence grow to whole 8-byte steps; in 64 bits no size wraps.
constexpr uint64_t padded (uint64_t size) noexcept { return (size + 7) & ~uint64_t (7); }

// The host's buffer may be misaligned; its headers are copied out.
template <typename T>
T readAt (const uint8_t* bytes) noexcept
{
    T value;
    std::memcpy (&value, bytes, sizeof (T));
    return value;
}
} // namespace

// A patch:Set of one float as the framework's forge writes it: the event's
// header, the object's body, the property (a URID padded to 8 bytes) and the
// value (a float padded to 8 bytes).
constexpr size_t parameterSetBytes = sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body) + 2 * (sizeof (LV2_Atom_Property_Body) + 8);
static_assert (parameterSetBytes == 72);

CheckedEventSequence::CheckedEventSequence (size_t portBytes, Types typesIn)
    : storage (padded (std::max (portBytes, sizeof (LV2_Atom_Sequence)) + Lv2ParameterPorts::count * parameterSetBytes) / sizeof (uint64_t), 0),
      pieceStorage (storage.size(), 0),
      readableBytes (std::max (portBytes, sizeof (LV2_Atom_Sequence))),
      types (typesIn)
{
}

size_t CheckedEventSequence::writeParameterSet (uint8_t* out, const ParameterSet& set) const noexcept
{
    const auto& patch = types.patch;
    LV2_Atom_Event event {};
    event.time.frames = 0;
    event.body = { static_cast<uint32_t> (parameterSetBytes - sizeof (LV2_Atom_Event)), patch.object };
    const LV2_Atom_Object_Body object { 0, patch.patchSet };
    const LV2_Atom_Property_Body property { patch.patchProperty, 0, { sizeof (LV2_URID), patch.atomUrid } };
    const LV2_Atom_Property_Body value { patch.patchValue, 0, { sizeof (float), patch.atomFloat } };

    std::memset (out, 0, parameterSetBytes);
    auto* at = out;
    std::memcpy (at, &event, sizeof (event));
    at += sizeof (event);
    std::memcpy (at, &object, sizeof (object));
    at += sizeof (object);
    std::memcpy (at, &property, sizeof (property));
    std::memcpy (at + sizeof (property), &set.property, sizeof (LV2_URID));
    at += sizeof (property) + 8;
    std::memcpy (at, &value, sizeof (value));
    std::memcpy (at + sizeof (value), &set.value, sizeof (float));
    return parameterSetBytes;
}

const LV2_Atom_Sequence* CheckedEventSequence::copyChecked (const LV2_Atom_Sequence* host, const ParameterSet* sets,
                                                            size_t setCount) noexcept
{
    auto& copy = *reinterpret_cast<LV2_Atom_Sequence*> (storage.data());
    copy.atom = { sizeof (LV2_Atom_Sequence_Body), types.sequence };
    copy.body = { 0, 0 };
    // The ports' changes come first, at frame 0; the host's own messages in
    // the same run follow and, where they name the same parameter, win.
    auto* front = reinterpret_cast<uint8_t*> (storage.data()) + sizeof (LV2_Atom_Sequence);
    for (size_t i = 0; i < std::min (setCount, Lv2ParameterPorts::count); ++i)
        copy.atom.size += static_cast<uint32_t> (writeParameterSet (front + (copy.atom.size - sizeof (LV2_Atom_Sequence_Body)), sets[i]));
    if (host == nullptr)
        return &copy;

    const auto* in = reinterpret_cast<const uint8_t*> (host);
    const auto header = readAt<LV2_Atom> (in);
    const uint64_t contentBytes = std::min<uint64_t> (header.size, readableBytes - sizeof (LV2_Atom));
    if (header.type != types.sequence || contentBytes < sizeof (LV2_Atom_Sequence_Body))
        return &copy;
    copy.body = readAt<LV2_Atom_Sequence_Body> (in + sizeof (LV2_Atom));

    // Offsets from the start of each sequence's body; past the ports'
    // messages the copy only ever leaves events out, so it never gets ahead
    // of what was read.
    const auto* content = in + sizeof (LV2_Atom);
    auto* out = reinterpret_cast<uint8_t*> (storage.data()) + sizeof (LV2_Atom);
    const uint64_t outBytes = storage.size() * sizeof (uint64_t) - sizeof (LV2_Atom);
    uint64_t read = sizeof (LV2_Atom_Sequence_Body);
    uint64_t written = copy.atom.size;
    while (read + sizeof (LV2_Atom_Event) <= contentBytes)
    {
        const auto event = readAt<LV2_Atom_Event> (content + read);
        const uint64_t bodyAt = read + sizeof (LV2_Atom_Event);
        if (event.body.size > contentBytes - bodyAt)
            break;

        const uint64_t eventBytes = sizeof (LV2_Atom_Event) + padded (event.body.size);
        if (isWellFormed (event.body, content + bodyAt) && written + eventBytes <= outBytes)
        {
            std::memcpy (out + written, content + read, sizeof (LV2_Atom_Event) + event.body.size);
            std::memset (out + written + sizeof (LV2_Atom_Event) + event.body.size, 0, padded (event.body.size) - event.body.size);
            written += eventBytes;
        }
        read += eventBytes;
    }
    copy.atom.size = static_cast<uint32_t> (written);
    return &copy;
}

const LV2_Atom_Sequence* CheckedEventSequence::piece (int64_t from, int64_t length, bool first, bool last) noexcept
{
    const auto& whole = *reinterpret_cast<const LV2_Atom_Sequence*> (storage.data());
    auto& part = *reinterpret_cast<LV2_Atom_Sequence*> (pieceStorage.data());
    part.atom = { sizeof (LV2_Atom_Sequence_Body), types.sequence };
    part.body = whole.body;

    // The checked copy is whole and aligned: its events can be walked as
    // they stand.
    const auto* in = reinterpret_cast<const uint8_t*> (storage.data()) + sizeof (LV2_Atom);
    auto* out = reinterpret_cast<uint8_t*> (pieceStorage.data()) + sizeof (LV2_Atom);
    uint64_t written = sizeof (LV2_Atom_Sequence_Body);
    for (uint64_t read = sizeof (LV2_Atom_Sequence_Body); read < whole.atom.size;)
    {
        const auto event = readAt<LV2_Atom_Event> (in + read);
        const uint64_t eventBytes = sizeof (LV2_Atom_Event) + padded (event.body.size);
        const int64_t frame = event.time.frames;
        if ((first || frame >= from) && (last || frame < from + length))
        {
            std::memcpy (out + written, in + read, eventBytes);
            auto timed = event;
            timed.time.frames = std::clamp<int64_t> (frame - from, 0, std::max<int64_t> (0, length - 1));
            std::memcpy (out + written, &timed, sizeof (LV2_Atom_Event));
            written += eventBytes;
        }
        read += eventBytes;
    }
    part.atom.size = static_cast<uint32_t> (written);
    return &part;
}

bool CheckedEventSequence::isWellFormed (const LV2_Atom& atom, const uint8_t* body) const noexcept
{
    // The framework reads other events (MIDI) only within their size, and
    // property values only as numbers of their exact size or as a URID, so
    // one level of properties is all there is to check.
    if (atom.type != types.object && atom.type != types.blank)
        return true;
    if (atom.size < sizeof (LV2_Atom_Object_Body))
        return false;

    for (uint64_t at = sizeof (LV2_Atom_Object_Body); at < atom.size;)
    {
        if (atom.size - at < sizeof (LV2_Atom_Property_Body))
            return false;
        const auto property = readAt<LV2_Atom_Property_Body> (body + at);
        if (property.value.size > atom.size - at - sizeof (LV2_Atom_Property_Body))
            return false;
        if (property.value.type == types.urid && property.value.size < sizeof (LV2_URID))
            return false;
        at += padded (sizeof (LV2_Atom_Property_Body) + property.value.size);
    }
    return true;
}
