/*
 * Checks the drawing primitives by rendering them into images and probing pixels. A table of named
 * painters drives the sweeps: every primitive must leave empty rectangles untouched and must mark
 * its own cell in a swatch sheet. Other tests place primitives at fixed coordinates and compare
 * single pixels, alpha values or counts against colours and sizes worked out by hand. Two 64-bit
 * checksums pin the generated texture tiles, so any change to the tile generators fails the test.
 */
#include <gtest/gtest.h>

#include "support/Snapshot.h"
#include "vantel/primitives/Primitives.h"

#include <functional>

namespace prim = quenfold::vantel::primitives;
namespace ts = quenfold::testsupport;

namespace
{
using Painter = std::function<void (juce::Graphics&, juce::Rectangle<float>)>;

// Pairs a primitive with the label that gtest prints when a check on it fails.
struct NamedPainter
{
    const char* name;
    // Takes the target graphics and a rectangle; each table entry forwards that rectangle and adds
    // its own fixed radius, colour or intensity.
    Painter paint;
};

// Used by the focus ring, glow, chip and title painters here, and as the colour the panel-title
// test looks for.
const juce::Colour accent { 0xfff67f2d };

// Builds a new vector on each call, one entry per primitive (17 in all). The order sets each
// primitive's cell in the swatch sheet.
std::vector<NamedPainter> allPrimitives()
{
    return {
        { "raised panel", [] (auto& g, auto r) { prim::drawRaisedPanel (g, r, juce::Colour (0xff1b2127), 6.0f); } },
        { "inset panel", [] (auto& g, auto r) { prim::drawInsetPanel (g, r, juce::Colour (0xff0b1013), 5.0f); } },
        { "edge shade", [] (auto& g, auto r) { prim::drawEdgeShade (g, r, 6.0f); } },
        { "top-left highlight", [] (auto& g, auto r) { prim::drawTopLeftHighlight (g, r, 4.0f, 0.8f); } },
        { "inner shadow", [] (auto& g, auto r) { prim::drawInnerShadow (g, r, 4.0f, 1.0f); } },
        { "focus ring", [] (auto& g, auto r) { prim::drawFocusRing (g, r, accent, 4.0f, 1.0f); } },
        { "radial glow", [] (auto& g, auto r)
          { prim::drawRadialGlow (g, r.getCentre(), juce::jmin (r.getWidth(), r.getHeight()) * 0.5f, accent, 1.0f); } },
        { "glossy orb",
          [] (auto& g, auto r) { prim::drawGlossyOrb (g, r, juce::Colour (0xff434d57), juce::Colour (0xff05080b)); } },
        { "chip off", [] (auto& g, auto r) { prim::drawChipBackground (g, r, false, accent, 4.0f); } },
        { "chip on", [] (auto& g, auto r) { prim::drawChipBackground (g, r, true, accent, 4.0f); } },
        { "meter well", [] (auto& g, auto r) { prim::drawMeterWell (g, r, 3.0f); } },
        { "noise texture", [] (auto& g, auto r) { prim::drawNoiseTexture (g, r, 6.0f, 1.0f); } },
        { "brushed texture", [] (auto& g, auto r) { prim::drawBrushedTexture (g, r, 6.0f, 1.0f); } },
        { "raised frame", [] (auto& g, auto r) { prim::drawRaisedFrame (g, r, 6.0f); } },
        { "inset frame", [] (auto& g, auto r) { prim::drawInsetFrame (g, r, 6.0f); } },
        { "panel title",
          [] (auto& g, auto r) { prim::drawPanelTitle (g, r.toNearestInt(), "COMPRESSOR", accent, 16.8f, true); } },
        // The groove takes only a height: an empty height is its empty case.
        { "vertical groove",
          [] (auto& g, auto r) {
              // For the rectangle with width -5, the end lies 5 px above the start. The
              // empty-rectangle test therefore also needs the groove to draw nothing for an
              // inverted span.
              prim::drawVerticalGroove (g, r.getCentreX(), r.getY(),
                                        r.getY() + juce::jmin (r.getWidth(), r.getHeight()));
          } },
    };
}

// Counts pixels with any alpha over the whole image; a count of zero means nothing was drawn.
bool isFullyTransparent (const juce::Image& image)
{
    return ts::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; }) == 0;
}

