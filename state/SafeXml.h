#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Reading XML that comes from outside: host blobs and the user preset file.
// The framework's parser recurses once per nesting level and expands entities
// declared in a document type, so a crafted document could overflow the stack
// or loop; such text is refused before the framework parses it. Message thread.
namespace safexml
{
// Genuine documents nest two levels; anything deeper than this is refused.
inline constexpr int maxNestingDepth = 64;

// UTF-8 bytes as text, up to the first zero byte or the given count. Bytes
// that are not valid UTF-8 (a character cut short among them) give empty
// text, which no caller can use.
juce::String textFromUtf8 (const void* bytes, size_t numBytes);

// Whether a string's bytes are strict UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF). The framework lets other bytes into a string
// unchecked, and some of its string functions then read or write past the end.
bool isStrictUtf8 (const juce::String& text);

// The document element of well-formed text in valid UTF-8, without a
// document type and nested no deeper than maxNestingDepth; null otherwise.
// Text that would take the framework's parser or the tree conversion
// quadratic time (thousands of attributes on one element, long attribute
// values full of character references) is refused too.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

// The same for the text inside the framework's binary container (written by
// copyXmlToBinary: magic, text length, text, zero byte), or null when the
// container is not one. A length field past the end uses the bytes present.
std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes);

// The framework's element-to-tree conversion, skipping text elements, which a
// value tree cannot hold.
juce::ValueTree toValueTree (const juce::XmlElement& element);
} // namespace safexml
