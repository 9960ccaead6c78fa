/*
 * Keeps one folder per user in the temp folder and, inside it, one subfolder per LV2 host whose
 * name carries the process ID, so that a later run can tell when its owner has ended. newLv2Home()
 * has the parent made and checked, sweeps stale subfolders, then makes its own; the public
 * removeStaleLv2Homes() sweeps only where a parent of this user's exists.
 */
#include "PrivateFolders.h"

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace host
{
namespace
{
constexpr const char* homePrefix = "lv2-home-";

juce::File renderTempFolderPath()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("varnelle-render-" + juce::String (static_cast<int> (::getuid())));
}

void removeStaleLv2Homes (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String (homePrefix) + "*", juce::File::findDirectories))
    {
        const auto pidText = entry.getFile().getFileName().fromFirstOccurrenceOf (homePrefix, false, false).upToFirstOccurrenceOf ("-", false, false);
        // Nine digits at most keep getIntValue() within an int; "lv2-home-123-0" yields 123.
        if (pidText.isEmpty() || ! pidText.containsOnly ("0123456789") || pidText.length() > 9)
            continue;
        const auto pid = static_cast<pid_t> (pidText.getIntValue());
        // Signal 0 only probes: ESRCH means no process has this ID, while EPERM means one runs
        // under another user, so its folder stays.
        if (pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH)
            entry.getFile().deleteRecursively (false); // links to bundles are removed, not followed
    }
}
} // namespace

void removeStaleLv2Homes()
{
    const auto folder = renderTempFolderPath();
    struct stat info {};
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid())
        removeStaleLv2Homes (folder);
}

juce::File renderTempFolder()
{
    const auto folder = renderTempFolderPath();
    const auto path = folder.getFullPathName().toStdString();
    if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info {};
    // EEXIST may stand for a file or a link; lstat() does not follow links, so only a real folder
    // passes.
    if (::lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
        return {};
    return folder;
}

juce::File newLv2Home()
{
    const auto folder = renderTempFolder();
    if (folder == juce::File())
        return {};
    removeStaleLv2Homes (folder);

    static int serial = 0;
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto home = folder.getChildFile (homePrefix + juce::String (static_cast<int> (::getpid())) + "-" + juce::String (serial++));
        if (::mkdir (home.getFullPathName().toRawUTF8(), 0700) == 0)
            return home;
        if (errno != EEXIST)
            return {};
    }
    return {};
}
} // namespace host
