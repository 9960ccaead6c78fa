#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's pictures, decoded from the compiled-in resources through the
// framework's image cache. A picture that fails to decode comes back null and
// is simply not drawn. Message thread.
namespace editorResources
{
juce::Image tapeImage();      // 1448 x 1086, drawn scaled into the top 570 rows
juce::Image footerImage();    // 760 x 190, drawn unscaled below it
juce::Image footerImage2x();  // 1520 x 380, the same footer for a scaled editor
juce::Image leftReelImage();  // 272 x 272 crop of the illustration at (366, 173)
juce::Image rightReelImage(); // 272 x 272 crop of the illustration at (849, 173)
} // namespace editorResources
