/*
 * Stateless painters built from fills, gradients and rounded clips on the given Graphics, plus two
 * texture tiles generated from fixed-seed xorshift noise and kept in juce::ImageCache under fixed
 * hash codes. Most painters return at once for an empty rectangle. Those that clip save and
 * restore g's state around the clip. Others leave their last colour or gradient set on g.
 */
#include "vantel/primitives/Primitives.h"

#include <cmath>

namespace quenfold::vantel::primitives
{
namespace
{
bool isEmpty (juce::Rectangle<float> r) noexcept
{
    // Written negated so that a NaN width or height also counts as empty.
    return ! (r.getWidth() > 0.0f && r.getHeight() > 0.0f);
}

void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    g.fillRoundedRectangle (r, radius);
}

juce::ColourGradient vertical (juce::Colour top, juce::Colour bottom, juce::Rectangle<float> r)
{
    // Linear gradient from the rectangle's top edge to its bottom edge.
    return { top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false };
}

// 32-bit xorshift (13, 17, 5), stepped once per pixel.
struct XorShift32
{
    juce::uint32 state;

    // A zero state would stay zero forever; both seeds used below are non-zero.
    juce::uint32 next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Fixed hash codes let every call find the same tile in juce::ImageCache.
constexpr juce::int64 kBrushedTileKey = 0x5156616e74656c42; // unique keys in the framework's image cache
constexpr juce::int64 kNoiseTileKey = 0x5156616e74656c4e;

juce::Image cachedTile (juce::int64 key, juce::Image (*make)())
{
    // A null image means the cache never held the tile or has let it go, so it is made again and
    // stored.
    auto tile = juce::ImageCache::getFromHashCode (key);
    if (tile.isNull())
    {
        tile = make();
        juce::ImageCache::addImageToCache (tile, key);
    }
    return tile;
}

void drawTiled (juce::Graphics& g, juce::Rectangle<float> rect, float radius, float opacity, const juce::Image& tile)
{
    // The negated opacity test also rejects NaN.
    if (isEmpty (rect) || ! (opacity > 0.0f) || tile.isNull())
        return;

    const juce::Graphics::ScopedSaveState save (g);
    clipToRoundedRectangle (g, rect, radius);
    g.setOpacity (juce::jmin (opacity, 1.0f));

    const auto tileW = (float) tile.getWidth();
    const auto tileH = tile.getHeight();
    // Tiles start at the rectangle's top-left and step by the tile size until they pass the right
    // and bottom edges; the clip trims the overhang. Rows start at the floored top, columns at the
    // exact left, e.g. a 300-wide rect gets columns at x and x + 256.
    for (auto y = (int) std::floor (rect.getY()); (float) y < rect.getBottom(); y += tileH)
        for (auto x = rect.getX(); x < rect.getRight(); x += tileW)
            g.drawImageTransformed (tile, juce::AffineTransform::translation (x, (float) y));

    g.setOpacity (1.0f);
}
} // namespace

void drawRaisedPanel (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour base, float cornerRadius)
{
    if (isEmpty (rect))
        return;

    g.setColour (base);
    fillRounded (g, rect, cornerRadius);

    // Brighter at the top, base at 42%, slightly darker at 78% and darkest at the bottom, over the
    // flat base fill.
    auto gradient = vertical (base.brighter (0.06f), base.darker (0.09f), rect);
    gradient.addColour (0.42, base);
    gradient.addColour (0.78, base.darker (0.05f));
    g.setGradientFill (gradient);
    fillRounded (g, rect, cornerRadius);

    drawEdgeShade (g, rect, cornerRadius);
    drawTopLeftHighlight (g, rect, cornerRadius, 0.06f);
}

void drawInsetPanel (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour base, float cornerRadius)
{
    if (isEmpty (rect))
        return;

    g.setColour (base.darker (0.07f));
    fillRounded (g, rect, cornerRadius);

    // Darkest at the top and reaching base at the bottom, for a recessed look that the inner
    // shadow deepens.
    auto gradient = vertical (base.darker (0.14f), base, rect);
    gradient.addColour (0.35, base.darker (0.07f));
    g.setGradientFill (gradient);
    fillRounded (g, rect, cornerRadius);

    drawInnerShadow (g, rect, cornerRadius, 0.32f);
}

void drawEdgeShade (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius)
{
    if (isEmpty (rect))
        return;

    const juce::Graphics::ScopedSaveState save (g);
    clipToRoundedRectangle (g, rect, cornerRadius);

    const auto centre = rect.getCentre();
    // The gradient's radius is the distance to centre + (r, r), i.e. r·√2: for 100×60, r is 55 and
    // the radius about 77.8. Pixels within about 42.8 of the centre stay clear, and the corners,
    // about 58.3 away, get only part of the 0.22 black.
    const auto r = 0.55f * juce::jmax (rect.getWidth(), rect.getHeight());
    juce::ColourGradient gradient (juce::Colours::transparentBlack, centre, juce::Colours::black.withAlpha (0.22f),
                                   centre.translated (r, r), true);
    gradient.addColour (0.55, juce::Colours::transparentBlack);
    g.setGradientFill (gradient);
    g.fillRect (rect);
}

void drawTopLeftHighlight (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius, float alpha)
{
    if (isEmpty (rect))
        return;

    const juce::Graphics::ScopedSaveState save (g);
    clipToRoundedRectangle (g, rect, cornerRadius);

    const auto x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    g.setColour (juce::Colours::white.withAlpha (alpha));
    // Lines sit half a unit inside the edge so a 1-wide stroke covers one pixel row; they stop
    // cornerRadius short of each end to skip the curves. The left edge gets 65% of alpha.
    g.drawLine (x + cornerRadius, y + 0.5f, x + w - cornerRadius, y + 0.5f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.65f * alpha));
    g.drawLine (x + 0.5f, y + cornerRadius, x + 0.5f, y + h - cornerRadius, 1.0f);
}

