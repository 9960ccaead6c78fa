#include "SafeXml.h"

#include <algorithm>
#include <cstring>

namespace safexml
{
namespace
{
using Cursor = juce::String::CharPointerType;

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
// On such text every character, and so every step of a Cursor, ends at or
// before the terminator.
bool isValidUtf8 (const char* begin, const char* end)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (begin);
    const auto* last = reinterpret_cast<const juce::uint8*> (end);
    while (p < last)
    {
        const juce::uint32 lead = *p++;
        if (lead < 0x80)
            continue;

        // The lead byte gives the sequence's length and the smallest code
        // point that needs that length.
        const int continuationBytes = (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : 0;
        if (continuationBytes == 0)
            return false;
        constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
        juce::uint32 codePoint = lead & (0x3fu >> continuationBytes);

        if (last - p < continuationBytes)
            return false;
        for (int i = 0; i < continuationBytes; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (*p & 0x3fu);
        }
        if (codePoint < smallest[continuationBytes] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }
    return true;
}

bool startsWith (Cursor p, const char* literal)
{
    return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (literal), (int) std::strlen (literal)) == 0;
}

// From the opener at p (a comment's "<!--", an instruction's "<?", a
// "<![CDATA["), past the first terminator after the opener; false when there
// is none. The search starts after the opener, as in the framework's parser:
// "<?>" or "<!-->" opens a construct without closing it.
bool skipConstruct (Cursor& p, const char* opener, const char* terminator)
{
    p += (int) std::strlen (opener);
    const int index = p.indexOf (juce::CharPointer_ASCII (terminator));
    if (index < 0)
        return false;
    p += index + (int) std::strlen (terminator);
    return true;
}

void skipWhitespace (Cursor& p)
{
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
}

bool isNameCharacter (juce::juce_wchar c)
{
    return c != 0 && ! juce::CharacterFunctions::isWhitespace (c)
           && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\''
           && c != '&' && c != '!' && c != '?' && c != ';';
}

bool skipName (Cursor& p)
{
    if (! isNameCharacter (*p))
        return false;
    while (isNameCharacter (*p))
        ++p;
    return true;
}

// "&name;", "&#123;" or "&#x7b;", starting at the ampersand.
bool skipReference (Cursor& p)
{
    ++p;
    if (*p == '#')
    {
        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        int digits = 0;
        while (hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : juce::CharacterFunctions::isDigit (*p))
        {
            ++p;
            ++digits;
        }
        if (digits == 0)
            return false;
    }
    else if (! skipName (p))
    {
        return false;
    }

    if (*p != ';')
        return false;
    ++p;
    return true;
}

// Whitespace, comments and processing instructions (the XML declaration
// among them) before the document element.
bool skipProlog (Cursor& p)
{
    for (;;)
    {
        skipWhitespace (p);
        if (startsWith (p, "<!--"))
        {
            if (! skipConstruct (p, "<!--", "-->"))
                return false;
        }
        else if (startsWith (p, "<?"))
        {
            if (! skipConstruct (p, "<?", "?>"))
                return false;
        }
        else
        {
            return true;
        }
    }
}

// The framework's parser appends each reference in an attribute value to the
// value read so far, measuring it afresh each time: its time grows with the
// number of references times the value's length. The sum of those lengths
// over a document (in characters) is kept below this, some milliseconds of
// work; genuine documents reach a few thousand.
constexpr long long maxReferenceWork = 1LL << 26;

// Attributes of one element: converting an element to a value tree looks
// each one up among those before it. Genuine elements have at most 22.
constexpr int maxAttributesPerElement = 256;

// From just after a start tag's name to just after its ">" or "/>".
bool skipAttributes (Cursor& p, bool& opensElement, long long& referenceWork)
{
    for (int attributes = 0;; ++attributes)
    {
        skipWhitespace (p);
        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            opensElement = false;
            return true;
        }
        if (*p == '>')
        {
            ++p;
            opensElement = true;
            return true;
        }
        if (attributes == maxAttributesPerElement || ! skipName (p))
            return false;
        skipWhitespace (p);
        if (*p != '=')
            return false;
        ++p;
        skipWhitespace (p);
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;
        for (long long length = 0; *p != quote; ++length)
        {
            if (*p == 0 || *p == '<')
                return false;
            if (*p == '&')
            {
                referenceWork += length;
                if (referenceWork > maxReferenceWork || ! skipReference (p))
                    return false;
            }
            else
            {
                ++p;
            }
        }
        ++p;
    }
}

// Walks the document element without recursion. Every token that could make
// the framework's parser go one level deeper also counts here, so the depth
// found is never below the depth it would reach.
bool isWellFormedAndShallow (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (! skipProlog (p) || *p != '<')
        return false;

    int depth = 0;
    long long referenceWork = 0;
    for (;;)
    {
        // p is at the "<" of a start tag.
        ++p;
        if (! skipName (p))
            return false;
        bool opensElement = false;
        if (! skipAttributes (p, opensElement, referenceWork))
            return false;
        if (opensElement && ++depth > maxNestingDepth)
            return false;
        if (depth == 0)
            return true;

        for (;;)
        {
            const auto c = *p;
            if (c == 0)
                return false;
            if (c == '&')
            {
                if (! skipReference (p))
                    return false;
                continue;
            }
            if (c != '<')
            {
                ++p;
                continue;
            }
            if (startsWith (p, "<!--"))
            {
                if (! skipConstruct (p, "<!--", "-->"))
                    return false;
                continue;
            }
            if (startsWith (p, "<![CDATA["))
            {
                if (! skipConstruct (p, "<![CDATA[", "]]>"))
                    return false;
                continue;
            }
            // A processing instruction inside an element, followed by text,
            // sends the framework's parser round the same spot for ever (it
            // skips the instruction looking ahead, then goes back to it to
            // read the text). Nothing this program writes has one there.
            if (startsWith (p, "<?"))
                return false;
            if (p[1] == '/')
            {
                p += 2;
                if (! skipName (p))
                    return false;
                skipWhitespace (p);
                if (*p != '>')
                    return false;
                ++p;
                if (--depth == 0)
                    return true;
                continue;
            }
            break; // a child's start tag
        }
    }
}
} // namespace

