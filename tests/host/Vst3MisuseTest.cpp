// VST3 calls that real hosts make wrongly, made on the built module through
// its own entry point (Vst3Direct.h): indices out of range, blocks longer
// than the host announced or negative, streams that take part of a state,
// and values that are not numbers. None crashes the host, each gets an
// honest answer, and what is refused changes nothing.

#include "BuildPaths.h"
#include "Vst3Processing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{
using namespace Steinberg;

std::unique_ptr<direct::Vst3Plugin> loadVst3()
{
    auto plugin = std::make_unique<direct::Vst3Plugin> (std::string (VARNELLE_BUILT_BUNDLE) + "/Contents/x86_64-linux/Varnelle.so");
    EXPECT_TRUE (plugin->isLoaded()) << direct::Vst3Plugin::loadError();
    return plugin;
}

Vst::ParamID parameterId (direct::Vst3Plugin& plugin, int32 index)
{
    Vst::ParameterInfo info {};
    EXPECT_EQ (plugin.controllerInterface().getParameterInfo (index, info), kResultTrue);
    return info.id;
}

// Indices of the nineteen parameters' table: TIME 0, DRY / WET 2, OUTPUT 13.
constexpr int32 timeIndex = 0;
constexpr int32 mixIndex = 2;
constexpr int32 outputIndex = 13;

// A stereo signal with something in every block: a click every 500 samples
// over a low sine.
std::vector<float> testSignal (int numSamples)
{
    std::vector<float> signal (static_cast<size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
        signal[static_cast<size_t> (i)] = 0.1f * std::sin (0.01f * static_cast<float> (i)) + (i % 500 == 0 ? 0.8f : 0.0f);
    return signal;
}

// Stereo output of the whole signal, processed in calls of callSamples each
// (the last may be shorter), with changes[i] given to the call that holds
// its offset.
struct Render
{
    std::vector<float> left, right;
    std::vector<tresult> results;
};

Render render (int32 maxBlockSamples, int32 callSamples, const std::vector<float>& signal, Vst::ParamID parameter,
               const std::vector<direct::ParameterChanges::Point>& points)
{
    auto plugin = loadVst3();
    direct::Processing processing (*plugin, maxBlockSamples);
    EXPECT_TRUE (processing.isReady());
    const auto total = static_cast<int32> (signal.size());
    auto input = signal;
    auto inputRight = signal;
    Render out { std::vector<float> (signal.size(), 0.0f), std::vector<float> (signal.size(), 0.0f), {} };
    for (int32 start = 0; start < total; start += callSamples)
    {
        const auto length = std::min (callSamples, total - start);
        direct::ParameterChanges changes;
        std::vector<direct::ParameterChanges::Point> inCall;
        for (const auto& [offset, value] : points)
            if (offset >= start && offset < start + length)
                inCall.push_back ({ offset - start, value });
        if (! inCall.empty())
            changes.add (parameter, inCall);
        float* in[] = { input.data() + start, inputRight.data() + start };
        float* output[] = { out.left.data() + start, out.right.data() + start };
        out.results.push_back (processing.process (in, output, length, &changes));
    }
    return out;
}

// A stream that takes at most maxPerCall bytes per write and capacity in
// all, and answers every write with the status given and the count it took.
class ShortWriteStream final : public IBStream
{
public:
    ShortWriteStream (int32 maxPerCallBytes, size_t capacityBytes, tresult status)
        : maxPerCall (maxPerCallBytes), capacity (capacityBytes), answer (status)
    {
    }

    std::vector<char> bytes;

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto taken = std::min ({ static_cast<size_t> (numBytes), static_cast<size_t> (maxPerCall), capacity - bytes.size() });
        bytes.insert (bytes.end(), static_cast<char*> (buffer), static_cast<char*> (buffer) + taken);
        if (numBytesWritten != nullptr)
            *numBytesWritten = static_cast<int32> (taken);
        return answer;
    }
    tresult PLUGIN_API read (void*, int32, int32*) override { return kResultFalse; }
    tresult PLUGIN_API seek (int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = static_cast<int64> (bytes.size());
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    int32 maxPerCall;
    size_t capacity;
    tresult answer;
};

std::string asText (const std::vector<char>& bytes) { return { bytes.begin(), bytes.end() }; }

// The first sample where the two differ, or -1.
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto [left, right] = std::mismatch (a.begin(), a.end(), b.begin(), b.end());
    return left == a.end() && right == b.end() ? -1 : static_cast<long> (left - a.begin());
}
} // namespace

