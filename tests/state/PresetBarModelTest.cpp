#include "StateTestSupport.h"

#include "state/PresetBarModel.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace testsupport;

namespace
{
constexpr int firstUser = factoryPresetCount;

struct BarFixture : ::testing::Test
{
    TempFolder temp;
    juce::File file = temp.file ("Corvane").getChildFile ("UserPresets.xml");
    CorvaneProcessor processor;
    PresetBarModel model { processor, file };

    void writeUserFile (const juce::String& presetElements)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CORVANE_USER_PRESETS schemaVersion=\"13\">"
                              + presetElements + "</CORVANE_USER_PRESETS>");
    }

    juce::StringArray userNamesOnDisk() const
    {
        juce::StringArray names;
        for (const auto& p : readUserPresetFile (file).presets)
            names.add (p.name);
        return names;
    }

    juce::StringArray userNamesInList() const
    {
        juce::StringArray names;
        for (const auto& p : model.getPresets())
            if (! p.isFactory)
                names.add (p.name);
        return names;
    }

    // SAVE as the editor calls it: the field's text and the selected index.
    int save (const juce::String& field, int selected = -1) { return model.saveCurrentAsPreset (field, selected); }
    int saveSelected (int position) { return save (model.menuItemTexts()[position], position); }
};
} // namespace

TEST_F (BarFixture, OpeningSelectsTheCurrentPresetIgnoringCaseFactoryFirst)
{
    EXPECT_EQ (model.loadPresets(), -1);

    writeUserFile ("<PRESET name=\"02 PAPER SLAP\" v0=\"555.0\"/>");
    processor.setCurrentPresetName ("02 PAPER SLAP");
    EXPECT_EQ (model.loadPresets(), 1);
    ASSERT_EQ (model.getPresets().size(), 38u);

    processor.setCurrentPresetName ("01 hello pond");
    const Snapshot before (processor);
    EXPECT_EQ (model.loadPresets(), 0);
    EXPECT_TRUE (Snapshot (processor) == before);
}

TEST_F (BarFixture, MenuItemsCarryAMarkerPerKind)
{
    writeUserFile ("<PRESET name=\"01 HELLO POND\"/>");
    model.loadPresets();
    const auto texts = model.menuItemTexts();
    ASSERT_EQ (texts.size(), 38);
    EXPECT_EQ (texts[0], juce::String::fromUTF8 ("\xe2\x97\x8f 01 HELLO POND"));
    EXPECT_EQ (texts[37], juce::String::fromUTF8 ("\xe2\x97\x8b 01 HELLO POND"));
}

TEST_F (BarFixture, SaveNamesOverwritesAndTrims)
{
    model.loadPresets();

    // A factory preset selected, field untouched: a new USER n after the user presets.
    set (processor, ID::time, 444.0f);
    int position = saveSelected (3);
    EXPECT_EQ (position, firstUser);
    EXPECT_EQ (model.getPresets()[firstUser].name, "USER 1");
    EXPECT_EQ (model.getPresets()[firstUser].values[0], 444.0f);
    EXPECT_EQ (currentPresetName (processor), "USER 1");
    EXPECT_TRUE (model.isUserPreset (position));

    save ("user 2");
    EXPECT_EQ (model.getPresets()[static_cast<size_t> (save (""))].name, "USER 3");

    // Typed text names the preset; a user preset of that name, in any case, is overwritten in place.
    save ("My Sound");
    set (processor, ID::echo, 12.0f);
    position = save ("my sound");
    EXPECT_EQ (position, firstUser + 3);
    EXPECT_EQ (model.getPresets()[static_cast<size_t> (position)].name, "my sound");
    EXPECT_EQ (model.getPresets()[static_cast<size_t> (position)].values[1], 12.0f);

    // The selected user preset, field untouched: overwritten under its own name.
    set (processor, ID::echo, 13.0f);
    EXPECT_EQ (saveSelected (firstUser), firstUser);
    EXPECT_EQ (model.getPresets()[firstUser].values[1], 13.0f);

    // A factory name typed in makes a user preset beside the factory one.
    position = save ("01 HELLO POND");
    EXPECT_FALSE (model.getPresets()[static_cast<size_t> (position)].isFactory);
    EXPECT_TRUE (model.getPresets()[0].isFactory);

    EXPECT_EQ (model.getPresets()[static_cast<size_t> (save ("  Bass  "))].name, "Bass");

    EXPECT_EQ (userNamesInList(), juce::StringArray ({ "USER 1", "user 2", "USER 3", "my sound", "01 HELLO POND", "Bass" }));
    EXPECT_EQ (userNamesOnDisk(), userNamesInList());
}

