#pragma once

#include "dsp/EchoEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

// One instance of the plug-in: owns the parameters, the echo engine, the
// tempo-sync memory and the output level. prepareToPlay and processBlock run
// on the host's audio thread and never overlap; state, presets and the editor
// run on the message thread. The state members are defined in state/, the
// editor factory in editor/.
class CorvaneProcessor : public juce::AudioProcessor,
                         private juce::AudioProcessorValueTreeState::Listener
{
public:
    CorvaneProcessor();
    ~CorvaneProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Varnelle"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 60.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // One program, named so that hosts and validators see a named program.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The preset bar records the current preset in the saved state; an empty
    // name means none. Message thread.
    void setCurrentPresetName (const juce::String& name);

    // Linear gain of an OUTPUT level in dB; 0 at -100 dB and below.
    static float outputGainFromDb (float levelDb) noexcept;

    // Ramp length of the output level: 20 ms of samples at the host's rate; a
    // rate that is zero, negative or not finite gives 0 (changes apply at once).
    static int outputRampSteps (double hostSampleRate) noexcept;

    const EchoEngine& getEngine() const noexcept { return engine; }

    juce::AudioProcessorValueTreeState parameters;

private:
    EchoEngine engine;
    double lastHostBpm = 120.0;

public:
    // Last "sync" division other than "FREE", always 1..8. Shared by the audio
    // thread, the editor and the state code: only atomic load and exchange.
    std::atomic<int> lastSyncDivision { 5 };

private:
    // Live values of the nineteen parameters, fetched once by ID.
    struct ParameterValues
    {
        std::atomic<float>* time = nullptr;
        std::atomic<float>* echo = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* pingPong = nullptr;
        std::atomic<float>* memory = nullptr;
        std::atomic<float>* burn = nullptr;
        std::atomic<float>* sync = nullptr;
        std::atomic<float>* glideDown = nullptr;
        std::atomic<float>* glideUp = nullptr;
        std::atomic<float>* glideDown2 = nullptr;
        std::atomic<float>* glideDown3 = nullptr;
        std::atomic<float>* glideUp2 = nullptr;
        std::atomic<float>* glideUp3 = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* filterHp = nullptr;
        std::atomic<float>* filterLp = nullptr;
        std::atomic<float>* width = nullptr;
        std::atomic<float>* squish = nullptr;
        std::atomic<float>* jumpVol = nullptr;
    } values;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;

    // The raw live value of each parameter as the intake last converted it,
    // compared bit for bit (a NaN left standing counts as unchanged), and
    // what the intake made of the ones it keeps: a block converts only what
    // moved since the block before, since the engine keeps the targets it is
    // handed until it is handed new ones. Fresh (everything converted) after
    // construction, at prepareToPlay and on the first block after it, and
    // whenever the output channel count changes. Audio thread only.
    struct IntakeMemory
    {
        bool fresh = true;
        bool stereo = false;
        std::uint32_t echo = 0, mix = 0, pingPong = 0, memory = 0, burn = 0, sync = 0;
        std::uint32_t glideDown = 0, glideUp = 0, glideDown2 = 0, glideDown3 = 0, glideUp2 = 0, glideUp3 = 0;
        std::uint32_t output = 0, filterHp = 0, filterLp = 0, width = 0, squish = 0, jumpVol = 0;
        std::uint64_t delayMs = 0;
        int syncIndex = 0;
        float outputGain = 1.0f; // linear gain of "output"
    } intake;

    // False from prepareToPlay until the first block. Audio thread only.
    bool processedSincePrepare = false;
    // The timeline position the last block played from, -1 when it did not
    // play or had none. Audio thread only.
    juce::int64 lastPlayingPosition = -1;

    // The "sync" index the tempo-sync step last saw (0 for FREE), so that it
    // records a division when the parameter reaches it rather than on every
    // block: a block still running on a division that a state restore has
    // just replaced must not overwrite the restored lastSyncDivision. Audio
    // thread only; 0 again at each prepare, so prepare records it afresh.
    int syncIndexSeenByStep = 0;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    using HostPosition = juce::Optional<juce::AudioPlayHead::PositionInfo>;

    // The play head's answer, asked once per block (and once in
    // prepareToPlay) and shared by the tempo sync and the timeline; empty
    // without a play head. Audio thread.
    HostPosition askPlayHead() const;

    // Reads every parameter once and hands the engine the targets of those
    // whose raw value changed (all of them when the memory is fresh). Audio thread.
    void runParameterIntake (const HostPosition& position) noexcept;

    // Delay in ms for division 1..8 at the host's tempo; records a new
    // division (unless lastSyncDivision has moved from divisionBefore, its
    // value when the block read "sync") and the last usable tempo. Audio thread.
    double runTempoSync (int division, int divisionBefore, const HostPosition& position) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneProcessor)
};