// Folds each pixel's ARGB value into a 64-bit hash in row-major order. A change in any pixel, or
// in the size of the tile, almost always changes the result.
juce::uint64 checksum (const juce::Image& tile)
{
    juce::uint64 hash = 1469598103934665603ull;
    for (int y = 0; y < tile.getHeight(); ++y)
        for (int x = 0; x < tile.getWidth(); ++x)
            hash = (hash ^ tile.getPixelAt (x, y).getARGB()) * 1099511628211ull;
    return hash;
}
} // namespace

// Every primitive must paint nothing when the rectangle has zero width, zero height or negative
// width.
TEST (Primitives, EmptyRectanglesDrawNothing)
{
    for (const auto& primitive : allPrimitives())
    {
        // The rectangles sit at (10, 10) inside a 60 x 60 image. A primitive that ignored the
        // empty size and drew from that corner would still show up in the image.
        for (const auto& empty : { juce::Rectangle<float> (10, 10, 0, 30), juce::Rectangle<float> (10, 10, 30, 0),
                                   juce::Rectangle<float> (10, 10, -5, 30) })
        {
            // No background colour is passed, so the test relies on the image starting fully
            // transparent. Any drawn pixel then breaks the check.
            const auto image = ts::renderPainting (60, 60, [&] (juce::Graphics& g) { primitive.paint (g, empty); });
            EXPECT_TRUE (isFullyTransparent (image)) << primitive.name << " " << empty.toString();
        }
    }
}

TEST (Primitives, SwatchOfEveryPrimitive)
{
    const auto primitives = allPrimitives();
    constexpr int cell = 110, columns = 6;
    // Rounds up: 17 primitives over 6 columns gives (17 + 5) / 6 = 3 rows, so the image is 670 x
    // 340.
    const int rows = ((int) primitives.size() + columns - 1) / columns;
    // Each swatch is 90 x 70 in a 110 px cell with a 10 px margin. For example, i = 7 gives column
    // 1 and row 1, which is (120, 120, 90, 70).
    const auto swatchRect = [] (size_t i) {
        return juce::Rectangle<float> (10.0f + (float) (i % columns) * cell, 10.0f + (float) (i / columns) * cell, 90,
                                       70);
    };

    // The opaque background lets the later check treat any pixel that differs from it as a mark.
    const auto image = ts::renderPainting (
        columns * cell + 10, rows * cell + 10,
        [&] (juce::Graphics& g)
        {
            for (size_t i = 0; i < primitives.size(); ++i)
                primitives[i].paint (g, swatchRect (i));
        },
        juce::Colour (0xff0a0d0f));
    // Writes the sheet out for viewing by eye; the test only checks that the file exists.
    const auto file = ts::savePng (image, "primitives-swatch");
    EXPECT_TRUE (file.existsAsFile());

    // Every primitive leaves a mark inside its own cell.
    for (size_t i = 0; i < primitives.size(); ++i)
    {
        // Grows the area by 2 px so a primitive that draws just outside its rectangle, as the
        // focus ring does, still counts. With a tolerance of 0, any pixel not exactly the
        // background counts as a mark.
        const auto area = swatchRect (i).toNearestInt().expanded (2);
        EXPECT_GT (ts::countPixels (image, area,
                                    [] (juce::Colour c)
                                    { return ! ts::coloursNear (c, juce::Colour (0xff0a0d0f), 0); }),
                   0)
            << primitives[i].name;
    }
}

TEST (Primitives, PixelProbesOfFramesGroovesAndWells)
{
    // The four primitives are placed side by side so each probe below hits only one of them.
    const auto image = ts::renderPainting (200, 120,
                                           [] (juce::Graphics& g)
                                           {
                                               prim::drawRaisedFrame (g, { 0, 0, 60, 60 }, 4.0f);
                                               prim::drawInsetFrame (g, { 70, 0, 60, 60 }, 4.0f);
                                               prim::drawVerticalGroove (g, 140.0f, 0.0f, 60.0f);
                                               prim::drawMeterWell (g, { 0, 70, 60, 40 }, 3.0f);
                                           });
    ts::savePng (image, "primitives-probes");

    // The two outline colours that the frame and groove probes expect.
    const juce::Colour dark (0xff0c0d0e), light (0xff333639);
    // Raised frame: dark outline (1 px in, 2 px thick) around a light one (3 px in).
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 1, 30), dark, 2));
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 3, 30), light, 2));
    // Inset frame: the same with the colours swapped.
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 71, 30), light, 2));
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 73, 30), dark, 2));
    // Inside the frames nothing is painted.
    EXPECT_EQ (ts::pixelAt (image, 30, 30).getAlpha(), 0);
    // Groove: two 2 px columns.
    EXPECT_EQ (ts::pixelAt (image, 140, 30), light);
    EXPECT_EQ (ts::pixelAt (image, 141, 30), light);
    EXPECT_EQ (ts::pixelAt (image, 142, 30), dark);
    EXPECT_EQ (ts::pixelAt (image, 143, 30), dark);
    // The groove spans x 140 to 143; x 144 must be untouched.
    EXPECT_EQ (ts::pixelAt (image, 144, 30).getAlpha(), 0);
    // Meter well: at its bottom the gradient reaches the well colour, unshaded.
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 30, 108), juce::Colour (0xff070a0c), 2));
    // ...and its top edge is darkened by the inner shadow.
    EXPECT_LT (ts::pixelAt (image, 30, 70).getBrightness(), ts::pixelAt (image, 30, 108).getBrightness());
}

