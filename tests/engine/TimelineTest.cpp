#include "ProcessorHarness.h"
#include "engine/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <vector>

using harness::setParameter;

// The wow follows the host's timeline: a bounce of any stretch of a session
// hears, at each position, the wow a full playback hears there.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double clickSeconds[] = { 0.1, 0.6, 1.1, 2.1 };
constexpr juce::int64 materialFrames = static_cast<juce::int64> (2.6 * rate);

juce::int64 frameAt (double seconds) { return static_cast<juce::int64> (std::llround (seconds * rate)); }

// Clicks at clickSeconds on the timeline, from `start` on.
std::vector<float> clicksFrom (juce::int64 start)
{
    std::vector<float> input (static_cast<std::size_t> (materialFrames - start), 0.0f);
    for (const double seconds : clickSeconds)
        if (frameAt (seconds) >= start)
            input[static_cast<std::size_t> (frameAt (seconds) - start)] = 0.5f;
    return input;
}

// One plug-in instance in a host, prepared once. REPEATS 0: each click has
// one echo, so a stretch of the timeline holds the same echoes however much
// of the session was played before it.
struct Host
{
    CorvaneProcessor processor;
    harness::TestPlayHead playHead;

    explicit Host (bool withPlayHead = true)
    {
        if (withPlayHead)
            processor.setPlayHead (&playHead);
        setParameter (processor, ID::echo, 0.0f);
        processor.prepareToPlay (rate, blockSize);
    }
    ~Host() { processor.setPlayHead (nullptr); }

    // Plays input (both channels) from timeline position start with the
    // transport playing, or with it stopped there, or playing with its
    // position stuck there; returns the left output.
    std::vector<float> play (const std::vector<float>& input, juce::int64 start, bool playing = true, bool advancing = true)
    {
        std::vector<float> out (input.size());
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        playHead.playing = playing;
        for (std::size_t from = 0; from < input.size(); from += blockSize)
        {
            const int n = static_cast<int> (std::min<std::size_t> (blockSize, input.size() - from));
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input.data() + from, n);
            playHead.timeInSamples = playing && advancing ? start + static_cast<juce::int64> (from) : start;
            processor.processBlock (buffer, midi);
            std::copy_n (buffer.getReadPointer (0), n, out.data() + from);
        }
        return out;
    }
};

// Time from the click to the centre of its echo's energy, in ms; output
// starts at timeline frame start.
double echoMs (const std::vector<float>& output, juce::int64 start, double clickAt)
{
    const juce::int64 click = frameAt (clickAt);
    double weighted = 0.0, total = 0.0;
    for (juce::int64 frame = click + frameAt (0.25); frame < click + frameAt (0.35); ++frame)
    {
        const double energy = static_cast<double> (output[static_cast<std::size_t> (frame - start)]) * output[static_cast<std::size_t> (frame - start)];
        weighted += energy * static_cast<double> (frame - click);
        total += energy;
    }
    return weighted / total / rate * 1000.0;
}

// The largest difference between two renders within each click's echo
// (250 to 350 ms after it), both indexed from their own start frames.
double echoDifference (const std::vector<float>& a, juce::int64 startA, const std::vector<float>& b, juce::int64 startB)
{
    double largest = 0.0;
    for (const double seconds : clickSeconds)
    {
        const juce::int64 click = frameAt (seconds);
        if (click < std::max (startA, startB))
            continue;
        for (juce::int64 frame = click + frameAt (0.25); frame < click + frameAt (0.35); ++frame)
            largest = std::max (largest, std::abs (static_cast<double> (a[static_cast<std::size_t> (frame - startA)])
                                                   - b[static_cast<std::size_t> (frame - startB)]));
    }
    return largest;
}
} // namespace

// A stem bounced from part-way through the session, by an instance
// prepared just before, lines up with the full mix: each click's echo
// comes at the same time, to the sample, as in a playback from zero.
TEST (Timeline, StemFromAnOffsetLinesUpWithTheFullMix)
{
    Host full;
    const auto mix = full.play (clicksFrom (0), 0);
    std::cout << "echo of the clicks, from zero:";
    for (const double seconds : clickSeconds)
        std::cout << ' ' << std::fixed << std::setprecision (3) << echoMs (mix, 0, seconds);
    std::cout << " ms\n" << std::defaultfloat;

    for (const juce::int64 start : { frameAt (0.05), frameAt (0.55) + 37, frameAt (1.05), frameAt (2.05) + 511 })
    {
        Host alone;
        const auto stem = alone.play (clicksFrom (start), start);
        for (const double seconds : clickSeconds)
        {
            if (frameAt (seconds) >= start)
            {
                EXPECT_NEAR (echoMs (stem, start, seconds), echoMs (mix, 0, seconds), 1e-6) << "from " << start << ", click at " << seconds;
            }
        }
        // Sample for sample: what an earlier click leaves in the chains'
        // filters has decayed by more than e^-90 half a second later.
        EXPECT_LE (echoDifference (stem, start, mix, 0), 1e-7) << "from " << start;
    }
}

// Exporting the same range twice from one instance, with no new prepare
// in between (the host stopped and located back), gives the same audio:
// the same wow, and of the first export's tail only what three seconds
// leave in the chains' filters (about 3e-11 here; a moved wow gives 0.12).
TEST (Timeline, ExportingTheSameRangeTwiceRepeats)
{
    const juce::int64 start = frameAt (0.55);
    Host host;
    const auto first = host.play (clicksFrom (start), start);
    // The host stopped at the range's end for three seconds, then located back.
    host.play (std::vector<float> (static_cast<std::size_t> (3.0 * rate), 0.0f), materialFrames, false);
    const auto second = host.play (clicksFrom (start), start);
    const double difference = echoDifference (first, start, second, start);
    std::cout << "two exports of the same range differ by at most " << difference << "\n";
    EXPECT_LE (difference, 1e-7);
}

// Continuous playback from zero, a stopped transport, and a transport that
// says it plays but never moves (Audacity 3.2.4 applying an effect reports
// frame 0 with every block) move nothing: the same samples as with no play
// head at all, bit for bit. A stopped host keeps reporting one position, and
// the echoes still sounding must not have their wow held there; a stuck one
// would pull the wow back to one place every block.
TEST (Timeline, ContinuousPlaybackAndAStoppedOrStuckTransportMoveNothing)
{
    const auto input = clicksFrom (0);
    const auto reference = Host (false).play (input, 0);
    EXPECT_EQ (Host().play (input, 0), reference) << "playing from zero";
    EXPECT_EQ (Host().play (input, frameAt (1.7), false), reference) << "stopped at 1.7 s";
    EXPECT_EQ (Host().play (input, 0, true, false), reference) << "playing, stuck at 0";
}
