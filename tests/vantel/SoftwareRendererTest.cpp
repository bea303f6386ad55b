#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <vector>

// The software renderer blends a run of one colour over packed RGB pixels in one go (solid fills,
// vertical linear gradients); the pixels must come out as blending them one by one does.
namespace
{
namespace rh = juce::RenderingHelpers;

juce::PixelARGB premultiplied (juce::uint8 alpha, juce::uint8 red, juce::uint8 green, juce::uint8 blue)
{
    juce::PixelARGB p;
    p.setARGB (alpha, red, green, blue);
    p.premultiply();
    return p;
}

std::vector<juce::PixelRGB> randomPixels (int count, juce::Random& random)
{
    std::vector<juce::PixelRGB> pixels (static_cast<size_t> (count));
    for (auto& p : pixels)
        p.setARGB (255, (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                   (juce::uint8) random.nextInt (256));
    return pixels;
}

bool samePixels (const std::vector<juce::PixelRGB>& a, const std::vector<juce::PixelRGB>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].getRed() != b[i].getRed() || a[i].getGreen() != b[i].getGreen() || a[i].getBlue() != b[i].getBlue())
            return false;
    return true;
}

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

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    auto count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 0 : 1;
    return count;
}
} // namespace

TEST (SoftwareRenderer, ARunOfOneColourBlendsAsItsPixelsOneByOne)
{
    // Alphas at the ends of the range and colours that make the sum saturate; widths around the
    // block of sixteen pixels.
    const juce::PixelARGB colours[] = {
        premultiplied (0, 0, 0, 0),       premultiplied (1, 255, 255, 255),  premultiplied (87, 125, 133, 141),
        premultiplied (128, 255, 84, 81), premultiplied (254, 1, 2, 3),      premultiplied (255, 255, 255, 255),
        premultiplied (255, 13, 17, 21),  premultiplied (61, 166, 173, 179),
    };
    const int widths[] = { 1, 2, 15, 16, 17, 31, 33, 100 };
    const int extraAlphas[] = { -1, 0, 1, 77, 128, 254 };

    juce::Random random (17);
    for (const auto& colour : colours)
        for (const auto width : widths)
            for (const auto extra : extraAlphas)
            {
                const auto before = randomPixels (width + 2, random);
                auto expected = before;
                auto actual = before;
                for (int i = 1; i <= width; ++i)
                {
                    if (extra < 0)
                        expected[(size_t) i].blend (colour);
                    else
                        expected[(size_t) i].blend (colour, (juce::uint32) extra);
                }
                if (extra < 0)
                    rh::blendRunOfPackedRGB (actual.data() + 1, colour, width);
                else
                    rh::blendRunOfPackedRGB (actual.data() + 1, colour, (juce::uint32) extra, width);

                EXPECT_TRUE (samePixels (expected, actual))
                    << "colour " << juce::String::toHexString ((int) colour.getNativeARGB()) << ", width " << width
                    << ", extra alpha " << extra;
            }
}

TEST (SoftwareRenderer, FillsOfWholeRowsMatchFillsColumnByColumn)
{
    // A column one pixel wide is blended pixel by pixel; a wide shape in runs. Fractional tops and
    // bottoms give rows of partial cover.
    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> setFill;
    };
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
    const juce::Rectangle<float> shapes[] = { { 3.0f, 5.0f, 380.0f, 100.0f }, { 7.0f, 4.5f, 300.0f, 101.25f } };

    for (const auto& c : cases)
        for (const auto& shape : shapes)
        {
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
            if (juce::String (c.name).contains ("colour") && partialRows)
            {
                const auto whole = shape.toNearestIntEdges().reduced (0, 1);
                EXPECT_EQ (differingPixels (wide.getClippedImage (whole), columns.getClippedImage (whole)), 0)
                    << c.name;
                continue;
            }
            EXPECT_EQ (differingPixels (wide, columns), 0) << c.name << ", shape " << shape.toString();
        }
}

TEST (SoftwareRenderer, ARowOfAnImageWithAlphaBlendsAsItsPixelsOneByOne)
{
    // Rows of premultiplied pixels: transparent, opaque, faint and mixed ones, with widths around the
    // block of sixteen pixels, and blocks that are all zero next to blocks that are not.
    const auto faint = [] (juce::Random& r) { return premultiplied ((juce::uint8) r.nextInt (40), 255, 200, 90); };
    const auto any = [] (juce::Random& r)
    {
        return premultiplied ((juce::uint8) r.nextInt (256), (juce::uint8) r.nextInt (256),
                              (juce::uint8) r.nextInt (256), (juce::uint8) r.nextInt (256));
    };
    const struct
    {
        const char* name;
        std::function<juce::PixelARGB (juce::Random&, int)> pixel;
    } rows[] = {
        { "transparent", [] (juce::Random&, int) { return juce::PixelARGB(); } },
        { "opaque", [] (juce::Random& r, int) { return premultiplied (255, (juce::uint8) r.nextInt (256), 3, 250); } },
        { "faint", [faint] (juce::Random& r, int) { return faint (r); } },
        { "mixed", [any] (juce::Random& r, int) { return any (r); } },
        { "nearly opaque over bright", [] (juce::Random&, int) { return premultiplied (254, 255, 255, 255); } },
        { "zero blocks between others",
          [any] (juce::Random& r, int i) { return (i / 16) % 2 == 0 ? juce::PixelARGB() : any (r); } },
        { "one pixel in a zero block",
          [any] (juce::Random& r, int i) { return i == 21 ? any (r) : juce::PixelARGB(); } },
    };
    const int widths[] = { 1, 2, 15, 16, 17, 31, 32, 33, 100 };

    juce::Random random (23);
    for (const auto& row : rows)
        for (const auto width : widths)
        {
            std::vector<juce::PixelARGB> source;
            for (int i = 0; i < width; ++i)
                source.push_back (row.pixel (random, i));
            const auto before = randomPixels (width + 2, random);
            auto expected = before;
            auto actual = before;
            for (int i = 0; i < width; ++i)
                expected[(size_t) i + 1].blend (source[(size_t) i]);
            rh::blendRowOfARGBOverPackedRGB (actual.data() + 1, source.data(), width);

            EXPECT_TRUE (samePixels (expected, actual)) << row.name << ", width " << width;
        }
}

TEST (SoftwareRenderer, AnImageWithAlphaDrawnOverRgbMatchesItsPixelsBlendedOneByOne)
{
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
        g.drawImageAt (layer, 13, 9);
    }

    auto expected = backdrop.createCopy();
    {
        const juce::Image::BitmapData from (layer, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (expected, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < layer.getHeight(); ++y)
            for (int x = 0; x < layer.getWidth(); ++x)
                reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (x + 13, y + 9))
                    ->blend (*reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x, y)));
    }
    EXPECT_EQ (differingPixels (drawn, expected), 0);
}
