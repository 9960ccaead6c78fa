#pragma once

#include "OutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace host
{
// Reads WAV, AIFF and FLAC; Ogg Vorbis and MP3 are not built in.
juce::AudioFormatManager& readableFormats();

// Opens an audio file the renderer can take: mono or stereo, at least one
// sample, in a sample format the reader decodes. On failure returns nullptr
// and one line in error. A file cut short of the length its header declares
// gives a reader of the frames it holds and one line in warning; one with
// no audio data at all, or a FLAC file with a frame that does not decode in
// the middle, is refused.
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error, juce::String& warning);

// A 32-bit float WAV written through an OutputFile: the target is never
// left half written, and changes only when commit() succeeds.
class FloatWavOutput
{
public:
    FloatWavOutput() = default;
    ~FloatWavOutput();

    bool open (const juce::File& target, double sampleRate, int numChannels, juce::String& error);
    bool write (const juce::AudioBuffer<float>& block, int numFrames);
    bool commit (juce::String& error);

    // Why a write failed ("cannot write PATH: REASON"), or empty.
    juce::String failure() const { return file.failure(); }
    const OutputFile& outputFile() const noexcept { return file; }

private:
    OutputFile file;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (FloatWavOutput)
};

// Writes a whole buffer as a 32-bit float WAV (through FloatWavOutput).
bool writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error);
} // namespace host
