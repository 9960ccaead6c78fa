#include "FuzzCheck.h"
#include "state/UserPresetStore.h"

#include <cmath>
#include <cstdint>

// Arbitrary bytes as the user preset file. Whatever it holds, the reader
// gives presets with values it can use, and a file it read writes back and
// reads again as the same presets.
namespace
{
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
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
