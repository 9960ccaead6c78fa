/*
 * Writes a file so that a regular target is replaced whole or not at all: the bytes collect in a
 * temporary in the target's folder, which commit renames over it. Character devices and FIFOs
 * can't be swapped by a rename, so their bytes collect in a staging file that commit copies into
 * them. The order is open, then write and setPosition as needed, then commit. The first error
 * sticks: later writes and seeks are refused, and commit turns it into the message. An object
 * discarded or destroyed before commit leaves the target as it was.
 */
#include "OutputFile.h"

#include "ExitCleanup.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace host
{
namespace
{
// "a.wav" gives ".", "/a.wav" gives "/" and "/x/a.wav" gives "/x", so the result can be opened as
// a folder in each case.
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// The path with its links followed as open() would, also when the last one
// dangles (then the path it points to, where a write creates the file).
std::string followLinks (std::string path)
{
    // The limit ends a loop of links that point at each other.
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            break;
        char link[PATH_MAX];
        // readlink writes no terminating zero, so the string is built from the returned length.
        const auto length = ::readlink (path.c_str(), link, sizeof (link) - 1);
        if (length <= 0)
            break;
        const std::string destination (link, static_cast<size_t> (length));
        // A relative link counts from the folder that holds it: /a/b/out linking to ../c/x.wav
        // becomes /a/b/../c/x.wav, which the realpath below turns into /a/c/x.wav.
        path = destination.front() == '/' ? destination : folderOf (path) + "/" + destination;
    }
    // The folder in canonical form, so two names of one place compare equal.
    char folder[PATH_MAX];
    if (::realpath (folderOf (path).c_str(), folder) != nullptr)
        path = std::string (folder) + (folder[1] == '\0' ? "" : "/") + nameOf (path);
    return path;
}

juce::String reasonFor (int errorNumber)
{
    return juce::String::fromUTF8 (std::strerror (errorNumber));
}

juce::String cannotWrite (const juce::String& name, const juce::String& why)
{
    return "cannot write " + name + ": " + why;
}

bool isWrittenThrough (mode_t mode)
{
    return S_ISCHR (mode) || S_ISFIFO (mode);
}

// Creates the temporary in the target's own folder, because a rename can't cross file systems. The
// extension stays last, so take.wav may become take_temp0012abcd.wav; a name whose only dot comes
// first, such as .take, counts as having no extension. On failure it returns -1 with errno set for
// the caller, and path still holds the last name tried.
int openTemporaryBeside (const std::string& target, std::string& path)
{
    static std::mt19937 random (std::random_device {}());
    const auto name = nameOf (target);
    const auto dot = name.find_last_of ('.');
    const auto stem = dot == std::string::npos || dot == 0 ? name : name.substr (0, dot);
    const auto extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr (dot);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char hex[16];
        std::snprintf (hex, sizeof (hex), "%08x", static_cast<unsigned> (random()));
        path = folderOf (target) + "/" + stem + "_temp" + hex + extension;
        // O_EXCL makes open fail on a name already in use instead of opening that file; only this
        // failure is worth another random name.
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A file in the temp folder that has no name, so no signal can leave it behind.
int openStagingFile()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toStdString();
    int fd = ::open (folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These three errors mean that the kernel or file system has no O_TMPFILE, so a named file is
    // made and unlinked at once. Any other error would hit that way too and is returned.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    std::string pattern = folder + "/varnelle-render-XXXXXX";
    fd = ::mkostemp (pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink (pattern.c_str());
    return fd;
}

// Loops because write may take only part of the bytes, as pipes often do. A signal's interruption
// is retried, and a write that takes nothing is reported as a full disk, since it sets no errno
// and would otherwise loop forever.
bool writeAll (int fd, const char* bytes, size_t length, int& errorNumber)
{
    while (length > 0)
    {
        const auto written = ::write (fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            errorNumber = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t> (written);
    }
    return true;
}
} // namespace

// Device and inode also match two hard links to one file, whose paths differ. A file not yet
// created has no inode, so then the resolved paths decide.
bool FileIdentity::sameFileAs (const FileIdentity& other) const
{
    if (exists && other.exists)
        return device == other.device && inode == other.inode;
    return resolved == other.resolved;
}

FileIdentity identify (const juce::File& file)
{
    FileIdentity identity;
    identity.path = file.getFullPathName().toStdString();
    // The kernel follows links that readlink cannot spell, such as
    // /dev/stdout to a pipe, so the file's kind comes from the name as given.
    char canonical[PATH_MAX];
    identity.resolved = ::realpath (identity.path.c_str(), canonical) != nullptr ? std::string (canonical) : followLinks (identity.path);
    struct stat info {};
    if (::stat (identity.path.c_str(), &info) == 0)
    {
        identity.exists = true;
        identity.mode = info.st_mode;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
    }
    return identity;
}

// An empty result means the target passed. For a missing target only the folder's existence is
// checked here; a folder that refuses new files shows up when open creates the temporary.
juce::String checkWritableTarget (const juce::File& target)
{
    const auto name = target.getFullPathName();
    const auto identity = identify (target);
    if (! identity.exists)
    {
        const auto folder = folderOf (identity.resolved);
        struct stat info {};
        if (::stat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return cannotWrite (name, "the folder " + juce::String::fromUTF8 (folder.c_str()) + " does not exist");
        return {};
    }
    if (S_ISDIR (identity.mode))
        return cannotWrite (name, "it is a folder");
    if (S_ISBLK (identity.mode))
        return cannotWrite (name, "it is a block device (a disk), which the renderer does not write to");
    if (S_ISSOCK (identity.mode))
        return cannotWrite (name, "it is a socket");
    if (! S_ISREG (identity.mode) && ! isWrittenThrough (identity.mode))
        return cannotWrite (name, "it is not a file");
    // A rename needs permission on the folder, not the file, so without this check a read-only
    // target would be replaced.
    if (::access (identity.path.c_str(), W_OK) != 0)
        return cannotWrite (name, reasonFor (errno));
    return {};
}

OutputFile::~OutputFile()
{
    discard();
}

// Each field is reset as it is let go, so a repeated call closes and unlinks nothing. The
// destructor, open and commit all end up here.
void OutputFile::discard()
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (! temporary.empty())
        ::unlink (temporary.c_str());
    temporary.clear();
    releaseTemporary (cleanupSlot);
    cleanupSlot = -1;
}

bool OutputFile::open (const juce::File& target, juce::String& error)
{
    discard();
    targetName = target.getFullPathName();
    firstError = 0;
    position = 0;

    error = checkWritableTarget (target);
    if (error.isNotEmpty())
        return false;

    const auto identity = identify (target);
    throughDevice = identity.exists && isWrittenThrough (identity.mode);
    // Renaming onto the resolved path replaces the file a link points to and keeps the link. A
    // device keeps the name as given, since its resolved form may not be openable.
    resolved = throughDevice ? identity.path : identity.resolved;
    if (throughDevice)
    {
        fd = openStagingFile();
        if (fd < 0)
        {
            error = cannotWrite (targetName, "no staging file in the temp folder (" + reasonFor (errno) + ")");
            return false;
        }
        return true;
    }

    fd = openTemporaryBeside (resolved, temporary);
    if (fd < 0)
    {
        error = cannotWrite (targetName, reasonFor (errno));
        // The last name tried may belong to someone else's file, which discard would unlink.
        temporary.clear();
        return false;
    }
    cleanupSlot = registerTemporary (temporary.c_str());
    // A replaced file keeps its permissions.
    if (identity.exists)
        ::fchmod (fd, identity.mode & 07777);
    return true;
}

// Keeps the first error, as later ones tend to be its consequences, and returns false so that
// callers can return its result directly.
bool OutputFile::fail (int errorNumber)
{
    if (firstError == 0)
        firstError = errorNumber != 0 ? errorNumber : EIO;
    return false;
}

juce::String OutputFile::failure() const
{
    return firstError != 0 ? cannotWrite (targetName, reasonFor (firstError)) : juce::String();
}

// Works for pipe targets too, because the descriptor is the staging file and not the pipe.
bool OutputFile::setPosition (juce::int64 newPosition)
{
    if (fd < 0 || firstError != 0)
        return false;
    if (::lseek (fd, static_cast<off_t> (newPosition), SEEK_SET) < 0)
        return fail (errno);
    position = newPosition;
    return true;
}

bool OutputFile::write (const void* data, size_t numBytes)
{
    if (fd < 0 || firstError != 0)
        return false;
    int errorNumber = 0;
    if (! writeAll (fd, static_cast<const char*> (data), numBytes, errorNumber))
        return fail (errorNumber);
    position += static_cast<juce::int64> (numBytes);
    return true;
}

bool OutputFile::commit (juce::String& error)
{
    // Covers a commit without a successful open, and a second commit, since the first one closes
    // the descriptor.
    if (fd < 0 && firstError == 0)
        fail (EBADF);

    if (firstError == 0 && ! throughDevice)
    {
        // The data must be on disk before the rename, or a crash could leave the target's name on
        // an incomplete file.
        if (::fsync (fd) != 0)
            fail (errno);
        if (::close (fd) != 0)
            fail (errno);
        // Cleared even when close failed, so that discard doesn't close the number again.
        fd = -1;
        if (firstError == 0 && ::rename (temporary.c_str(), resolved.c_str()) != 0)
            fail (errno);
        if (firstError == 0)
        {
            // The temporary's name is gone after the rename, so discard must not unlink it.
            temporary.clear();
            // The rename itself reaches the disk with its folder.
            const int folder = ::open (folderOf (resolved).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0)
            {
                ::fsync (folder);
                ::close (folder);
            }
        }
    }
    else if (firstError == 0)
    {
        // A pipe's open waits for its reader, as a shell's redirection does.
        int device = -1;
        do
            device = ::open (resolved.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        while (device < 0 && errno == EINTR);
        if (device < 0)
            fail (errno);
        else
        {
            // The offset is wherever the last write or seek left it, and the copy must start at
            // the first byte.
            if (::lseek (fd, 0, SEEK_SET) != 0)
                fail (errno);
            char buffer[65536];
            while (firstError == 0)
            {
                const auto got = ::read (fd, buffer, sizeof (buffer));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    fail (errno);
                if (got <= 0)
                    break;
                int errorNumber = 0;
                if (! writeAll (device, buffer, static_cast<size_t> (got), errorNumber))
                    fail (errorNumber);
            }
            if (::close (device) != 0)
                fail (errno);
        }
    }

    error = failure();
    discard();
    return error.isEmpty();
}

bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes, juce::String& error)
{
    OutputFile file;
    if (! file.open (target, error))
        return false;
    // The result can be ignored: a failed write is remembered, and commit then reports it and
    // leaves a regular target untouched.
    file.write (bytes.getData(), bytes.getSize());
    return file.commit (error);
}
} // namespace host
