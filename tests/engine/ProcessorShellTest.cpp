#include "AllocationCounter.h"
#include "ProcessorHarness.h"
#include "engine/ParameterIds.h"

#include <gtest/gtest.h>

#include <limits>

using harness::render;
using harness::setParameter;

TEST (ProcessorShell, WhatTheHostAsksAbout)
{
    CorvaneProcessor processor;
    EXPECT_EQ (processor.getName(), "Varnelle");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 60.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorShell, AcceptsMonoAndStereoOnlyWithMatchingInput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    CorvaneProcessor processor;
    for (const auto& c : cases)
    {
        CorvaneProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorShell, SampleRateIsClampedForTheEngine)
{
    struct Case
    {
        double hostRate, engineRate;
    };
    const Case cases[] = {
        { 4000.0, 8000.0 }, { 0.0, 8000.0 }, { -44100.0, 8000.0 },
        { std::numeric_limits<double>::quiet_NaN(), 8000.0 }, { std::numeric_limits<double>::infinity(), 8000.0 },
        { 44100.0, 44100.0 }, { 500000.0, 384000.0 },
    };
    for (const auto& c : cases)
    {
        CorvaneProcessor processor;
        processor.prepareToPlay (c.hostRate, 512);
        EXPECT_DOUBLE_EQ (processor.getEngine().getSampleRate(), c.engineRate) << c.hostRate;
    }
}

TEST (ProcessorShell, OutputRampLengthNeverConvertsANonFiniteRate)
{
    EXPECT_EQ (CorvaneProcessor::outputRampSteps (48000.0), 960);
    EXPECT_EQ (CorvaneProcessor::outputRampSteps (44100.0), 882);
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
        EXPECT_EQ (CorvaneProcessor::outputRampSteps (rate), 0) << rate;
    EXPECT_EQ (CorvaneProcessor::outputRampSteps (1e300), std::numeric_limits<int>::max());

    // With no ramp a level change applies on the next sample.
    CorvaneProcessor processor;
    setParameter (processor, ID::mix, 0.0f);
    processor.prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 64);
    setParameter (processor, ID::output, -24.0f);
    const auto out = render (processor, { { 1.0f, 1.0f }, { 1.0f, 1.0f } }, 2);
    EXPECT_FLOAT_EQ (out[0][0], CorvaneProcessor::outputGainFromDb (-24.0f));
}

