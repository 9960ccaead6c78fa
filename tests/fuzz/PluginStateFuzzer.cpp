#include "FuzzCheck.h"
#include "StateTestSupport.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>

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

    const auto saved = save (processor);
    testsupport::restore (processor, saved);
    FUZZ_CHECK (save (processor) == saved, "a restored state does not save as itself");

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            f.buffer.setSample (channel, i, std::sin (0.05f * static_cast<float> (i + channel)));
    processor.processBlock (f.buffer, f.midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            FUZZ_CHECK (std::isfinite (f.buffer.getSample (channel, i)), "output not finite");
    return 0;
}
