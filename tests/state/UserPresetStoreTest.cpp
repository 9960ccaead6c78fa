/*
 * These tests cover the user preset file from both ends, reading hand-written documents and
 * writing lists of presets, and also the functions that change such a list in memory. The fixture
 * gives each test a fresh folder and a path in it whose parent folders don't exist yet. Reading
 * tests put text at that path and compare the status and presets that come back. Writing tests
 * look at the result, the file's bytes or mode, and the number of entries left in the folder,
 * where a forgotten temporary file would show up.
 */
#include "StateTestSupport.h"

#include "state/UserPresetStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace
{
struct StoreFixture : ::testing::Test
{
    TempFolder temp;
    // Just the path is formed here. Tests that write straight away therefore also show that the
    // writer creates the missing folders.
    juce::File file = temp.file ("Ombrin Plugins").getChildFile ("Corvane").getChildFile ("UserPresets.xml");

    UserPresetFileContents readText (const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return readUserPresetFile (file);
    }

    // The attributes go directly after the tag name, so they have to begin with a space. An empty
    // string gives a root without a version.
    static juce::String document (const juce::String& rootAttributes, const juce::String& children)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CORVANE_USER_PRESETS" + rootAttributes + ">" + children
               + "</CORVANE_USER_PRESETS>";
    }
};

// The same name and seed give an equal preset each time, which the delete test uses to point at
// one of two entries with the same name. With seed 1 the values run 1.1, 2.1, 3.1 and so on, so a
// value stored under the wrong index would be noticed.
Preset makePreset (const juce::String& name, float seed)
{
    Preset preset;
    preset.name = name;
    for (size_t k = 0; k < preset.values.size(); ++k)
        preset.values[k] = seed * static_cast<float> (k + 1) + 0.1f;
    preset.lastSyncDivision = 6;
    preset.squish = 2;
    preset.width = seed + 0.3f;
    preset.jumpVol = 12.7f;
    preset.filterHp = 123.456f;
    preset.filterLp = 7654.3f;
    return preset;
}
} // namespace

TEST (UserPresetFile, LivesInTheApplicationDataFolder)
{
    // This is the real path of the user running the tests, so nothing is read from it or written
    // to it here.
    const auto file = userPresetFile();
    EXPECT_EQ (file.getFileName(), "UserPresets.xml");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Corvane");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Ombrin Plugins"));
}

TEST_F (StoreFixture, MissingAttributesTakeDefaults)
{
    const auto read = readText (document (" schemaVersion=\"13\"", "<PRESET name=\"Bare\"/>"));
    ASSERT_EQ (read.status, UserPresetFileContents::Status::read);
    ASSERT_EQ (read.presets.size(), 1u);
    const auto& p = read.presets[0];
    EXPECT_EQ (p.name, "Bare");
    EXPECT_FALSE (p.isFactory);
    for (const auto v : p.values)
        EXPECT_EQ (v, 0.0f);
    // A missing attribute doesn't always mean zero: this field and the four reals below have
    // defaults of their own.
    EXPECT_EQ (p.lastSyncDivision, 5);
    EXPECT_EQ (p.squish, 0);
    EXPECT_EQ (p.width, 50.0f);
    EXPECT_EQ (p.jumpVol, 100.0f);
    EXPECT_EQ (p.filterHp, 20.0f);
    EXPECT_EQ (p.filterLp, 20000.0f);
}

