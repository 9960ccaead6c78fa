#include "ExitCleanup.h"
#include "PrivateFolders.h"
#include "RenderCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    // A render stopped by Ctrl-C or a kill removes its temporary file.
    host::installExitCleanup();
    // What an earlier renderer left when it crashed loading an LV2 plug-in.
    host::removeStaleLv2Homes();

    // The framework's VST3 hosting runs on a message thread: this one.
    juce::ScopedJuceInitialiser_GUI framework;

    std::vector<juce::String> arguments;
    for (int i = 1; i < argc; ++i)
    {
        auto text = host::argumentText (argv[i]);
        if (! text.has_value())
        {
            std::cerr << "varnelle-render: argument " << i << " is not UTF-8 text\n";
            return 2;
        }
        arguments.push_back (*text);
    }

    return host::runRenderCommand (arguments, { std::cout, std::cerr, isatty (STDERR_FILENO) != 0 });
}
