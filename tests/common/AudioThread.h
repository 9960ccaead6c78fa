#pragma once

#include "engine/CorvaneProcessor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// A host's audio thread: processes stereo blocks of a sine through the
// processor, one every millisecond (faster than real time, without taking a
// whole core), from construction until destruction, while
// the test thread plays the host's message thread. Prepares the processor
// first, on the test thread, as hosts do before processing starts.
class AudioThread
{
public:
    explicit AudioThread (CorvaneProcessor& processorToRun, int blockSize = 256)
        : processor (processorToRun), buffer (2, blockSize)
    {
        processor.prepareToPlay (48000.0, blockSize);
        thread = std::thread ([this] { run(); });
        while (blocks.load() == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    // Waits until the audio thread has processed this many more blocks.
    void waitForBlocks (int count) const
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    int blocksProcessed() const noexcept { return blocks.load(); }
    bool allOutputFinite() const noexcept { return finite.load(); }

private:
    void run()
    {
        juce::MidiBuffer midi;
        int sample = 0;
        while (! stop.load())
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, ++sample)
            {
                const auto x = 0.5f * std::sin (0.03f * static_cast<float> (sample % 100000));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }
            processor.processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        finite.store (false);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    CorvaneProcessor& processor;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
