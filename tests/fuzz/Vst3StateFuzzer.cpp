#include "BuildPaths.h"
#include "FuzzCheck.h"
#include "Vst3Direct.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

// The built Varnelle.vst3 as a host calls it, through its own factory. The
// first byte picks the call, the rest is its input:
// - even: IComponent::setState with the rest as the stream. A state is
//   restored or refused; a refused one leaves getState's blob as it was.
// - odd: IEditController::getParamValueByString on parameter (byte / 2) with
//   the rest as UTF-16 units (little-endian), zero-terminated when fewer than
//   128. Accepted text gives a normalised value from 0 to 1.
namespace
{
// Never destroyed: the plug-in's own statics go first at exit.
direct::Vst3Plugin* plugin = nullptr;
std::vector<char> current; // getState's blob since the last restore
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    plugin = new direct::Vst3Plugin (std::string (VARNELLE_BUILT_BUNDLE) + "/Contents/x86_64-linux/Varnelle.so");
    if (! plugin->isLoaded())
    {
        std::fprintf (stderr, "cannot load the built VST3 module: %s\n", direct::Vst3Plugin::loadError());
        std::abort();
    }
    current = plugin->getState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    if ((mode & 1) == 0)
    {
        const auto result = plugin->setState (data, size);
        FUZZ_CHECK (result == Steinberg::kResultTrue || result == Steinberg::kResultFalse, "setState answers true or false");
        if (result == Steinberg::kResultTrue)
            current = plugin->getState();
        else
            FUZZ_CHECK (plugin->getState() == current, "a refused state changed the plug-in's state");
        return 0;
    }

    Steinberg::Vst::String128 text {};
    const size_t units = std::min<size_t> (size / 2, 128);
    for (size_t i = 0; i < units; ++i)
        text[i] = static_cast<Steinberg::Vst::TChar> (data[2 * i] | (data[2 * i + 1] << 8));
    const auto parameter = static_cast<Steinberg::int32> ((mode >> 1) % plugin->parameterCount());

    Steinberg::Vst::ParamValue value = -1.0;
    if (plugin->valueByString (parameter, text, value) == Steinberg::kResultTrue)
        FUZZ_CHECK (std::isfinite (value) && value >= 0.0 && value <= 1.0, "text gives a normalised value");
    return 0;
}
