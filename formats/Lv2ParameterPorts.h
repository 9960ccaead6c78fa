#pragma once

#include "engine/ParameterIds.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The parameters' control input ports, one per parameter in the parameters'
// order, for hosts that know only ports. The framework's LV2 wrapper speaks
// parameters only as patch:Set messages on its atom input and output; this
// is the translation both ways.
// - In: a port the host moved since the last run becomes a patch:Set at the
//   run's first frame, which the framework applies as a host's message. A
//   port that did not move sets nothing, so a restored state or a preset is
//   not undone by port values that the host left as they were.
// - A restore (a session, a preset) comes with the host's port values. A
//   state saved since the ports exist says so (the entry point stores a
//   mark beside it); hosts save their port values with it, which are then
//   as new as the state or newer (a host that saved before the plug-in had
//   run with its latest ports), so they set their parameters at the next
//   run. A state without the mark (a session or preset saved before the
//   ports existed, whose ports hold mere defaults) stands against the
//   ports' values as they are; only a port moved after it sets anything (a
//   port not connected yet: moved after it is connected).
// - Out: the framework reports every change the host did not make (the
//   editor, a restored state) as a patch:Set on its atom output. Those values
//   are kept for the editor's side, which writes them to the host's ports
//   (LV2 UI port writes), so the host's controls and automation follow.
//   The messages themselves are taken out of the output: the host knows
//   the parameters as ports only, and a patch:Set of a property it was never
//   told of is noise to it (Ardour logs a warning for each).
// - The host then moves its port to a value the plug-in reported; that echo
//   arrives a run or more later, while a drag in the editor may already have
//   gone on. A port moving to a value reported within echoWindowSeconds is
//   such an echo and sets nothing, so a drag never jumps back.
struct ParameterSet
{
    LV2_URID property;
    float value;
};

class Lv2ParameterPorts
{
public:
    static constexpr size_t count = static_cast<size_t> (ID::count);
    static constexpr double echoWindowSeconds = 0.5;

    // pluginUri: the plug-in's URI; each parameter's property is
    // pluginUri + separator + its ID. Allocates; when an instance is made.
    Lv2ParameterPorts (const LV2_URID_Map& map, const std::string& pluginUri, const char* separator, double sampleRate);

    // Audio thread (or the host's instantiation threads), no allocation.
    void connect (size_t parameter, const float* data) noexcept { ports[parameter] = data; }

    // After a restore, on the host's thread for it (never beside run);
    // portsSaved: the state carried the mark of a state saved with ports.
    void afterRestore (bool portsSaved) noexcept;

    // The parameters whose port moved, written to out; returns how many.
    // A port holding NaN or infinity has not moved. Audio thread.
    size_t moved (std::array<ParameterSet, count>& out, uint32_t frames) noexcept;

    // Reads the framework's atom output after a run: keeps the values it
    // reports and takes their messages out of it, leaving every other
    // message in order. Audio thread.
    void takeReportsFrom (LV2_Atom_Sequence* output) noexcept;

    // The values reported since the last call, each handed to write
    // (parameter index, value) once. The editor's thread.
    template <typename Write>
    void takeReported (Write&& write)
    {
        auto changed = reportedChanged.exchange (0, std::memory_order_acq_rel);
        for (size_t parameter = 0; changed != 0; ++parameter, changed >>= 1)
            if ((changed & 1u) != 0)
                write (parameter, reported[parameter].load (std::memory_order_relaxed));
    }

    struct Urids
    {
        LV2_URID object = 0, blank = 0, patchSet = 0, patchProperty = 0, patchValue = 0, atomUrid = 0, atomFloat = 0;
    };
    const Urids& urids() const noexcept { return types; }

private:
    // Keeps the value of a patch:Set of one of the parameters; true when
    // message was one.
    bool takeReport (const LV2_Atom& message) noexcept;

    std::array<const float*, count> ports {};
    std::array<float, count> seen {};
    std::array<LV2_URID, count> properties {};
    Urids types;
    std::array<bool, count> restoredBeforeConnected {};

    // Values reported recently, per parameter (audio thread only), and how
    // many frames ago the last one was.
    static constexpr size_t echoSlots = 8;
    std::array<std::array<float, echoSlots>, count> recent {};
    std::array<size_t, count> recentCount {};
    std::array<uint64_t, count> framesSinceReport {};
    uint64_t echoWindowFrames;

    std::array<std::atomic<float>, count> reported {};
    std::atomic<uint32_t> reportedChanged { 0 };
    static_assert (count <= 32, "one bit per parameter");
};
