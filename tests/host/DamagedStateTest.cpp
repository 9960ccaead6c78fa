// What a host hands the built plug-in at its boundary, damaged: VST3
// component states, LV2 state texts and VST3 parameter texts, through the
// module's own entry points (Lv2Direct.h, Vst3Direct.h). Nothing crashes or
// hangs, and what is refused changes nothing.

#include "BuildPaths.h"
#include "Lv2Direct.h"
#include "Vst3Direct.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <numeric>

namespace
{
using Bytes = std::vector<char>;
using Steinberg::kResultFalse;
using Steinberg::kResultTrue;

// One key serves both directions: restoreText stores the text under it, and textOfState looks it
// up in what save() returns.
const std::string lv2StateKey = std::string (VARNELLE_LV2_URI) + ":StateString";
constexpr const char trailerMagic[] = "JUCEPrivateData";
// 15 characters; sizeof also counts the closing zero byte, which the trailer in a state does not
// carry.
constexpr size_t magicSize = sizeof (trailerMagic) - 1;

// ASSERT_TRUE returns from a void function, so it cannot be used here. A failed load is reported
// and the object still returned, so each caller must assert isLoaded() before going on.
std::unique_ptr<direct::Vst3Plugin> loadVst3()
{
    auto plugin = std::make_unique<direct::Vst3Plugin> (std::string (VARNELLE_BUILT_BUNDLE) + "/Contents/x86_64-linux/Varnelle.so");
    EXPECT_TRUE (plugin->isLoaded()) << direct::Vst3Plugin::loadError();
    return plugin;
}

std::unique_ptr<direct::Lv2Plugin> loadLv2()
{
    const std::string bundle = VARNELLE_BUILT_LV2_BUNDLE;
    // The bundle path goes in with a closing slash, unlike the path used to build the library's
    // file name.
    auto plugin = std::make_unique<direct::Lv2Plugin> (bundle + "/libVarnelle.so", bundle + "/");
    EXPECT_TRUE (plugin->isLoaded());
    return plugin;
}

// A state away from the defaults: TIME, REPEATS, BURN, PING PONG, the HIGH PASS.
Bytes nonDefaultVst3State (direct::Vst3Plugin& plugin)
{
    // Values are normalised: 0.66 for TIME is 80 + 0.66 * 720 = 555.2 ms, and 1.0 turns the PING
    // PONG switch on.
    for (const auto& [index, value] : { std::pair { 0, 0.66 }, { 1, 0.8 }, { 5, 0.4 }, { 3, 1.0 }, { 14, 0.3 } })
        plugin.setNormalized (index, value);
    return plugin.getState();
}

// The size of the framework's private value tree, from its trailer.
size_t privateSizeOf (const Bytes& state)
{
    // The size is the 8 little-endian bytes right before the trailer's text, so it starts 15 + 8 =
    // 23 bytes before the end. The state must end in a complete trailer; without one the number
    // read is meaningless.
    return static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (state.data() + state.size() - magicSize - 8));
}

// The plug-in's own container at the start of a VST3 state.
Bytes containerOf (const Bytes& state)
{
    // From the end backwards this drops the text (15), the size (8), the private tree and the 8
    // zero bytes before it. With a private tree of 20 bytes, 51 bytes go.
    return { state.begin(), state.end() - static_cast<long> (magicSize + 8 + privateSizeOf (state) + 8) };
}

// The container followed by the framework's trailer around these private bytes.
Bytes withPrivateData (const Bytes& container, const Bytes& privateData)
{
    // The inverse of containerOf: a state's container and its own private bytes give the same
    // state again. The size written is the true one, so a case built here is damaged in its
    // private bytes and not in its framing.
    Bytes state = container;
    state.insert (state.end(), 8, 0);
    state.insert (state.end(), privateData.begin(), privateData.end());
    char size[8];
    const auto length = static_cast<juce::uint64> (privateData.size());
    // Lowest byte first, as privateSizeOf reads it: 300 is 0x12c and gives 0x2c, 0x01 and six zero
    // bytes.
    for (int i = 0; i < 8; ++i)
        size[i] = static_cast<char> ((length >> (8 * i)) & 0xff);
    state.insert (state.end(), size, size + 8);
    state.insert (state.end(), trailerMagic, trailerMagic + magicSize);
    return state;
}

// A private tree whose children nest this deep: each level a type name, no
// properties and one child.
Bytes deeplyNestedTree (int depth)
{
    // Per level: the name "a" with its zero byte, a 0 for no properties, then 1, 1 for a count
    // held in one byte with the value 1. Nothing closes a level, so one childless leaf ends the
    // tree. A depth of 200,000 takes 1,000,004 bytes.
    Bytes tree;
    for (int level = 0; level < depth; ++level)
        tree.insert (tree.end(), { 'a', 0, 0, 1, 1 });
    tree.insert (tree.end(), { 'a', 0, 0, 0 });
    return tree;
}

