#include "HostStateCheck.h"

#include "SafeXml.h"

#include <algorithm>
#include <cstring>

namespace hoststate
{
namespace
{
// The framework writes a private tree one level deep (one property); value
// trees and arrays nested deeper than this are damage.
constexpr int maxPrivateNesting = 8;

// Bounds-checked reading of the framework's binary value-tree format
// (ValueTree::writeToStream, var::writeToStream). Every read that would pass
// the end fails, so a claimed count can never outrun the bytes present.
class TreeReader
{
public:
    TreeReader (const juce::uint8* begin, size_t size) : p (begin), end (begin + size) {}

    bool atEnd() const noexcept { return p == end; }
    size_t left() const noexcept { return static_cast<size_t> (end - p); }

    bool skip (size_t n) noexcept
    {
        if (n > left())
            return false;
        p += n;
        return true;
    }

    bool byte (juce::uint8& out) noexcept
    {
        if (atEnd())
            return false;
        out = *p++;
        return true;
    }

    // OutputStream::writeCompressedInt: a byte holding the sign (bit 7) and
    // the count of little-endian magnitude bytes that follow (0 to 4).
    bool compressedInt (int& out) noexcept
    {
        juce::uint8 head = 0;
        if (! byte (head))
            return false;
        const size_t numBytes = head & 0x7fu;
        if (numBytes > 4 || numBytes > left())
            return false;
        juce::uint32 magnitude = 0;
        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= static_cast<juce::uint32> (p[i]) << (8 * i);
        p += numBytes;
        if (magnitude > 0x7fffffffu)
            return false;
        out = (head & 0x80u) != 0 ? -static_cast<int> (magnitude) : static_cast<int> (magnitude);
        return true;
    }

    // A count of items that each take at least one byte.
    bool count (int& out) noexcept { return compressedInt (out) && out >= 0 && static_cast<size_t> (out) <= left(); }

    // A zero-terminated name in strict UTF-8, not empty.
    bool name() noexcept
    {
        const auto* zero = std::find (p, end, juce::uint8 { 0 });
        if (zero == end || zero == p || ! isText (p, static_cast<size_t> (zero - p)))
            return false;
        p = zero + 1;
        return true;
    }

    // Bytes read as text up to their first zero byte: strict UTF-8 there.
    static bool isText (const juce::uint8* bytes, size_t size)
    {
        return size == 0 || bytes[0] == 0 || safexml::textFromUtf8 (bytes, size).isNotEmpty();
    }

    const juce::uint8* position() const noexcept { return p; }

private:
    const juce::uint8* p;
    const juce::uint8* end;
};

bool readValue (TreeReader& in, int depth);

bool readTree (TreeReader& in, int depth)
{
    if (depth > maxPrivateNesting || ! in.name())
        return false;

    int numProperties = 0;
    if (! in.count (numProperties))
        return false;
    for (int i = 0; i < numProperties; ++i)
        if (! in.name() || ! readValue (in, depth + 1))
            return false;

    int numChildren = 0;
    if (! in.count (numChildren))
        return false;
    for (int i = 0; i < numChildren; ++i)
        if (! readTree (in, depth + 1))
            return false;
    return true;
}

bool readValue (TreeReader& in, int depth)
{
    enum Marker : juce::uint8 { intValue = 1, boolTrue, boolFalse, doubleValue, text, int64Value, array, binary, undefined };

    int numBytes = 0;
    if (! in.compressedInt (numBytes) || numBytes < 0)
        return false;
    if (numBytes == 0)
        return true; // a void var

    juce::uint8 marker = 0;
    if (! in.byte (marker))
        return false;
    const auto payload = static_cast<size_t> (numBytes - 1);

    switch (marker)
    {
        case intValue: return payload == 4 && in.skip (4);
        case int64Value:
        case doubleValue: return payload == 8 && in.skip (8);
        case boolTrue:
        case boolFalse:
        case undefined: return payload == 0;
        case text:
        {
            const auto* start = in.position();
            return in.skip (payload) && TreeReader::isText (start, payload);
        }
        case binary: return in.skip (payload);
        case array:
        {
            if (depth > maxPrivateNesting)
                return false;
            int numElements = 0;
            if (! in.count (numElements))
                return false;
            for (int i = 0; i < numElements; ++i)
                if (! readValue (in, depth + 1))
                    return false;
            return true;
        }
        default: return false;
    }
}

bool isPrivateTree (const juce::uint8* bytes, size_t size)
{
    TreeReader in (bytes, size);
    return readTree (in, 0) && in.atEnd();
}

// The framework's base64 alphabet (MemoryBlock::toBase64Encoding): '.' is 0.
int base64Digit (juce::uint8 c) noexcept
{
    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto* found = std::strchr (alphabet, c);
    return c != 0 && found != nullptr ? static_cast<int> (found - alphabet) : -1;
}
} // namespace

bool isRestorableContainer (const void* data, size_t size)
{
    if (data == nullptr || size > maxStateBytes)
        return false;
    const auto xml = safexml::parseBinary (data, static_cast<int> (size));
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("CORVANE");
}

std::optional<size_t> vst3ContainerSize (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxStateBytes)
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const size_t magicSize = std::strlen (vst3TrailerMagic);
    constexpr size_t lengthSize = 8;
    constexpr size_t paddingSize = 8;

