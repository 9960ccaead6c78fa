#pragma once

namespace host
{
// What the renderer must undo or say when it is stopped by a signal: the
// temporary files it is writing, and the plug-in file it is loading (a
// damaged library can crash the process inside the loader). The paths live in
// fixed storage so that a signal handler can read them.

// Installs the handlers: SIGINT, SIGTERM and SIGHUP remove the temporaries
// and end the process as the signal would; SIGSEGV, SIGBUS, SIGILL, SIGFPE
// and SIGABRT also say which plug-in file was being loaded, then pass the
// signal on to the handler that was there before. SIGPIPE and SIGXFSZ are
// ignored, so a write to a closed pipe or past the file size limit fails
// with an error the renderer reports instead. Once, from main.
void installExitCleanup();

// Marks a temporary file for removal should a signal end the process, until
// the returned slot is released (-1 when every slot is taken). Message thread.
int registerTemporary (const char* path) noexcept;
void releaseTemporary (int slot) noexcept;

// The plug-in file being loaded while the object lives. Message thread.
class ScopedLoading
{
public:
    explicit ScopedLoading (const char* path) noexcept;
    ~ScopedLoading();
    ScopedLoading (const ScopedLoading&) = delete;
    ScopedLoading& operator= (const ScopedLoading&) = delete;
};
} // namespace host
