#include "FuzzCheck.h"
#include "HostedParameters.h"
#include "HostedPlugin.h"
#include "RenderCommand.h"

#include <cmath>
#include <cstdint>
#include <string>

// Arbitrary varnelle-render arguments (the input split at zero bytes), parsed
// and their --preset and --set steps applied to one instance of the built
// Varnelle.vst3, as the command does before it renders. Every parameter
// stays within its range whatever was typed.
namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<host::HostedParameters> parameters;

    Fixture()
    {
        juce::String error;
        plugin = host::HostedPlugin::load (host::defaultBundle(), error);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            std::abort();
        }
        parameters = std::make_unique<host::HostedParameters> (plugin->processor());
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();

    // Each argument as the program's main gets it: zero-terminated bytes.
    std::vector<juce::String> arguments;
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    for (size_t start = 0; start <= size;)
    {
        const auto end = std::min (bytes.find ('\0', start), size);
        // As main does: an argument that is not UTF-8 ends the program.
        const auto text = host::argumentText (bytes.substr (start, end - start).c_str());
        if (! text.has_value())
            return 0;
        arguments.push_back (*text);
        start = end + 1;
    }

    host::applyRenderSettings (arguments, *f.parameters);

    for (auto* parameter : f.plugin->processor().getParameters())
    {
        const float value = parameter->getValue();
        FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "parameter out of range");
    }
    return 0;
}
