/*
 * Checks how the processor writes its state into a blob and what it takes back from one. Tests
 * that need a recognisable starting point load it with non-default values, then either save and
 * restore into another instance, or feed in a hand-made blob and compare the result with expected
 * values or with a snapshot taken before. The hand-made blobs follow the container the round-trip
 * test spells out: magic number, length, text. Unusable input must leave the processor as it was,
 * while usable input with gaps or bad values is repaired one parameter at a time. The last test
 * runs thousands of generated blobs against these same rules.
 */
#include "StateTestSupport.h"

#include "state/SafeXml.h"

#include <gtest/gtest.h>

#include <random>

using namespace testsupport;

namespace
{
// Non-default values for all nineteen parameters, each on its parameter's grid.
struct ParameterValue
{
    const char* id;
    // In the parameter's own units, not normalised: 437 for the time, -7.3 for the output.
    float value;
};
// The sync entry stays at 0 on purpose: on a division, a save would write that division and hide
// the remembered one that setNonDefaults stores.
constexpr ParameterValue nonDefaults[] = {
    { ID::time, 437.0f },   { ID::echo, 63.4f },      { ID::mix, 41.7f },       { ID::pingPong, 1.0f },
    { ID::memory, 12.3f },  { ID::burn, 77.7f },      { ID::sync, 0.0f },       { ID::glideDown, 1.0f },
    { ID::glideUp, 1.0f },  { ID::glideDown2, 1.0f }, { ID::glideDown3, 1.0f }, { ID::glideUp2, 1.0f },
    { ID::glideUp3, 1.0f }, { ID::output, -7.3f },    { ID::filterHp, 345.6f }, { ID::filterLp, 6543.2f },
    { ID::width, 88.8f },   { ID::squish, 2.0f },     { ID::jumpVol, 37.5f },
};

void setNonDefaults (CorvaneProcessor& processor)
{
    for (const auto& p : nonDefaults)
        set (processor, p.id, p.value);
    // Comes after the parameters so that nothing done while they are set can replace it. 7 differs
    // from the 5 a fresh processor saves, so a lost division shows up.
    processor.lastSyncDivision.exchange (7);
    processor.setCurrentPresetName ("Pond At Night");
}

juce::MemoryBlock saveState (CorvaneProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// Skips the 8 header bytes and leaves out the closing zero: a blob of 509 bytes holds 500 bytes of
// text. The blob must be a complete one of at least 9 bytes, as getStateInformation writes it.
juce::String stateXmlText (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, static_cast<int> (blob.getSize()) - 9);
}
} // namespace

TEST (PluginState, RoundTripRestoresEveryValueTheDivisionAndThePresetName)
{
    CorvaneProcessor original;
    setNonDefaults (original);
    const auto blob = saveState (original);

    // The container: magic "VC2!", the text length, one line of XML, a zero byte.
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    // Read as little-endian, so the bytes in memory are 56 43 32 21, the characters of the magic
    // in order.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<juce::uint32> (blob.getSize() - 9));
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);
    const auto text = stateXmlText (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.contains ("<CORVANE ")) << text;
    EXPECT_TRUE (text.contains ("schemaVersion=\"13\""));
    EXPECT_TRUE (text.contains ("lastSyncDivision=\"7\""));
    // The text carries the value in the parameter's own units, not the normalised one.
    EXPECT_TRUE (text.contains ("value=\"437.0\""));

    CorvaneProcessor restored;
    restore (restored, blob);
    // Compared with what the original instance reports instead of the table, so any rounding when
    // the values were first set does not count as a loss.
    for (const auto& p : nonDefaults)
        EXPECT_FLOAT_EQ (value (restored, p.id), value (original, p.id)) << p.id;
    EXPECT_EQ (restored.lastSyncDivision.load(), 7);
    EXPECT_EQ (currentPresetName (restored), "Pond At Night");

    // The original was left remembering 7. Once sync stands on 6, the restored instance must
    // remember 6.
    set (original, ID::sync, 6.0f);
    CorvaneProcessor synced;
    restore (synced, saveState (original));
    EXPECT_EQ (value (synced, ID::sync), 6.0f);
    EXPECT_EQ (synced.lastSyncDivision.load(), 6);
}

