#include "FuzzCheck.h"
#include "state/PresetBarModel.h"
#include "state/SafeXml.h"
#include "state/UserPresetStore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

// Arbitrary bytes as the user preset file. Whatever it holds, the reader
// gives presets with values it can use, and a file it read writes back and
// reads again as the same presets. Short inputs also as a name typed or pasted
// into the preset bar: SAVE keeps only a strict UTF-8 name, which reads back
// from the file as saved, and writes nothing otherwise.
namespace
{
struct Bar
{
    juce::ScopedJuceInitialiser_GUI framework;
    CorvaneProcessor processor;
    juce::File file;
    PresetBarModel model;

    explicit Bar (const juce::File& f) : file (f), model (processor, f) { model.loadPresets(); }
    ~Bar() { file.getParentDirectory().deleteRecursively(); }
};

// Every save syncs the file to disk: a folder in memory, where there is one,
// keeps the runs quick.
juce::File namedPresetFile()
{
    const juce::File memory ("/dev/shm");
    return (memory.isDirectory() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory))
        .getNonexistentChildFile ("varnelle-preset-name-fuzz", "", false)
        .getChildFile ("Named.xml");
}

const juce::File& folder()
{
    static const juce::TemporaryFile temporary ("varnelle-preset-fuzz");
    static const bool made = temporary.getFile().createDirectory().wasOk();
    FUZZ_CHECK (made, "no temporary folder");
    return temporary.getFile();
}

void checkUsable (const Preset& preset)
{
    FUZZ_CHECK (preset.name.isNotEmpty(), "a preset without a name");
    FUZZ_CHECK (! preset.isFactory, "a user preset marked factory");
    FUZZ_CHECK (preset.lastSyncDivision >= 1 && preset.lastSyncDivision <= 8, "division out of range");
    FUZZ_CHECK (preset.squish >= 0 && preset.squish <= 3, "squish out of range");
    for (float value : preset.values)
        FUZZ_CHECK (std::isfinite (value), "value not finite");
    for (float value : { preset.filterHp, preset.filterLp, preset.width, preset.jumpVol })
        FUZZ_CHECK (std::isfinite (value), "value not finite");
}

void saveAsTypedName (const uint8_t* data, size_t size)
{
    static Bar bar (namedPresetFile());

    // The bytes as the framework makes a string of them, unchecked, up to the
    // first zero byte. (Its constructor from a zero-terminated pointer writes
    // past its buffer on stray continuation bytes; the one from a range does not.)
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto name = juce::String (juce::CharPointer_UTF8 (bytes.c_str()), juce::CharPointer_UTF8 (bytes.c_str() + std::strlen (bytes.c_str())));
    const auto before = readUserPresetFile (bar.file).presets;

    const int position = bar.model.saveCurrentAsPreset (name, -1);
    const auto after = readUserPresetFile (bar.file).presets;
    if (position < 0)
    {
        FUZZ_CHECK (after == before, "a refused name changed the file");
        return;
    }
    FUZZ_CHECK (safexml::isStrictUtf8 (name), "a name that is not strict UTF-8 was saved");
    const auto& saved = bar.model.getPresets()[static_cast<size_t> (position)];
    FUZZ_CHECK (saved.name == name.trim() || saved.name.startsWith ("USER "), "the saved name is not the typed one");
    FUZZ_CHECK (std::find (after.begin(), after.end(), saved) != after.end(), "the saved preset does not read back");
    FUZZ_CHECK (bar.model.deletePreset (position), "the saved preset cannot be deleted");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A name is a line of text; longer inputs are only a file.
    if (size <= 256)
        saveAsTypedName (data, size);

    const auto file = folder().getChildFile ("UserPresets.xml");
    FUZZ_CHECK (file.replaceWithData (data, size), "cannot write the input");

    const auto contents = readUserPresetFile (file);
    if (contents.status != UserPresetFileContents::Status::read)
    {
        FUZZ_CHECK (contents.presets.empty(), "presets from a file that was not read");
        return 0;
    }
    for (const auto& preset : contents.presets)
        checkUsable (preset);

    const auto copy = folder().getChildFile ("Copy.xml");
    FUZZ_CHECK (writeUserPresetFile (copy, contents.presets), "cannot write the presets back");
    const auto again = readUserPresetFile (copy);
    FUZZ_CHECK (again.status == UserPresetFileContents::Status::read, "the written file does not read");
    FUZZ_CHECK (again.presets == contents.presets, "the written file reads as other presets");
    return 0;
}