TEST (Vst3Misuse, IndicesOutOfRangeAreRefusedAndThoseInRangeAnswered)
{
    auto plugin = loadVst3();
    ASSERT_TRUE (plugin->isLoaded());
    auto& controller = plugin->controllerInterface();
    auto& component = plugin->componentInterface();
    FUnknownPtr<Vst::IUnitInfo> units (&controller);
    FUnknownPtr<Vst::IMidiMapping> midiMapping (&controller);
    ASSERT_TRUE (units && midiMapping);
    const auto parameters = controller.getParameterCount();
    const auto unitCount = units->getUnitCount();
    Vst::ParameterInfo parameter {};
    Vst::UnitInfo unit {};
    Vst::ProgramListInfo list {};
    Vst::BusInfo bus {};
    Vst::String128 name {};
    Vst::ParamID mappedId = 0;
    const Vst::ProgramListID programList = unitCount > 0 && units->getUnitInfo (0, unit) == kResultTrue ? unit.programListId : 0;

    // Within range everything is answered; out of range, a parameter or a
    // unit index is an invalid argument and the rest are at least no success.
    const struct
    {
        const char* what;
        std::function<tresult()> call;
        tresult expected;
    } cases[] = {
        { "parameter 0", [&] { return controller.getParameterInfo (0, parameter); }, kResultTrue },
        { "last parameter", [&] { return controller.getParameterInfo (parameters - 1, parameter); }, kResultTrue },
        { "parameter -1", [&] { return controller.getParameterInfo (-1, parameter); }, kInvalidArgument },
        { "parameter count", [&] { return controller.getParameterInfo (parameters, parameter); }, kInvalidArgument },
        { "parameter INT_MAX", [&] { return controller.getParameterInfo (INT_MAX, parameter); }, kInvalidArgument },
        { "parameter INT_MIN", [&] { return controller.getParameterInfo (INT_MIN, parameter); }, kInvalidArgument },
        { "unit 0", [&] { return units->getUnitInfo (0, unit); }, kResultTrue },
        { "unit -1", [&] { return units->getUnitInfo (-1, unit); }, kInvalidArgument },
        { "unit count", [&] { return units->getUnitInfo (unitCount, unit); }, kInvalidArgument },
        { "unit INT_MIN", [&] { return units->getUnitInfo (INT_MIN, unit); }, kInvalidArgument },
        { "program list -1", [&] { return units->getProgramListInfo (-1, list); }, kResultFalse },
        { "program list INT_MAX", [&] { return units->getProgramListInfo (INT_MAX, list); }, kResultFalse },
        { "program name -1", [&] { return units->getProgramName (programList, -1, name); }, kResultFalse },
        { "program name INT_MAX", [&] { return units->getProgramName (programList, INT_MAX, name); }, kResultFalse },
        { "input bus 0", [&] { return component.getBusInfo (Vst::kAudio, Vst::kInput, 0, bus); }, kResultTrue },
        { "input bus -1", [&] { return component.getBusInfo (Vst::kAudio, Vst::kInput, -1, bus); }, kResultFalse },
        { "output bus INT_MAX", [&] { return component.getBusInfo (Vst::kAudio, Vst::kOutput, INT_MAX, bus); }, kResultFalse },
        { "MIDI controller of channel -1", [&] { return midiMapping->getMidiControllerAssignment (-1, -1, INT16_MAX, mappedId); }, kResultFalse },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.call(), c.expected) << c.what;
}

TEST (Vst3Misuse, ABlockLongerThanAnnouncedIsProcessedInPiecesAsShortBlocksWouldBe)
{
    // 64-sample blocks announced. Each long call must sound as the same
    // audio in 64-sample calls does, with OUTPUT's last change (queued at
    // sample 3000) heard from the start of the block of 64 that holds it.
    // The long calls are multiples of 64 long but the last, so their pieces
    // begin where the short calls do.
    std::unique_ptr<direct::Vst3Plugin> probe = loadVst3();
    ASSERT_TRUE (probe->isLoaded());
    const auto output = parameterId (*probe, outputIndex);
    probe.reset();

    const auto signal = testSignal (8200);
    const std::vector<direct::ParameterChanges::Point> points = { { 2990, 0.9 }, { 3000, 0.2 } };
    const auto expected = render (64, 64, signal, output, points);
    const float loudest = *std::max_element (expected.left.begin(), expected.left.end());
    ASSERT_GT (loudest, 0.05f);

    for (const int32 callSamples : { 128, 4096, 8200 })
    {
        const auto pieces = render (64, callSamples, signal, output, points);
        EXPECT_TRUE (std::all_of (pieces.results.begin(), pieces.results.end(), [] (tresult r) { return r == kResultTrue; })) << callSamples;
        EXPECT_EQ (firstDifference (pieces.left, expected.left), -1) << "calls of " << callSamples;
        EXPECT_EQ (firstDifference (pieces.right, expected.right), -1) << "calls of " << callSamples;
    }
}

