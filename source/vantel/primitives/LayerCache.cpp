/*
 * Caches a painted layer as an image at the device's pixel scale and copies it on later draws. It
 * paints again when the area, scale, opacity or key changes. After painting, a transparent layer
 * is scanned into rectangles of columns that hold pixels, so a one-to-one copy blends only those.
 * drawRoundedPanel paints the corner rows directly each time and caches the opaque middle.
 */
#include "vantel/primitives/LayerCache.h"

#include <algorithm>
#include <cmath>

namespace quenfold::vantel::primitives
{
namespace
{
// Height in image rows of each band that findOccupiedRuns scans as one.
constexpr int kBandRows = 4;
// Transparent columns closer than this to the last column holding something stay inside the same
// run.
constexpr int kMaxGap = 16;
} // namespace

bool LayerCache::copiesExactly (juce::Graphics& g)
{
    return juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
}

void LayerCache::draw (juce::Graphics& g, juce::Rectangle<int> area, bool opaque, LayerKey key,
                       const std::function<void (juce::Graphics&)>& paint)
{
    // A changed key drops the image, so the draw below paints it again.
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
    // Rows that corners can touch, e.g. radius 6.2 gives 8 rows at the top and 8 at the bottom.
    const auto cornerRows = static_cast<int> (std::ceil (cornerRadius)) + 1;
    // Painted directly when a copy would be resampled, or when no middle is left, e.g. height 16
    // with 8 corner rows.
    if (! copiesExactly (g) || bounds.getHeight() <= 2 * cornerRows)
    {
        paint (g);
        return;
    }

    // The top and bottom strips are painted over the backdrop each time, clipped to their rows.
    for (const auto rows : { bounds.withHeight (cornerRows), bounds.withTrimmedTop (bounds.getHeight() - cornerRows) })
    {
        const juce::Graphics::ScopedSaveState save (g);
        // A false result means the strip lies wholly outside the clip, so painting is skipped.
        if (g.reduceClipRegion (rows))
            paint (g);
    }
    // Between the corner rows the panel covers every pixel, so it can be cached as opaque.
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
        // A transparent image starts cleared so unpainted pixels stay empty; an opaque one need
        // not, since paint must cover it.
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, juce::jmax (1, pixels.getWidth()),
                             juce::jmax (1, pixels.getHeight()), ! opaque);
        imageArea = area;
        imageScale = scale;

        {
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::scale (scale));
            // After this, paint draws in g's coordinates: a point at area's top-left lands on
            // image pixel (0, 0).
            layer.setOrigin (-area.getPosition());
            paint (layer);
        }
        // Only transparent layers need the runs; opaque copies draw the whole image.
        if (! opaque)
            findOccupiedRuns();
    }

    const juce::Graphics::ScopedSaveState save (g);
    g.setColour (juce::Colours::black);
    // Runs are used only when one unit is one pixel, as their rectangles are in image pixels.
    if (! opaque && image.getBounds() == area.withZeroOrigin())
    {
        // Blending a transparent pixel costs as much as any other: only the runs holding something
        // are copied.
        for (const auto& r : occupied)
            g.drawImage (image, area.getX() + r.getX(), area.getY() + r.getY(), r.getWidth(), r.getHeight(), r.getX(),
                         r.getY(), r.getWidth(), r.getHeight());
        return;
    }
    // Resamples the whole image into area, e.g. area 200×100 at scale 2 gives a 400×200 image
    // drawn at 0.5 both ways.
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) area.getWidth() / (float) image.getWidth(),
                                                                 (float) area.getHeight() / (float) image.getHeight())
                                       .translated ((float) area.getX(), (float) area.getY()));
}

void LayerCache::findOccupiedRuns()
{
    occupied.clear();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    // Each band of rows is copied in runs of the columns holding something in any of its rows; a
    // short transparent gap costs less than another copy. Runs that match the run above grow into it.
    std::vector<bool> holding (static_cast<size_t> (data.width));
    std::vector<juce::Rectangle<int>> open, next;
    // One pass per band of up to kBandRows rows; the last band may be shorter.
    for (int top = 0; top < data.height; top += kBandRows)
    {
        const auto bottom = juce::jmin (data.height, top + kBandRows);
        for (int x = 0; x < data.width; ++x)
        {
            auto any = false;
            // A column holds something when any row of the band has non-zero alpha; the search
            // stops at the first one.
            for (int y = top; y < bottom && ! any; ++y)
                any = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha() != 0;
            holding[static_cast<size_t> (x)] = any;
        }

        next.clear();
        for (int x = 0; x < data.width;)
        {
            if (! holding[static_cast<size_t> (x)])
            {
                ++x;
                continue;
            }
            const auto left = x;
            // right is one past the last holding column, so transparent columns after it never
            // join the run.
            auto right = ++x;
            // Holding columns at 0 and 20: the scan stops at 17 with right at 1, giving run [0,
            // 1); the outer loop then skips to 20 and starts another run.
            for (; x < data.width && x - right < kMaxGap; ++x)
                if (holding[static_cast<size_t> (x)])
                    right = x + 1;

            auto run = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
            // A run in the band above with the same left and right edges is extended down instead
            // of adding a new rectangle.
            const auto above = std::find_if (open.begin(), open.end(),
                                             [&run] (const juce::Rectangle<int>& r)
                                             { return r.getX() == run.getX() && r.getRight() == run.getRight(); });
            if (above != open.end())
            {
                run = above->withBottom (bottom);
                // The extended run leaves open, so it is not also added to occupied below.
                open.erase (above);
            }
            next.push_back (run);
        }
        // Runs from the band above that found no match are complete; the rectangles never overlap,
        // so no merging is needed.
        for (const auto& r : open)
            occupied.addWithoutMerging (r);
        // next becomes the runs that can still grow; it is cleared again at the start of the next
        // band.
        std::swap (open, next);
    }
    // Runs still open after the last band are complete too.
    for (const auto& r : open)
        occupied.addWithoutMerging (r);
}
} // namespace quenfold::vantel::primitives