TEST (PluginState, SavingWritesTheSyncedDivisionOrTheRememberedOne)
{
    CorvaneProcessor fresh;
    EXPECT_TRUE (stateXmlText (saveState (fresh)).contains ("lastSyncDivision=\"5\""));

    CorvaneProcessor synced;
    set (synced, ID::sync, 3.0f);
    // Set after sync so that the two disagree, 3 against 6. The save has to prefer the active
    // division.
    synced.lastSyncDivision.exchange (6);
    EXPECT_TRUE (stateXmlText (saveState (synced)).contains ("lastSyncDivision=\"3\""));
}

TEST (PluginState, BlobsThatFailTheChecksChangeNothing)
{
    CorvaneProcessor source;
    const auto valid = saveState (source);
    // Copies the valid blob and replaces only its length field, so a refusal can come from nothing
    // else.
    auto withLength = [&] (juce::int32 length) {
        auto blob = valid;
        auto* field = static_cast<juce::uint8*> (blob.getData()) + 4;
        // Writes the lowest byte first. The cast to unsigned keeps the shift well defined for
        // negative lengths: -5 becomes fb ff ff ff.
        for (int i = 0; i < 4; ++i)
            field[i] = static_cast<juce::uint8> ((static_cast<juce::uint32> (length) >> (8 * i)) & 0xff);
        return blob;
    };
    auto withByte = [&] (size_t index, juce::uint8 byte) {
        auto blob = valid;
        static_cast<juce::uint8*> (blob.getData())[index] = byte;
        return blob;
    };

    // Used once unclosed and once with matching end tags. The second form is well-formed with an
    // accepted root name, so only its depth can be the reason to refuse it.
    const auto nested = juce::String::repeatedString ("<CORVANE>", 100000);

    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
    } cases[] = {
        { "empty", {} },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", withByte (0, 0x57) },
        { "length 0", withLength (0) },
        { "negative length", withLength (-5) },
        { "malformed XML", blobFromText ("<?xml version=\"1.0\"?><CORVANE schemaVersion=\"13\"><PARAM id=\"time\" value=\"100\"/>") },
        { "text that is not XML", blobFromText ("CORVANE") },
        { "other root", blobFromText ("<OTHER><PARAM id=\"time\" value=\"100\"/></OTHER>") },
        { "root of a prefix", blobFromText ("<CORVANEX><PARAM id=\"time\" value=\"100\"/></CORVANEX>") },
        { "100000 unclosed elements", blobFromText (nested) },
        // The framework's parser would not return from either of these.
        { "100000 nested elements", blobFromText (nested + juce::String::repeatedString ("</CORVANE>", 100000)) },
        { "self-referencing entity", blobFromText ("<!DOCTYPE CORVANE [<!ENTITY a \"&a;&a;&a;&a;\">]>"
                                                   "<CORVANE><PARAM id=\"time\" value=\"&a;\"/></CORVANE>") },
        { "processing instruction before text", blobFromText ("<CORVANE><?x?>t<PARAM id=\"time\" value=\"100\"/></CORVANE>") },
        // "<?>" opens an instruction without closing it, so the first root
        // lies inside one and the second holds the instruction above.
        { "instruction hiding a root", blobFromText ("<?><CORVANE/>?><CORVANE><?x?>t<PARAM id=\"time\" value=\"100\"/></CORVANE>") },
    };

    // Each case gets its own processor, so a blob that did change something cannot disturb the
    // next case. Many of the texts carry a time of 100 while the processor holds 437, which gives
    // a wrongly accepted blob something to change.
    for (const auto& c : cases)
    {
        CorvaneProcessor processor;
        setNonDefaults (processor);
        const Snapshot before (processor);
        restore (processor, c.blob);
        EXPECT_TRUE (Snapshot (processor) == before) << c.name;
    }

    CorvaneProcessor processor;
    setNonDefaults (processor);
    const Snapshot before (processor);
    // Called directly because a null pointer with a size above zero cannot be passed on as a
    // MemoryBlock. The size alone would get past a check for short data.
    processor.setStateInformation (nullptr, 100);
    EXPECT_TRUE (Snapshot (processor) == before) << "null data";
}