TEST_F (StoreFixture, IntegersAreLimitedAndRealsKeptAsWritten)
{
    // The limits are 0 to 3 for squish and 1 to 8 for lastSyncDivision. A missing lastSyncDivision
    // gives 5, but text that is no number ends at the lower limit, 1. Reals aren't limited, so 150
    // stays 150. A real too large for single precision falls back to the default, while one too
    // small becomes 0.
    const struct
    {
        const char* attributes;
        int squish;
        int lastSyncDivision;
        float width;
    } cases[] = {
        { "squish=\"7\" lastSyncDivision=\"0\"", 3, 1, 50.0f },
        { "squish=\"-1\" lastSyncDivision=\"12\"", 0, 8, 50.0f },
        { "squish=\"many\" lastSyncDivision=\"soon\"", 0, 1, 50.0f },
        { "width=\"150.0\"", 0, 5, 150.0f },
        { "width=\"nan\"", 0, 5, 50.0f },   // not finite: the default
        { "width=\"1e300\"", 0, 5, 50.0f }, // not finite in single precision
        // Exponents the framework's own reading would overflow on.
        { "width=\"1e3955555555555555555\"", 0, 5, 50.0f },
        { "width=\"75e-000000000000001\"", 0, 5, 7.5f },
        { "width=\"2e-99999999999\"", 0, 5, 0.0f },
    };
    for (const auto& c : cases)
    {
        // The first literal is made a string object so that the plus signs join text; two plain
        // character pointers can't be added.
        const auto read = readText (document (" schemaVersion=\"13\"", juce::String ("<PRESET name=\"P\" ") + c.attributes + "/>"));
        ASSERT_EQ (read.presets.size(), 1u) << c.attributes;
        EXPECT_EQ (read.presets[0].squish, c.squish) << c.attributes;
        EXPECT_EQ (read.presets[0].lastSyncDivision, c.lastSyncDivision) << c.attributes;
        EXPECT_EQ (read.presets[0].width, c.width) << c.attributes;
    }
}

