/*
 * Reads a file's twelve-byte header to tell WAV from AIFF, then walks its chunks until one settles
 * whether the samples can be decoded. undecodableSampleFormat opens the stream and hands it to
 * checkWav or checkAiff, which start again at byte 12, where the first chunk begins. Each verdict
 * is a finished message for the user, and an empty string means no objection was found, which
 * includes files that cannot be opened or that end too early to judge.
 */
#include "SampleFormats.h"

#include <cstdint>
#include <memory>

namespace host
{
namespace
{
// Each step moves on by at least the eight bytes of a chunk header, so this limits the time spent
// on a long run of tiny chunks.
constexpr int maxChunks = 100000; // a walk over a damaged file ends here

// Puts the first character in the lowest byte, the order in which readInt, a little-endian read,
// delivers four file bytes: "RIFF" becomes 0x46464952. The casts through uint8_t keep characters
// above 0x7f from sign-extending into the other bytes.
uint32_t fourCC (const char* text)
{
    return static_cast<uint32_t> (static_cast<uint8_t> (text[0])) | static_cast<uint32_t> (static_cast<uint8_t> (text[1])) << 8
           | static_cast<uint32_t> (static_cast<uint8_t> (text[2])) << 16 | static_cast<uint32_t> (static_cast<uint8_t> (text[3])) << 24;
}

// Undoes fourCC for messages; a byte outside printable ASCII becomes "?", so a damaged code puts
// no control characters in the output.
juce::String fourCCText (uint32_t code)
{
    juce::String text;
    for (int i = 0; i < 4; ++i)
    {
        const auto c = static_cast<char> ((code >> (8 * i)) & 0xff);
        text << (c >= 0x20 && c < 0x7f ? juce::String::charToString (c) : juce::String ("?"));
    }
    return text;
}

bool isDecodableWidth (unsigned bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Names both widths because the container alone can be the reason: mono 24-bit samples with a
// block of 4 bytes are reported as "24-bit integer samples in 4 bytes".
juce::String integerSamples (unsigned bits, unsigned bytes)
{
    return juce::String (bits) + "-bit integer samples in " + juce::String (bytes) + (bytes == 1 ? " byte" : " bytes");
}

juce::String cannotDecode (const juce::File& file, const juce::String& what)
{
    return file.getFullPathName() + " holds " + what
           + ", which the renderer cannot decode (it reads 8-, 16-, 24- and 32-bit integer and 32-bit float samples)";
}

juce::String wavCodecName (unsigned tag)
{
    switch (tag)
    {
        case 0x0002: return "Microsoft ADPCM";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG audio";
        case 0x0055: return "MP3";
        // Pads to four hex digits, so tag 0x92 reads "format 0092".
        default: return "format " + juce::String::toHexString (static_cast<int> (tag)).paddedLeft ('0', 4);
    }
}

juce::String checkWav (const juce::File& file, juce::InputStream& in)
{
    in.setPosition (12);
    for (int chunk = 0; chunk < maxChunks && ! in.isExhausted(); ++chunk)
    {
        const auto type = static_cast<uint32_t> (in.readInt());
        const auto length = static_cast<uint32_t> (in.readInt());
        const auto body = in.getPosition();
        // The walk returns at the format chunk, so meeting the audio data here means no format
        // chunk came before it.
        if (type == fourCC ("data"))
            return file.getFullPathName() + " has its audio data before its format chunk (\"data\" before \"fmt \"), which the renderer cannot read";
        if (type == fourCC ("fmt "))
        {
            // The fields read below take 16 bytes; a shorter chunk gets no verdict.
            if (length < 16)
                return {};
            auto tag = static_cast<unsigned> (static_cast<uint16_t> (in.readShort()));
            const auto channels = static_cast<unsigned> (static_cast<uint16_t> (in.readShort()));
            // Sample rate and byte rate, four bytes each, play no part in the verdict.
            in.skipNextBytes (8);
            const auto blockAlign = static_cast<unsigned> (static_cast<uint16_t> (in.readShort()));
            const auto bits = static_cast<unsigned> (static_cast<uint16_t> (in.readShort()));
            // An extensible header keeps its real tag further in, which needs the 40-byte form. A
            // shorter one keeps 0xfffe and is refused below as an unknown format.
            if (tag == 0xfffe && length >= 40)
            {
                in.skipNextBytes (8); // extension size, valid bits, channel mask
                tag = static_cast<unsigned> (in.readInt()) & 0xffff; // the sub-format GUID opens with the tag
            }
            // Keeps the division below from dividing by zero.
            if (channels == 0)
                return {};
            const auto bytesPerSample = blockAlign / channels;
            // The whole block is compared, not the rounded bytesPerSample: 24-bit stereo must give
            // 2 * 24 / 8 = 6, so a block of 7 is refused although 7 / 2 rounds to 3.
            if (tag == 1 && (! isDecodableWidth (bits) || blockAlign != channels * bits / 8))
                return cannotDecode (file, integerSamples (bits, bytesPerSample));
            if (tag == 3 && (bits != 32 || blockAlign != channels * 4))
                return cannotDecode (file, juce::String (bits) + "-bit float samples");
            if (tag != 1 && tag != 3)
                return cannotDecode (file, wavCodecName (tag) + " audio");
            return {};
        }
        // Chunks are padded to an even length that the length field leaves out: a body at 20 with
        // length 5 puts the next chunk at 26. The position is 64-bit, so a length near 4 GiB does
        // not wrap.
        in.setPosition (body + length + (length & 1));
    }
    return {};
}

// Codes without an entry are shown in quotes as they stand in the file.
juce::String aiffCompressionName (uint32_t type)
{
    static const struct { const char* code; const char* name; } names[] = {
        { "alaw", "A-law" }, { "ALAW", "A-law" }, { "ulaw", "mu-law" }, { "ULAW", "mu-law" },
        { "ima4", "IMA ADPCM" }, { "fl64", "64-bit float" }, { "FL64", "64-bit float" },
        { "MAC3", "MACE 3:1" }, { "MAC6", "MACE 6:1" }, { "GSM ", "GSM" }, { "Qclp", "QCELP" },
    };
    for (const auto& entry : names)
        if (type == fourCC (entry.code))
            return entry.name;
    return "\"" + fourCCText (type) + "\"";
}

juce::String checkAiff (const juce::File& file, juce::InputStream& in, bool compressed)
{
    in.setPosition (12);
    for (int chunk = 0; chunk < maxChunks && ! in.isExhausted(); ++chunk)
    {
        // The type is read little-endian to match fourCC, while AIFF numbers such as the length
        // are big-endian.
        const auto type = static_cast<uint32_t> (in.readInt());
        const auto length = static_cast<uint32_t> (in.readIntBigEndian());
        const auto body = in.getPosition();
        if (type == fourCC ("COMM"))
        {
            in.skipNextBytes (6); // channels, frames
            const auto bits = static_cast<unsigned> (static_cast<uint16_t> (in.readShortBigEndian()));
            in.skipNextBytes (10); // sample rate
            // The fixed fields take 2 + 4 + 2 + 10 = 18 bytes, and only AIFF-C puts a compression
            // type after them. Without one the file counts as "NONE", plain integers.
            const bool hasCompression = compressed && length > 18;
            const auto compression = hasCompression ? static_cast<uint32_t> (in.readInt()) : fourCC ("NONE");
            if (compression == fourCC ("fl32") || compression == fourCC ("FL32"))
                return bits == 32 ? juce::String() : cannotDecode (file, juce::String (bits) + "-bit float samples");
            // The three codes let through here all hold uncompressed integers, so the width check
            // below still applies to them.
            if (compression != fourCC ("NONE") && compression != fourCC ("twos") && compression != fourCC ("sowt"))
                return file.getFullPathName() + " is an AIFF-C file compressed as " + aiffCompressionName (compression)
                       + ", which the renderer cannot decode (it reads uncompressed AIFF and AIFF-C)";
            // This chunk gives no container size, so the message rounds the bits up to whole
            // bytes: 12 bits give (12 + 7) / 8 = 2.
            if (! isDecodableWidth (bits))
                return cannotDecode (file, integerSamples (bits, (bits + 7) / 8));
            return {};
        }
        in.setPosition (body + length + (length & 1));
    }
    return {};
}
} // namespace

juce::String undecodableSampleFormat (const juce::File& file)
{
    auto in = file.createInputStream();
    if (in == nullptr || in->getTotalLength() < 12)
        return {};
    const auto container = static_cast<uint32_t> (in->readInt());
    in->skipNextBytes (4);
    const auto form = static_cast<uint32_t> (in->readInt());
    if ((container == fourCC ("RIFF") || container == fourCC ("RF64")) && form == fourCC ("WAVE"))
        return checkWav (file, *in);
    if (container == fourCC ("FORM") && (form == fourCC ("AIFF") || form == fourCC ("AIFC")))
        return checkAiff (file, *in, form == fourCC ("AIFC"));
    return {};
}
} // namespace host
