#include "DemoSignal.h"

#include <cmath>
#include <vector>

namespace host
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Fixed-seed noise, so every demo is the same file.
struct Noise
{
    juce::uint32 state = 0x2545f491u;
    double next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double> (state) / 2147483648.0 - 1.0;
    }
};

// pan: -1 left, +1 right, equal power.
void addMono (juce::AudioBuffer<float>& out, const std::vector<double>& voice, int start, double pan)
{
    const double angle = (pan + 1.0) * 0.25 * juce::MathConstants<double>::pi;
    const double gains[] = { std::cos (angle), std::sin (angle) };
    for (int channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < voice.size() && start + static_cast<int> (i) < out.getNumSamples(); ++i)
            out.addSample (channel, start + static_cast<int> (i), static_cast<float> (voice[i] * gains[channel]));
}

// Karplus-Strong string: a noise burst recirculating through an averaging
// delay line one period long.
std::vector<double> pluck (double sampleRate, double frequencyHz, double seconds, Noise& noise)
{
    const auto period = std::max<size_t> (2, static_cast<size_t> (sampleRate / frequencyHz));
    std::vector<double> line (period);
    double previous = 0.0;
    for (auto& sample : line)
    {
        previous = 0.5 * (previous + noise.next()); // softer attack
        sample = previous;
    }

    std::vector<double> voice (static_cast<size_t> (seconds * sampleRate));
    size_t position = 0;
    for (size_t i = 0; i < voice.size(); ++i)
    {
        const size_t following = (position + 1) % period;
        const double output = line[position];
        line[position] = 0.996 * 0.5 * (line[position] + line[following]);
        position = following;
        voice[i] = output;
    }
    return voice;
}

// A sine whose pitch drops from 110 to 45 Hz, decaying in about 0.3 s.
std::vector<double> kick (double sampleRate)
{
    std::vector<double> voice (static_cast<size_t> (0.4 * sampleRate));
    double phase = 0.0;
    for (size_t i = 0; i < voice.size(); ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const double frequency = 45.0 + 65.0 * std::exp (-t / 0.04);
        phase += twoPi * frequency / sampleRate;
        voice[i] = std::sin (phase) * std::exp (-t / 0.12);
    }
    return voice;
}

// A noise burst through a one-pole high-pass, 60 ms long.
std::vector<double> clap (double sampleRate, Noise& noise)
{
    std::vector<double> voice (static_cast<size_t> (0.12 * sampleRate));
    double previousIn = 0.0, previousOut = 0.0;
    for (size_t i = 0; i < voice.size(); ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const double in = noise.next();
        previousOut = 0.85 * (previousOut + in - previousIn);
        previousIn = in;
        voice[i] = 0.6 * previousOut * std::exp (-t / 0.03);
    }
    return voice;
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    juce::AudioBuffer<float> out (2, static_cast<int> (demoSeconds * sampleRate));
    out.clear();
    Noise noise;

    const double eighth = 30.0 / demoTempoBpm;
    auto at = [&] (double eighths) { return static_cast<int> (eighths * eighth * sampleRate); };

    // A minor pentatonic phrase: (position in eighths, MIDI note, pan).
    // It leaves gaps for the echoes and ends a bar early so they ring out.
    const struct { double position; int note; double pan; } notes[] = {
        { 0, 57, -0.3 }, { 1.5, 64, 0.2 }, { 3, 60, -0.1 }, { 4, 62, 0.3 },
        { 6, 67, -0.2 }, { 8, 69, 0.1 }, { 9.5, 64, -0.3 }, { 11, 60, 0.2 },
    };
    for (const auto& note : notes)
    {
        const double frequency = 440.0 * std::pow (2.0, (note.note - 69) / 12.0);
        addMono (out, pluck (sampleRate, frequency, 1.6, noise), at (note.position), note.pan);
    }

    const auto kickVoice = kick (sampleRate);
    for (double position : { 0.0, 4.0, 8.0 })
        addMono (out, kickVoice, at (position), 0.0);
    for (double position : { 2.0, 6.0, 10.0 })
        addMono (out, clap (sampleRate, noise), at (position), 0.1);

    const float peak = out.getMagnitude (0, out.getNumSamples());
    if (peak > 0.0f)
        out.applyGain (juce::Decibels::decibelsToGain (-3.0f) / peak);
    return out;
}
} // namespace host
