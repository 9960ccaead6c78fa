/*
 * These tests damage a settings file in known ways and look at how the checker sorts it and what
 * is then moved out of the way. The fixture first writes a genuine file through the framework's
 * own properties file and keeps its text. Most tests then swap one fragment of that text, write it
 * back to the same path and run the check or the preparation on it. A checked file comes out as
 * absent, sound or damaged, with the values that were kept and the names of those refused. Damage
 * to a single value costs that value alone, while damage to the document's structure costs them
 * all.
 */
#include "StateTestSupport.h"

#include "state/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using Status = standalonesettings::Checked::Status;

namespace
{
// A settings file as the standalone writes it, through the framework's own
// properties file: the device set-up is stored as an element, the rest as
// "val" attributes.
struct SettingsFixture : ::testing::Test
{
    // Has to be declared before the file, whose initialiser asks it for a path. Its destructor
    // removes the folder, along with whatever was set aside in it.
    TempFolder temp;
    juce::File file = temp.file ("Varnelle.settings");
    juce::String state;
    juce::String genuine;

    // Stores six values, and the tests count on that number: one refused value leaves five. The
    // fragments they replace also come from here, such as the window position stored as val="-12"
    // and the flag stored as val="1".
    SettingsFixture()
    {
        CorvaneProcessor processor;
        set (processor, ID::time, 555.0f);
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        // The encoding is the number of bytes in decimal, a dot, then the encoded characters. The
        // damaged cases alter the two halves separately.
        state = blob.toBase64Encoding();

        juce::PropertiesFile properties (file, standalonesettings::fileOptions());
        properties.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\" "
                                           "audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\" "
                                           "audioDeviceInChans=\"11\" audioDeviceOutChans=\"11\"/>");
        properties.setValue ("shouldMuteInput", true);
        properties.setValue ("windowX", -12);
        properties.setValue ("windowY", 80);
        properties.setValue ("lastStateFile", "/home/someone/echo.state");
        properties.setValue ("filterState", state);
        // A fatal assertion returns from its function and so can't be used in a constructor, which
        // is why this one is not fatal.
        EXPECT_TRUE (properties.save());
        genuine = file.loadFileAsString();
    }

    // The null line ending leaves the line breaks as they are in the text, so a genuine text
    // written back can be compared with the file afterwards.
    void writeText (const juce::String& text) { EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr)); }
};

// Builds elements nested to the given depth: two levels give <a><a></a></a>. The escaped form can
// stand inside an attribute value, where unescaping turns it back into tags, so the depth then
// belongs to the value and not to the settings document.
juce::String nested (int levels, bool escaped = false)
{
    const auto open = escaped ? "&lt;a&gt;" : "<a>";
    const auto close = escaped ? "&lt;/a&gt;" : "</a>";
    return juce::String::repeatedString (open, levels) + juce::String::repeatedString (close, levels);
}
} // namespace

TEST_F (SettingsFixture, AGenuineFileIsSoundAndReadsAsTheFrameworkReadsIt)
{
    const auto checked = standalonesettings::check (file);
    EXPECT_EQ (checked.status, Status::sound);
    EXPECT_TRUE (checked.refused.isEmpty());

    juce::PropertiesFile framework (file, standalonesettings::fileOptions());
    // Compares every key and value with the framework's own reading, including the device set-up
    // that is stored as an element.
    EXPECT_EQ (checked.values, framework.getAllProperties());
    EXPECT_EQ (checked.values["filterState"], state);

    // An empty file counts as absent, just like a missing one, and not as damaged.
    EXPECT_EQ (standalonesettings::check (temp.file ("none")).status, Status::absent);
    temp.file ("empty").create();
    EXPECT_EQ (standalonesettings::check (temp.file ("empty")).status, Status::absent);
}

