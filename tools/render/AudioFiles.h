#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace host
{
// Reads WAV, AIFF and FLAC; Ogg Vorbis and MP3 are not built in.
juce::AudioFormatManager& readableFormats();

// Opens an audio file the renderer can take: mono or stereo, at least one
// sample. On failure returns nullptr and one line in error. A file cut short
// of the length its header declares gives a reader of the frames it holds
// and one line in warning; one with no audio data at all is refused.
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error, juce::String& warning);

// A 32-bit float WAV written to a temporary file beside the target and
// renamed over it only by commit(): the target is never left half written.
class FloatWavOutput
{
public:
    FloatWavOutput() = default;
    ~FloatWavOutput();

    bool open (const juce::File& target, double sampleRate, int numChannels, juce::String& error);
    bool write (const juce::AudioBuffer<float>& block, int numFrames);
    bool commit (juce::String& error);

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 framesWritten = 0;
    int numChannels = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (FloatWavOutput)
};

// Writes a whole buffer as a 32-bit float WAV (through FloatWavOutput).
bool writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error);

// Writes bytes to a temporary file beside the target and renames it over
// the target.
bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes, juce::String& error);

// Why a file cannot be written at that path, or an empty string.
juce::String checkWritableTarget (const juce::File& target);
} // namespace host