TEST_F (StoreFixture, BurnOfFilesOlderThanVersion8IsASwitch)
{
    // Below version 8, or without a version, the number is read as on or off: 0.6 becomes 100 and
    // 0.5 becomes 0. From version 8 on it is kept as written.
    const struct
    {
        const char* rootAttributes;
        const char* v5;
        float expected;
    } cases[] = {
        { " schemaVersion=\"13\"", "0.6", 0.6f },
        { " schemaVersion=\"8\"", "0.6", 0.6f },
        { " schemaVersion=\"7\"", "0.6", 100.0f },
        { "", "0.6", 100.0f },
        { " schemaVersion=\"7\"", "0.5", 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto read = readText (document (c.rootAttributes, juce::String ("<PRESET name=\"P\" v5=\"") + c.v5 + "\"/>"));
        ASSERT_EQ (read.presets.size(), 1u);
        EXPECT_FLOAT_EQ (read.presets[0].values[5], c.expected) << c.rootAttributes << " v5 " << c.v5;
    }
}

TEST_F (StoreFixture, ElementsAreKeptInOrderDuplicatesIncludedAndNamelessOnesDropped)
{
    // Of the five children two survive. The others have no name, an empty name or a different tag.
    const auto read = readText (document (" schemaVersion=\"13\"",
                                          "<PRESET name=\"Twin\" v0=\"100.0\"/><PRESET v0=\"1.0\"/><PRESET name=\"\"/>"
                                          "<OTHER name=\"Stranger\"/><PRESET name=\"Twin\" v0=\"200.0\"/>"));
    ASSERT_EQ (read.presets.size(), 2u);
    EXPECT_EQ (read.presets[0].values[0], 100.0f);
    EXPECT_EQ (read.presets[1].values[0], 200.0f);
    EXPECT_EQ (read.presets[1].name, "Twin");
}

TEST_F (StoreFixture, FilesThatAreNotPresetFilesGiveNoPresets)
{
    // No file and an empty path both count as absent, whereas a file with nothing in it is
    // unreadable, as the last text in the list below shows.
    EXPECT_EQ (readUserPresetFile (file).status, UserPresetFileContents::Status::absent);
    EXPECT_EQ (readUserPresetFile (juce::File()).status, UserPresetFileContents::Status::absent);

    // Tag names are case-sensitive, so the root in small letters is a different element. The
    // second text never closes its root, and its complete preset must not be returned either.
    const char* unreadable[] = {
        "<corvane_user_presets schemaVersion=\"13\"><PRESET name=\"P\"/></corvane_user_presets>",
        "<CORVANE_USER_PRESETS><PRESET name=\"P\"/>",
        "not xml at all",
        "<!DOCTYPE CORVANE_USER_PRESETS [<!ENTITY a \"&a;&a;\">]><CORVANE_USER_PRESETS><PRESET name=\"&a;\"/></CORVANE_USER_PRESETS>",
        // The framework's parser would never return from this one.
        "<CORVANE_USER_PRESETS>\r\n  <?x ?> 4P<PRESET name=\"P\"/></CORVANE_USER_PRESETS>",
        "<!--><CORVANE_USER_PRESETS/>--><CORVANE_USER_PRESETS><?x?>t</CORVANE_USER_PRESETS>",
        "",
    };
    for (const auto* text : unreadable)
    {
        const auto read = readText (text);
        EXPECT_EQ (read.status, UserPresetFileContents::Status::unreadable) << text;
        EXPECT_TRUE (read.presets.empty()) << text;
    }

    // Work that grows with the square of the input in the framework's parser
    // (references in one attribute value) and in the tree conversion
    // (attributes of one element): a few megabytes would take hours.
    juce::String attributes;
    for (int i = 0; i < 300; ++i)
        attributes << " a" << i << "=\"1\"";
    // The first document holds a million characters of references in one value, the second 301
    // attributes on one element. Both are well formed, so it is their shape that gets them
    // refused.
    const juce::String quadratic[] = {
        document ("", "<PRESET name=\"" + juce::String::repeatedString ("&amp;", 200000) + "\"/>"),
        document ("", "<PRESET name=\"P\"" + attributes + "/>"),
    };
    for (const auto& text : quadratic)
        EXPECT_EQ (readText (text).status, UserPresetFileContents::Status::unreadable) << text.substring (0, 80);

}

// Nothing but a regular file is read, and nothing that is not one is
// replaced: a FIFO would block the window, /dev/zero would be read for ever.
TEST_F (StoreFixture, WhatIsNotARegularFileIsNeitherReadNorReplaced)
{
    using Status = UserPresetFileContents::Status;
    const auto makeFolder = [this] { return file.createDirectory().wasOk(); };
    const auto makeFifo = [this] { return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; };
    const auto linkToZero = [this] { return juce::File ("/dev/zero").createSymbolicLink (file, false); };
    // The target is never created, so the link itself exists while opening it finds nothing.
    const auto linkToNothing = [this] { return temp.file ("gone").createSymbolicLink (file, false); };
    // Sparse: one byte past the limit costs no disk.
    const auto oversized = [this]
    {
        return file.create().wasOk() && ::truncate (file.getFullPathName().toRawUTF8(), 16 * 1024 * 1024 + 1) == 0;
    };

    const struct
    {
        const char* what;
        std::function<bool()> make;
        Status read;
        // Null skips the writing half of the case.
        const char* writeFailure;
    } cases[] = {
        { "folder", makeFolder, Status::notAFile, "the file is a folder" },
        { "FIFO", makeFifo, Status::notAFile, "the file is not a regular file" },
        { "link to /dev/zero", linkToZero, Status::notAFile, "the file is not a regular file" },
        { "link to nothing", linkToNothing, Status::absent, "the file is a link to nothing" },
        { "over 16 MB", oversized, Status::unreadable, nullptr },
    };
    for (const auto& c : cases)
    {
        // Clears away what the previous case made, since each maker needs the path to be free.
        file.getParentDirectory().deleteRecursively();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (c.make()) << c.what;
        // Looks at the link and not at its target; a plain stat would fail on the link to nothing.
        struct stat before {};
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &before), 0) << c.what;

        const auto read = readUserPresetFile (file);
        EXPECT_EQ (read.status, c.read) << c.what;
        EXPECT_TRUE (read.presets.empty()) << c.what;

        if (c.writeFailure == nullptr)
            continue;
        const auto written = writeUserPresetFile (file, { makePreset ("P", 1.0f) });
        EXPECT_EQ (written.getErrorMessage(), c.writeFailure) << c.what;
        struct stat after {};
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &after), 0) << c.what;
        // The mode includes the type of the object, so a folder, FIFO or link that had been
        // replaced by a regular file would differ here.
        EXPECT_EQ (after.st_mode, before.st_mode) << c.what;
        // The one entry is the object itself, so the refused write has left no temporary file
        // beside it.
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << c.what;
    }
}