TEST (PluginState, ALengthPastTheEndUsesTheBytesPresent)
{
    CorvaneProcessor source;
    setNonDefaults (source);
    auto blob = saveState (source);
    // Drop the closing zero byte as well: the text still ends where the data does.
    blob.setSize (blob.getSize() - 1);
    // Taken after setSize, since resizing may move the block's storage and leave an earlier
    // pointer dangling.
    auto* field = static_cast<juce::uint8*> (blob.getData()) + 4;
    // Together the four bytes give 0x7fffffff, the largest positive length, so the check for zero
    // or negative lengths does not catch it and the limit to the data present has to.
    field[0] = field[1] = field[2] = 0xff;
    field[3] = 0x7f;

    CorvaneProcessor restored;
    restore (restored, blob);
    EXPECT_FLOAT_EQ (value (restored, ID::time), 437.0f);
    EXPECT_EQ (currentPresetName (restored), "Pond At Night");
}

// Bytes that are not valid UTF-8 make the whole text unusable, wherever they
// stand: a lead byte without its continuation bytes once made the depth check
// step over the text's terminator. Valid characters of every length still load.
TEST (PluginState, TextThatIsNotUtf8IsUnusable)
{
    // Puts the bytes behind a correct header unchanged and adds no closing zero, so a decoder that
    // trusts a lead byte would run past the end of the data.
    auto blobFromBytes = [] (const std::string& text) {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.size()));
        out.write (text.data(), text.size());
        return out.getMemoryBlock();
    };

    const struct
    {
        const char* name;
        // Except for the first, whose root is never closed, these are complete documents with the
        // right root, so the bad bytes are the only reason to refuse them. For example, ed a0 80
        // would decode to U+D800 and f4 90 80 80 to U+110000.
        std::string text;
    } cases[] = {
        { "lead byte at the end of the data", "<CORVANE a=\"1\">\xe2" },
        { "lead byte before the closing tag", "<CORVANE a=\"1\">\xe2</CORVANE>" },
        { "character cut short in an attribute", "<CORVANE currentPresetName=\"\xf0\x9d\x84\"/>" },
        { "continuation byte alone", "<CORVANE currentPresetName=\"\x84\"/>" },
        { "overlong slash", "<CORVANE currentPresetName=\"\xc0\xaf\"/>" },
        { "surrogate", "<CORVANE currentPresetName=\"\xed\xa0\x80\"/>" },
        { "past U+10FFFF", "<CORVANE currentPresetName=\"\xf4\x90\x80\x80\"/>" },
        { "byte 0xff", "<CORVANE currentPresetName=\"\xff\"/>" },
    };
    for (const auto& c : cases)
    {
        CorvaneProcessor processor;
        setNonDefaults (processor);
        const Snapshot before (processor);
        restore (processor, blobFromBytes (c.text));
        EXPECT_TRUE (Snapshot (processor) == before) << c.name;

        // The same bytes as a String, without the container: the parser has to refuse them by
        // itself and not rely on the blob's reader having checked them.
        const juce::String raw (juce::CharPointer_UTF8 (c.text.data()), juce::CharPointer_UTF8 (c.text.data() + c.text.size()));
        EXPECT_EQ (safexml::parse (raw), nullptr) << c.name << " as text";
    }

    CorvaneProcessor processor;
    // Holds characters of two, three and four bytes. A hexadecimal escape runs on through every
    // hex digit that follows, so the text after each one must begin with something else, as the
    // "t" and the spaces do here.
    restore (processor, blobFromBytes ("<CORVANE currentPresetName=\"\xc3\x89tang \xe2\x98\x82 \xf0\x9d\x84\x9e\"/>"));
    EXPECT_EQ (currentPresetName (processor), juce::String (juce::CharPointer_UTF8 ("\xc3\x89tang \xe2\x98\x82 \xf0\x9d\x84\x9e")));
}

