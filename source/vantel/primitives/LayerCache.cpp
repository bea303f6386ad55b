#include "vantel/primitives/LayerCache.h"

namespace quenfold::vantel::primitives
{
void LayerCache::draw (juce::Graphics& g, juce::Rectangle<int> area, bool opaque,
                       const std::function<void (juce::Graphics&)>& paint)
{
    if (area.isEmpty())
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixels = (area.withZeroOrigin().toFloat() * scale).getSmallestIntegerContainer();
    if (image.isNull() || area != imageArea || ! juce::exactlyEqual (scale, imageScale) || image.getBounds() != pixels
        || image.getFormat() != (opaque ? juce::Image::RGB : juce::Image::ARGB))
    {
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, juce::jmax (1, pixels.getWidth()),
                             juce::jmax (1, pixels.getHeight()), ! opaque);
        imageArea = area;
        imageScale = scale;

        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::scale (scale));
        layer.setOrigin (-area.getPosition());
        paint (layer);
    }

    const juce::Graphics::ScopedSaveState save (g);
    g.setColour (juce::Colours::black);
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) area.getWidth() / (float) image.getWidth(),
                                                                 (float) area.getHeight() / (float) image.getHeight())
                                       .translated ((float) area.getX(), (float) area.getY()));
}
} // namespace quenfold::vantel::primitives
