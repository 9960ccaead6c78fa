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

// UTF-8 bytes as text, without reading past the given count even when the
// last character is cut short.
juce::String textFromUtf8 (const void* bytes, size_t numBytes);

// The document element of well-formed text without a document type and
// nested no deeper than maxNestingDepth; null otherwise.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

// The framework's element-to-tree conversion, skipping text elements, which a
// value tree cannot hold.
juce::ValueTree toValueTree (const juce::XmlElement& element);
} // namespace safexml