    size_t containerSize = size;
    if (size >= magicSize && std::memcmp (bytes + size - magicSize, vst3TrailerMagic, magicSize) == 0)
    {
        if (size < magicSize + lengthSize + paddingSize)
            return std::nullopt;

        const auto privateSize = juce::ByteOrder::littleEndianInt64 (bytes + size - magicSize - lengthSize);
        const size_t framing = magicSize + lengthSize + paddingSize;
        if (static_cast<juce::uint64> (privateSize) > size - framing)
            return std::nullopt;

        const auto* privateData = bytes + size - magicSize - lengthSize - static_cast<size_t> (privateSize);
        const auto* padding = privateData - paddingSize;
        if (std::any_of (padding, privateData, [] (juce::uint8 b) { return b != 0; }))
            return std::nullopt;
        if (privateSize > 0 && ! isPrivateTree (privateData, static_cast<size_t> (privateSize)))
            return std::nullopt;

        containerSize = static_cast<size_t> (padding - bytes);
    }
    else if (bytes[size - 1] != 0)
    {
        // Neither the trailer nor the container's own closing zero byte. The
        // framework looks for its trailer by decoding the last bytes as UTF-8,
        // and a lead byte there makes it read past the blob.
        return std::nullopt;
    }

    if (! isRestorableContainer (bytes, containerSize))
        return std::nullopt;
    return containerSize;
}

std::optional<juce::MemoryBlock> lv2Container (const void* data, size_t size)
{
    if (data == nullptr)
        return std::nullopt;

    const auto* text = static_cast<const juce::uint8*> (data);
    if (size > 0 && text[size - 1] == 0)
        --size;

    // The size: decimal digits without a sign or leading zero, then '.'.
    size_t pos = 0;
    juce::uint64 numBytes = 0;
    while (pos < size && pos < 9 && text[pos] >= '0' && text[pos] <= '9')
        numBytes = numBytes * 10 + static_cast<juce::uint64> (text[pos++] - '0');
    if (pos == 0 || text[0] == '0' || pos >= size || text[pos] != '.' || numBytes > maxStateBytes)
        return std::nullopt;
    ++pos;

    // Exactly the digits the framework writes for that many bytes, each
    // carrying 6 bits from the lowest bit up.
    const size_t numDigits = static_cast<size_t> ((numBytes * 8 + 5) / 6);
    if (size - pos != numDigits)
        return std::nullopt;

    juce::MemoryBlock block (static_cast<size_t> (numBytes), true);
    for (size_t i = 0; i < numDigits; ++i)
    {
        const int digit = base64Digit (text[pos + i]);
        if (digit < 0)
            return std::nullopt;
        block.setBitRange (i * 6, 6, digit);
    }

    if (! isRestorableContainer (block.getData(), block.getSize()))
        return std::nullopt;
    return block;
}
} // namespace hoststate