// A host may set a switch or a choice to any normalised value. What the host
// then reads back, before and after a save, a scramble and a restore, must be
// what the state stores: 0 or 1 for a switch (on from 0.5), a step for a choice.
TEST (PluginState, StepParametersReportTheValueTheyMeanAcrossSaveAndRestore)
{
    const struct
    {
        const char* id;
        // Both are normalised. Sync has steps 0 to 8, so 0.33 * 8 = 2.64 means step 3, or 3/8;
        // squish has steps 0 to 3, so 0.7 * 3 = 2.1 means step 2, or 2/3.
        float hostValue, meant;
    } cases[] = {
        { ID::pingPong, 0.218f, 0.0f },  { ID::glideDown, 0.87f, 1.0f },  { ID::glideUp, 0.5f, 1.0f },
        { ID::glideDown2, 0.499f, 0.0f }, { ID::glideDown3, 0.668f, 1.0f }, { ID::glideUp2, 0.01f, 0.0f },
        { ID::glideUp3, 0.99f, 1.0f },   { ID::sync, 0.33f, 3.0f / 8.0f }, { ID::squish, 0.7f, 2.0f / 3.0f },
    };

    CorvaneProcessor processor;
    auto parameter = [&] (const char* id) { return processor.parameters.getParameter (id); };
    auto expectMeant = [&] (const char* when) {
        for (const auto& c : cases)
        {
            // Exact equality is intended: the parameter must report the step itself, not the raw
            // value the host sent. The next check asks the same of the value in the parameter's
            // own units.
            EXPECT_EQ (parameter (c.id)->getValue(), c.meant) << c.id << " " << when;
            EXPECT_EQ (value (processor, c.id), parameter (c.id)->convertFrom0to1 (c.meant)) << c.id << " " << when;
        }
    };

    for (const auto& c : cases)
        parameter (c.id)->setValueNotifyingHost (c.hostValue);
    expectMeant ("as set");

    // Scrambled to the other meaning, and to another value of the same
    // meaning, which the restore has no reason to touch.
    const auto saved = saveState (processor);
    for (const bool flip : { true, false })
    {
        for (const auto& c : cases)
        {
            // With flip, a host value of 0.87 becomes 0.1 and 0.218 becomes 0.9; without it they
            // become 0.6 and 0.4. The choices fit the same pattern: sync at 0.4 * 8 = 3.2 is still
            // step 3 and squish at 0.6 * 3 = 1.8 is still step 2, while 0.9 and 0.1 move them to
            // steps 7 and 0.
            const bool high = (c.hostValue >= 0.5f) != flip;
            parameter (c.id)->setValueNotifyingHost (flip ? (high ? 0.9f : 0.1f) : (high ? 0.6f : 0.4f));
        }
        restore (processor, saved);
        expectMeant (flip ? "after a restore over the other meaning" : "after a restore over the same meaning");
    }
}

TEST (PluginState, LowerCaseRootIsAcceptedAndSavedBackAsCorvane)
{
    CorvaneProcessor processor;
    restoreText (processor, "<corvane schemaVersion=\"13\"><PARAM id=\"time\" value=\"512.0\"/></corvane>");
    EXPECT_FLOAT_EQ (value (processor, ID::time), 512.0f);
    // Looks at the live tree's type, because that becomes the root's tag when the tree is written
    // as XML. The lower-case name must not be carried over from the blob.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "CORVANE");
}

TEST (PluginState, BurnOfStatesOlderThanVersion8IsASwitch)
{
    const struct
    {
        // Starts with a space because it is pasted directly behind the tag name; without it the
        // root would get another name.
        const char* versionAttribute;
        const char* burn;
        // Before version 8 anything above 0.5 means fully on, and 0.5 itself is still off. From
        // version 8 the number is taken as it stands, so 0.6 stays 0.6.
        float expected;
    } cases[] = {
        { " schemaVersion=\"7\"", "0.6", 100.0f },
        { " schemaVersion=\"7\"", "0.5", 0.0f },
        { " schemaVersion=\"8\"", "0.6", 0.6f },
        { " schemaVersion=\"13\"", "42.0", 42.0f },
        { "", "0.6", 100.0f },                     // no version: 0
        { " schemaVersion=\"new\"", "0.6", 100.0f }, // not a number: 0
    };
    for (const auto& c : cases)
    {
        CorvaneProcessor processor;
        restoreText (processor, juce::String ("<CORVANE") + c.versionAttribute + "><PARAM id=\"burn\" value=\"" + c.burn
                                    + "\"/></CORVANE>");
        EXPECT_NEAR (value (processor, ID::burn), c.expected, 0.05f) << c.versionAttribute << " burn " << c.burn;
    }
}

