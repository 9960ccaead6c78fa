/*
 * Draws a picture turned to one of a fixed number of positions, keeping as many turned frames as a
 * byte limit allows. Changing the picture, backdrop or limit drops the kept frames, and the next
 * paint calls prepareFrames, which paints the backdrop and decides how many positions to keep.
 * Paint then rounds the angle to a position and asks frameFor for its frame: a kept one is drawn
 * once and reused, any other is turned into a single shared image on each paint.
 */
#include "CorvaneReel.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

float positionAngle (int index) noexcept
{
    return (float) index * twoPi / (float) CorvaneReel::framesPerTurn;
}

size_t imageBytes (const juce::Image& picture)
{
    // A null picture has no pixels to map. The line stride counts any padding at the row ends.
    if (picture.isNull())
        return 0;
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    return (size_t) pixels.lineStride * (size_t) pixels.height;
}

// The picture stretched into the circle inscribed in the bounds, turned
// clockwise about the centre, resampled at high quality.
void drawTurned (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> bounds, float radians)
{
    juce::Path circle;
    circle.addEllipse (bounds);
    // The clip goes on before the rotation and hides the picture's corners, so whatever the frame
    // already holds outside the circle stays visible.
    g.reduceClipRegion (circle);
    g.addTransform (juce::AffineTransform::rotation (radians, bounds.getCentreX(), bounds.getCentreY()));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (picture, bounds, juce::RectanglePlacement::stretchToFit);
}
} // namespace

void CorvaneReel::setImage (const juce::Image& picture)
{
    image = picture;
    // An opaque component must fill its whole area. Without a picture paint draws nothing, so a
    // backdrop alone is not enough.
    setOpaque (paintBeneath != nullptr && image.isValid());
    dropFrames();
    repaint();
}

void CorvaneReel::setBackdrop (std::function<void (juce::Graphics&)> paintBehindReel)
{
    paintBeneath = std::move (paintBehindReel);
    setOpaque (paintBeneath != nullptr && image.isValid());
    dropFrames();
    repaint();
}

void CorvaneReel::setMaxCacheBytes (size_t bytes)
{
    maxCacheBytes = bytes;
    dropFrames();
    repaint();
}

int CorvaneReel::frameIndex (float radians) noexcept
{
    if (! std::isfinite (radians))
        return 0;
    const float turns = radians / twoPi;
    // Subtracting the floor brings negative angles into the turn: minus half a turn becomes 0.5
    // and gives position 75. Just short of a full turn rounds to 150, which the remainder takes
    // back to 0.
    const auto index = static_cast<long> (std::lround ((turns - std::floor (turns)) * (float) framesPerTurn));
    return static_cast<int> (index % framesPerTurn);
}

size_t CorvaneReel::getCacheBytes() const noexcept
{
    // Positions not yet drawn are null and count as zero, so the total grows during the first
    // turn.
    size_t bytes = imageBytes (backdrop) + imageBytes (turnedFrame) + turn.getBytes();
    for (const auto& frame : frames)
        bytes += imageBytes (frame);
    return bytes;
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

    // The backdrop shows what lies under the reel at one place, so with a backdrop a move also
    // makes the frames stale.
    if (pixelBounds != framePixelBounds || frames.empty() || (paintBeneath != nullptr && getPosition() != backdropPosition))
        prepareFrames (pixelBounds);

    // At 1x (and at 2x, where the context's scale undoes this one) a plain
    // copy of the frame's pixels.
    g.drawImageTransformed (frameFor (frameIndex (angle)),
                            juce::AffineTransform::scale ((float) getWidth() / (float) pixelBounds.getWidth(),
                                                          (float) getHeight() / (float) pixelBounds.getHeight()));
}

void CorvaneReel::dropFrames()
{
    // Empty frames make the next paint prepare everything again; the picture, angle and backdrop
    // function stay.
    frames.clear();
    backdrop = {};
    turnedFrame = {};
    turn.clear();
    keptPositions = 0;
    framePixelBounds = {};
}

void CorvaneReel::prepareFrames (juce::Rectangle<int> pixelBounds)
{
    dropFrames();
    framePixelBounds = pixelBounds;
    frames.resize (static_cast<size_t> (framesPerTurn));

    if (paintBeneath != nullptr)
    {
        backdropPosition = getPosition();
        backdrop = juce::Image (juce::Image::RGB, pixelBounds.getWidth(), pixelBounds.getHeight(), true,
                                juce::SoftwareImageType());
        juce::Graphics g (backdrop);
        // The backdrop function draws in component coordinates, so it is scaled up to the frame's
        // pixels.
        g.addTransform (juce::AffineTransform::scale ((float) pixelBounds.getWidth() / (float) getWidth(),
                                                      (float) pixelBounds.getHeight() / (float) getHeight()));
        paintBeneath (g);
    }

    // Measured on a real frame, after the backdrop is painted, because newFrame copies the
    // backdrop if there is one. With no backdrop and the default 16 MiB, 136 x 136 ARGB frames
    // take 73,984 bytes each, 11,097,600 for all 150, and all are kept; at 272 x 272 they would
    // need 44,390,400, so only a share is.
    const size_t frameBytes = imageBytes (newFrame());
    const size_t everyPosition = frameBytes * (size_t) framesPerTurn + imageBytes (backdrop);
    if (everyPosition <= maxCacheBytes)
    {
        keptPositions = framesPerTurn;
        return;
    }

    turn.prepare (image, pixelBounds.getWidth(), pixelBounds.getHeight());
    turnedFrame = newFrame();
    const size_t fixedBytes = imageBytes (backdrop) + imageBytes (turnedFrame) + turn.getBytes();
    // Capped one short of the full turn, because frameFor takes a full count to mean that the
    // turning tables were not prepared. If the fixed parts alone reach the limit, nothing is kept.
    keptPositions = fixedBytes < maxCacheBytes
                        ? (int) std::min ((maxCacheBytes - fixedBytes) / frameBytes, (size_t) framesPerTurn - 1)
                        : 0;
}

// A position is kept where the running share steps up. With 75 kept, position 1 gives 0 and 0 and
// is turned afresh, position 2 gives 1 and 0 and is kept; counting position 0, exactly 75 are.
bool CorvaneReel::isKept (int index) const noexcept
{
    // keptPositions of the positions, spread evenly round the turn.
    return index == 0 ? keptPositions > 0
                      : (index * keptPositions) / framesPerTurn != ((index - 1) * keptPositions) / framesPerTurn;
}

juce::Image CorvaneReel::newFrame() const
{
    // Over a backdrop the frame is opaque, and an opaque frame copies faster.
    if (backdrop.isValid())
        return backdrop.createCopy();
    return juce::Image (juce::Image::ARGB, framePixelBounds.getWidth(), framePixelBounds.getHeight(), true,
                        juce::SoftwareImageType());
}

const juce::Image& CorvaneReel::frameFor (int index)
{
    if (! isKept (index))
    {
        // This image is overwritten by the next position that is not kept, so the returned
        // reference is for immediate drawing only.
        turn.drawInto (turnedFrame, backdrop, positionAngle (index));
        return turnedFrame;
    }

    auto& frame = frames[static_cast<size_t> (index)];
    if (frame.isNull())
    {
        frame = newFrame();
        if (keptPositions == framesPerTurn)
        {
            juce::Graphics g (frame);
            drawTurned (g, image, framePixelBounds.toFloat(), positionAngle (index));
        }
        else
        {
            // Kept and turned positions alternate, so they are drawn alike.
            turn.drawInto (frame, backdrop, positionAngle (index));
        }
    }
    return frame;
}
