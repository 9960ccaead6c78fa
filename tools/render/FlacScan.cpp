/*
 * Decodes a FLAC file from start to end with libFLAC and keeps counts instead of samples. The
 * decoder calls the three callbacks, which share one ScanState through the client data pointer. An
 * error is only held as pending until another frame arrives, so a file that just breaks off shows
 * as a low decoded count, not as damage.
 */
#include "FlacScan.h"

#include <FLAC/stream_decoder.h>

namespace host
{
namespace
{
struct ScanState
{
    FlacScan result;
    bool failedFrame = false;
    juce::int64 failedAt = 0;
    juce::String failure;
};

FLAC__StreamDecoderWriteStatus onFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
{
    auto& state = *static_cast<ScanState*> (data);
    // If decoding fails after two blocks of 4096, failedAt is 8192, and the next frame delivered
    // turns that into damage.
    if (state.failedFrame && state.result.damage.isEmpty())
        state.result.damage = "a frame at " + juce::String (state.failedAt) + " frames does not decode (" + state.failure + ")";
    // blocksize counts samples per channel, as total_samples does, so stereo is not counted twice.
    state.result.decoded += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void onMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<ScanState*> (data)->result.declared = static_cast<juce::int64> (metadata->data.stream_info.total_samples);
}

void onError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
{
    auto& state = *static_cast<ScanState*> (data);
    // One bad spot can raise several errors; the first tells where the trouble began.
    if (state.failedFrame)
        return;
    state.failedFrame = true;
    state.failedAt = state.result.decoded;
    // Leaves "lost sync" of FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC.
    state.failure = juce::String (FLAC__StreamDecoderErrorStatusString[status]).fromFirstOccurrenceOf ("STATUS_", false, false).toLowerCase().replaceCharacter ('_', ' ');
}
} // namespace

FlacScan scanFlac (const juce::File& file)
{
    // Its zeros are also the answer when no decoder can be made or started; openAudioFile() then
    // refuses the file as holding no audio data.
    ScanState state;
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return state.result;
    // Has to come before init, after which the decoder takes no settings.
    FLAC__stream_decoder_set_md5_checking (decoder, true);
    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), onFrame, onMetadata, onError, &state)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
        // finish() compares the MD5 signature, which means something only
        // when every declared frame was decoded.
        const bool signatureMatches = FLAC__stream_decoder_finish (decoder);
        if (state.result.damage.isEmpty() && ! state.failedFrame && state.result.declared > 0
            && state.result.decoded == state.result.declared && ! signatureMatches)
            state.result.damage = "its audio does not match its MD5 signature";
    }
    FLAC__stream_decoder_delete (decoder);
    return state.result;
}
} // namespace host