// One damaged value is refused by name; the others are kept.
TEST_F (SettingsFixture, DamagedValuesAreRefusedAndTheRestKept)
{
    // Includes the attribute name and quotes, so a replacement swaps the whole value, byte count
    // and all.
    const auto stateValue = "val=\"" + state + "\"";
    const auto bytes = state.upToFirstOccurrenceOf (".", false, false);
    const auto encoded = state.fromFirstOccurrenceOf (".", false, false);
    // Two values whose encoding is in order but whose content is not: plain bytes without the
    // binary container, and a proper container whose root element has another name.
    juce::MemoryBlock notAState;
    notAState.append ("hello there", 11);
    juce::MemoryBlock otherRoot;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING"), otherRoot);

    const struct
    {
        // Each case swaps one fragment of the genuine text for another and names the key that must
        // be refused. For example, val="-12" becomes val="99999999999", which is beyond an int's
        // 2147483647, so windowX is refused and the other five values stay.
        juce::String from, to;
        const char* refused;
    } cases[] = {
        // The framework's decoder sizes its block from the number, unchecked.
        { stateValue, "val=\"-5." + encoded + "\"", "filterState" },
        { stateValue, "val=\"99999999999999999999." + encoded + "\"", "filterState" },
        { stateValue, "val=\"0.\"", "filterState" },
        { stateValue, "val=\"10." + encoded + "\"", "filterState" },
        { stateValue, "val=\"" + encoded + "\"", "filterState" },
        { stateValue, "val=\"" + bytes + "." + encoded.dropLastCharacters (1) + "\"", "filterState" },
        { stateValue, "val=\"" + bytes + "." + encoded.replaceSection (5, 1, "*") + "\"", "filterState" },
        { stateValue, "val=\"" + notAState.toBase64Encoding() + "\"", "filterState" },
        { stateValue, "val=\"" + otherRoot.toBase64Encoding() + "\"", "filterState" },
        // Numbers the framework reads with an overflowing int or double, and a
        // channel mask its parser takes quadratic time over.
        { "audioDeviceRate=\"48000.0\"", "audioDeviceRate=\"1e99999999999\"", "audioSetup" },
        { "audioDeviceBufferSize=\"256\"", "audioDeviceBufferSize=\"99999999999\"", "audioSetup" },
        { "audioDeviceInChans=\"11\"", "audioDeviceInChans=\"" + juce::String::repeatedString ("1", 100000) + "\"", "audioSetup" },
        { "<DEVICESETUP", "<OTHER", "audioSetup" },
        { "val=\"-12\"", "val=\"99999999999\"", "windowX" },
        { "val=\"1\"", "val=\"yes\"", "shouldMuteInput" },
        // Every value goes through the framework's XML parser when it saves.
        { "/home/someone/echo.state", "&lt;a&gt;&lt;b&gt;", "lastStateFile" },
        { "/home/someone/echo.state", "&lt;a&gt;t&lt;b&gt;&lt;c/&gt;&lt;/b&gt;&lt;/a&gt;", "lastStateFile" },
        { "/home/someone/echo.state", nested (100, true), "lastStateFile" },
    };
    for (const auto& c : cases)
    {
        // Replacing text that isn't there changes nothing, so without this a mistyped fragment
        // would look like a failure of the check.
        ASSERT_TRUE (genuine.contains (c.from)) << c.from;
        writeText (genuine.replace (c.from, c.to));
        const auto checked = standalonesettings::check (file);
        // One bad value is enough to make the whole file damaged, even though the rest can still
        // be used.
        EXPECT_EQ (checked.status, Status::damaged) << c.to.substring (0, 80);
        EXPECT_EQ (checked.refused, juce::StringArray (c.refused)) << c.to.substring (0, 80);
        EXPECT_EQ (checked.values.size(), 5) << c.to.substring (0, 80);
        EXPECT_FALSE (checked.values.containsKey (c.refused));
    }
}