TEST (PluginState, RootWithoutChildrenFillsInTheAddedParametersOnly)
{
    CorvaneProcessor processor;
    setNonDefaults (processor);
    // The non-default set leaves sync at 0, which is also the value expected after the restore.
    // Moving it to 4 first makes the reset visible.
    set (processor, ID::sync, 4.0f);
    restoreText (processor, "<CORVANE/>");

    for (const auto* id : { ID::memory, ID::burn, ID::sync, ID::glideDown, ID::glideUp, ID::glideDown2, ID::glideDown3,
                            ID::glideUp2, ID::glideUp3, ID::output, ID::squish })
        EXPECT_EQ (value (processor, id), 0.0f) << id;
    EXPECT_FLOAT_EQ (value (processor, ID::width), 50.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::jumpVol), 100.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::filterHp), 20.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::filterLp), 20000.0f);

    // Parameters older than any schema keep what they had.
    EXPECT_FLOAT_EQ (value (processor, ID::time), 437.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::echo), 63.4f);
    EXPECT_FLOAT_EQ (value (processor, ID::mix), 41.7f);
    EXPECT_EQ (value (processor, ID::pingPong), 1.0f);

    // Missing attributes do not keep the old values: the division goes back to 5 and the name
    // becomes empty.
    EXPECT_EQ (processor.lastSyncDivision.load(), 5);
    EXPECT_EQ (currentPresetName (processor), "");
}

TEST (PluginState, LastSyncDivisionIsReadAndLimited)
{
    const struct
    {
        // Only a missing attribute gives 5. One that is present is limited to 1 to 8, and text
        // that is no number counts as 0, which the limit raises to 1.
        const char* attribute;
        const char* sync;
        int expected;
    } cases[] = { { "", "0.0", 5 }, { " lastSyncDivision=\"0\"", "0.0", 1 }, { " lastSyncDivision=\"12\"", "0.0", 8 },
                  { " lastSyncDivision=\"3\"", "0.0", 3 }, { " lastSyncDivision=\"soon\"", "0.0", 1 },
                  // A state synced on a division returns to that division.
                  { " lastSyncDivision=\"6\"", "2.0", 2 } };
    for (const auto& c : cases)
    {
        CorvaneProcessor processor;
        // 7 is not among the expected results, so a restore that left the division alone would
        // fail every case.
        processor.lastSyncDivision.exchange (7);
        restoreText (processor, juce::String ("<CORVANE schemaVersion=\"13\"") + c.attribute
                                    + "><PARAM id=\"sync\" value=\"" + c.sync + "\"/></CORVANE>");
        EXPECT_EQ (processor.lastSyncDivision.load(), c.expected) << c.attribute;
    }
}

TEST (PluginState, AValueThatIsNotAFiniteNumberGivesTheDefault)
{
    CorvaneProcessor processor;
    setNonDefaults (processor);
    restoreText (processor, "<CORVANE schemaVersion=\"13\"><PARAM id=\"time\" value=\"nan\"/>"
                            "<PARAM id=\"echo\" value=\"-inf\"/><PARAM id=\"mix\" value=\"12.5\"/>"
                            // The framework's own reading of these exponents overflows.
                            "<PARAM id=\"burn\" value=\"1e3955555555555555555\"/>"
                            "<PARAM id=\"memory\" value=\"4e-0000000000001\"/></CORVANE>");
    // The default replaces the earlier 437; a bad value neither keeps the old one nor stops the
    // parameters after it from loading, as the mix shows.
    EXPECT_FLOAT_EQ (value (processor, ID::time), 300.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::echo), 50.0f);
    EXPECT_FLOAT_EQ (value (processor, ID::mix), 12.5f);
    EXPECT_FLOAT_EQ (value (processor, ID::burn), 0.0f);
    // Despite its long row of zeros the exponent is just -1, so this is an ordinary 0.4 and must
    // not be treated as out of range.
    EXPECT_FLOAT_EQ (value (processor, ID::memory), 0.4f);
}

