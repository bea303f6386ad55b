/*
 * Keeps an opaque image of the owner painted over its backdrop and draws that image scaled back
 * onto the owner. install() hands a new cache to the owner, which then owns it. paint rebuilds the
 * image from scratch when the owner's pixel size, device scale or position in its parent changes.
 * Otherwise it repaints only what invalidate() or invalidateAll() removed from validArea, and then
 * copies the image.
 */
#include "vantel/primitives/BackdropCachedImage.h"

namespace quenfold::vantel::primitives
{
BackdropCachedImage::BackdropCachedImage (juce::Component& ownerToUse, Backdrop backdropToUse)
    : owner (ownerToUse)
    , backdrop (std::move (backdropToUse))
{
}

BackdropCachedImage& BackdropCachedImage::install (juce::Component& owner, Backdrop backdrop)
{
    auto cache = std::make_unique<BackdropCachedImage> (owner, std::move (backdrop));
    // The reference is taken before release() and stays valid, because the owner keeps the object
    // from then on.
    auto& installed = *cache;
    owner.setOpaque (true);
    owner.setCachedComponentImage (cache.release());
    return installed;
}

void BackdropCachedImage::paint (juce::Graphics& g)
{
    const auto bounds = owner.getLocalBounds();
    if (bounds.isEmpty())
        return;

    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Physical pixel size of the owner, e.g. 100×40 units at scale 1.5 gives a 150×60 image.
    const auto pixels = (bounds.toFloat() * pixelScale).getSmallestIntegerContainer();
    // The backdrop moves with the owner's place in its parent.
    if (image.isNull() || image.getBounds() != pixels || ! juce::exactlyEqual (pixelScale, scale)
        || owner.getPosition() != ownerPosition)
    {
        // RGB and uncleared: validArea is emptied next, so the backdrop and owner repaint every
        // pixel before the image is copied.
        image = juce::Image (juce::Image::RGB, juce::jmax (1, pixels.getWidth()), juce::jmax (1, pixels.getHeight()),
                             false);
        scale = pixelScale;
        ownerPosition = owner.getPosition();
        validArea.clear();
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::scale (scale));
        // Excluding the valid parts limits the repaint to invalidated areas and keeps the pixels
        // already there.
        for (const auto& valid : validArea)
            layer.excludeClipRegion (valid);
        {
            // The saved state keeps any clip or transform the backdrop painter sets from reaching
            // the owner's painting.
            const juce::Graphics::ScopedSaveState save (layer);
            if (backdrop)
                backdrop (layer);
            else
                layer.fillAll (juce::Colours::black);
        }
        owner.paintEntireComponent (layer, true);
        // Every unit of the owner is now current, until invalidate() subtracts from it again.
        validArea = bounds;
    }

    const juce::Graphics::ScopedSaveState save (g);
    g.setColour (juce::Colours::black);
    // The image is scaled back to units, e.g. 100/150 by 40/60 for the example above; the opaque
    // colour keeps the copy at full opacity.
    g.drawImageTransformed (image,
                            juce::AffineTransform::scale ((float) bounds.getWidth() / (float) image.getWidth(),
                                                          (float) bounds.getHeight() / (float) image.getHeight()));
}

bool BackdropCachedImage::invalidateAll()
{
    // Returning true reports the request as handled; the next paint repaints everything.
    validArea.clear();
    return true;
}

bool BackdropCachedImage::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void BackdropCachedImage::releaseResources()
{
    // Drops the pixels; the next paint builds a new image.
    image = {};
    validArea.clear();
}
} // namespace quenfold::vantel::primitives