TEST_F (BarFixture, SaveCapturesTheLiveParameters)
{
    model.loadPresets();
    set (processor, ID::sync, 0.0f);
    processor.lastSyncDivision.exchange (6);
    set (processor, ID::squish, 3.0f);
    set (processor, ID::width, 12.3f);
    set (processor, ID::jumpVol, 45.6f);
    set (processor, ID::filterHp, 250.0f);
    const auto free = model.getPresets()[static_cast<size_t> (save ("Free"))];
    EXPECT_EQ (free.lastSyncDivision, 6);
    EXPECT_EQ (free.squish, 3);
    EXPECT_FLOAT_EQ (free.width, 12.3f);
    EXPECT_FLOAT_EQ (free.jumpVol, 45.6f);
    EXPECT_NEAR (free.filterHp, 250.0f, 0.01f);

    set (processor, ID::sync, 2.0f);
    processor.lastSyncDivision.exchange (6);
    EXPECT_EQ (model.getPresets()[static_cast<size_t> (save ("Synced"))].lastSyncDivision, 2);
}

TEST_F (BarFixture, SteppingWrapsAround)
{
    EXPECT_EQ (model.stepTarget (-1, 1), -1); // nothing loaded yet
    model.loadPresets();
    const int last = static_cast<int> (model.getPresets().size()) - 1;
    EXPECT_EQ (model.stepTarget (-1, 1), 0);
    EXPECT_EQ (model.stepTarget (-1, -1), last);
    EXPECT_EQ (model.stepTarget (last, 1), 0);
    EXPECT_EQ (model.stepTarget (0, -1), last);
    EXPECT_EQ (model.stepTarget (4, 1), 5);
}

TEST_F (BarFixture, DeleteRemovesUserPresetsOnly)
{
    model.loadPresets();
    EXPECT_FALSE (model.deletePreset (0));
    EXPECT_FALSE (model.deletePreset (-1));
    EXPECT_FALSE (model.deletePreset (200));
    EXPECT_EQ (model.getPresets().size(), 37u);

    save ("One");
    save ("Two");
    ASSERT_EQ (currentPresetName (processor), "Two");
    EXPECT_TRUE (model.deletePreset (firstUser));
    EXPECT_EQ (currentPresetName (processor), "");
    EXPECT_EQ (userNamesInList(), juce::StringArray ({ "Two" }));
    EXPECT_EQ (userNamesOnDisk(), juce::StringArray ({ "Two" }));

    EXPECT_TRUE (model.deletePreset (firstUser));
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("schemaVersion"), 13);
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

TEST_F (BarFixture, ApplyingUserPresetsSnapsValuesAndKeepsTheSyncedDivision)
{
    writeUserFile ("<PRESET name=\"Wide\" width=\"150.0\" v6=\"0.0\" lastSyncDivision=\"6\"/>"
                   "<PRESET name=\"Synced\" v6=\"3.0\" lastSyncDivision=\"6\"/>");
    model.loadPresets();

    int squishRefreshes = 0, syncRefreshes = 0;
    model.onSquishApplied = [&] { ++squishRefreshes; };
    model.onSyncApplied = [&] { ++syncRefreshes; };

    model.applyPreset (firstUser);
    EXPECT_FLOAT_EQ (value (processor, ID::width), 100.0f);
    EXPECT_EQ (processor.lastSyncDivision.load(), 6);

    // "sync" already at 3, so no parameter change stores it: the preset's 6
    // must still give way to the synced division.
    set (processor, ID::sync, 3.0f);
    model.applyPreset (firstUser + 1);
    EXPECT_EQ (processor.lastSyncDivision.load(), 3);
    EXPECT_EQ (squishRefreshes, 2);
    EXPECT_EQ (syncRefreshes, 2);

    // Moving a control afterwards keeps the preset current.
    set (processor, ID::echo, 77.0f);
    EXPECT_EQ (currentPresetName (processor), "Synced");
    EXPECT_EQ (model.positionOfCurrentPreset(), firstUser + 1);
}