void drawInnerShadow (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius, float strength)
{
    if (isEmpty (rect))
        return;

    const juce::Graphics::ScopedSaveState save (g);
    clipToRoundedRectangle (g, rect, cornerRadius);

    const auto x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();

    // Top shadow: fades out over min(0.3·h, 8) and fills min(h, 10) rows, e.g. h = 20 fades over 6
    // and paints clear rows 6–10.
    g.setGradientFill ({ juce::Colours::black.withAlpha (strength), x, y, juce::Colours::transparentBlack, x,
                         y + juce::jmin (0.3f * h, 8.0f), false });
    g.fillRect (juce::Rectangle<float> (x, y, w, juce::jmax (0.0f, juce::jmin (h, 10.0f))));

    // Left shadow at 55% of strength, fading over min(0.3·w, 6) and filled over min(w, 8) columns.
    g.setGradientFill ({ juce::Colours::black.withAlpha (0.55f * strength), x, y, juce::Colours::transparentBlack,
                         x + juce::jmin (0.3f * w, 6.0f), y, false });
    g.fillRect (juce::Rectangle<float> (x, y, juce::jmax (0.0f, juce::jmin (w, 8.0f)), h));
}

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, float cornerRadius,
                    float intensity)
{
    if (isEmpty (rect) || ! (intensity > 0.0f))
        return;

    // Intensity is clamped to 0–1, so the ring's alpha is at most 0.07; the ring lies one unit
    // outside rect with its radius grown by one to stay concentric.
    g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, intensity) * 0.07f));
    g.drawRoundedRectangle (rect.expanded (1.0f), cornerRadius + 1.0f, 1.0f);
}

void drawRadialGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float intensity)
{
    if (! (radius > 0.0f) || ! (intensity > 0.0f))
        return;

    // Alpha falls from 10% of intensity at the centre to 3% at 55% of the gradient's radius, then
    // to zero.
    const auto c = juce::jlimit (0.0f, 1.0f, intensity);
    juce::ColourGradient gradient (colour.withAlpha (0.1f * c), centre, colour.withAlpha (0.0f),
                                   centre.translated (radius, radius), true);
    gradient.addColour (0.55, colour.withAlpha (0.03f * c));
    g.setGradientFill (gradient);
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

void drawGlossyOrb (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour top, juce::Colour bottom)
{
    if (isEmpty (rect))
        return;

    const auto x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    // m is half the shorter side and scales the shine and shade; inner is inset by 4% of the width
    // on all sides.
    const auto m = juce::jmin (w, h) * 0.5f;
    const auto inner = rect.reduced (0.04f * w);

    g.setGradientFill (vertical (top, bottom, rect));
    g.fillEllipse (rect);

    // Highlight centred up and to the left, fading out from 22% white.
    const juce::Point<float> shine (x + 0.32f * w, y + 0.18f * h);
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.22f), shine, juce::Colours::white.withAlpha (0.0f),
                         shine.translated (0.85f * m, 0.85f * m), true });
    g.fillEllipse (inner);

    // Shade centred low on the right, darkening outward to 35% black.
    const juce::Point<float> shade (x + 0.72f * w, y + 0.85f * h);
    g.setGradientFill ({ juce::Colours::transparentBlack, shade, juce::Colours::black.withAlpha (0.35f),
                         shade.translated (0.75f * m, 0.75f * m), true });
    g.fillEllipse (inner);

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    // Outline inset half a unit so the 1-wide stroke stays inside rect.
    g.drawEllipse (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 1.0f);
}

void drawChipBackground (juce::Graphics& g, juce::Rectangle<float> rect, bool active, juce::Colour accent,
                         float cornerRadius)
{
    if (isEmpty (rect))
        return;

    // An active chip sits on a lighter base; an inactive one gets only a faint top-left highlight.
    drawInsetPanel (g, rect, juce::Colour (active ? 0xff14181c : 0xff0a0d10), cornerRadius);

    if (! active)
    {
        drawTopLeftHighlight (g, rect, cornerRadius, 0.05f);
        return;
    }

    const auto x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    // Active: a very faint accent fill one unit inside the edge and a fainter accent ring one unit
    // outside.
    g.setColour (accent.withAlpha (0.025f));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f),
                            juce::jmax (0.0f, cornerRadius - 1.0f));
    g.setColour (accent.withAlpha (0.0056f));
    g.drawRoundedRectangle (rect.expanded (1.0f), cornerRadius + 1.0f, 1.0f);
}

void drawMeterWell (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius)
{
    drawInsetPanel (g, rect, juce::Colour (0xff070a0c), cornerRadius);
}

juce::Image makeBrushedTextureTile()
{
    // Each row is a random walk of grey from 128, moving −3 to +4 per pixel (random & 7 gives 0–7,
    // minus 3) and clamped to 96–160, which gives horizontal streaks. The fixed seed makes every
    // tile the same.
    constexpr int width = 256, height = 64;
    juce::Image tile (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    XorShift32 random { 0xC2B2AE35u };

    for (int y = 0; y < height; ++y)
    {
        int grey = 128;
        for (int x = 0; x < width; ++x)
        {
            grey = juce::jlimit (96, 160, grey + (int) (random.next() & 7u) - 3);
            tile.setPixelAt (x, y, juce::Colour ((juce::uint8) grey, (juce::uint8) grey, (juce::uint8) grey));
        }
    }
    return tile;
}

juce::Image makeNoiseTextureTile()
{
    constexpr int size = 64;
    juce::Image tile (juce::Image::ARGB, size, size, false, juce::SoftwareImageType());
    XorShift32 random { 0x9E3779B9u };

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Bits 8–13 give 0–63, so every grey falls in 96–159.
            const auto grey = (juce::uint8) (((random.next() >> 8) & 63u) + 96u);
            tile.setPixelAt (x, y, juce::Colour (grey, grey, grey));
        }
    return tile;
}