// A private tree claiming 2^31 - 1 properties and holding none.
Bytes treeClaimingMaxProperties()
{
    // The + 1 takes the closing zero byte along, which ends the text as the tree's type name.
    Bytes tree (trailerMagic, trailerMagic + magicSize + 1);
    // A count is its number of bytes, then those bytes lowest first: 4, then ff ff ff 7f, is
    // 0x7fffffff. The tree ends there, 21 bytes long in all.
    tree.insert (tree.end(), { 4, char (0xff), char (0xff), char (0xff), 0x7f });
    return tree;
}

std::string lv2TextOf (const Bytes& container)
{
    // The framework's own form of base64: the byte count in decimal, a '.', then the characters.
    // The LV2 cases damage each of these parts.
    juce::MemoryBlock block (container.data(), container.size());
    return block.toBase64Encoding().toStdString();
}

std::string textOfState (direct::Lv2Plugin& plugin)
{
    // Kept in a local because bytes below refers into it.
    auto values = plugin.save();
    const auto& bytes = values[lv2StateKey].bytes;
    return { bytes.begin(), bytes.end() };
}

// The steady clock does not jump when the system time is set, so a slow restore cannot be hidden
// or invented by it.
double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// Restores every copy of good with one bit flipped, one at a time. Each is
// restored or refused; a refused one leaves the state as it was before.
// Returns, per byte, how many of its eight flips were refused.
template <typename Restore, typename Save>
std::vector<int> flipEveryBit (const Bytes& good, Restore restore, Save save, const char* format)
{
    std::vector<int> refused (good.size(), 0);
    double slowestMs = 0.0;
    // What a refused flip must leave in place. The plug-in is not set back to good between flips,
    // so this follows each accepted one.
    auto current = save();
    for (size_t i = 0; i < good.size(); ++i)
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            // A fresh copy each time, so that flips do not add up.
            auto damaged = good;
            // Toggles one bit: bit 5 turns 'B' (0x42) into 'b' (0x62).
            damaged[i] = static_cast<char> (damaged[i] ^ (1 << bit));

            const auto start = std::chrono::steady_clock::now();
            const bool restored = restore (damaged);
            // The time covers the restore alone, not the save after it. It is printed for the
            // reader and no limit is checked.
            slowestMs = std::max (slowestMs, millisecondsSince (start));

            auto after = save();
            if (restored)
            {
                // An accepted flip may have changed the state, so later refusals are measured
                // against this one.
                current = std::move (after);
                continue;
            }
            ++refused[i];
            EXPECT_EQ (after, current) << format << ": byte " << i << " bit " << bit << " flipped was refused but changed the state";
        }
    }
    std::cout << format << ": " << good.size() * 8 << " single-bit flips, "
              << std::accumulate (refused.begin(), refused.end(), 0) << " refused, slowest restore " << slowestMs << " ms\n";
    return refused;
}
} // namespace

TEST (DamagedState, Vst3EveryBitFlippedIsRestoredOrRefusedAndTheTrailersFramingIsRefused)
{
    auto plugin = loadVst3();
    ASSERT_TRUE (plugin->isLoaded());
    const auto good = nonDefaultVst3State (*plugin);
    // The zero bytes, the size and the text take 8 + 8 + 15 = 31 bytes. A longer state keeps the
    // subtractions from its end below from wrapping around.
    ASSERT_GT (good.size(), magicSize + 16);
    ASSERT_EQ (plugin->setState (good.data(), good.size()), kResultTrue);

    const auto refused = flipEveryBit (
        good, [&] (const Bytes& state) { return plugin->setState (state.data(), state.size()) == kResultTrue; },
        [&] { return plugin->getState(); }, "VST3");

    // The framework trusts the zero bytes before its private tree, the
    // tree's size and the text after it; the tree's own bytes may change
    // into another valid tree ("Bypass" into "bypass").
    const size_t paddingStart = containerOf (good).size();
    for (size_t i = 0; i < good.size(); ++i)
    {
        // Two ranges: the 8 zero bytes, and the last 23 bytes with size and text. In a state of
        // 1000 bytes with a private tree of 20 they are bytes 949 to 956 and 977 to 999; the tree
        // between them, 957 to 976, is left out.
        const bool framing = (i >= paddingStart && i < paddingStart + 8) || i >= good.size() - magicSize - 8;
        if (framing)
        {
            EXPECT_EQ (refused[i], 8) << "byte " << i;
        }
    }
}