juce::String textFromUtf8 (const void* bytes, size_t numBytes)
{
    if (bytes == nullptr)
        return {};

    const auto* begin = static_cast<const char*> (bytes);
    const auto* end = std::find (begin, begin + numBytes, '\0');
    if (! isValidUtf8 (begin, end))
        return {};
    return juce::String (juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (end));
}

bool isStrictUtf8 (const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    return isValidUtf8 (raw, raw + std::strlen (raw));
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    // A juce::String holds whatever bytes it was built from; the scanner and
    // the framework's parser step over a lead byte's continuation bytes
    // without looking, so only checked text reaches them.
    if (! isStrictUtf8 (text) || ! isWellFormedAndShallow (text))
        return nullptr;
    return juce::XmlDocument::parse (text);
}

std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;
    constexpr int binaryXmlHeaderBytes = 8;
    if (data == nullptr || sizeInBytes <= binaryXmlHeaderBytes)
        return nullptr;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return nullptr;

    const auto textLength = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (textLength <= 0)
        return nullptr;

    const int bytesPresent = std::min (static_cast<int> (textLength), sizeInBytes - binaryXmlHeaderBytes);
    return parse (textFromUtf8 (bytes + binaryXmlHeaderBytes, static_cast<size_t> (bytesPresent)));
}

juce::ValueTree toValueTree (const juce::XmlElement& element)
{
    juce::ValueTree tree (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        tree.setProperty (element.getAttributeName (i), element.getAttributeValue (i), nullptr);
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (toValueTree (*child), nullptr);
    return tree;
}
} // namespace safexml
