#pragma once

// The host's stream as the framework's getState writes to it, with each
// write made whole or reported as failed. The framework writes the state in
// one call and passes the stream's status on without looking at the count,
// so a stream that took 399 of 798 bytes and said kResultOk gave the host
// half a state and an answer of success. Here a short write is retried with
// the rest (a stream may take a large block in parts, as a file does); it
// fails when the stream refuses or stops taking bytes. A stream that never
// reports a count is trusted, as the framework trusted it.
//
// Message thread. Included by CheckedVst3Wrapper.cpp after the framework's
// VST3 headers.

namespace checkedvst3
{
using namespace Steinberg;

class CompleteWritesStream final : public IBStream
{
public:
    explicit CompleteWritesStream (IBStream& hostStream) : host (hostStream) {}

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
            return kInvalidArgument;

        auto* bytes = static_cast<char*> (buffer);
        int32 total = 0;
        while (total < numBytes)
        {
            constexpr int32 notReported = -1;
            int32 written = notReported;
            const auto status = host.write (bytes + total, numBytes - total, &written);
            if (status != kResultOk)
                return status;
            if (written == notReported)
                written = numBytes - total;
            if (written <= 0 || written > numBytes - total)
                return kResultFalse;
            total += written;
            if (numBytesWritten != nullptr)
                *numBytesWritten = total;
        }
        return kResultOk;
    }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override { return host.read (buffer, numBytes, numBytesRead); }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override { return host.seek (pos, mode, result); }
    tresult PLUGIN_API tell (int64* pos) override { return host.tell (pos); }

    // The framework only writes to the stream; other interfaces (a host's
    // IStreamAttributes) are the host stream's own.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        return host.queryInterface (iid, obj);
    }

    // Lives on the stack for one getState call: no counting.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    IBStream& host;
};
} // namespace checkedvst3