TEST_F (SettingsFixture, AFileThatCannotBeParsedSafelyIsRefusedWhole)
{
    // Changing the root's name alters the opening and closing tags together, so that case stays
    // well formed and is wrong in the name alone. Dropping the last characters cuts into the
    // closing tag.
    const juce::String cases[] = {
        "<PROPERTIES>" + nested (100000) + "</PROPERTIES>",
        // Quadratic work for the framework's parser and loader.
        "<PROPERTIES><VALUE name=\"a\" val=\"" + juce::String::repeatedString ("&amp;", 200000) + "\"/></PROPERTIES>",
        "<PROPERTIES>" + juce::String::repeatedString ("<VALUE name=\"a\" val=\"1\"/>", 1000) + "</PROPERTIES>",
        genuine.replace ("<PROPERTIES>", "<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;&a;\">]><PROPERTIES>"),
        genuine.replace ("PROPERTIES>", "OTHER>"),
        genuine.dropLastCharacters (20),
        // Text beside an element with children: the framework's loader
        // writes the value with a null line break and crashes.
        "<PROPERTIES><VALUE name=\"v\"><a>text<b><c/></b></a></VALUE></PROPERTIES>",
        "PROP\x01",
        "not xml",
    };
    for (const auto& text : cases)
    {
        writeText (text);
        const auto checked = standalonesettings::check (file);
        EXPECT_EQ (checked.status, Status::damaged) << text.substring (0, 80);
        // A refusal of the document puts this fixed text where a key would be, and keeps no value
        // at all.
        EXPECT_EQ (checked.refused, juce::StringArray ("the whole file"));
        EXPECT_EQ (checked.values.size(), 0);
    }

    // Bytes that are not UTF-8, and a zero byte, where a name would be.
    for (const std::string& bytes : { std::string ("\xc0\x80"), std::string ("\xff"), std::string (1, '\0') })
    {
        // Put together as raw bytes, because a string can't hold malformed UTF-8 or carry text on
        // past a zero byte. The bytes go in directly before lastStateFile, inside the quotes of
        // its name attribute.
        juce::MemoryBlock data;
        const auto head = genuine.upToFirstOccurrenceOf ("lastStateFile", false, false);
        data.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
        data.append (bytes.data(), bytes.size());
        const auto tail = genuine.fromFirstOccurrenceOf ("lastStateFile", true, false);
        data.append (tail.toRawUTF8(), tail.getNumBytesAsUTF8());
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        EXPECT_EQ (standalonesettings::check (file).status, Status::damaged);
    }
}

// What is refused is renamed beside itself, never read or copied: a FIFO or
// a link to a device stays what it was, under its new name.
TEST_F (SettingsFixture, ADamagedFileIsSetAsideWhateverItIs)
{
    // Each call must leave the path vacant, since the next step creates another kind of object
    // there. The link test is separate because asking whether a file exists follows the link, and
    // would miss one whose target is gone.
    const auto setAside = [this]
    {
        const auto prepared = standalonesettings::prepare (file);
        EXPECT_FALSE (prepared.setAsideFailed);
        EXPECT_FALSE (file.exists() || file.isSymbolicLink());
        EXPECT_TRUE (prepared.setAside.getFileName().startsWith ("Varnelle.settings.damaged-"))
            << prepared.setAside.getFullPathName();
        return prepared.setAside;
    };

    writeText (genuine.replace (state, "-5.AAAA"));
    const auto first = setAside();
    EXPECT_EQ (first.loadFileAsString(), genuine.replace (state, "-5.AAAA"));

    writeText ("<PROPERTIES>" + nested (100000) + "</PROPERTIES>");
    const auto second = setAside();
    // Two damaged files in a row need different names, or the second would replace the first.
    EXPECT_NE (second, first);
    EXPECT_TRUE (first.existsAsFile());

    // Opening a FIFO to read waits for a writer, so the test would hang here if the preparation
    // opened it. The lstat below looks at the renamed object without opening it.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    struct stat info {};
    EXPECT_EQ (::lstat (setAside().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, false));
    EXPECT_EQ (setAside().getLinkedTarget(), juce::File ("/dev/zero"));

    file.createDirectory();
    EXPECT_TRUE (setAside().isDirectory());

    // A sound file stays where it is.
    writeText (genuine);
    const auto prepared = standalonesettings::prepare (file);
    EXPECT_EQ (prepared.checked.status, Status::sound);
    // An empty file object means that nothing was set aside.
    EXPECT_EQ (prepared.setAside, juce::File());
    EXPECT_EQ (file.loadFileAsString(), genuine);
}