// With radius 1 the inner outline, 3 px in, would get a radius below zero. The corner pixel (3, 3)
// shows the radius is held at 0.
TEST (Primitives, InsetFrameWithRadiusOneHasSquareInnerCorners)
{
    const auto image = ts::renderPainting (40, 40,
                                           [] (juce::Graphics& g) {
                                               prim::drawInsetFrame (g, { 0, 0, 40, 40 }, 1.0f);
                                           });
    // The inner outline's corner pixel is fully covered: radius 0, not a negative radius.
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 3, 3), juce::Colour (0xff0c0d0e), 2));
}

// The expected alpha is linear in the intensity clamped to [0, 1]: 1 gives 18, 0.5 gives 9.
// Intensities of 3 and -1 must behave like 1 and 0.
TEST (Primitives, FocusRingAlphaFollowsClampedIntensity)
{
    const struct
    {
        float intensity;
        int expectedAlpha;
    } cases[] = { { 3.0f, 18 }, { 1.0f, 18 }, { 0.5f, 9 }, { 0.0f, 0 }, { -1.0f, 0 } };

    for (const auto& c : cases)
    {
        // The ring runs 1 px outside the rectangle; at a half-pixel position it covers whole pixels.
        const auto image = ts::renderPainting (
            60, 60,
            [&] (juce::Graphics& g) {
                prim::drawFocusRing (g, { 10.5f, 10.5f, 40, 40 }, juce::Colours::white, 4.0f, c.intensity);
            });
        // x = 9 lies in the ring just left of the rectangle, which starts at 10.5; (30, 30) is
        // deep inside, where the ring must not paint.
        EXPECT_NEAR (ts::pixelAt (image, 9, 30).getAlpha(), c.expectedAlpha, 1) << c.intensity;
        EXPECT_EQ (ts::pixelAt (image, 30, 30).getAlpha(), 0) << c.intensity;
    }
}

// Renders the same chip once active and once inactive so the bottom rows can be compared.
TEST (Primitives, ChipBackgroundShowsItsState)
{
    const auto chip = [] (bool active)
    {
        return ts::renderPainting (40, 30,
                                   [&] (juce::Graphics& g) {
                                       prim::drawChipBackground (g, { 0, 0, 40, 30 }, active, accent, 4.0f);
                                   });
    };
    const auto on = chip (true), off = chip (false);
    // At the bottom the inset gradient reaches its base colour, the active base is the lighter one.
    EXPECT_GT (ts::pixelAt (on, 20, 28).getBrightness(), ts::pixelAt (off, 20, 28).getBrightness());
    // y = 29 is the last row of the 30 px chip, where the inactive gradient has reached its base
    // colour.
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (off, 20, 29), juce::Colour (0xff0a0d10), 3));
}

TEST (Primitives, PanelTitleSitsInItsAreaAtTheMeasuredWidth)
{
    const juce::Rectangle<int> area (10, 10, 200, 24);
    const auto fontHeight = 16.8f;
    const juce::String text ("COMPRESSOR");
    const auto image = ts::renderPainting (
        240, 50, [&] (juce::Graphics& g) { prim::drawPanelTitle (g, area, text, accent, fontHeight, true); });
    ts::savePng (image, "primitives-panel-title");

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (juce::FontOptions (fontHeight, juce::Font::bold)), text, 0.0f, 0.0f);
    // Measures the title with the same bold font, height and text as the painter. The right edge
    // of the glyph box, rounded up, gives the width the title must stay within.
    const auto textWidth = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getRight());

    const auto isAccent = [] (juce::Colour c) { return c.getAlpha() > 100 && c.getRed() > c.getBlue() + 60; };
    // One extra column allows for antialiasing at the last glyph edge; more than 20 accent pixels
    // show the title was drawn.
    EXPECT_GT (ts::countPixels (image, { area.getX(), area.getY(), textWidth + 1, area.getHeight() }, isAccent), 20);
    // Everything from 2 px past the measured width to the right edge must hold no accent pixel, so
    // the text is neither stretched nor drawn twice.
    EXPECT_EQ (ts::countPixels (image, { area.getX() + textWidth + 2, 0, 240, 50 }, isAccent), 0);

    // The separator line 4 px under the area, white at alpha 0.06.
    EXPECT_NEAR (ts::pixelAt (image, 100, area.getBottom() + 4).getAlpha(), 0.06 * 255 * 0.5, 4);
}

