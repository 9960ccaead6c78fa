#include "CrookedTypeface.h"

#include <BinaryData.h>

namespace
{
juce::uint32 bigEndianAt (const juce::uint8* bytes, size_t offset, int byteCount) noexcept
{
    juce::uint32 value = 0;
    for (int i = 0; i < byteCount; ++i)
        value = (value << 8) | bytes[offset + (size_t) i];
    return value;
}

// A font file's header and table directory lie inside the data. The
// framework's Linux font loader crashes on data that is not a font at all,
// so anything else never reaches it.
bool looksLikeFontFile (const void* data, size_t size) noexcept
{
    if (data == nullptr || size < 12)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto tag = bigEndianAt (bytes, 0, 4);
    if (tag == 0x74746366) // "ttcf", a collection: its fonts are checked by the loader
        return true;
    if (tag != 0x00010000 && tag != 0x74727565 && tag != 0x4f54544f) // TrueType, "true", "OTTO"
        return false;

    const auto tableCount = (size_t) bigEndianAt (bytes, 4, 2);
    if (tableCount == 0 || 12 + 16 * tableCount > size)
        return false;

    for (size_t table = 0; table < tableCount; ++table)
    {
        const size_t record = 12 + 16 * table;
        const auto offset = (size_t) bigEndianAt (bytes, record + 8, 4);
        const auto length = (size_t) bigEndianAt (bytes, record + 12, 4);
        if (offset > size || length > size - offset)
            return false;
    }

    return true;
}
} // namespace

juce::Typeface::Ptr makeCrookedTypeface (const void* data, size_t size)
{
    if (! looksLikeFontFile (data, size))
        return nullptr;

    // The framework returns a typeface without a name when it cannot read the data.
    auto typeface = juce::Typeface::createSystemTypefaceFor (data, size);
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;
    return typeface;
}

juce::Typeface::Ptr makeEmbeddedCrookedTypeface()
{
    return makeCrookedTypeface (VarnelleBinary::varnelle_crooked_ttf, (size_t) VarnelleBinary::varnelle_crooked_ttfSize);
}