juce::Image brushedTextureTile()
{
    return cachedTile (kBrushedTileKey, &makeBrushedTextureTile);
}

juce::Image noiseTextureTile()
{
    return cachedTile (kNoiseTileKey, &makeNoiseTextureTile);
}

void drawNoiseTexture (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius, float opacity)
{
    if (isEmpty (rect) || ! (opacity > 0.0f))
        return;
    drawTiled (g, rect, cornerRadius, opacity, noiseTextureTile());
}

void drawBrushedTexture (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius, float opacity)
{
    if (isEmpty (rect) || ! (opacity > 0.0f))
        return;
    drawTiled (g, rect, cornerRadius, opacity, brushedTextureTile());
}

void clipToRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius)
{
    juce::Path path;
    // Narrows g's clip until the caller restores state; the painters here call it inside a
    // ScopedSaveState.
    path.addRoundedRectangle (rect, cornerRadius);
    g.reduceClipRegion (path);
}

namespace
{
void drawFramePair (juce::Graphics& g, juce::Rectangle<float> rect, float outerRadius, float innerRadius,
                    juce::Colour outer, juce::Colour inner)
{
    // Two 2-wide strokes: the outer one, centred 1 unit in, covers units 0–2 from the edge, and
    // the inner one covers 2–4, so together they form a 4-unit bevel.
    const auto x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    g.setColour (outer);
    g.drawRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), outerRadius,
                            2.0f);
    g.setColour (inner);
    g.drawRoundedRectangle (x + 3.0f, y + 3.0f, juce::jmax (0.0f, w - 6.0f), juce::jmax (0.0f, h - 6.0f), innerRadius,
                            2.0f);
}

const juce::Colour frameDark { 0xff0c0d0e };
const juce::Colour frameLight { 0xff333639 };
} // namespace

void drawRaisedFrame (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius)
{
    if (isEmpty (rect))
        return;
    // Raised puts the dark stroke outside and the light one inside; inset swaps them. The inner
    // radius shrinks by 2 to stay concentric and never goes below 0.
    drawFramePair (g, rect, cornerRadius, juce::jmax (0.0f, cornerRadius - 2.0f), frameDark, frameLight);
}

void drawInsetFrame (juce::Graphics& g, juce::Rectangle<float> rect, float cornerRadius)
{
    if (isEmpty (rect))
        return;
    drawFramePair (g, rect, cornerRadius, juce::jmax (0.0f, cornerRadius - 2.0f), frameLight, frameDark);
}

void drawPanelTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour accent,
                     float fontHeight, bool separator)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    g.setColour (accent.withAlpha (0.82f));
    g.setFont (juce::Font (juce::FontOptions (fontHeight, juce::Font::bold)));
    // Text that does not fit is cut off rather than ended with an ellipsis.
    g.drawText (text, area, juce::Justification::centredLeft, false);

    if (separator)
    {
        // The separator is drawn 4 units below the area, outside it, so the caller must leave
        // room.
        const auto lineY = (float) area.getBottom() + 4.0f;
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.drawLine ((float) area.getX(), lineY, (float) area.getRight(), lineY, 1.0f);
    }
}

void drawVerticalGroove (juce::Graphics& g, float x, float top, float bottom)
{
    // The negated test also rejects NaN ends.
    if (! (top < bottom))
        return;

    // A 4-wide groove: light in the left two units, dark in the right two.
    g.setColour (frameLight);
    g.fillRect (juce::Rectangle<float> (x, top, 2.0f, bottom - top));
    g.setColour (frameDark);
    g.fillRect (juce::Rectangle<float> (x + 2.0f, top, 2.0f, bottom - top));
}
} // namespace quenfold::vantel::primitives
