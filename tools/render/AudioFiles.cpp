#include "AudioFiles.h"

#include "FlacScan.h"
#include "SampleFormats.h"

namespace host
{
juce::AudioFormatManager& readableFormats()
{
    static juce::AudioFormatManager formats;
    if (formats.getNumKnownFormats() == 0)
    {
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);
    }
    return formats;
}

namespace
{
// The frames the file really holds. The framework's WAV and AIFF readers take
// the length from the header and read silence for whatever the file lacks;
// a memory map of the data is cut to the file's size, so its end tells.
// Formats without memory-mapped reading (FLAC) report the header's length.
juce::int64 framesPresent (const juce::File& file, const juce::AudioFormatReader& reader)
{
    for (int i = 0; i < readableFormats().getNumKnownFormats(); ++i)
    {
        auto* format = readableFormats().getKnownFormat (i);
        if (format->getFormatName() != reader.getFormatName())
            continue;
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        if (mapped == nullptr || mapped->lengthInSamples != reader.lengthInSamples)
            break;
        // Mapping fails when not one byte of audio data is there.
        mapped->mapEntireFile();
        return mapped->getMappedSection().getEnd();
    }
    return reader.lengthInSamples;
}

juce::String framesAndSeconds (juce::int64 frames, double sampleRate)
{
    return juce::String (frames) + " frames (" + juce::String (static_cast<double> (frames) / sampleRate, 3) + " s)";
}

// Lets the framework's writer, which deletes the stream it is given, write
// into an OutputFile that outlives it.
class StreamInto final : public juce::OutputStream
{
public:
    explicit StreamInto (juce::OutputStream& destination) : target (destination) {}
    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override { return target.setPosition (position); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return target.write (data, numBytes); }

private:
    juce::OutputStream& target;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error, juce::String& warning)
{
    const auto path = file.getFullPathName();
    if (file.isDirectory())
    {
        error = path + " is a folder, not an audio file";
        return nullptr;
    }
    if (! file.existsAsFile())
    {
        error = "cannot read " + path + ": no such file";
        return nullptr;
    }

    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        error = "cannot read " + path + ": the file cannot be opened";
        return nullptr;
    }

    if (auto problem = undecodableSampleFormat (file); problem.isNotEmpty())
    {
        error = problem;
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (readableFormats().createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        error = path + " is not a WAV, AIFF or FLAC file";
        return nullptr;
    }
    if (reader->lengthInSamples <= 0)
    {
        error = path + " holds no audio (zero samples)";
        return nullptr;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = path + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo files can be rendered";
        return nullptr;
    }
    if (! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
    {
        error = path + " has no valid sample rate";
        return nullptr;
    }

    auto declared = reader->lengthInSamples;
    auto present = framesPresent (file, *reader);
    if (reader->getFormatName() == juce::FlacAudioFormat().getFormatName())
    {
        const auto scan = scanFlac (file);
        if (scan.damage.isNotEmpty())
        {
            error = path + " is damaged: " + scan.damage;
            return nullptr;
        }
        // The framework keeps only the low 32 bits of the header's length.
        declared = scan.declared > 0 ? scan.declared : declared;
        present = std::min (declared, scan.decoded);
    }
    if (present <= 0)
    {
        error = path + " holds no audio data (its header declares " + framesAndSeconds (declared, reader->sampleRate) + ")";
        return nullptr;
    }
    if (present < declared)
    {
        warning = path + " is cut short: its header declares " + framesAndSeconds (declared, reader->sampleRate)
                  + " but it holds " + framesAndSeconds (present, reader->sampleRate) + "; rendering those";
        reader->lengthInSamples = present;
    }
    return reader;
}

FloatWavOutput::~FloatWavOutput()
{
    // Without commit() the OutputFile removes what was written; the header
    // the writer adds on the way out goes nowhere.
    writer.reset();
}

bool FloatWavOutput::open (const juce::File& target, double sampleRate, int channels, juce::String& error)
{
    if (! file.open (target, error))
        return false;

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<StreamInto> (file);
    // 32 bits per sample makes the framework's WAV writer store IEEE floats.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write " + target.getFullPathName() + ": no WAV writer for "
                + juce::String (sampleRate) + " Hz, " + juce::String (channels) + " channels";
        return false;
    }
    stream.release(); // now owned by the writer
    return true;
}

bool FloatWavOutput::write (const juce::AudioBuffer<float>& block, int numFrames)
{
    return writer != nullptr && file.failure().isEmpty() && writer->writeFromAudioSampleBuffer (block, 0, numFrames)
           && file.failure().isEmpty();
}

bool FloatWavOutput::commit (juce::String& error)
{
    writer.reset(); // finishes the header
    return file.commit (error);
}

bool writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    FloatWavOutput output;
    if (! output.open (target, sampleRate, audio.getNumChannels(), error))
        return false;
    output.write (audio, audio.getNumSamples());
    return output.commit (error);
}
} // namespace host