TEST (DamagedState, Lv2EveryBitFlippedIsRestoredOrRefused)
{
    auto vst3 = loadVst3();
    auto plugin = loadLv2();
    ASSERT_TRUE (vst3->isLoaded() && plugin->isLoaded());
    // The LV2 text encodes the same container without the VST3 trailer, so the VST3 instance
    // supplies the state away from the defaults.
    const auto text = lv2TextOf (containerOf (nonDefaultVst3State (*vst3)));
    ASSERT_EQ (plugin->restoreText (lv2StateKey, text.c_str(), text.size() + 1), LV2_STATE_SUCCESS);
    // Read back from the plug-in, so the flips start from the exact bytes it writes itself.
    const auto saved = textOfState (*plugin);
    const Bytes good (saved.begin(), saved.end());

    const auto refused = flipEveryBit (
        good,
        [&] (const Bytes& state) { return plugin->restoreText (lv2StateKey, state.data(), state.size()) == LV2_STATE_SUCCESS; },
        [&] { return textOfState (*plugin); }, "LV2");

    // The framework sizes a block from the number before the '.'.
    for (size_t i = 0; i < good.size() && good[i] != '.'; ++i)
        EXPECT_EQ (refused[i], 8) << "size digit " << i;
}

TEST (DamagedState, Vst3NamedDamageIsRefusedAndChangesNothing)
{
    auto plugin = loadVst3();
    ASSERT_TRUE (plugin->isLoaded());
    const auto good = nonDefaultVst3State (*plugin);
    const auto container = containerOf (good);
    // The private tree alone: it ends where the 8 size bytes begin.
    const Bytes genuinePrivate (good.end() - static_cast<long> (magicSize + 8 + privateSizeOf (good)), good.end() - static_cast<long> (magicSize + 8));

    // Counts from the end, 1 being the last byte. The text is 1 to 15 and the length 16 to 23,
    // highest byte at 16. So (17, 0) changes the length by 2^48, and (16, 7) sets its sign bit.
    auto withBit = [&] (size_t fromEnd, int bit) {
        auto state = good;
        state[state.size() - fromEnd] = static_cast<char> (state[state.size() - fromEnd] ^ (1 << bit));
        return state;
    };
    auto withPadding = [&] {
        auto state = withPrivateData (container, genuinePrivate);
        // The first of the 8 bytes between container and private tree.
        state[container.size()] = 1;
        return state;
    };
    auto otherRoot = [&] {
        auto state = good;
        // The string is built from the whole range, zero bytes included, so the position found is
        // also the offset in the state. Replacing one letter keeps every length as it was.
        const auto root = std::string (state.begin(), state.end()).find ("<CORVANE");
        state[root + 1] = 'X';
        return state;
    };
    auto withTail = [&] (Bytes tail) {
        auto state = container;
        state.insert (state.end(), tail.begin(), tail.end());
        return state;
    };
    auto nameNotUtf8 = genuinePrivate;
    // 0xc0 occurs nowhere in valid UTF-8. It replaces the first byte of the tree's type name and
    // leaves the size alone.
    nameNotUtf8[0] = static_cast<char> (0xc0);
    auto privateWithExtraByte = genuinePrivate;
    // withPrivateData counts this byte in the size, so the framing agrees and the leftover byte is
    // the one thing wrong.
    privateWithExtraByte.push_back (0);

    const struct
    {
        const char* what;
        Bytes state;
    } cases[] = {
        { "one bit of the trailer's length flipped (len-17)", withBit (17, 0) },
        { "the length's top bit set", withBit (16, 7) },
        { "private tree nested 200,000 levels", withPrivateData (container, deeplyNestedTree (200000)) },
        { "private tree claiming 2^31 - 1 properties", withPrivateData (container, treeClaimingMaxProperties()) },
        { "private tree name not UTF-8", withPrivateData (container, nameNotUtf8) },
        { "private tree with a byte after it", withPrivateData (container, privateWithExtraByte) },
        { "padding before the private tree not zero", withPadding() },
        { "trailer complete, container's root renamed", otherRoot() },
        { "no trailer, ending in a lead byte", withTail ({ char (0xf0) }) },
        { "no trailer, ending in a cut-off trailer", withTail ({ 'J', 'U', 'C', 'E' }) },
        { "only the trailer", withPrivateData ({}, genuinePrivate) },
        { "empty", {} },
    };

    // Taken once for the whole list: as each case must be refused, the same blob has to come back
    // after every one.
    const auto before = plugin->getState();
    for (const auto& c : cases)
    {
        EXPECT_EQ (plugin->setState (c.state.data(), c.state.size()), kResultFalse) << c.what;
        EXPECT_EQ (plugin->getState(), before) << c.what;
    }

    // Restored: the genuine state, and the container alone (as states
    // written without the framework's trailer are).
    for (const auto& state : { good, container, withPrivateData (container, {}) })
        EXPECT_EQ (plugin->setState (state.data(), state.size()), kResultTrue);
}

