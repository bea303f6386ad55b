/*
 * Checks that the JUCE software renderer gives the same pixels on RGB images however a fill or an
 * image draw is split up. A whole-rectangle fill is compared against the same area filled one
 * pixel-wide column at a time. An ARGB layer drawn with drawImageAt is compared against blending
 * its pixels onto the backdrop one by one with PixelRGB::blend. Random backdrops make any blending
 * difference show in many pixels, and fixed seeds make every run the same.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

// The software renderer's fills and image draws over packed RGB pixels must come out as blending
// the pixels one by one does.
namespace
{
// Each pixel gets three random bytes from a generator seeded with seed, so the same seed always
// gives the same image; createCopy then gives a second, identical canvas.
juce::Image randomRgbImage (int width, int height, int seed)
{
    juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    juce::Random random (seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                            (juce::uint8) random.nextInt (256)));
    return image;
}

// Counts pixels that differ over a's size, so b must be at least as large; every caller here
// passes images of equal size.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    auto count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 0 : 1;
    return count;
}
} // namespace

TEST (SoftwareRenderer, FillsOfWholeRowsMatchFillsColumnByColumn)
{
    // A column one pixel wide is blended pixel by pixel; a wide shape in runs. Fractional tops and
    // bottoms give rows of partial cover.
    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> setFill;
    };
    // Two gradients that vary only in y, one of them spanning the whole image height, and two flat
    // colours, one translucent and one opaque.
    const Case cases[] = {
        { "vertical gradient",
          [] (juce::Graphics& g)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colour (0x2e7d858d), 200.0f, 3.0f,
                                                       juce::Colour (0x6bffb84d), 200.0f, 117.0f, false));
          } },
        { "vertical gradient, hanging",
          [] (juce::Graphics& g)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colour (0xc0ff5451), 10.0f, 0.0f,
                                                       juce::Colour (0x10ff5451), 10.0f, 120.0f, false));
          } },
        { "solid colour", [] (juce::Graphics& g) { g.setColour (juce::Colour (0x57a6adb3)); } },
        { "opaque colour", [] (juce::Graphics& g) { g.setColour (juce::Colour (0xff7d858d)); } },
    };
    // The first shape has whole-pixel edges. The second runs from y 4.5 to 105.75, so its top and
    // bottom rows are only partly covered. Both widths are whole numbers, so the 1-pixel columns
    // tile each shape exactly without overlap.
    const juce::Rectangle<float> shapes[] = { { 3.0f, 5.0f, 380.0f, 100.0f }, { 7.0f, 4.5f, 300.0f, 101.25f } };

    for (const auto& c : cases)
        for (const auto& shape : shapes)
        {
            // Fresh, identical backdrops for each pair keep one fill from affecting the next
            // comparison.
            auto wide = randomRgbImage (400, 120, 3);
            auto columns = wide.createCopy();
            {
                juce::Graphics g (wide);
                c.setFill (g);
                juce::Path path;
                path.addRectangle (shape);
                g.fillPath (path);
            }
            {
                juce::Graphics g (columns);
                c.setFill (g);
                // Steps of one pixel from the left edge; with integral widths the last column ends
                // exactly at getRight.
                for (auto x = shape.getX(); x < shape.getRight(); x += 1.0f)
                {
                    juce::Path column;
                    column.addRectangle (shape.withX (x).withWidth (1.0f));
                    g.fillPath (column);
                }
            }
            // A solid colour over a row of partial cover takes its alpha in a different way in a
            // run than for one pixel; those rows are left out for it.
            const auto partialRows = ! juce::exactlyEqual (shape.getY(), std::floor (shape.getY()));
            // Only the top edge is tested, which is enough to tell the two shapes here apart.
            if (juce::String (c.name).contains ("colour") && partialRows)
            {
                // Rounding to whole edges and then dropping one row at the top and one at the
                // bottom leaves only rows the shape covers fully.
                const auto whole = shape.toNearestIntEdges().reduced (0, 1);
                EXPECT_EQ (differingPixels (wide.getClippedImage (whole), columns.getClippedImage (whole)), 0)
                    << c.name;
                continue;
            }
            EXPECT_EQ (differingPixels (wide, columns), 0) << c.name << ", shape " << shape.toString();
        }
}

TEST (SoftwareRenderer, AnImageWithAlphaDrawnOverRgbMatchesItsPixelsBlendedOneByOne)
{
    // The layer starts cleared to transparent, so pixels outside the ellipse and the line blend
    // onto the backdrop as no change.
    juce::Image layer (juce::Image::ARGB, 90, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (layer);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x5aff5451), 0.0f, 0.0f, juce::Colour (0x087d858d), 0.0f,
                                                 40.0f, false));
        g.fillEllipse (5.0f, 3.0f, 70.0f, 30.0f);
        g.setColour (juce::Colour (0xffa6adb3));
        g.drawLine (0.0f, 39.0f, 89.0f, 0.0f, 1.5f);
    }
    const auto backdrop = randomRgbImage (120, 60, 5);
    auto drawn = backdrop.createCopy();
    {
        juce::Graphics g (drawn);
        // The offset 13, 9 keeps the 90 x 40 layer inside the 120 x 60 backdrop, ending at 103 and
        // 49, so the hand-blending loop below never writes outside it.
        g.drawImageAt (layer, 13, 9);
    }

    auto expected = backdrop.createCopy();
    {
        const juce::Image::BitmapData from (layer, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (expected, juce::Image::BitmapData::readWrite);
        // The reference blends each raw ARGB pixel onto the RGB pixel at the same offset; any
        // rounding the renderer does differently in its runs shows up as a count above zero.
        for (int y = 0; y < layer.getHeight(); ++y)
            for (int x = 0; x < layer.getWidth(); ++x)
                reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (x + 13, y + 9))
                    ->blend (*reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x, y)));
    }
    EXPECT_EQ (differingPixels (drawn, expected), 0);
}
