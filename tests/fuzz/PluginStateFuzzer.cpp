#include "FuzzCheck.h"
#include "StateTestSupport.h"
#include "state/StateFormat.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// Arbitrary bytes as a host's state blob, given to an instance that holds a
// valid state with every parameter away from its default. A blob that cannot
// be a Varnelle state must change nothing; any other leaves every parameter
// in range and a state that saves and restores to itself; the instance then
// processes a block to finite output.
namespace
{
constexpr int blockSize = 64;

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI framework;
    CorvaneProcessor processor;
    juce::MemoryBlock reference;
    std::optional<testsupport::Snapshot> referenceSnapshot;
    bool changed = false; // the last input left another state than the reference
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    Fixture()
    {
        const struct { const char* id; float value; } values[] = {
            { ID::time, 437.0f }, { ID::echo, 63.4f }, { ID::mix, 41.7f }, { ID::pingPong, 1.0f }, { ID::memory, 12.3f },
            { ID::burn, 77.7f }, { ID::sync, 3.0f }, { ID::glideDown, 1.0f }, { ID::output, -7.3f },
            { ID::filterHp, 345.6f }, { ID::filterLp, 6543.2f }, { ID::width, 88.8f }, { ID::squish, 2.0f },
            { ID::jumpVol, 37.5f },
        };
        for (const auto& v : values)
            testsupport::set (processor, v.id, v.value);
        processor.getStateInformation (reference);
        processor.prepareToPlay (48000.0, blockSize);
        testsupport::restore (processor, reference);
        referenceSnapshot.emplace (processor);
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// False only for blobs the loader must refuse whatever their text holds: no
// container, or no element that could be the state's root.
bool mightBeAState (const uint8_t* data, size_t size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u)
        return false;
    constexpr char root[] = "<corvane";
    for (size_t i = 8; i + 8 <= size; ++i)
    {
        bool match = true;
        for (size_t k = 0; k < 8 && match; ++k)
            match = std::tolower (data[i + k]) == root[k];
        if (match)
            return true;
    }
    return false;
}

juce::MemoryBlock save (CorvaneProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    auto& processor = f.processor;
    if (f.changed)
        testsupport::restore (processor, f.reference);

    processor.setStateInformation (data, static_cast<int> (std::min<size_t> (size, INT32_MAX)));

    if (! mightBeAState (data, size))
    {
        FUZZ_CHECK (testsupport::Snapshot (processor) == *f.referenceSnapshot, "a blob that is no state changed the instance");
        f.changed = false;
        return 0;
    }
    f.changed = true;

    FUZZ_CHECK (processor.lastSyncDivision.load() >= 1 && processor.lastSyncDivision.load() <= 8, "division out of range");
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "parameter out of range");
    }

    // A saved state restores to what was saved. Not byte for byte: the
    // framework's logarithmic FILTER ranges turn a value into a position and
    // back in single precision, which can move it by a few parts in 1e8.
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    const int division = processor.lastSyncDivision.load();
    const auto presetName = processor.parameters.state.getProperty (stateformat::currentPresetNameProperty).toString();
    testsupport::restore (processor, save (processor));
    for (int i = 0; i < processor.getParameters().size(); ++i)
        FUZZ_CHECK (std::abs (processor.getParameters()[i]->getValue() - values[(size_t) i]) <= 1.0e-6f,
                    "a restored state does not restore what was saved");
    FUZZ_CHECK (processor.lastSyncDivision.load() == division, "a restored state does not restore its division");
    FUZZ_CHECK (processor.parameters.state.getProperty (stateformat::currentPresetNameProperty).toString() == presetName,
                "a restored state does not restore its preset name");

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            f.buffer.setSample (channel, i, std::sin (0.05f * static_cast<float> (i + channel)));
    processor.processBlock (f.buffer, f.midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            FUZZ_CHECK (std::isfinite (f.buffer.getSample (channel, i)), "output not finite");
    return 0;
}