// Random and mutated blobs: nothing crashes, the processor's invariants hold,
// and a blob whose container, XML or root is unusable changes nothing.
TEST (PluginState, RandomAndMutatedBlobsNeverCrashOrChangeStateWhenUnusable)
{
    CorvaneProcessor processor;
    setNonDefaults (processor);
    const auto baseline = saveState (processor);
    // The fixed seed repeats the same sequence on each run, so with the same standard library a
    // reported round number can be reproduced. Adding or removing a draw changes every later blob.
    std::mt19937 random (20240611u);
    // Both ends are included, and low must not exceed high.
    auto uniform = [&] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };

    // The checks, restated independently of the code under test.
    auto usable = [] (const juce::MemoryBlock& blob) {
        const auto size = static_cast<int> (blob.getSize());
        const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
        if (size <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356u)
            return false;
        const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
        if (length <= 0)
            return false;
        // A declared length beyond the data is cut to what is present, as in the test for overlong
        // lengths. Only the UTF-8 conversion comes from SafeXml.h.
        const auto text = safexml::textFromUtf8 (bytes + 8, static_cast<size_t> (std::min (static_cast<int> (length), size - 8)));
        // Uses the framework's parser where the processor's input would call for the stricter one.
        // This is enough because the verdict is used in one direction: an unusable blob must
        // change nothing, while a usable one may or may not.
        const auto xml = juce::parseXML (text);
        return xml != nullptr && xml->getTagName().equalsIgnoreCase ("CORVANE");
    };

    // Pieces that break or reopen markup, halves of UTF-8 characters, and 1e39, which is more than
    // a float can hold and so puts the check for finite values to work.
    const char* fragments[] = { "<", ">", "/>", "</CORVANE>", "<PARAM id=\"burn\" value=\"1e39\"/>", "\"", "&", "&amp;",
                                "<!--", "-->", "<![CDATA[", "schemaVersion=\"2\"", "\xff\xfe", "\xe2\x82", "=" };

    int unusable = 0;
    for (int round = 0; round < 6000; ++round)
    {
        juce::MemoryBlock blob;
        // Every third round, 2000 in all, starts from random bytes; the others damage the valid
        // baseline.
        if (round % 3 == 0)
        {
            // Random bytes, often behind a valid magic number and length.
            blob.setSize (static_cast<size_t> (uniform (0, 80)));
            for (size_t i = 0; i < blob.getSize(); ++i)
                static_cast<juce::uint8*> (blob.getData())[i] = static_cast<juce::uint8> (uniform (0, 255));
            if (blob.getSize() >= 8 && uniform (0, 1) == 1)
            {
                auto* bytes = static_cast<juce::uint8*> (blob.getData());
                bytes[0] = 0x56; bytes[1] = 0x43; bytes[2] = 0x32; bytes[3] = 0x21;
                // One byte is enough: the blob has at most 80 bytes, so the text has at most 72
                // and the upper three length bytes are zero.
                bytes[4] = static_cast<juce::uint8> (blob.getSize() - 8);
                bytes[5] = bytes[6] = bytes[7] = 0;
            }
        }
        else
        {
            blob = baseline;
            auto* bytes = static_cast<juce::uint8*> (blob.getData());
            switch (uniform (0, 4))
            {
                case 0: // a few bytes changed anywhere
                    for (int n = uniform (1, 4); --n >= 0;)
                        bytes[uniform (0, static_cast<int> (blob.getSize()) - 1)] = static_cast<juce::uint8> (uniform (0, 255));
                    break;
                case 1: // cut short
                    // Removes at least one byte. Losing only the closing zero leaves the text
                    // whole, so a cut blob is not always unusable.
                    blob.setSize (static_cast<size_t> (uniform (0, static_cast<int> (blob.getSize()) - 1)));
                    break;
                case 2: // any length field
                    for (int i = 4; i < 8; ++i)
                        bytes[i] = static_cast<juce::uint8> (uniform (0, 255));
                    break;
                default: // a fragment of XML or UTF-8 dropped into the text
                {
                    const auto* fragment = fragments[uniform (0, static_cast<int> (std::size (fragments)) - 1)];
                    // Lands behind the header and at the latest in front of the closing zero. The
                    // length field is not adjusted, so a fragment of 8 bytes also pushes the last
                    // 8 bytes of the text out of the declared length.
                    const auto at = static_cast<size_t> (uniform (8, static_cast<int> (blob.getSize()) - 1));
                    blob.insert (fragment, std::strlen (fragment), at);
                    break;
                }
            }
        }

        // Taken anew each round because the one processor lives through all of them.
        const Snapshot before (processor);
        restore (processor, blob);
        for (const auto* id : ID::all)
            ASSERT_TRUE (std::isfinite (value (processor, id))) << id << " in round " << round;
        ASSERT_GE (processor.lastSyncDivision.load(), 1);
        ASSERT_LE (processor.lastSyncDivision.load(), 8);

        if (! usable (blob))
        {
            ++unusable;
            ASSERT_TRUE (Snapshot (processor) == before) << "round " << round;
        }
        else if (! (Snapshot (processor) == before))
        {
            // Brings back the non-default values, so that the next unusable blob is again tested
            // against a state it could visibly damage.
            restore (processor, baseline);
        }
    }
    std::cout << "[ fuzz     ] 6000 blobs, " << unusable << " unusable\n";
    // Guards the test itself: if the generator drifted towards readable blobs, the check that
    // nothing changed would hardly run and still pass.
    EXPECT_GT (unusable, 1000);
}
