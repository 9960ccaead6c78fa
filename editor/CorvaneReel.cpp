#include "CorvaneReel.h"

void CorvaneReel::setImage (const juce::Image& picture)
{
    image = picture;
    repaint();
}

void CorvaneReel::paint (juce::Graphics& g)
{
    if (image.isNull())
        return;

    const auto bounds = getLocalBounds().toFloat();

    // Thirty frames a second: the circle is rebuilt only when the size changes.
    if (circle.getBounds() != bounds)
    {
        circle.clear();
        circle.addEllipse (bounds);
    }
    g.reduceClipRegion (circle);

    g.addTransform (juce::AffineTransform::rotation (angle, bounds.getCentreX(), bounds.getCentreY()));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, bounds, juce::RectanglePlacement::stretchToFit);
}