TEST (DamagedState, Lv2NamedDamageIsRefusedAndChangesNothing)
{
    auto vst3 = loadVst3();
    auto plugin = loadLv2();
    ASSERT_TRUE (vst3->isLoaded() && plugin->isLoaded());
    const auto container = containerOf (nonDefaultVst3State (*vst3));
    const auto good = lv2TextOf (container);
    // The size is digits only, so the first '.' is the separator, even though the framework's
    // alphabet contains '.' too.
    const auto base64 = good.substr (good.find ('.') + 1);
    ASSERT_EQ (plugin->restoreText (lv2StateKey, good.c_str(), good.size() + 1), LV2_STATE_SUCCESS);

    auto otherRoot = container;
    otherRoot[std::string (container.begin(), container.end()).find ("<CORVANE") + 1] = 'X';

    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "negative size", "-5." + base64 },
        { "huge size", "99999999999999999999." + base64 },
        { "size 0", "0." + base64 },
        { "size 10", "10." + base64 },
        { "size with a leading zero", "0" + good },
        { "no dot", std::to_string (container.size()) + base64 },
        { "one digit short", good.substr (0, good.size() - 1) },
        { "one digit more", good + "A" },
        { "a character outside the alphabet", good.substr (0, good.size() - 1) + "/" },
        { "a zero byte inside", good.substr (0, 20) + std::string (1, '\0') + good.substr (21) },
        { "a container with another root", lv2TextOf (otherRoot) },
        { "empty", "" },
    };

    const auto before = textOfState (*plugin);
    for (const auto& c : cases)
    {
        // The length passed covers the whole string and its closing zero, so a zero byte inside
        // does not cut the text short. Any status but success counts as a refusal.
        EXPECT_NE (plugin->restoreText (lv2StateKey, c.text.c_str(), c.text.size() + 1), LV2_STATE_SUCCESS) << c.what;
        EXPECT_EQ (textOfState (*plugin), before) << c.what;
    }

    // The same text without the atom's closing zero byte is the same state.
    EXPECT_EQ (plugin->restoreText (lv2StateKey, good.data(), good.size()), LV2_STATE_SUCCESS);
}

TEST (DamagedState, Vst3ParameterTextIsReadCheckedOrRefused)
{
    auto plugin = loadVst3();
    ASSERT_TRUE (plugin->isLoaded());

    // Parameter indices: TIME 0 (80..800 ms), PING PONG 3, the HIGH PASS 14
    // and the LOW PASS 15 (20..20000 Hz, logarithmic).
    const struct
    {
        const char* what;
        int parameter;
        std::u16string text;
        bool accepted;
        // Not looked at when accepted is false. For TIME, 440 ms is 360 / 720 = 0.5; numbers
        // outside a range end at 0 or 1.
        double normalized;
    } cases[] = {
        { "plain number", 0, u"440", true, (440.0 - 80.0) / 720.0 },
        { "number with its unit", 0, u"440 ms", true, (440.0 - 80.0) / 720.0 },
        { "exponent of many digits, positive", 0, u"1e99999999999", true, 1.0 },
        { "exponent of many digits, negative", 0, u"-1e-99999999999", true, 0.0 },
        { "below the range", 15, u"-5", true, 0.0 },
        { "above the range", 14, u"1e6", true, 1.0 },
        { "switch by name", 3, u"On", true, 1.0 },
        { "a pair of surrogates", 0, u"440\U0001F600", true, (440.0 - 80.0) / 720.0 },
        { "a high surrogate at the end", 0, std::u16string (u"440") + char16_t (0xd800), false, 0.0 },
        { "a low surrogate alone", 0, std::u16string (1, char16_t (0xdc00)) + u"440", false, 0.0 },
        { "no end within 128 units", 0, std::u16string (200, u'4'), false, 0.0 },
    };

    for (const auto& c : cases)
    {
        std::vector<Steinberg::Vst::TChar> text (c.text.begin(), c.text.end());
        // "440" becomes 4 units, ending in zero. The text of 200 units gets no zero, so a reader
        // finds no end in the 128 units a String128 holds.
        if (c.text.size() < 128)
            text.push_back (0);
        // Outside 0 to 1, so accepted text that leaves the value unwritten fails the check below.
        Steinberg::Vst::ParamValue value = -1.0;
        const auto result = plugin->valueByString (c.parameter, text.data(), value);
        EXPECT_EQ (result == kResultTrue, c.accepted) << c.what;
        if (c.accepted)
        {
            EXPECT_NEAR (value, c.normalized, 1e-6) << c.what;
        }
    }
}
