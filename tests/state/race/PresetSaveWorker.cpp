// One plug-in instance in a process of its own, saving presets through the
// editor's SAVE path and deleting some of them through DELETE, as a user
// with several hosts open would. The race test starts several at once.
//
//   preset-save-worker FILE PREFIX COUNT [DELETE_EVERY]
//
// Saves "PREFIX 1" to "PREFIX COUNT" into FILE, deleting every
// DELETE_EVERY-th just after saving it; prints "saved NAME", "deleted NAME"
// or "failed NAME: why", one line each, flushed at once.

#include "engine/CorvaneProcessor.h"
#include "state/PresetBarModel.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fputs ("usage: preset-save-worker FILE PREFIX COUNT [DELETE_EVERY]\n", stderr);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File file (juce::String::fromUTF8 (argv[1]));
    const juce::String prefix (juce::String::fromUTF8 (argv[2]));
    const int count = juce::String (argv[3]).getIntValue();
    const int deleteEvery = argc > 4 ? juce::String (argv[4]).getIntValue() : 0;

    CorvaneProcessor processor;
    PresetBarModel model (processor, file);
    const auto report = [] (const char* what, const juce::String& name, const juce::String& why = {})
    {
        std::printf ("%s %s%s%s\n", what, name.toRawUTF8(), why.isEmpty() ? "" : ": ", why.toRawUTF8());
        std::fflush (stdout);
    };

    for (int i = 1; i <= count; ++i)
    {
        const auto name = prefix + " " + juce::String (i);
        model.loadPresets();
        if (model.saveCurrentAsPreset (name, -1) < 0)
        {
            report ("failed", name, model.getFailureMessage());
            continue;
        }
        report ("saved", name);

        if (deleteEvery > 0 && i % deleteEvery == 0)
        {
            model.loadPresets();
            const auto& presets = model.getPresets();
            for (size_t p = 0; p < presets.size(); ++p)
                if (! presets[p].isFactory && presets[p].name == name)
                {
                    if (model.deletePreset (static_cast<int> (p)))
                        report ("deleted", name);
                    else
                        report ("failed", name, model.getFailureMessage());
                    break;
                }
        }
    }
    return 0;
}
