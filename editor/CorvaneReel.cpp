#include "CorvaneReel.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr size_t maxFrameBytes = 32u << 20;

// The picture stretched into the circle inscribed in the bounds, turned
// clockwise about the centre, resampled at high quality.
void drawTurned (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> bounds, float radians)
{
    juce::Path circle;
    circle.addEllipse (bounds);
    g.reduceClipRegion (circle);
    g.addTransform (juce::AffineTransform::rotation (radians, bounds.getCentreX(), bounds.getCentreY()));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (picture, bounds, juce::RectanglePlacement::stretchToFit);
}
} // namespace

void CorvaneReel::setImage (const juce::Image& picture)
{
    image = picture;
    frames.clear();
    repaint();
}

int CorvaneReel::frameIndex (float radians) noexcept
{
    if (! std::isfinite (radians))
        return 0;
    const float turns = radians / twoPi;
    const auto index = static_cast<long> (std::lround ((turns - std::floor (turns)) * (float) framesPerTurn));
    return static_cast<int> (index % framesPerTurn);
}

void CorvaneReel::paint (juce::Graphics& g)
{
    if (image.isNull() || getWidth() < 1 || getHeight() < 1)
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const juce::Rectangle<int> pixelBounds (juce::roundToInt ((float) getWidth() * scale),
                                            juce::roundToInt ((float) getHeight() * scale));
    if (pixelBounds.isEmpty())
        return;

    // A screen scaled well past 150 % would need over 32 MB of frames for
    // each reel; there the picture is turned afresh on every paint.
    const auto frameBytes = (size_t) pixelBounds.getWidth() * (size_t) pixelBounds.getHeight() * 4;
    if (frameBytes * (size_t) framesPerTurn > maxFrameBytes)
    {
        frames.clear();
        g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) pixelBounds.getWidth(),
                                                      (float) getHeight() / (float) pixelBounds.getHeight()));
        drawTurned (g, image, pixelBounds.toFloat(), angle);
        return;
    }

    const auto& frame = frameFor (frameIndex (angle), pixelBounds);
    // At 1x this is a plain copy of the frame's pixels.
    g.drawImageTransformed (frame, juce::AffineTransform::scale ((float) getWidth() / (float) pixelBounds.getWidth(),
                                                                 (float) getHeight() / (float) pixelBounds.getHeight()));
}

const juce::Image& CorvaneReel::frameFor (int index, juce::Rectangle<int> pixelBounds)
{
    if (pixelBounds != framePixelBounds || frames.size() != static_cast<size_t> (framesPerTurn))
    {
        frames.assign (static_cast<size_t> (framesPerTurn), juce::Image());
        framePixelBounds = pixelBounds;
    }

    auto& frame = frames[static_cast<size_t> (index)];
    if (frame.isNull())
    {
        frame = juce::Image (juce::Image::ARGB, pixelBounds.getWidth(), pixelBounds.getHeight(), true,
                             juce::SoftwareImageType());
        juce::Graphics g (frame);
        drawTurned (g, image, pixelBounds.toFloat(), (float) index * twoPi / (float) framesPerTurn);
    }
    return frame;
}
