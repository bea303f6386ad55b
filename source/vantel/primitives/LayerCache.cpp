#include "vantel/primitives/LayerCache.h"

#include <cmath>

namespace quenfold::vantel::primitives
{
namespace
{
constexpr int kTileSize = 16;
}

bool LayerCache::copiesExactly (juce::Graphics& g)
{
    return juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
}

void LayerCache::draw (juce::Graphics& g, juce::Rectangle<int> area, bool opaque, LayerKey key,
                       const std::function<void (juce::Graphics&)>& paint)
{
    if (key != imageKey)
    {
        invalidate();
        imageKey = std::move (key);
    }
    draw (g, area, opaque, paint);
}

void LayerCache::drawRoundedPanel (juce::Graphics& g, juce::Rectangle<int> bounds, float cornerRadius, LayerKey key,
                                   const std::function<void (juce::Graphics&)>& paint)
{
    const auto cornerRows = static_cast<int> (std::ceil (cornerRadius)) + 1;
    if (! copiesExactly (g) || bounds.getHeight() <= 2 * cornerRows)
    {
        paint (g);
        return;
    }

    for (const auto rows : { bounds.withHeight (cornerRows), bounds.withTrimmedTop (bounds.getHeight() - cornerRows) })
    {
        const juce::Graphics::ScopedSaveState save (g);
        if (g.reduceClipRegion (rows))
            paint (g);
    }
    draw (g, bounds.withTrimmedTop (cornerRows).withTrimmedBottom (cornerRows), true, std::move (key), paint);
}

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

        {
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::scale (scale));
            layer.setOrigin (-area.getPosition());
            paint (layer);
        }
        if (! opaque)
            findOccupiedTiles();
    }

    const juce::Graphics::ScopedSaveState save (g);
    g.setColour (juce::Colours::black);
    if (! opaque && image.getBounds() == area.withZeroOrigin())
    {
        // Blending a transparent pixel costs as much as any other: only the tiles holding something
        // are copied.
        for (const auto& tile : occupied)
            g.drawImage (image, area.getX() + tile.getX(), area.getY() + tile.getY(), tile.getWidth(), tile.getHeight(),
                         tile.getX(), tile.getY(), tile.getWidth(), tile.getHeight());
        return;
    }
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) area.getWidth() / (float) image.getWidth(),
                                                                 (float) area.getHeight() / (float) image.getHeight())
                                       .translated ((float) area.getX(), (float) area.getY()));
}

void LayerCache::findOccupiedTiles()
{
    occupied.clear();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int top = 0; top < data.height; top += kTileSize)
    {
        const auto bottom = juce::jmin (data.height, top + kTileSize);
        for (int left = 0; left < data.width; left += kTileSize)
        {
            const auto right = juce::jmin (data.width, left + kTileSize);
            auto any = false;
            for (int y = top; y < bottom && ! any; ++y)
                for (int x = left; x < right && ! any; ++x)
                    any = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha() != 0;
            if (any)
                occupied.add (juce::Rectangle<int> (left, top, right - left, bottom - top));
        }
    }
    occupied.consolidate();
}
} // namespace quenfold::vantel::primitives
