#include "CorvaneProcessor.h"

#include "ParameterIds.h"
#include "TempoSync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
template <typename Bits, typename Value>
Bits bitsOf (Value value) noexcept
{
    static_assert (sizeof (Bits) == sizeof (Value));
    Bits bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// Loads a live parameter value into value; true when its bits differ from
// seenBits, which then take the new ones, or when everything is converted.
bool loadChanged (const std::atomic<float>* live, std::uint32_t& seenBits, float& value, bool everything) noexcept
{
    value = live->load();
    const auto bits = bitsOf<std::uint32_t> (value);
    const bool changed = everything || bits != seenBits;
    seenBits = bits;
    return changed;
}
} // namespace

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
    lastPlayingPosition = -1;
    intake.fresh = true;
    runParameterIntake (askPlayHead());

    const double engineRate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 384000.0) : 8000.0;
    engine.prepare (engineRate);

    outputGain.reset (outputRampSteps (sampleRate));
    outputGain.setCurrentAndTargetValue (intake.outputGain);
    processedSincePrepare = false;
    intake.fresh = true;
}

void CorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto position = askPlayHead();
    runParameterIntake (position);
    midi.clear();

    if (processedSincePrepare)
    {
        outputGain.setTargetValue (intake.outputGain);
    }
    else
    {
        // Settings changed between prepareToPlay and the first block (an LV2
        // host restores its session after the framework has prepared the
        // plug-in) are where the audio starts: nothing has been heard yet, so
        // there is nothing to glide from.
        engine.settleToTargets();
        outputGain.setCurrentAndTargetValue (intake.outputGain);
        processedSincePrepare = true;
    }

    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    // A stopped transport is not followed: the host keeps reporting the same
    // position while the echo tails still sound, and their wow must not
    // freeze there. It runs on, and playing again from anywhere moves it to
    // the timeline.
    // A transport that says it plays but reports the same position block
    // after block (Audacity 3.2.4 applying an effect sends frame 0 with
    // every block) is no timeline either: followed, it would pull the wow
    // back to one place every block.
    const auto samplePosition = position.hasValue() && position->getIsPlaying() ? position->getTimeInSamples() : decltype (position->getTimeInSamples()) {};
    if (samplePosition.hasValue() && *samplePosition != lastPlayingPosition)
        engine.followTimeline (*samplePosition);
    lastPlayingPosition = samplePosition.hasValue() ? *samplePosition : -1;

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

CorvaneProcessor::HostPosition CorvaneProcessor::askPlayHead() const
{
    if (auto* playHead = getPlayHead())
        return playHead->getPosition();
    return {};
}

double CorvaneProcessor::runTempoSync (int division, int divisionBefore, const HostPosition& position) noexcept
{
    // Only if no one else wrote the division since the block began: a state
    // restore that lands meanwhile stores its own after replacing "sync",
    // and the division this block read may already be the replaced one.
    if (division != syncIndexSeenByStep)
        lastSyncDivision.compare_exchange_strong (divisionBefore, division);

    if (position.hasValue())
        if (const auto bpm = position->getBpm())
            if (tempo::isUsableBpm (*bpm))
                lastHostBpm = *bpm;

    return tempo::syncedDelayMs (division, lastHostBpm);
}

void CorvaneProcessor::runParameterIntake (const HostPosition& position) noexcept
{
    const bool stereo = getTotalNumOutputChannels() == 2;
    const bool all = intake.fresh || stereo != intake.stereo;
    intake.fresh = false;
    intake.stereo = stereo;

    const int divisionBefore = lastSyncDivision.load(); // before "sync" is read
    float sync = 0.0f;
    if (loadChanged (values.sync, intake.sync, sync, all))
        intake.syncIndex = tempo::syncIndexFromValue (sync);
    const int syncIndex = intake.syncIndex;
    // Synced, the tempo is read on every block: the host may change it at
    // any time.
    const double delayMs = syncIndex == 0 ? static_cast<double> (values.time->load()) : runTempoSync (syncIndex, divisionBefore, position);
    syncIndexSeenByStep = syncIndex;

    float jumpVol = 0.0f;
    if (loadChanged (values.jumpVol, intake.jumpVol, jumpVol, all))
        engine.setGlideDepthTarget (std::isfinite (jumpVol) ? std::clamp (static_cast<double> (jumpVol), 0.0, 100.0) / 100.0 : 1.0);

    float squish = 0.0f;
    if (loadChanged (values.squish, intake.squish, squish, all))
        engine.setSquishMode (std::isfinite (squish) ? static_cast<int> (std::clamp (std::nearbyint (static_cast<double> (squish)), 0.0, 3.0)) : 0);

    float width = 0.0f;
    if (loadChanged (values.width, intake.width, width, all))
    {
        const double used = stereo ? static_cast<double> (width) : 50.0;
        engine.setWidthTarget (std::isfinite (used) ? std::clamp (used / 100.0, 0.0, 1.0) : 0.5);
    }

    // Costs two logarithms: only when a corner moved.
    float filterHp = 0.0f, filterLp = 0.0f;
    const bool highPassMoved = loadChanged (values.filterHp, intake.filterHp, filterHp, all);
    const bool lowPassMoved = loadChanged (values.filterLp, intake.filterLp, filterLp, all);
    if (highPassMoved || lowPassMoved)
        engine.setFilterCorners (filterHp, filterLp);

    // Every block: it acts only when the sync state changes.
    engine.setSynced (syncIndex > 0);

    float echo = 0.0f, mix = 0.0f, pingPong = 0.0f, memory = 0.0f, burn = 0.0f;
    float glideDown = 0.0f, glideUp = 0.0f, glideDown2 = 0.0f, glideDown3 = 0.0f, glideUp2 = 0.0f, glideUp3 = 0.0f;
    const auto delayBits = bitsOf<std::uint64_t> (delayMs);
    bool targetsChanged = all || delayBits != intake.delayMs;
    intake.delayMs = delayBits;
    // Each on its own line: every value is loaded and remembered.
    targetsChanged |= loadChanged (values.echo, intake.echo, echo, all);
    targetsChanged |= loadChanged (values.mix, intake.mix, mix, all);
    targetsChanged |= loadChanged (values.pingPong, intake.pingPong, pingPong, all);
    targetsChanged |= loadChanged (values.memory, intake.memory, memory, all);
    targetsChanged |= loadChanged (values.burn, intake.burn, burn, all);
    targetsChanged |= loadChanged (values.glideDown, intake.glideDown, glideDown, all);
    targetsChanged |= loadChanged (values.glideUp, intake.glideUp, glideUp, all);
    targetsChanged |= loadChanged (values.glideDown2, intake.glideDown2, glideDown2, all);
    targetsChanged |= loadChanged (values.glideDown3, intake.glideDown3, glideDown3, all);
    targetsChanged |= loadChanged (values.glideUp2, intake.glideUp2, glideUp2, all);
    targetsChanged |= loadChanged (values.glideUp3, intake.glideUp3, glideUp3, all);
    if (targetsChanged)
        engine.setTargets (delayMs, echo, mix, stereo && pingPong > 0.5f, memory, burn, glideDown > 0.5f, glideUp > 0.5f,
                           glideDown2 > 0.5f, glideDown3 > 0.5f, glideUp2 > 0.5f, glideUp3 > 0.5f);

    // A power of ten: only when the level moved.
    float output = 0.0f;
    if (loadChanged (values.output, intake.output, output, all))
        intake.outputGain = outputGainFromDb (output);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneProcessor();
}