TEST_F (StoreFixture, AReadOnlyFileIsRefusedAndAWritableOneKeepsItsMode)
{
    ASSERT_TRUE (writeUserPresetFile (file, { makePreset ("Old", 1.0f) }));
    // Points into the path held by the file object, so it stays valid as long as that object isn't
    // assigned to.
    const auto path = file.getFullPathName().toRawUTF8();
    const auto original = file.loadFileAsString();

    // A rename needs write permission on the folder and not on the file it replaces, so the file's
    // own mode wouldn't stop the writer. The refusal has to come from a check.
    ASSERT_EQ (::chmod (path, 0444), 0);
    EXPECT_EQ (writeUserPresetFile (file, { makePreset ("New", 1.0f) }).getErrorMessage(), "the file is read-only");
    EXPECT_EQ (file.loadFileAsString(), original);

    ASSERT_EQ (::chmod (path, 0640), 0);
    EXPECT_TRUE (writeUserPresetFile (file, { makePreset ("New", 1.0f) }));
    struct stat info {};
    ASSERT_EQ (::stat (path, &info), 0);
    // The file is replaced by a new one, so its permissions have to be carried over. The mask
    // drops the file type and keeps the permission bits.
    EXPECT_EQ (info.st_mode & 07777, 0640u);
}

// A link, say into a synced folder, stays a link; the file it names is replaced.
TEST_F (StoreFixture, ALinkIsWrittenThroughToItsTarget)
{
    // Lies in a different folder from the link, so the writer has to work from the target's path
    // and not the link's.
    const auto target = temp.file ("elsewhere.xml");
    ASSERT_TRUE (writeUserPresetFile (target, { makePreset ("Old", 1.0f) }));
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.createSymbolicLink (file, false));

    ASSERT_TRUE (writeUserPresetFile (file, { makePreset ("New", 1.0f) }));
    EXPECT_TRUE (file.isSymbolicLink());
    const auto read = readUserPresetFile (target);
    ASSERT_EQ (read.presets.size(), 1u);
    EXPECT_EQ (read.presets[0].name, "New");
}

