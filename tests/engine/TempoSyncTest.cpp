#include "ProcessorHarness.h"
#include "engine/ParameterIds.h"
#include "engine/TempoSync.h"

#include <gtest/gtest.h>

#include <limits>

using harness::setParameter;

namespace
{
// Runs one empty block so the intake reads the parameters and the play head.
void tick (CorvaneProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

struct Synced
{
    CorvaneProcessor processor;
    harness::TestPlayHead playHead;

    Synced()
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 512);
    }
    ~Synced() { processor.setPlayHead (nullptr); }

    double delaySecondsAt (int division)
    {
        setParameter (processor, ID::sync, static_cast<float> (division));
        tick (processor);
        return processor.getEngine().getTimeTarget();
    }
};
} // namespace

TEST (TempoSync, DivisionsFollowTheHostTempo)
{
    struct Case
    {
        int division;
        double bpm, seconds;
    };
    const Case cases[] = {
        { 5, 120, 0.5 }, { 1, 120, 0.0625 }, { 8, 120, 0.1875 }, { 7, 120, 1.0 }, { 6, 100, 0.9 },
        { 2, 120, 0.125 }, { 3, 120, 0.25 }, { 4, 120, 0.375 },
        { 7, 40, 3.0 }, // exactly the engine's limit
        { 7, 30, 3.0 }, // 4000 ms asked, the engine holds 3000
        { 1, 400, 0.02 },
    };
    for (const auto& c : cases)
    {
        Synced host;
        host.playHead.bpm = c.bpm;
        EXPECT_NEAR (host.delaySecondsAt (c.division), c.seconds, 1e-12) << c.division << " at " << c.bpm;
        EXPECT_TRUE (host.processor.getEngine().isSynced());
    }
}

TEST (TempoSync, RemembersTheLastUsableTempo)
{
    Synced host;
    EXPECT_DOUBLE_EQ (host.delaySecondsAt (5), 0.5); // no tempo reported: 120

    host.playHead.bpm = 90.0;
    EXPECT_DOUBLE_EQ (host.delaySecondsAt (5), 60.0 / 90.0);

    for (double unusable : { 1.0, 0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        host.playHead.bpm = unusable;
        EXPECT_DOUBLE_EQ (host.delaySecondsAt (5), 60.0 / 90.0) << unusable;
    }
    host.playHead.bpm.reset();
    EXPECT_DOUBLE_EQ (host.delaySecondsAt (7), 2.0 * 60.0 / 90.0);
}

TEST (TempoSync, WithoutAPlayHeadEveryDivisionUses120)
{
    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    setParameter (processor, ID::sync, 6.0f);
    tick (processor);
    EXPECT_DOUBLE_EQ (processor.getEngine().getTimeTarget(), 0.75);
}

// The play head is asked once per block in either mode (the wow follows
// its position), and the tempo sync shares that one answer.
TEST (TempoSync, FreeModeUsesTimeAndThePlayHeadIsAskedOncePerBlock)
{
    Synced host;
    host.playHead.bpm = 100.0;
    for (const float division : { 5.0f, 0.0f })
    {
        setParameter (host.processor, ID::sync, division);
        const int queriesBefore = host.playHead.queries;
        tick (host.processor);
        tick (host.processor);
        EXPECT_EQ (host.playHead.queries, queriesBefore + 2) << division;
    }
    setParameter (host.processor, ID::time, 420.0f);
    tick (host.processor);
    EXPECT_DOUBLE_EQ (host.processor.getEngine().getTimeTarget(), 0.42);
    EXPECT_FALSE (host.processor.getEngine().isSynced());
}

TEST (TempoSync, LastDivisionIsRememberedAcrossFree)
{
    CorvaneProcessor fresh;
    EXPECT_EQ (fresh.lastSyncDivision.load(), 5);

    Synced host;
    setParameter (host.processor, ID::time, 250.0f);
    host.delaySecondsAt (4);
    EXPECT_EQ (host.processor.lastSyncDivision.load(), 4);
    // Leaving sync brings the free time back and keeps the division.
    EXPECT_DOUBLE_EQ (host.delaySecondsAt (0), 0.25);
    EXPECT_EQ (host.processor.lastSyncDivision.load(), 4);

    // The listener records a division even before any block runs.
    setParameter (host.processor, ID::sync, 7.0f);
    EXPECT_EQ (host.processor.lastSyncDivision.load(), 7);
}

// A block that still sees the old synced division after a state restore has
// stored its own must not put the old division back over the restored one.
TEST (TempoSync, BlockOnTheOldDivisionKeepsARestoredDivision)
{
    Synced host;
    host.delaySecondsAt (3);
    EXPECT_EQ (host.processor.lastSyncDivision.load(), 3);

    host.processor.lastSyncDivision.exchange (7); // restored
    tick (host.processor);                        // sync is still 3 here
    setParameter (host.processor, ID::sync, 0.0f);
    tick (host.processor);
    EXPECT_EQ (host.processor.lastSyncDivision.load(), 7);

    // A division reached again is recorded again, also after a prepare.
    host.delaySecondsAt (3);
    EXPECT_EQ (host.processor.lastSyncDivision.load(), 3);
    host.processor.lastSyncDivision.exchange (6);
    host.processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (host.processor.lastSyncDivision.load(), 3);
}

TEST (TempoSync, SyncIndexIsRoundedAndLimited)
{
    struct Case
    {
        double value;
        int index;
    };
    const Case cases[] = { { 0.4, 0 }, { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 7.6, 8 }, { 11.0, 8 }, { -3.0, 0 },
                           { std::numeric_limits<double>::quiet_NaN(), 0 }, { std::numeric_limits<double>::infinity(), 8 } };
    for (const auto& c : cases)
        EXPECT_EQ (tempo::syncIndexFromValue (c.value), c.index) << c.value;
}