TEST_F (BarFixture, SetParameterWithGestureIsOneCompleteSnappedGesture)
{
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        int begun = 0, ended = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    } counter;

    auto* time = processor.parameters.getParameter (ID::time);
    time->addListener (&counter);
    model.setParameterWithGesture (ID::time, 95.4f);
    model.setParameterWithGesture (ID::time, std::numeric_limits<float>::quiet_NaN());
    model.setParameterWithGesture ("noSuchParameter", 1.0f);
    time->removeListener (&counter);

    EXPECT_EQ (value (processor, ID::time), 95.0f);
    EXPECT_EQ (counter.begun, 1);
    EXPECT_EQ (counter.ended, 1);
}

// Two windows (two instances) open on the same file: each save or delete is
// applied to what the file holds at that moment, so neither loses the other's.
TEST_F (BarFixture, TwoInstancesSavingInTurnKeepBothPresets)
{
    CorvaneProcessor otherProcessor;
    PresetBarModel other (otherProcessor, file);
    model.loadPresets();
    other.loadPresets();

    save ("From A");
    other.saveCurrentAsPreset ("From B", -1);
    EXPECT_EQ (userNamesOnDisk(), juce::StringArray ({ "From A", "From B" }));

    // Untitled saves in both: the second does not take the first one's number.
    save ("");
    other.saveCurrentAsPreset ("", -1);
    EXPECT_EQ (userNamesOnDisk(), juce::StringArray ({ "From A", "From B", "USER 1", "USER 2" }));

    // A delete in one removes only that preset, and the list shows the file.
    EXPECT_TRUE (model.deletePreset (firstUser)); // "From A"
    EXPECT_EQ (userNamesOnDisk(), juce::StringArray ({ "From B", "USER 1", "USER 2" }));
    EXPECT_EQ (userNamesInList(), userNamesOnDisk());
}

// A file that cannot be read as a preset file yields no user presets, and the
// next save keeps its bytes beside it before writing a new one.
TEST_F (BarFixture, AnUnreadableFileIsKeptBesideTheNewOne)
{
    const char* contents[] = { "<CORVANE_USER_PRESETS><PRESET name=\"Half", // cut short
                               "<corvane_user_presets><PRESET name=\"Lower\"/></corvane_user_presets>" };
    for (const auto* original : contents)
    {
        file.getParentDirectory().deleteRecursively();
        file.getParentDirectory().createDirectory();
        file.replaceWithText (original);

        EXPECT_EQ (model.loadPresets(), -1);
        EXPECT_EQ (model.getPresets().size(), 37u);
        save ("Fresh");

        const auto kept = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "UserPresets.unreadable-*.xml");
        ASSERT_EQ (kept.size(), 1) << original;
        EXPECT_EQ (kept[0].loadFileAsString(), original);
        EXPECT_EQ (userNamesOnDisk(), juce::StringArray ({ "Fresh" }));
    }

    // An empty file holds nothing to keep.
    file.getParentDirectory().deleteRecursively();
    file.getParentDirectory().createDirectory();
    file.create();
    model.loadPresets();
    save ("Fresh");
    auto left = file.getParentDirectory().findChildFiles (juce::File::findFiles, false);
    left.removeFirstMatchingValue (file.getSiblingFile (".UserPresets.xml.lock"));
    EXPECT_EQ (left, juce::Array<juce::File> { file });
}