TEST (ProcessorShell, OutputLevelAppliesAtOnceAfterPrepareThenRampsOver20ms)
{
    CorvaneProcessor processor;
    setParameter (processor, ID::mix, 0.0f);
    setParameter (processor, ID::output, -24.0f);
    processor.prepareToPlay (48000.0, 512);

    const std::vector<float> ones (2000, 1.0f);
    auto out = render (processor, { ones, ones }, 100);
    EXPECT_NEAR (out[0][0], 0.0631f, 0.0001f);
    EXPECT_FLOAT_EQ (out[1][99], out[0][0]);

    setParameter (processor, ID::output, 0.0f);
    out = render (processor, { ones, ones }, 2000);
    const float start = CorvaneProcessor::outputGainFromDb (-24.0f);
    // Linear over floor(0.02 * 48000) = 960 steps.
    EXPECT_NEAR (out[0][479], start + (1.0f - start) * 480.0f / 960.0f, 1e-4f);
    EXPECT_LT (out[0][958], 1.0f);
    EXPECT_FLOAT_EQ (out[0][959], 1.0f);
    EXPECT_FLOAT_EQ (out[0][1999], 1.0f);

    EXPECT_FLOAT_EQ (CorvaneProcessor::outputGainFromDb (6.0f), std::pow (10.0f, 0.3f));
    EXPECT_EQ (CorvaneProcessor::outputGainFromDb (-100.0f), 0.0f);
    EXPECT_EQ (CorvaneProcessor::outputGainFromDb (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// A host may set parameters after prepareToPlay and before the first block
// (an LV2 host restoring its session does): the audio starts on them.
TEST (ProcessorShell, SettingsChangedBeforeTheFirstBlockApplyFromItsFirstSample)
{
    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    setParameter (processor, ID::mix, 0.0f);
    setParameter (processor, ID::output, -24.0f);
    setParameter (processor, ID::time, 500.0f);

    const std::vector<float> ones (64, 0.5f);
    const auto out = render (processor, { ones, ones }, 64, 64);
    EXPECT_EQ (out[0][0], 0.5f * CorvaneProcessor::outputGainFromDb (-24.0f));
    EXPECT_EQ (out[1][63], out[0][0]);
    EXPECT_DOUBLE_EQ (processor.getEngine().getTimeSmoothed(), 0.5);

    // From then on a change glides as usual.
    setParameter (processor, ID::time, 300.0f);
    render (processor, { ones, ones }, 64, 64);
    EXPECT_GT (processor.getEngine().getTimeSmoothed(), 0.45);
}

// A block converts only the parameters whose raw value moved since the block
// before; whatever a host changes between two blocks (here a state restore,
// one more value each time) must be in the engine after the next block.
TEST (ProcessorShell, AStateRestoredBetweenBlocksReachesTheEngineInTheNextBlock)
{
    struct Case
    {
        const char* id;
        float value;
        double (*reached) (const EchoEngine&);
        double expected;
    };
    const Case cases[] = {
        { ID::time, 612.0f, [] (const EchoEngine& e) { return e.getTimeTarget(); }, 0.612 },
        { ID::filterLp, 4000.0f, [] (const EchoEngine& e) { return e.getFilterCorners().lowPassHz; }, 4000.0 },
        { ID::filterHp, 300.0f, [] (const EchoEngine& e) { return e.getFilterCorners().highPassHz; }, 300.0 },
        { ID::squish, 2.0f, [] (const EchoEngine& e) { return double (e.getSquishMode()); }, 2.0 },
        { ID::width, 100.0f, [] (const EchoEngine& e) { return e.getWidthTarget(); }, 1.0 },
        { ID::jumpVol, 40.0f, [] (const EchoEngine& e) { return e.getGlideDepthTarget(); }, 0.4 },
        { ID::glideUp3, 1.0f, [] (const EchoEngine& e) { return double (e.getGlideType()); }, 6.0 },
        // 1/8 at the fallback tempo of 120 BPM (no play head).
        { ID::sync, 3.0f, [] (const EchoEngine& e) { return e.getTimeTarget(); }, 0.25 },
        { ID::sync, 0.0f, [] (const EchoEngine& e) { return e.getTimeTarget(); }, 0.612 },
    };

    // Dry only, so that the output level shows in the samples below.
    CorvaneProcessor processor, source;
    setParameter (processor, ID::mix, 0.0f);
    setParameter (source, ID::mix, 0.0f);
    processor.prepareToPlay (48000.0, 512);
    const std::vector<float> silence (16, 0.0f);
    render (processor, { silence, silence }, 16, 16);

    for (const auto& c : cases)
    {
        setParameter (source, c.id, c.value);
        juce::MemoryBlock blob;
        source.getStateInformation (blob);
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        render (processor, { silence, silence }, 16, 16);
        // The state holds the value as text, normalised and back.
        EXPECT_NEAR (c.reached (processor.getEngine()), c.expected, 1e-6 * (1.0 + c.expected)) << c.id << " = " << c.value;
    }

    // The output level, ramped in over 20 ms from the next block on.
    setParameter (source, ID::output, -24.0f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    const std::vector<float> ones (1024, 1.0f);
    const auto out = render (processor, { ones, ones }, 1024, 1024);
    EXPECT_FLOAT_EQ (out[0][1023], CorvaneProcessor::outputGainFromDb (-24.0f));

    // A prepare converts everything again, so a mono layout drops the width
    // although no parameter moved.
    processor.releaseResources();
    ASSERT_TRUE (harness::setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    processor.prepareToPlay (48000.0, 512);
    EXPECT_DOUBLE_EQ (processor.getEngine().getWidthTarget(), 0.5);
}

TEST (ProcessorShell, ClearsMidiAndHandlesAnEmptyBlock)
{
    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    juce::AudioBuffer<float> empty (2, 0);
    setParameter (processor, ID::time, 500.0f);
    processor.processBlock (empty, midi);
    EXPECT_TRUE (midi.isEmpty());
    // The intake ran although there was no audio.
    EXPECT_DOUBLE_EQ (processor.getEngine().getTimeTarget(), 0.5);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
}

TEST (ProcessorShell, DryWetZeroIsBitExactPassThrough)
{
    CorvaneProcessor processor;
    setParameter (processor, ID::mix, 0.0f);
    setParameter (processor, ID::echo, 90.0f);
    setParameter (processor, ID::burn, 70.0f);
    processor.prepareToPlay (48000.0, 256);

    juce::Random random (11);
    harness::Stereo input (2, std::vector<float> (48000));
    for (auto& channel : input)
        for (auto& x : channel)
            x = random.nextFloat() * 2.0f - 1.0f;
    const auto out = render (processor, input, input[0].size(), 256);
    EXPECT_EQ (out, input);
}

TEST (ProcessorShell, NonFiniteSamplesAndParametersGetDefinedResults)
{
    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    harness::Stereo input { { nan, inf, -inf, 0.5f }, { inf, nan, 0.25f, -inf } };
    auto out = render (processor, input, 4800);
    // The dry path of a non-finite sample is 0; the echo is still silent.
    EXPECT_EQ (out[0][0], 0.0f);
    EXPECT_EQ (out[1][1], 0.0f);
    EXPECT_FLOAT_EQ (out[0][3], 0.7f * 0.5f);
    for (const auto& channel : out)
        for (float y : channel)
            ASSERT_TRUE (std::isfinite (y));

    // A host that pushes NaN into every parameter still gets finite audio;
    // the delay falls back to 20 ms.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (nan);
    std::vector<float> burst (480, 0.5f);
    out = render (processor, { burst, burst }, 48000);
    EXPECT_DOUBLE_EQ (processor.getEngine().getTimeTarget(), 0.02);
    for (const auto& channel : out)
        for (float y : channel)
            ASSERT_TRUE (std::isfinite (y));
}

// The audio thread flushes denormals (FTZ and DAZ on x86-64, FZ in FPCR on
// aarch64, set by the framework's ScopedNoDenormals): a tail decaying into
// the denormal range would otherwise cost many times more per sample on
// most processors. A denormal input sample shows it: read as zero, its dry
// path comes out as 0, not as 0.7 of it (a smaller denormal).
TEST (ProcessorShell, ProcessBlockFlushesDenormals)
{
    CorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    ASSERT_LT (denormal, std::numeric_limits<float>::min());
    const auto out = render (processor, { { denormal, 0.5f }, { -denormal, 0.5f } }, 512);
    EXPECT_EQ (out[0][0], 0.0f);
    EXPECT_EQ (out[1][0], 0.0f);
    EXPECT_FLOAT_EQ (out[0][1], 0.7f * 0.5f);
}

TEST (ProcessorShell, ProcessBlockAllocatesNothing)
{
    if (! allocations::counted())
        GTEST_SKIP() << allocations::notCountedReason;
    CorvaneProcessor processor;
    harness::TestPlayHead playHead;
    playHead.bpm = 97.0;
    processor.setPlayHead (&playHead);
    setParameter (processor, ID::sync, 3.0f);
    setParameter (processor, ID::burn, 50.0f);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (64);
    // A playing transport that loops every 50 blocks: the wow seeks on each jump.
    playHead.playing = true;
    const auto before = allocations::count();
    for (int block = 0; block < 200; ++block)
    {
        playHead.timeInSamples = 3600 * 48000 + (block % 50) * 512;
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, std::sin (0.01f * static_cast<float> (block * 512 + i)));
        buffer.copyFrom (1, 0, buffer, 0, 0, 512);
        processor.processBlock (buffer, midi);
    }
    EXPECT_EQ (allocations::count(), before);
    processor.setPlayHead (nullptr);
}
