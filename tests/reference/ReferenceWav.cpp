// The reference renders' input as a WAV file, and a rendered WAV file
// compared with a stored reference, for render-references.sh:
//
//   reference-wav noise SECONDS OUT.wav
//       the burst noise of ReferenceRenderTest.cpp, stereo 32-bit float at
//       48 kHz
//   reference-wav compare RENDERED.wav REFERENCE.f32 TOLERANCE
//       the last frames of RENDERED (stereo 32-bit float) against the stored
//       reference (raw interleaved float32, as many frames as it holds);
//       prints the largest difference, exit status 1 above TOLERANCE
//
// Plain C++ on purpose: it runs beside a cross build's programs, through the
// same emulator.
#include "BurstNoise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

void put32 (std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 255));
}

void put16 (std::string& out, std::uint16_t value)
{
    out.push_back (static_cast<char> (value & 255));
    out.push_back (static_cast<char> (value >> 8));
}

std::uint32_t get32 (const std::string& in, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char> (in[at + static_cast<std::size_t> (i)]);
    return value;
}

int writeNoise (double seconds, const char* path)
{
    const auto samples = burstNoise (static_cast<std::size_t> (seconds * rate), rate);
    const auto bytes = static_cast<std::uint32_t> (samples.size() * sizeof (float));
    std::string file = "RIFF";
    put32 (file, 36 + bytes);
    file += "WAVEfmt ";
    put32 (file, 16);
    put16 (file, 3); // IEEE float
    put16 (file, 2);
    put32 (file, static_cast<std::uint32_t> (rate));
    put32 (file, static_cast<std::uint32_t> (rate) * 8);
    put16 (file, 8);
    put16 (file, 32);
    file += "data";
    put32 (file, bytes);
    file.append (reinterpret_cast<const char*> (samples.data()), bytes);
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (file.data(), static_cast<std::streamsize> (file.size()));
    return out.good() ? 0 : 2;
}

std::string readFile (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// The data chunk of a stereo 32-bit float WAV, or nothing.
std::vector<float> readStereoFloatWav (const char* path)
{
    const auto file = readFile (path);
    if (file.size() < 12 || file.compare (0, 4, "RIFF") != 0 || file.compare (8, 4, "WAVE") != 0)
        return {};
    bool stereoFloat = false;
    for (std::size_t at = 12; at + 8 <= file.size();)
    {
        const auto size = get32 (file, at + 4);
        if (file.compare (at, 4, "fmt ") == 0 && at + 24 <= file.size())
        {
            const auto format = static_cast<unsigned char> (file[at + 8]) | (static_cast<unsigned char> (file[at + 9]) << 8);
            const auto channels = static_cast<unsigned char> (file[at + 10]);
            const auto bits = static_cast<unsigned char> (file[at + 22]);
            // 3: IEEE float; 0xfffe: the extensible header, whose sub-format is float here.
            stereoFloat = (format == 3 || format == 0xfffe) && channels == 2 && bits == 32;
        }
        if (file.compare (at, 4, "data") == 0 && stereoFloat)
        {
            std::vector<float> samples (std::min<std::size_t> (size, file.size() - at - 8) / sizeof (float));
            std::memcpy (samples.data(), file.data() + at + 8, samples.size() * sizeof (float));
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

int compare (const char* renderedPath, const char* referencePath, double tolerance)
{
    const auto rendered = readStereoFloatWav (renderedPath);
    const auto referenceFile = readFile (referencePath);
    std::vector<float> reference (referenceFile.size() / sizeof (float));
    std::memcpy (reference.data(), referenceFile.data(), reference.size() * sizeof (float));
    if (reference.empty() || rendered.size() < reference.size())
    {
        std::printf ("%s holds %zu samples, fewer than the %zu of %s (or is no stereo float WAV)\n", renderedPath,
                     rendered.size(), reference.size(), referencePath);
        return 1;
    }
    const std::size_t offset = rendered.size() - reference.size();
    double worst = 0.0;
    std::size_t worstIndex = 0;
    for (std::size_t i = 0; i < reference.size(); ++i)
    {
        const double difference = std::abs (static_cast<double> (rendered[offset + i]) - reference[i]);
        if (! (difference <= worst)) // NaN counts as the worst
        {
            worst = difference;
            worstIndex = i;
        }
    }
    std::printf ("largest difference %.3g (frame %zu of the stored %zu, channel %zu), tolerance %g\n", worst,
                 worstIndex / 2, reference.size() / 2, worstIndex % 2, tolerance);
    return worst <= tolerance ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && std::strcmp (argv[1], "noise") == 0)
        return writeNoise (std::atof (argv[2]), argv[3]);
    if (argc == 5 && std::strcmp (argv[1], "compare") == 0)
        return compare (argv[2], argv[3], std::atof (argv[4]));
    std::fprintf (stderr, "usage: reference-wav noise SECONDS OUT.wav | compare RENDERED.wav REFERENCE.f32 TOLERANCE\n");
    return 2;
}
