#include "BuildPaths.h"
#include "FuzzCheck.h"
#include "Lv2Direct.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The built Varnelle.lv2 as a host restores it (lilv calls the same
// functions): the input is the state text, an atom string, handed to the
// plug-in's state interface. It is restored or refused with an error status;
// a refused one leaves the saved text as it was.
namespace
{
// Never destroyed: the plug-in's own statics go first at exit.
direct::Lv2Plugin* plugin = nullptr;
const std::string stateKey = std::string (VARNELLE_LV2_URI) + ":StateString";
std::vector<char> current; // the saved text since the last restore

std::vector<char> savedText()
{
    return plugin->save()[stateKey].bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const std::string bundle = VARNELLE_BUILT_LV2_BUNDLE;
    plugin = new direct::Lv2Plugin (bundle + "/libVarnelle.so", bundle + "/");
    if (! plugin->isLoaded())
    {
        std::fprintf (stderr, "cannot load the built LV2 plug-in from %s\n", bundle.c_str());
        std::abort();
    }
    current = savedText();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A host hands over a value it holds; an empty one is no value at all.
    if (size == 0)
        return 0;
    if (plugin->restoreText (stateKey, data, size) == LV2_STATE_SUCCESS)
        current = savedText();
    else
        FUZZ_CHECK (savedText() == current, "a refused state changed the plug-in's state");
    return 0;
}
