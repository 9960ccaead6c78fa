#pragma once

#include <juce_core/juce_core.h>

// Reading and replacing the user's own files (the user preset file, the
// standalone's settings) without ever blocking, growing without bound or
// reporting a failed write as success. A symbolic link counts as its target.
// POSIX; message thread.
namespace safefile
{
// No real preset or settings file comes near this.
inline constexpr size_t maxFileBytes = 16 * 1024 * 1024;

enum class Kind
{
    missing, // nothing at the path (a link to nothing among it)
    regular,
    folder,
    other // a FIFO, a device, a socket
};

Kind kindOf (const juce::File& file);

// The whole content of a regular file of at most maxBytes. A FIFO or device
// is never opened for reading long enough to block or to stream for ever.
juce::Result read (const juce::File& file, juce::MemoryBlock& bytes, size_t maxBytes = maxFileBytes);

// Replaces the file's content with the bytes: a new temporary file beside the
// target (of a link, its target) is written with every write checked, synced
// and closed, then renamed over it, so the old content stays whole on any
// failure. The folder is created when missing. Refuses a target that is not a
// regular file or whose mode allows no one to write it, and keeps the mode of
// the file it replaces. The failure says why, in a few words.
juce::Result replace (const juce::File& file, const void* data, size_t numBytes);
} // namespace safefile