// Tile size, exact content, grey range and the cached copies are all checked.
TEST (Primitives, TextureTilesAreDeterministicAndInRange)
{
    const auto brushed = prim::makeBrushedTextureTile();
    const auto noise = prim::makeNoiseTextureTile();
    ASSERT_EQ (brushed.getBounds(), juce::Rectangle<int> (0, 0, 256, 64));
    ASSERT_EQ (noise.getBounds(), juce::Rectangle<int> (0, 0, 64, 64));

    // Fixed for all time: the look of every textured panel depends on them.
    EXPECT_EQ (checksum (brushed), 7051258537882620519ull);
    EXPECT_EQ (checksum (noise), 5920381983271349984ull);
    // A second generation must give the same pixels, so the tile generator has no hidden random
    // state.
    EXPECT_EQ (checksum (prim::makeBrushedTextureTile()), checksum (brushed));

    // True only when no pixel is translucent, tinted, or outside [low, high].
    const auto greyIn = [] (const juce::Image& tile, int low, int high)
    {
        return ts::countPixels (tile, tile.getBounds(),
                                [=] (juce::Colour c)
                                {
                                    return c.getAlpha() != 255 || c.getRed() != c.getGreen()
                                           || c.getGreen() != c.getBlue() || c.getRed() < low || c.getRed() > high;
                                })
               == 0;
    };
    EXPECT_TRUE (greyIn (brushed, 96, 160));
    EXPECT_TRUE (greyIn (noise, 96, 159));

    // Each brushed row starts from 128, so its first pixel is within one step (-3 .. +4) of it.
    for (int y = 0; y < 64; ++y)
        EXPECT_NEAR (brushed.getPixelAt (0, y).getRed(), 128.5, 3.5) << "row " << y;

    // The cached tiles are the generated ones, and are made again once the cache lets them go.
    EXPECT_EQ (checksum (prim::brushedTextureTile()), checksum (brushed));
    EXPECT_EQ (checksum (prim::noiseTextureTile()), checksum (noise));
    // Drops cache entries that nothing holds. The noise tile is then fetched again and must match
    // the generated one.
    juce::ImageCache::releaseUnusedImages();
    EXPECT_EQ (checksum (prim::noiseTextureTile()), checksum (noise));
}

// Brushed texture over a 300 x 100 rectangle with corner radius 12 and opacity 0.5.
TEST (Primitives, TexturesAreClippedToTheRoundedRectangle)
{
    const auto image = ts::renderPainting (300, 100,
                                           [] (juce::Graphics& g) {
                                               prim::drawBrushedTexture (g, { 0, 0, 300, 100 }, 12.0f, 0.5f);
                                           });
    ts::savePng (image, "primitives-brushed");
    // The corner pixel falls outside the 12 px rounded corner, so clipping leaves it empty.
    EXPECT_EQ (ts::pixelAt (image, 0, 0).getAlpha(), 0);
    // Opacity 0.5 gives alpha 127.5 within 1 at the centre.
    EXPECT_NEAR (ts::pixelAt (image, 150, 50).getAlpha(), 127.5, 1);
    // Tiled past the tile's 256 x 64 size.
    EXPECT_NEAR (ts::pixelAt (image, 280, 80).getAlpha(), 127.5, 1);
    // Opacity of 0 or less draws nothing.
    EXPECT_TRUE (isFullyTransparent (ts::renderPainting (50, 50,
                                                         [] (juce::Graphics& g) {
                                                             // Opacity exactly 0 is the boundary case; the whole
                                                             // image must stay transparent.
                                                             prim::drawNoiseTexture (g, { 0, 0, 50, 50 }, 2.0f, 0.0f);
                                                         })));
}
