#include "CorvaneProcessor.h"

#include "ParameterIds.h"
#include "TempoSync.h"

#include <algorithm>
#include <cmath>
#include <limits>

CorvaneProcessor::CorvaneProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "CORVANE", createParameterLayout())
{
    setLatencySamples (0);

    auto fetch = [this] (const char* id) { return parameters.getRawParameterValue (id); };
    values.time = fetch (ID::time);
    values.echo = fetch (ID::echo);
    values.mix = fetch (ID::mix);
    values.pingPong = fetch (ID::pingPong);
    values.memory = fetch (ID::memory);
    values.burn = fetch (ID::burn);
    values.sync = fetch (ID::sync);
    values.glideDown = fetch (ID::glideDown);
    values.glideUp = fetch (ID::glideUp);
    values.glideDown2 = fetch (ID::glideDown2);
    values.glideDown3 = fetch (ID::glideDown3);
    values.glideUp2 = fetch (ID::glideUp2);
    values.glideUp3 = fetch (ID::glideUp3);
    values.output = fetch (ID::output);
    values.filterHp = fetch (ID::filterHp);
    values.filterLp = fetch (ID::filterLp);
    values.width = fetch (ID::width);
    values.squish = fetch (ID::squish);
    values.jumpVol = fetch (ID::jumpVol);

    parameters.addParameterListener (ID::sync, this);
}

CorvaneProcessor::~CorvaneProcessor()
{
    parameters.removeParameterListener (ID::sync, this);
}

float CorvaneProcessor::outputGainFromDb (float levelDb) noexcept
{
    if (! (levelDb > -100.0f))
        return 0.0f;
    return std::pow (10.0f, 0.05f * std::min (levelDb, 6.0f));
}

int CorvaneProcessor::outputRampSteps (double hostSampleRate) noexcept
{
    // Compared as doubles first: converting NaN, infinity or a huge value to
    // an integer is undefined.
    if (! (hostSampleRate > 0.0) || ! std::isfinite (hostSampleRate))
        return 0;
    const double steps = std::floor (0.02 * hostSampleRate);
    return static_cast<int> (std::min (steps, static_cast<double> (std::numeric_limits<int>::max())));
}

void CorvaneProcessor::prepareToPlay (double sampleRate, int)
{
    syncIndexSeenByStep = 0;
    runParameterIntake();

    const double engineRate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 384000.0) : 8000.0;
    engine.prepare (engineRate);

    outputGain.reset (outputRampSteps (sampleRate));
    outputGain.setCurrentAndTargetValue (outputGainFromDb (values.output->load()));
    processedSincePrepare = false;
}

void CorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    runParameterIntake();
    midi.clear();

    const float targetGain = outputGainFromDb (values.output->load());
    if (processedSincePrepare)
    {
        outputGain.setTargetValue (targetGain);
    }
    else
    {
        // Settings changed between prepareToPlay and the first block (an LV2
        // host restores its session after the framework has prepared the
        // plug-in) are where the audio starts: nothing has been heard yet, so
        // there is nothing to glide from.
        engine.settleToTargets();
        outputGain.setCurrentAndTargetValue (targetGain);
        processedSincePrepare = true;
    }

    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    // Mono feeds its one channel to both inputs and keeps the left output.
    const int numSamples = buffer.getNumSamples();
    engine.processBlock (left, right != nullptr ? right : left, left, right, numSamples);

    if (! outputGain.isSmoothing() && outputGain.getTargetValue() == 1.0f)
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = outputGain.getNextValue();
        left[i] *= gain;
        if (right != nullptr)
            right[i] *= gain;
    }
}

bool CorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void CorvaneProcessor::parameterChanged (const juce::String&, float newValue)
{
    if (std::isfinite (newValue) && newValue > 0.5f)
        lastSyncDivision.exchange (std::clamp (tempo::syncIndexFromValue (newValue), 1, tempo::maxDivision));
}

double CorvaneProcessor::runTempoSync (int division, int divisionBefore) noexcept
{
    // Only if no one else wrote the division since the block began: a state
    // restore that lands meanwhile stores its own after replacing "sync",
    // and the division this block read may already be the replaced one.
    if (division != syncIndexSeenByStep)
        lastSyncDivision.compare_exchange_strong (divisionBefore, division);

    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (tempo::isUsableBpm (*bpm))
                    lastHostBpm = *bpm;

    return tempo::syncedDelayMs (division, lastHostBpm);
}

void CorvaneProcessor::runParameterIntake() noexcept
{
    const bool stereo = getTotalNumOutputChannels() == 2;
    const int divisionBefore = lastSyncDivision.load(); // before "sync" is read
    const int syncIndex = tempo::syncIndexFromValue (values.sync->load());
    const double delayMs = syncIndex == 0 ? static_cast<double> (values.time->load()) : runTempoSync (syncIndex, divisionBefore);
    syncIndexSeenByStep = syncIndex;

    const double jumpVol = values.jumpVol->load();
    engine.setGlideDepthTarget (std::isfinite (jumpVol) ? std::clamp (jumpVol, 0.0, 100.0) / 100.0 : 1.0);

    const double squish = values.squish->load();
    engine.setSquishMode (std::isfinite (squish) ? static_cast<int> (std::clamp (std::nearbyint (squish), 0.0, 3.0)) : 0);

    const double width = stereo ? static_cast<double> (values.width->load()) : 50.0;
    engine.setWidthTarget (std::isfinite (width) ? std::clamp (width / 100.0, 0.0, 1.0) : 0.5);

    engine.setFilterCorners (values.filterHp->load(), values.filterLp->load());
    engine.setSynced (syncIndex > 0);

    auto on = [] (const std::atomic<float>* value) { return value->load() > 0.5f; };
    engine.setTargets (delayMs, values.echo->load(), values.mix->load(), stereo && on (values.pingPong),
                       values.memory->load(), values.burn->load(),
                       on (values.glideDown), on (values.glideUp), on (values.glideDown2),
                       on (values.glideDown3), on (values.glideUp2), on (values.glideUp3));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneProcessor();
}
