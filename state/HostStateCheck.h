#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// Checks of what a host hands the plug-in wrappers to restore, made before
// the framework's wrapper code reads a byte of it. The framework's VST3
// wrapper trusts the length in its own trailer and reads its private value
// tree without bounds (a read past the blob, a recursion per nesting level,
// a loop per claimed value); its LV2 wrapper sizes a block from the number
// before the first '.' of the state text. The same damaged container is
// refused by both formats. Message thread.
namespace hoststate
{
// More than any state this plug-in writes (about 2 kB) by far; larger
// blobs are refused unread.
inline constexpr size_t maxStateBytes = 16 * 1024 * 1024;

// The framework's VST3 wrapper appends this to every state it writes.
inline constexpr const char* vst3TrailerMagic = "JUCEPrivateData";

// Whether the plug-in's own container (magic, length, XML text, zero byte)
// holds a document its setStateInformation restores.
bool isRestorableContainer (const void* data, size_t size);

// The size of the plug-in's container at the start of a VST3 component
// state, or nothing when the state is damaged. A state is the container,
// then the framework's trailer: 8 zero bytes, its private value tree, the
// tree's size as a little-endian 64-bit number and "JUCEPrivateData". A
// state without that trailer is the container alone, ending in its zero
// byte. Refused: a trailer size outside the blob, a private tree that is not
// one well-formed value tree filling its bytes (nested at most a few levels,
// every count within the bytes left, names and texts strict UTF-8), and a
// container that isRestorableContainer refuses.
std::optional<size_t> vst3ContainerSize (const void* data, size_t size);

// The container carried in an LV2 state value, which the framework writes as
// "<size>.<size bytes in its base64 alphabet>" (with or without the atom's
// closing zero byte); nothing unless the text is exactly that, with a size of
// 1 to maxStateBytes, and the container is restorable.
std::optional<juce::MemoryBlock> lv2Container (const void* data, size_t size);
} // namespace hoststate
