#include "AudioFiles.h"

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

    const auto declared = reader->lengthInSamples;
    const auto present = framesPresent (file, *reader);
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

juce::String checkWritableTarget (const juce::File& target)
{
    const auto path = target.getFullPathName();
    if (target.isDirectory())
        return "cannot write " + path + ": it is a folder";
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return "cannot write " + path + ": the folder " + folder.getFullPathName() + " does not exist";
    return {};
}

FloatWavOutput::~FloatWavOutput()
{
    // Without commit() the temporary file is deleted and the target untouched.
    writer.reset();
}

bool FloatWavOutput::open (const juce::File& targetFile, double sampleRate, int channels, juce::String& error)
{
    target = targetFile;
    numChannels = channels;
    error = checkWritableTarget (target);
    if (error.isNotEmpty())
        return false;

    temporary = std::make_unique<juce::TemporaryFile> (target);
    auto stream = temporary->getFile().createOutputStream();
    if (stream == nullptr || stream->failedToOpen())
    {
        error = "cannot write " + target.getFullPathName() + ": the folder is not writable";
        return false;
    }

    juce::WavAudioFormat wav;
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
    if (writer == nullptr || failed)
        return false;
    if (! writer->writeFromAudioSampleBuffer (block, 0, numFrames))
    {
        failed = true;
        return false;
    }
    framesWritten += numFrames;
    return true;
}

bool FloatWavOutput::commit (juce::String& error)
{
    if (writer == nullptr || failed)
    {
        error = "writing " + target.getFullPathName() + " failed (disk full?)";
        return false;
    }
    writer.reset(); // finishes the header

    // A short file means the disk refused some of the data.
    const auto minimumBytes = framesWritten * numChannels * static_cast<juce::int64> (sizeof (float));
    if (temporary->getFile().getSize() < minimumBytes)
    {
        error = "writing " + target.getFullPathName() + " failed (disk full?)";
        return false;
    }
    if (! temporary->overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + target.getFullPathName();
        return false;
    }
    return true;
}

bool writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    FloatWavOutput output;
    return output.open (target, sampleRate, audio.getNumChannels(), error)
           && output.write (audio, audio.getNumSamples())
           && output.commit (error);
}

bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes, juce::String& error)
{
    error = checkWritableTarget (target);
    if (error.isNotEmpty())
        return false;

    juce::TemporaryFile temporary (target);
    if (! temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize())
        || ! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }
    return true;
}
} // namespace host
