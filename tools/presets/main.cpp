// Writes the factory presets where hosts look for them, at build time:
//   varnelle-host-presets vst3 FOLDER   one .vstpreset file per preset
//   varnelle-host-presets lv2 BUNDLE    presets.ttl, listed in the manifest,
//                                       which then lists no program preset
// Each state comes from the one factory table through the preset bar.

#include "HostPresets.h"

#include "state/FactoryPresets.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
bool fail (const juce::String& message)
{
    std::cerr << "varnelle-host-presets: " << message << "\n";
    return false;
}

bool writeVst3Presets (const juce::File& folder)
{
    if (! folder.createDirectory())
        return fail ("cannot create " + folder.getFullPathName());
    // Files of presets renamed or removed since the last build go.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();

    for (int index = 0; index < factoryPresetCount; ++index)
    {
        const auto file = folder.getChildFile (hostpresets::presetFileName (factoryPresets[static_cast<size_t> (index)].name, ".vstpreset"));
        const auto data = hostpresets::vst3PresetFile (hostpresets::vst3ComponentState (hostpresets::factoryPresetState (index)));
        if (! file.replaceWithData (data.getData(), data.getSize()))
            return fail ("cannot write " + file.getFullPathName());
    }
    return true;
}

bool writeLv2Presets (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    auto manifestText = manifest.loadFileAsString();
    if (manifestText.isEmpty())
        return fail ("cannot read " + manifest.getFullPathName());

    if (! bundle.getChildFile ("presets.ttl").replaceWithText (hostpresets::lv2PresetsTurtle()))
        return fail ("cannot write presets.ttl in " + bundle.getFullPathName());

    // The framework's helper rewrites the manifest on every build; a second
    // run on the same manifest changes nothing.
    auto text = hostpresets::lv2ManifestWithoutPrograms (manifestText);
    if (! text.has_value())
        return fail ("the program presets in " + manifest.getFullPathName() + " are not laid out as expected");
    if (! text->contains (hostpresets::lv2PresetUri (0) + ">"))
        *text += hostpresets::lv2ManifestEntries();
    if (*text != manifestText && ! manifest.replaceWithText (*text))
        return fail ("cannot write " + manifest.getFullPathName());
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const juce::StringArray args (argv + 1, argc - 1);
    if (args.size() != 2 || (args[0] != "vst3" && args[0] != "lv2"))
    {
        std::cerr << "usage: varnelle-host-presets vst3 FOLDER | lv2 BUNDLE\n";
        return 2;
    }
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
    const bool written = args[0] == "vst3" ? writeVst3Presets (target) : writeLv2Presets (target);
    return written ? 0 : 1;
}