// A save or delete that cannot write says so, and the list shows the file as
// it is: nothing looks saved that the next window would not find.
TEST_F (BarFixture, AFailedWriteSaysSoAndLeavesTheListAsOnDisk)
{
    const auto folderInTheWay = [this] { file.getParentDirectory().replaceWithText ("a file where the folder should be"); };
    const auto folderAsTheFile = [this] { file.createDirectory(); };
    const auto readOnlyFile = [this]
    {
        writeUserFile ("<PRESET name=\"Old\"/>");
        ::chmod (file.getFullPathName().toRawUTF8(), 0444);
    };
    const struct
    {
        const char* what;
        std::function<void()> make;
        const char* saveFailure;
        juce::StringArray onDisk;
    } cases[] = {
        { "no folder", folderInTheWay, "NOT SAVED: ITS FOLDER CANNOT BE MADE", {} },
        { "a folder", folderAsTheFile, "NOT SAVED: THE FILE IS A FOLDER", {} },
        { "read-only", readOnlyFile, "NOT SAVED: THE FILE IS READ-ONLY", { "Old" } },
    };
    for (const auto& c : cases)
    {
        temp.folder.deleteRecursively();
        temp.folder.createDirectory();
        c.make();
        model.loadPresets();
        processor.setCurrentPresetName ("01 HELLO POND");

        EXPECT_EQ (save ("Kept"), -1) << c.what;
        EXPECT_EQ (model.getFailureMessage(), c.saveFailure) << c.what;
        EXPECT_EQ (userNamesInList(), c.onDisk) << c.what;
        EXPECT_EQ (currentPresetName (processor), "01 HELLO POND") << c.what;

        if (c.onDisk.isEmpty())
            continue;
        EXPECT_FALSE (model.deletePreset (firstUser)) << c.what;
        EXPECT_TRUE (model.getFailureMessage().startsWith ("NOT DELETED: ")) << c.what;
        EXPECT_EQ (userNamesInList(), c.onDisk) << c.what;
        EXPECT_EQ (userNamesOnDisk(), c.onDisk) << c.what;
    }

    // The next save that works clears the message.
    temp.folder.deleteRecursively();
    temp.folder.createDirectory();
    model.loadPresets();
    EXPECT_EQ (save ("Kept"), firstUser);
    EXPECT_EQ (model.getFailureMessage(), "");
}

// A full disk, for real: a tiny file system, where the system lets this
// process mount one.
TEST_F (BarFixture, AFullDiskSaysSoAndKeepsTheFile)
{
    const auto folder = file.getParentDirectory();
    folder.createDirectory();
    if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";

    writeUserFile ("<PRESET name=\"Old\"/>");
    model.loadPresets();
    const auto original = file.loadFileAsString();
    int failedAt = 0;
    for (int i = 1; i <= 100 && failedAt == 0; ++i)
        if (save ("Preset with a long name to fill the disk " + juce::String (i)) < 0)
            failedAt = i;

    const auto onDisk = userNamesOnDisk();
    const auto inList = userNamesInList();
    const auto message = model.getFailureMessage();
    ::umount (folder.getFullPathName().toRawUTF8());

    ASSERT_GT (failedAt, 1);
    EXPECT_EQ (message, "NOT SAVED: THE DISK IS FULL");
    EXPECT_EQ (inList, onDisk);
    EXPECT_EQ (onDisk.size(), failedAt); // "Old" and every save before the one that failed
}

// Text pasted into the field arrives unchecked: bytes that are not strict
// UTF-8 never become a name, and nothing is written.
TEST_F (BarFixture, ANameThatIsNotStrictUtf8IsRefused)
{
    model.loadPresets();
    for (const char* bytes : { "\xc0\x80", "  \xc0\x80" "Bass", "Bass\xe2\x82", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff" })
    {
        EXPECT_EQ (save (juce::String (juce::CharPointer_UTF8 (bytes))), -1) << bytes;
        EXPECT_EQ (model.getFailureMessage(), "NOT SAVED: THE NAME IS NOT VALID TEXT") << bytes;
    }
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (model.getPresets().size(), 37u);
    EXPECT_EQ (currentPresetName (processor), "");
}
