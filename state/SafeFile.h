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

// Where writes to the path land: the path itself, or the end of its chain of
// links. An empty File for a link to nothing.
juce::File writeTarget (const juce::File& file);

// Programs that read a file, change what they read and replace it must not
// interleave, or one loses what the other wrote. This holds an advisory lock
// (flock) on a hidden lock file beside the file's write target,
// ".<name>.lock", from construction to destruction. It waits up to
// timeoutMs for another holder; the lock file itself stays, since removing it
// would let two programs lock two different files. The lock ends with the
// process, so a killed holder never blocks the next.
class FileLock
{
public:
    explicit FileLock (const juce::File& file, int timeoutMs = 5000);
    ~FileLock();

    bool isHeld() const noexcept { return fd >= 0; }
    // Why the lock is not held, in a few words.
    const juce::Result& getResult() const noexcept { return result; }

private:
    int fd = -1;
    juce::Result result = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};

// Removes the temporaries that replace() leaves beside the file's write
// target when its process is killed while writing. Only while a FileLock on
// the file is held: then no other program of ours is writing one.
void removeAbandonedTemporaries (const juce::File& file);
} // namespace safefile
