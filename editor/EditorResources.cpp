/*
 * Supplies the editor's compiled-in pictures, all through one helper that asks the framework's
 * image cache, so repeated requests can share one decoded picture.
 */
#include "EditorResources.h"

#include <BinaryData.h>

namespace
{
juce::Image decode (const char* data, int sizeInBytes)
{
    // The returned image is a shared handle: drawing into it would change the cached picture too,
    // so copy it first.
    return juce::ImageCache::getFromMemory (data, sizeInBytes);
}
} // namespace

juce::Image editorResources::tapeImage()
{
    return decode (VarnelleBinary::plim_tape_png, VarnelleBinary::plim_tape_pngSize);
}

juce::Image editorResources::footerImage()
{
    return decode (VarnelleBinary::plim_footer_v117_png, VarnelleBinary::plim_footer_v117_pngSize);
}

juce::Image editorResources::footerImage2x()
{
    return decode (VarnelleBinary::plim_footer_v117_2x_png, VarnelleBinary::plim_footer_v117_2x_pngSize);
}

juce::Image editorResources::leftReelImage()
{
    return decode (VarnelleBinary::reel_left_v117_png, VarnelleBinary::reel_left_v117_pngSize);
}

juce::Image editorResources::rightReelImage()
{
    return decode (VarnelleBinary::reel_right_v117_png, VarnelleBinary::reel_right_v117_pngSize);
}
