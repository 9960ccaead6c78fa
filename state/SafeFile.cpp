#include "SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile
{
namespace
{
juce::Result failure (const char* what) { return juce::Result::fail (what); }

// The folder made if it is not there. The framework's createDirectory fails
// when another process makes the same folder, or one above it, between its
// look and its mkdir (two instances saving their first preset at once); a
// folder that is there afterwards is what was asked for, and each new try
// gets at least one level further than the other process left it.
bool folderIsThere (const juce::File& folder)
{
    for (int attempt = 0; attempt < 8; ++attempt)
        if (folder.createDirectory().wasOk() || folder.isDirectory())
            return true;
    return false;
}

// A few words for the errors a user can do something about.
juce::Result failureFromErrno (int error)
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT: return failure ("the disk is full");
        case EFBIG: return failure ("the file is too large for the disk");
        case EROFS: return failure ("the disk is read-only");
        case EACCES:
        case EPERM: return failure ("no permission");
        default: return juce::Result::fail (juce::String (std::strerror (error)).toLowerCase());
    }
}

Kind kindOfStat (const struct stat& info)
{
    if (S_ISREG (info.st_mode))
        return Kind::regular;
    return S_ISDIR (info.st_mode) ? Kind::folder : Kind::other;
}

juce::Result notARegularFile (Kind kind)
{
    return failure (kind == Kind::folder ? "the file is a folder" : "the file is not a regular file");
}

juce::String writeTargetPath (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return path;

    char resolved[PATH_MAX];
    if (::realpath (path.toRawUTF8(), resolved) == nullptr)
        return {};
    return juce::String::fromUTF8 (resolved);
}

// The temporaries replace() writes: ".<name>-<32 hex digits>.tmp" for
// "<name>.<extension>".
juce::String temporaryPrefix (const juce::File& target) { return "." + target.getFileNameWithoutExtension() + "-"; }
constexpr int temporaryIdLength = 32;

bool isTemporaryName (const juce::String& name, const juce::String& prefix)
{
    if (! name.startsWith (prefix) || ! name.endsWith (".tmp"))
        return false;
    const auto id = name.substring (prefix.length(), name.length() - 4);
    return id.length() == temporaryIdLength && id.containsOnly ("0123456789abcdef");
}

// 0, or the error of the write that failed.
int writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        numBytes -= static_cast<size_t> (written);
    }
    return 0;
}

// The new name in the folder survives a power cut; best effort.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

Kind kindOf (const juce::File& file)
{
    const auto& path = file.getFullPathName();
    if (path.isEmpty())
        return Kind::missing;
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) == 0)
        return kindOfStat (info);
    return errno == ENOENT || errno == ENOTDIR ? Kind::missing : Kind::other;
}

juce::Result read (const juce::File& file, juce::MemoryBlock& bytes, size_t maxBytes)
{
    bytes.reset();

    // Checked before opening, as opening some devices does something, and
    // again on the opened file, which may have been swapped meanwhile.
    if (const auto kind = kindOf (file); kind != Kind::regular)
        return kind == Kind::missing ? failure ("there is no such file") : notARegularFile (kind);

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failureFromErrno (errno);

    struct stat info {};
    auto result = juce::Result::ok();
    if (::fstat (fd, &info) != 0)
        result = failureFromErrno (errno);
    else if (! S_ISREG (info.st_mode))
        result = notARegularFile (kindOfStat (info));
    else if (static_cast<unsigned long long> (info.st_size) > maxBytes)
        result = failure ("the file is too large");

    // Until the system says the file ends, not up to the size seen above:
    // another program may be rewriting it.
    juce::MemoryOutputStream out;
    char chunk[8192];
    while (result.wasOk())
    {
        const auto count = ::read (fd, chunk, sizeof (chunk));
        if (count == 0)
            break;
        if (count < 0)
        {
            if (errno != EINTR)
                result = failureFromErrno (errno);
            continue;
        }
        if (out.getDataSize() + static_cast<size_t> (count) > maxBytes)
            result = failure ("the file is too large");
        else
            out.write (chunk, static_cast<size_t> (count));
    }
    ::close (fd);

    if (result.wasOk())
        bytes = out.getMemoryBlock();
    return result;
}

juce::Result replace (const juce::File& file, const void* data, size_t numBytes)
{
    if (file.getFullPathName().isEmpty())
        return failure ("there is no place for the file");

    const auto targetPath = writeTargetPath (file);
    if (targetPath.isEmpty())
        return failure ("the file is a link to nothing");
    const juce::File target (targetPath);

    struct stat existing {};
    const bool exists = ::stat (targetPath.toRawUTF8(), &existing) == 0;
    if (exists)
    {
        if (! S_ISREG (existing.st_mode))
            return notARegularFile (kindOfStat (existing));
        // The write bits, not access(): root may write anything, but a file
        // the user made read-only is meant to stay as it is.
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access (targetPath.toRawUTF8(), W_OK) != 0)
            return failure ("the file is read-only");
    }
    else if (! folderIsThere (target.getParentDirectory()))
    {
        return failure ("its folder cannot be made");
    }

    // A hidden sibling with a name of its own, so that two programs saving at
    // once never write into one temporary.
    const auto temporary = target.getSiblingFile (temporaryPrefix (target) + juce::Uuid().toString() + ".tmp");
    const auto temporaryPath = temporary.getFullPathName();
    const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return failureFromErrno (errno);

    int error = 0;
    if (exists && ::fchmod (fd, existing.st_mode & 07777) != 0)
        error = errno;
    if (error == 0)
        error = writeAll (fd, static_cast<const char*> (data), numBytes);
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;
    if (::close (fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename (temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) != 0)
        error = errno;
    if (error != 0)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return failureFromErrno (error);
    }

    syncFolder (target.getParentDirectory());
    return juce::Result::ok();
}

juce::File writeTarget (const juce::File& file)
{
    const auto path = writeTargetPath (file);
    return path.isEmpty() ? juce::File() : juce::File (path);
}

FileLock::FileLock (const juce::File& file, int timeoutMs)
{
    const auto target = writeTarget (file);
    if (target == juce::File())
    {
        result = failure ("the file is a link to nothing");
        return;
    }
    if (! folderIsThere (target.getParentDirectory()))
    {
        result = failure ("its folder cannot be made");
        return;
    }

    const auto lockPath = target.getSiblingFile ("." + target.getFileName() + ".lock").getFullPathName();
    const int opened = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (opened < 0)
    {
        result = failureFromErrno (errno);
        return;
    }

    // Polled rather than blocking, so a holder that never lets go (a hung
    // program on a network folder) costs this thread a few seconds, not all.
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (std::max (0, timeoutMs));
    int error = 0;
    for (;;)
    {
        if (::flock (opened, LOCK_EX | LOCK_NB) == 0)
        {
            fd = opened;
            return;
        }
        error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) || juce::Time::getMillisecondCounter() >= deadline)
            break;
        juce::Thread::sleep (5);
    }
    result = error == EWOULDBLOCK ? failure ("another window is saving presets") : failureFromErrno (error);
    ::close (opened);
}

FileLock::~FileLock()
{
    if (fd >= 0)
        ::close (fd);
}

void removeAbandonedTemporaries (const juce::File& file)
{
    const auto target = writeTarget (file);
    if (target == juce::File())
        return;
    const auto prefix = temporaryPrefix (target);
    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, prefix + "*.tmp", juce::File::findFiles))
        if (isTemporaryName (entry.getFile().getFileName(), prefix))
            ::unlink (entry.getFile().getFullPathName().toRawUTF8());
}
} // namespace safefile
