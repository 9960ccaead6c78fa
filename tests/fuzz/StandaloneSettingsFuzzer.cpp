#include "FuzzCheck.h"
#include "engine/CorvaneProcessor.h"
#include "state/StandaloneSettings.h"

#include <cstdint>

// Arbitrary bytes as the standalone's settings file. What the check lets
// through is then handed to the framework as the standalone does: a sound
// file to its properties file loader, which must read exactly the checked
// values; the plug-in state to its base64 decoder and the plug-in; the device
// set-up and the window position to its readers; and the values to its saver,
// whose file must check as sound with the same values. The framework's parser
// only ever sees values the check let through.
namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI framework;
    CorvaneProcessor processor;
    juce::File folder, input, saved;

    // Every input is written and saved, and the framework syncs each file to
    // disk: a folder in memory, where there is one, keeps the runs quick.
    Fixture()
    {
        const juce::File memory ("/dev/shm");
        folder = (memory.isDirectory() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory))
                     .getNonexistentChildFile ("varnelle-settings-fuzz", "", false);
        FUZZ_CHECK (folder.createDirectory().wasOk(), "no temporary folder");
        input = folder.getChildFile ("Varnelle.settings");
        saved = folder.getChildFile ("Saved.settings");
    }

    ~Fixture() { folder.deleteRecursively(); }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// Saving is done here, not on the framework's timer.
juce::PropertiesFile::Options options()
{
    auto o = standalonesettings::fileOptions();
    o.millisecondsBeforeSaving = -1;
    return o;
}

// What the framework's standalone window and device manager read.
void readAsTheFrameworkDoes (juce::PropertySet& settings, CorvaneProcessor& processor)
{
    juce::MemoryBlock state;
    const auto stateText = settings.getValue ("filterState");
    if (state.fromBase64Encoding (stateText) && state.getSize() > 0)
    {
        FUZZ_CHECK (juce::String (state.getSize()) == stateText.upToFirstOccurrenceOf (".", false, false),
                    "the plug-in state decodes to another size than it names");
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    if (const auto setup = settings.getXmlValue ("audioSetup"))
    {
        juce::ignoreUnused (setup->getIntAttribute ("audioDeviceBufferSize"), setup->getDoubleAttribute ("audioDeviceRate"));
        juce::BigInteger channels;
        channels.parseString (setup->getStringAttribute ("audioDeviceInChans", "11"), 2);
        channels.parseString (setup->getStringAttribute ("audioDeviceOutChans", "11"), 2);
    }
    juce::ignoreUnused (settings.getIntValue ("windowX"), settings.getIntValue ("windowY"),
                        settings.getBoolValue ("shouldMuteInput"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    FUZZ_CHECK (f.input.replaceWithData (data, size), "cannot write the input");

    const auto checked = standalonesettings::check (f.input);
    if (checked.status == standalonesettings::Checked::Status::absent)
        return 0;

    for (int i = 0; i < checked.values.size(); ++i)
        FUZZ_CHECK (standalonesettings::isUsableValue (checked.values.getAllKeys()[i], checked.values.getAllValues()[i]),
                    "a refused value was kept");

    if (checked.status == standalonesettings::Checked::Status::sound)
    {
        juce::PropertiesFile loaded (f.input, options());
        FUZZ_CHECK (loaded.getAllProperties() == checked.values, "the framework reads other values than were checked");
        readAsTheFrameworkDoes (loaded, f.processor);
    }

    // The values carried into a new file, as after setting a damaged one aside.
    f.saved.deleteFile();
    {
        juce::PropertiesFile carried (f.saved, options());
        for (int i = 0; i < checked.values.size(); ++i)
            carried.setValue (checked.values.getAllKeys()[i], checked.values.getAllValues()[i]);
        readAsTheFrameworkDoes (carried, f.processor);
        FUZZ_CHECK (checked.values.size() == 0 || carried.save(), "cannot save the checked values");
    }
    if (checked.values.size() > 0)
    {
        const auto again = standalonesettings::check (f.saved);
        FUZZ_CHECK (again.status == standalonesettings::Checked::Status::sound, "the framework saved a file the check refuses");
        FUZZ_CHECK (again.values.getAllKeys() == checked.values.getAllKeys(), "the saved file holds other names");
        // A value that is XML is saved as an element and read back as the
        // framework writes it, which may differ in layout only.
        for (int i = 0; i < checked.values.size(); ++i)
        {
            const auto& before = checked.values.getAllValues()[i];
            const auto& after = again.values.getAllValues()[i];
            if (before == after)
                continue;
            const auto beforeXml = juce::parseXML (before);
            const auto afterXml = juce::parseXML (after);
            FUZZ_CHECK (beforeXml != nullptr && afterXml != nullptr && beforeXml->isEquivalentTo (afterXml.get(), false),
                        "the saved file holds another value");
        }
    }
    return 0;
}
