// VST3 calls that real hosts make wrongly, made on the built module through
// its own entry point (Vst3Direct.h): indices out of range, streams that
// take part of a state, and values that are not numbers. None crashes the
// host, each gets an honest answer, and what is refused changes nothing.

#include "BuildPaths.h"
#include "Vst3Direct.h"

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

// Indices of the nineteen parameters' table: TIME 0.
constexpr int32 timeIndex = 0;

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
} // namespace

TEST (Vst3Misuse, IndicesOutOfRangeAreRefusedAndThoseInRangeAnswered)
{
    auto plugin = loadVst3();
    ASSERT_TRUE (plugin->isLoaded());
    auto& controller = plugin->controllerInterface();
    auto& component = plugin->componentInterface();
    FUnknownPtr<Vst::IUnitInfo> units (&controller);
    ASSERT_TRUE (units);
    const auto parameters = controller.getParameterCount();
    const auto unitCount = units->getUnitCount();
    Vst::ParameterInfo parameter {};
    Vst::UnitInfo unit {};
    Vst::ProgramListInfo list {};
    Vst::BusInfo bus {};
    Vst::String128 name {};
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
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.call(), c.expected) << c.what;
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

    Vst::String128 text {};
    EXPECT_EQ (controller.getParamStringByValue (time, 0.5, text), kResultTrue) << "a finite value is still shown";
}