TEST (Vst3Misuse, CallsThatCannotBeProcessedAreRefusedAndWriteNothing)
{
    auto plugin = loadVst3();
    ASSERT_TRUE (plugin->isLoaded());
    direct::Processing processing (*plugin, 64);
    ASSERT_TRUE (processing.isReady());

    std::vector<float> in (64, 0.5f), out (64, 7.0f);
    float* inputs[] = { in.data(), in.data() };
    float* outputs[] = { out.data(), out.data() };
    for (const int32 length : { -1, -4096, INT_MIN })
        EXPECT_EQ (processing.process (inputs, outputs, length), kInvalidArgument) << length;
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return x == 7.0f; })) << "a refused call wrote";

    Vst::ProcessData data {};
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = 64;
    data.numInputs = data.numOutputs = 1;
    EXPECT_EQ (processing.audioProcessor().process (data), kInvalidArgument) << "bus counts without bus arrays";

    // An input bus without its channel array is silence, as the framework
    // already treats it.
    EXPECT_EQ (processing.process (nullptr, outputs, 64), kResultTrue);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return x == 0.0f; }));

    // A host that announced blocks of no samples has nothing to cut a block into.
    {
        auto unannounced = loadVst3();
        direct::Processing none (*unannounced, 0);
        ASSERT_TRUE (none.isReady());
        std::fill (out.begin(), out.end(), 7.0f);
        EXPECT_EQ (none.process (inputs, outputs, 64), kResultFalse);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return x == 7.0f; }));
    }

    // A flush of parameters without audio stays what it was.
    Vst::ProcessData flush {};
    flush.symbolicSampleSize = Vst::kSample32;
    EXPECT_EQ (processing.audioProcessor().process (flush), kResultTrue);
}

TEST (Vst3Misuse, AStateIsSavedOnlyIfTheStreamTookEveryByte)
{
    auto plugin = loadVst3();
    ASSERT_TRUE (plugin->isLoaded());
    plugin->setNormalized (timeIndex, 0.3);
    const auto full = plugin->getState();
    ASSERT_GT (full.size(), 400u);

    const struct
    {
        const char* what;
        int32 maxPerCall;
        size_t capacity;
        tresult streamAnswer;
        tresult expected;
    } cases[] = {
        { "a stream that takes everything", INT_MAX, SIZE_MAX, kResultOk, kResultOk },
        { "a stream that takes 100 bytes a call", 100, SIZE_MAX, kResultOk, kResultOk },
        { "a stream full after 399 bytes, saying ok", INT_MAX, 399, kResultOk, kResultFalse },
        { "a stream that takes nothing, saying ok", INT_MAX, 0, kResultOk, kResultFalse },
        { "a stream that says it failed", INT_MAX, SIZE_MAX, kResultFalse, kResultFalse },
    };
    for (const auto& c : cases)
    {
        ShortWriteStream stream (c.maxPerCall, c.capacity, c.streamAnswer);
        EXPECT_EQ (plugin->componentInterface().getState (&stream), c.expected) << c.what;
        if (c.expected == kResultOk)
        {
            EXPECT_EQ (stream.bytes, full) << c.what;
        }
    }
}

TEST (Vst3Misuse, ValuesThatAreNotNumbersChangeNothing)
{
    auto plugin = loadVst3();
    ASSERT_TRUE (plugin->isLoaded());
    auto& controller = plugin->controllerInterface();
    const auto time = parameterId (*plugin, timeIndex);
    const auto mix = parameterId (*plugin, mixIndex);
    plugin->setNormalized (timeIndex, 0.3);
    const auto before = plugin->getState();

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (const double value : { nan, infinity, -infinity })
    {
        EXPECT_EQ (controller.setParamNormalized (time, value), kResultFalse) << value;
        EXPECT_NEAR (controller.getParamNormalized (time), 0.3, 1e-6) << value;
        Vst::String128 text {};
        EXPECT_EQ (controller.getParamStringByValue (time, value, text), kResultFalse) << value;
    }
    EXPECT_EQ (plugin->getState(), before);

    // Through the processor's queues: only the bad points are left out, so
    // a finite point before a NaN still counts.
    direct::Processing processing (*plugin, 64);
    ASSERT_TRUE (processing.isReady());
    std::vector<float> in (64, 0.0f), out (64, 0.0f);
    float* inputs[] = { in.data(), in.data() };
    float* outputs[] = { out.data(), out.data() };
    direct::ParameterChanges bad;
    bad.add (time, { { 0, nan } });
    bad.add (mix, { { 10, infinity }, { 20, -infinity } });
    EXPECT_EQ (processing.process (inputs, outputs, 64, &bad), kResultTrue);
    const auto afterBad = plugin->getState();
    EXPECT_EQ (afterBad, before);
    EXPECT_EQ (asText (afterBad).find ("nan"), std::string::npos);

    direct::ParameterChanges mixed;
    mixed.add (time, { { 0, 0.6 }, { 30, nan } });
    EXPECT_EQ (processing.process (inputs, outputs, 64, &mixed), kResultTrue);
    EXPECT_NE (plugin->getState(), before) << "the finite point before the NaN was lost";
    EXPECT_EQ (asText (plugin->getState()).find ("nan"), std::string::npos);

    Vst::String128 text {};
    EXPECT_EQ (controller.getParamStringByValue (time, 0.5, text), kResultTrue) << "a finite value is still shown";
}
