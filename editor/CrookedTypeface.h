#pragma once

#include <juce_graphics/juce_graphics.h>

// The crooked-ink typeface from TrueType data, or null when the data is not a
// readable font. Message thread.
juce::Typeface::Ptr makeCrookedTypeface (const void* trueTypeData, size_t trueTypeSize);

// The same from the font embedded in the plug-in ("varnelle_crooked.ttf").
juce::Typeface::Ptr makeEmbeddedCrookedTypeface();
