#pragma once

#include "formats/Lv2ParameterPorts.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The events of the host's atom input, checked and copied into a sequence of
// our own before the framework's LV2 wrapper reads them. The framework walks
// the host's sequence and the objects in it by the sizes the host wrote and
// trusts every one: a size past the buffer makes it read far beyond, and a
// property whose value size wraps the 32-bit step to the next property
// (0xfffffff0 + 16 = 0) makes it loop on that property forever.
//
// What the host allocated for the port is not told to the plug-in: an input
// sequence's atom.size is the size of what the host wrote. A host that
// honours the port's rsz:minimumSize gives at least that many bytes, so that
// is as far as the host's sequence is read; a sequence said to be longer is
// cut there. Within that bound every event must lie wholly inside the
// sequence, and every property of an object event (patch:Set, time:Position)
// wholly inside its object. An event that does not is left out; an event
// running past the sequence's end ends the reading, as nothing after it can
// be found.
class CheckedEventSequence
{
public:
    struct Types
    {
        LV2_URID sequence = 0, object = 0, blank = 0, urid = 0;
        // For the parameter messages put before the host's events.
        Lv2ParameterPorts::Urids patch;
    };

    // portBytes: the port's declared minimum size, header included; the
    // copy has room for that much plus a message per parameter.
    // Allocates; called when an instance is made.
    CheckedEventSequence (size_t portBytes, Types types);

    // The well-formed events of host, in order, as a sequence of our own
    // (an empty one when host is null or not a sequence), after a patch:Set
    // at frame 0 for each of the first setCount of sets. Audio thread: no
    // allocation, no lock.
    const LV2_Atom_Sequence* copyChecked (const LV2_Atom_Sequence* host, const ParameterSet* sets = nullptr,
                                          size_t setCount = 0) noexcept;

    // For a run the framework is handed in pieces: the events of the last
    // checked copy within frames [from, from + length), timed from the
    // piece's start, as a sequence of its own. The first piece also takes
    // any event timed before it, the last any timed after it, so none is
    // lost. Audio thread: no allocation, no lock.
    const LV2_Atom_Sequence* piece (int64_t from, int64_t length, bool first, bool last) noexcept;

private:
    // One event's body, atom.size bytes at body: an object must hold whole
    // properties, and a URID value a whole URID.
    bool isWellFormed (const LV2_Atom& atom, const uint8_t* body) const noexcept;

    // Writes one patch:Set event at out; returns its size in bytes.
    size_t writeParameterSet (uint8_t* out, const ParameterSet& set) const noexcept;

    // 64-bit words keep the sequence and every event in it 8-byte aligned.
    std::vector<uint64_t> storage, pieceStorage;
    // How much of the host's buffer may be read, header included.
    size_t readableBytes;
    Types types;
};
