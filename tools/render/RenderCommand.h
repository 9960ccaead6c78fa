#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <ostream>
#include <vector>

namespace host
{
class HostedParameters;

inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1; // a file, the plug-in or the render failed
inline constexpr int exitUsage = 2;   // a bad option, parameter value or preset name

struct CommandStreams
{
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false; // draws the progress bar
};

// varnelle-render: runs the command with its arguments (without the program
// name) and returns the exit status. Message thread.
int runRenderCommand (const std::vector<juce::String>& arguments, CommandStreams streams);

// One command-line argument as text, or nothing when its bytes are not
// UTF-8 (the framework's own conversion would read past the end of them).
std::optional<juce::String> argumentText (const char* bytes);

juce::String renderHelpText();

// The option and value parsing of runRenderCommand alone: the arguments'
// --preset and --set steps applied to the instance's parameters in order,
// without reading, rendering or writing anything. Empty, or the usage error
// the command would print.
juce::String applyRenderSettings (const std::vector<juce::String>& arguments, HostedParameters& parameters);

// The bundle this build made, else the one installed in ~/.vst3.
juce::File defaultBundle();
} // namespace host
