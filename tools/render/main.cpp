#include "RenderCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    // The framework's VST3 hosting runs on a message thread: this one.
    juce::ScopedJuceInitialiser_GUI framework;

    std::vector<juce::String> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back (juce::String::fromUTF8 (argv[i]));

    return host::runRenderCommand (arguments, { std::cout, std::cerr, isatty (STDERR_FILENO) != 0 });
}
