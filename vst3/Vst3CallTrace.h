#pragma once

// Trace builds only (-DVARNELLE_VST3_CALL_TRACE=ON, never shipped): records
// the host's configuration and process calls with their thread and time into
// a preallocated table, written out as text when the module unloads to the
// file named by VARNELLE_VST3_TRACE_FILE. VARNELLE_VST3_GATE=0 switches the
// call gate off, to watch the host and the framework without it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace vst3trace
{
enum Call : int { setActive, setupProcessing, setProcessing, activateBus, setBusArrangements, process };

inline const char* callName (int call)
{
    static const char* const names[] { "setActive", "setupProcessing", "setProcessing", "activateBus", "setBusArrangements", "process" };
    return names[call];
}

struct Event
{
    long long nanoseconds;
    long thread;
    int call;
    int argument;
    int phase; // 0 enter, 1 leave
    int concurrent; // calls inside the gated component at this moment, this one included
};

class Table
{
public:
    static Table& get()
    {
        static Table table;
        return table;
    }

    void record (int call, int argument, int phase, int concurrent)
    {
        const auto index = next.fetch_add (1);
        if (index >= capacity)
            return;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        events[index] = { std::chrono::duration_cast<std::chrono::nanoseconds> (now).count(), syscall (SYS_gettid),
                          call, argument, phase, concurrent };
    }

    std::atomic<int> inside { 0 };

    ~Table()
    {
        const char* path = std::getenv ("VARNELLE_VST3_TRACE_FILE");
        if (path == nullptr)
            return;
        FILE* file = std::fopen (path, "a");
        if (file == nullptr)
            return;
        std::fprintf (file, "# pid %ld, gate %s; ns thread call argument enter/leave inside\n", static_cast<long> (getpid()),
                      gateOn ? "on" : "off");
        const int count = std::min (next.load(), capacity);
        // Long runs of process calls are summarised: the first and last of a
        // run are kept, with how many were left out.
        int skipped = 0;
        for (int i = 0; i < count; ++i)
        {
            const auto& e = events[i];
            const bool quietProcess = e.call == process && e.concurrent <= 1 && i > 0 && i + 2 < count
                                      && events[i - 1].call == process && events[i + 2].call == process;
            if (quietProcess)
            {
                ++skipped;
                continue;
            }
            if (skipped > 0)
                std::fprintf (file, "  ... %d quiet process events\n", skipped);
            skipped = 0;
            std::fprintf (file, "%lld %ld %s %d %s %d\n", e.nanoseconds, e.thread, callName (e.call), e.argument,
                          e.phase == 0 ? "enter" : "leave", e.concurrent);
        }
        std::fclose (file);
    }

    bool gateOn = true;

private:
    Table()
    {
        const char* gate = std::getenv ("VARNELLE_VST3_GATE");
        gateOn = gate == nullptr || std::strcmp (gate, "0") != 0;
    }

    static constexpr int capacity = 1 << 18;
    Event events[capacity] {};
    std::atomic<int> next { 0 };
};

inline bool gateEnabled() { return Table::get().gateOn; }

struct Scope
{
    Scope (int callToTrace, int argumentToTrace) : call (callToTrace), argument (argumentToTrace)
    {
        auto& table = Table::get();
        table.record (call, argument, 0, table.inside.fetch_add (1) + 1);
    }

    ~Scope()
    {
        auto& table = Table::get();
        table.record (call, argument, 1, table.inside.fetch_sub (1));
    }

    int call, argument;
};
} // namespace vst3trace
