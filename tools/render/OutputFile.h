#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>

namespace host
{
// What a path names once its symbolic links are followed: the file a write
// to it would change, and whether that file exists already.
struct FileIdentity
{
    std::string path;         // as given
    std::string resolved;     // the target's path, links followed (folder canonical)
    bool exists = false;
    mode_t mode = 0;          // st_mode when it exists
    dev_t device = 0;
    ino_t inode = 0;

    // The same file: one inode (hard links too), or one path where neither exists.
    bool sameFileAs (const FileIdentity& other) const;
};

FileIdentity identify (const juce::File& file);

// Why a file cannot be written at that path, or an empty string. Regular
// files (and paths where none exists yet, in an existing folder) are
// replaced; character devices and pipes are written through; folders, block
// devices and sockets are refused.
juce::String checkWritableTarget (const juce::File& target);

// Bytes bound for a path, which change what is there only when every byte,
// the flush to disk and the close have succeeded. A regular target gets a
// temporary file beside it that is renamed over it (a symbolic link keeps
// pointing at the new file); a device or pipe gets the bytes copied through
// from a staging file that has no name, so nothing is left behind. Until
// commit() the temporary is removed with the object, and by the signal
// handlers (see ExitCleanup.h). Every failed call is remembered with its
// reason. Message thread.
class OutputFile final : public juce::OutputStream
{
public:
    OutputFile() = default;
    ~OutputFile() override;

    bool open (const juce::File& target, juce::String& error);

    void flush() override {}
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

    // Makes the bytes written the target's content; on failure the target
    // is as it was and error gives the reason.
    bool commit (juce::String& error);

    // The first failure so far ("cannot write PATH: REASON"), or empty.
    juce::String failure() const;

    // The temporary file beside a regular target (empty for a device or pipe).
    juce::String temporaryPath() const { return juce::String::fromUTF8 (temporary.c_str()); }

private:
    bool fail (int errorNumber);
    void discard();

    juce::String targetName;
    std::string resolved, temporary;
    int fd = -1;
    int cleanupSlot = -1;
    int firstError = 0;
    bool throughDevice = false;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};

// Writes bytes to target through an OutputFile.
bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes, juce::String& error);
} // namespace host