// A write that fails part way (a full disk, here a file size limit) leaves
// the old file whole and no temporary behind.
TEST_F (StoreFixture, AFailedWriteLeavesTheOldFileWhole)
{
    ASSERT_TRUE (writeUserPresetFile (file, { makePreset ("Old", 1.0f) }));
    const auto original = file.loadFileAsString();
    // Two hundred presets take far more than the 4096 bytes allowed below, so the write is bound
    // to stop part way.
    std::vector<Preset> many (200, makePreset ("Many", 2.0f));

    struct rlimit saved {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. Ignored, it lets the write return an error that the
    // writer can report.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowers the soft limit alone. The hard limit stays, so the old value can be put back without
    // special rights.
    limited.rlim_cur = 4096;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
    // The result is kept and examined after the limit is lifted, because the limit holds for the
    // whole process, including any file the test program itself writes.
    const auto written = writeUserPresetFile (file, many);
    ::setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (written.getErrorMessage(), "the file is too large for the disk");
    EXPECT_EQ (file.loadFileAsString(), original);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (StoreFixture, WrittenFileReadsBackExactlyInTheFrameworkTextFormat)
{
    // The factory presets come first in the list and aren't written, so entry i of the file is
    // compared with entry i plus their number. The four that follow try markup characters, a value
    // with no exact decimal form, letters beyond ASCII, a repeated name and a name of 1000
    // characters.
    std::vector<Preset> presets;
    seedFactoryPresets (presets); // skipped by the writer
    presets.push_back (makePreset ("Rain & \"Thunder\" <loud>", 1.0f / 3.0f));
    presets.push_back (makePreset (juce::String::fromUTF8 ("Teich \xc3\xbc\xe2\x97\x8b"), 7.0f));
    presets.push_back (makePreset ("Rain & \"Thunder\" <loud>", 2.0f));
    presets.push_back (makePreset (juce::String::repeatedString ("long ", 200), 0.0f));

    ASSERT_TRUE (writeUserPresetFile (file, presets));
    const auto read = readUserPresetFile (file);
    ASSERT_EQ (read.status, UserPresetFileContents::Status::read);
    ASSERT_EQ (read.presets.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE (read.presets[i] == presets[factoryPresets.size() + i]) << i;

    // Loaded as bytes so that the line endings can be checked as they are on disk.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CORVANE_USER_PRESETS schemaVersion=\"13\">\r\n"))
        << text.substring (0, 120);
    // With every CR LF pair taken out, a line feed that remains would be one written without its
    // carriage return.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_TRUE (text.contains ("lastSyncDivision=\"6\"") && text.contains ("squish=\"2\"") && text.contains ("jumpVol=\""));
    // The nearest float to 7654.3 is 7654.2998046875. Writing all its digits is what lets the
    // value read back exactly.
    EXPECT_TRUE (text.contains ("filterLp=\"7654.2998046875\""));

    // Only the file itself is left in the folder: the temporary file was renamed.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts hidden entries too, which the line before leaves out; the writer's temporary names
    // begin with a dot.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (StoreFixture, AnEmptyListWritesTheRootAlone)
{
    ASSERT_TRUE (writeUserPresetFile (file, {}));
    // Read with the framework's parser and not the store's reader, so that a mistake shared by
    // reader and writer can't hide. Saving an empty list leaves a valid file behind and doesn't
    // delete it.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "CORVANE_USER_PRESETS");
    EXPECT_EQ (xml->getIntAttribute ("schemaVersion"), 13);
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

TEST_F (StoreFixture, AFolderThatCannotBeCreatedIsIgnored)
{
    // A file where the folder should be: nothing can be created beneath it,
    // even for a user whom permissions do not stop.
    temp.file ("Ombrin Plugins").replaceWithText ("in the way");
    EXPECT_FALSE (writeUserPresetFile (file, { makePreset ("P", 1.0f) }));
    EXPECT_FALSE (file.exists());
}

TEST_F (StoreFixture, SaveReplacesByNameIgnoringCaseAndDeletePrefersTheExactEntry)
{
    std::vector<Preset> list { makePreset ("Echo", 1.0f), makePreset ("My Sound", 2.0f), makePreset ("Echo", 3.0f) };

    // Returns the index of the entry it replaced, and the new spelling of the name comes with it.
    // A name not in the list is appended, so the next call returns 3.
    EXPECT_EQ (putUserPreset (list, makePreset ("my sound", 4.0f)), 1);
    EXPECT_EQ (list[1].name, "my sound");
    EXPECT_EQ (putUserPreset (list, makePreset ("New", 5.0f)), 3);
    ASSERT_EQ (list.size(), 4u);

    // Both Echo entries match by name, but the one equal in every value has to go. Matching by
    // name alone would have removed the first and left the one with seed 3.
    removeUserPreset (list, makePreset ("Echo", 3.0f));
    ASSERT_EQ (list.size(), 3u);
    EXPECT_TRUE (list[0] == makePreset ("Echo", 1.0f));

    removeUserPreset (list, makePreset ("MY SOUND", 9.0f)); // changed elsewhere since: matched by name
    // Matches nothing, so the list stays as it is. What remains is the first Echo and New.
    removeUserPreset (list, makePreset ("Gone", 1.0f));
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[1].name, "New");
}
