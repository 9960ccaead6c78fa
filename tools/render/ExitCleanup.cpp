#include "ExitCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace host
{
namespace
{
constexpr int slotCount = 8;

// Written on the message thread, read by the handlers: a slot's path is
// complete before its flag is set, and the flag is cleared before the path
// changes.
char temporaries[slotCount][PATH_MAX];
volatile std::sig_atomic_t temporaryInUse[slotCount] {};
char loading[PATH_MAX];
volatile std::sig_atomic_t loadingSet = 0;

constexpr int stopSignals[] = { SIGINT, SIGTERM, SIGHUP };
constexpr int crashSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
struct sigaction previous[NSIG] {};

void copyPath (char (&to)[PATH_MAX], const char* from) noexcept
{
    std::strncpy (to, from, PATH_MAX - 1);
    to[PATH_MAX - 1] = '\0';
}

void writeText (const char* text) noexcept
{
    for (auto length = std::strlen (text); length > 0;)
    {
        const auto written = ::write (STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t> (written);
    }
}

void removeTemporaries() noexcept
{
    for (int slot = 0; slot < slotCount; ++slot)
        if (temporaryInUse[slot] != 0)
            ::unlink (temporaries[slot]);
}

void onSignal (int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    removeTemporaries();
    const bool crash = signal != SIGINT && signal != SIGTERM && signal != SIGHUP;
    if (crash && loadingSet != 0)
    {
        writeText ("varnelle-render: the process crashed while loading ");
        writeText (loading);
        writeText (" (the file may be damaged)\n");
    }

    // Hand the signal to whoever had it before (the default action, or a
    // sanitizer's report). A fault from an instruction happens again on
    // return; a signal sent by kill() or raise() is sent once more.
    sigaction (signal, &previous[signal], nullptr);
    errno = savedErrno;
    if (! crash || info == nullptr || info->si_code <= 0)
        raise (signal);
}
} // namespace

void installExitCleanup()
{
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset (&action.sa_mask);
    for (const int signal : stopSignals)
        sigaction (signal, &action, &previous[signal]);
    for (const int signal : crashSignals)
        sigaction (signal, &action, &previous[signal]);
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGXFSZ, SIG_IGN);
}

int registerTemporary (const char* path) noexcept
{
    for (int slot = 0; slot < slotCount; ++slot)
    {
        if (temporaryInUse[slot] != 0)
            continue;
        copyPath (temporaries[slot], path);
        std::atomic_signal_fence (std::memory_order_seq_cst);
        temporaryInUse[slot] = 1;
        return slot;
    }
    return -1;
}

void releaseTemporary (int slot) noexcept
{
    if (slot >= 0 && slot < slotCount)
        temporaryInUse[slot] = 0;
    std::atomic_signal_fence (std::memory_order_seq_cst);
}

ScopedLoading::ScopedLoading (const char* path) noexcept
{
    loadingSet = 0;
    std::atomic_signal_fence (std::memory_order_seq_cst);
    copyPath (loading, path);
    std::atomic_signal_fence (std::memory_order_seq_cst);
    loadingSet = 1;
}

ScopedLoading::~ScopedLoading()
{
    loadingSet = 0;
}
} // namespace host
