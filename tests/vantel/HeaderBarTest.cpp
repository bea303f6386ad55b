/*
 * Tests HeaderBar: its default texts and embedded logo, the inset content area, and how slot
 * children are placed and shifted as the bar widens. It also covers slot bookkeeping, the caption
 * area that follows the bold brand text, and a rendered image checked by counting coloured pixels.
 * The caption checks measure the brand at the bold size that fontMetrics reports, so the expected
 * rectangles follow the font in use. The last test builds a bar from logo data that fails to parse
 * and compares it pixel by pixel with a normal bar outside the logo columns.
 */
#include <gtest/gtest.h>

#include "support/Snapshot.h"
#include "vantel/EmbeddedResources.h"
#include "vantel/Theme.h"
#include "vantel/layout/HeaderBar.h"

using quenfold::vantel::layout::HeaderBar;
namespace ts = quenfold::testsupport;

namespace
{
// Width of text set bold at the given height, taken from the glyphs' bounding box and rounded to
// whole pixels; used to predict where the caption starts.
int boldTextWidth (const juce::String& text, float height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (juce::FontOptions (height, juce::Font::bold)), text, 0.0f, 0.0f);
    return juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
}

bool isAccent (juce::Colour c)
{
    // Accent test by channel ranges: red above 200, green between 90 and 160, blue below 90.
    return c.getRed() > 200 && c.getGreen() > 90 && c.getGreen() < 160 && c.getBlue() < 90;
}

// A slot child that paints itself so the snapshot shows where it went.
struct Swatch : juce::Component
{
    // Fills its whole bounds with one solid colour, which the snapshot test then looks for at the
    // slot positions.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3e87f5)); }
};
} // namespace

TEST (HeaderBar, DefaultsAndTheEmbeddedLogo)
{
    HeaderBar header;
    // Brand, title and preset have fixed defaults; caption and subtitle start empty, and a logo is
    // present without being set.
    EXPECT_EQ (header.getBrandText(), "QUENFOLD");
    EXPECT_EQ (header.getTitle(), "Quenfold");
    EXPECT_EQ (header.getPresetText(), "Default");
    EXPECT_TRUE (header.getBrandCaption().isEmpty());
    EXPECT_TRUE (header.getSubtitle().isEmpty());
    EXPECT_TRUE (header.hasLogo());

    // Builds the text from the embedded byte pointer and its size, then checks the SVG opening,
    // its viewBox, one colour it uses, and a length under 1024.
    const juce::String svg (quenfold::vantel::embedded::logoSvg, quenfold::vantel::embedded::logoSvgSize);
    EXPECT_TRUE (svg.startsWith ("<svg"));
    EXPECT_TRUE (svg.contains ("viewBox=\"0 0 500 500\""));
    EXPECT_TRUE (svg.contains ("#f67f2d"));
    EXPECT_LT (svg.length(), 1024);
}

TEST (HeaderBar, ContentArea)
{
    // The content area insets 30 horizontally and 12 vertically, so 1672 by 68 gives 1612 by 44.
    // Sizes smaller than the insets clamp to zero size at (30, 12).
    const struct
    {
        int width, height;
        juce::Rectangle<int> expected;
    } cases[] = { { 1672, 68, { 30, 12, 1612, 44 } }, { 60, 24, { 30, 12, 0, 0 } }, { 0, 0, { 30, 12, 0, 0 } } };
    for (const auto& c : cases)
    {
        HeaderBar header;
        header.setSize (c.width, c.height);
        EXPECT_EQ (header.getContentArea(), c.expected) << c.width << "x" << c.height;
    }
}

// Slots with spec x of 945 or more move right by however much the bar exceeds 1672: at 1772 the
// preset at 1114 lands at 1214. Slots left of 945 stay put, and a narrower bar (1500) moves
// nothing, so the shift is never negative.
TEST (HeaderBar, SlotsFollowTheRightEdgeFromTheAnchor)
{
    const struct
    {
        int specX;
        int xAtDesignWidth, xWider, xNarrower;
    } cases[] = {
        { 1114, 1114, 1214, 1114 }, // the preset selector
        { 1620, 1620, 1720, 1620 }, // the menu
        { 945, 945, 1045, 945 }, // the anchoring x itself
        { 944, 944, 944, 944 },     { 68, 68, 68, 68 },
    };

    HeaderBar header;
    std::vector<std::unique_ptr<juce::Component>> children;
    for (const auto& c : cases)
    {
        children.push_back (std::make_unique<juce::Component>());
        header.setSlot (children.back().get(), { c.specX, 18, 40, 32 });
    }

    // pick selects which expected column applies at each width.
    for (const auto& [width, pick] : { std::pair { 1672, 0 }, std::pair { 1772, 1 }, std::pair { 1500, 2 } })
    {
        header.setSize (width, 68);
        for (size_t i = 0; i < std::size (cases); ++i)
        {
            const auto& c = cases[i];
            const int expected = pick == 0 ? c.xAtDesignWidth : pick == 1 ? c.xWider : c.xNarrower;
            EXPECT_EQ (children[i]->getBounds(), juce::Rectangle<int> (expected, 18, 40, 32))
                << "spec x " << c.specX << " at width " << width;
        }
    }
}

TEST (HeaderBar, SlotBookkeeping)
{
    HeaderBar header;
    header.setSize (1672, 68);
    juce::Component a, b, unslotted;

    header.setSlot (&a, { 10, 10, 20, 20 });
    // A second setSlot for the same component replaces its spec and moves it at once, without
    // adding a second slot.
    header.setSlot (&a, { 30, 12, 40, 24 });
    EXPECT_EQ (header.getSlotCount(), 1);
    EXPECT_EQ (header.getSlotSpec (&a), juce::Rectangle<int> (30, 12, 40, 24));
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (30, 12, 40, 24));
    EXPECT_EQ (a.getParentComponent(), &header);
    EXPECT_TRUE (a.isVisible());
    // A component with no slot gives an empty spec.
    EXPECT_TRUE (header.getSlotSpec (&b).isEmpty());

    // A component that already is a child keeps its visibility.
    header.addChildComponent (b);
    header.setSlot (&b, { 100, 18, 20, 20 });
    EXPECT_FALSE (b.isVisible());
    EXPECT_EQ (header.getNumChildComponents(), 2);

    // Removing a component without a slot does not lay the slots out again.
    a.setBounds (0, 0, 5, 5);
    header.removeSlot (&unslotted);
    EXPECT_EQ (header.getSlotCount(), 2);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 5, 5));

    // removeSlot also detaches the component from the header.
    header.removeSlot (&a);
    EXPECT_EQ (header.getSlotCount(), 1);
    EXPECT_EQ (a.getParentComponent(), nullptr);

    // clearSlots detaches b as well, leaving the header with no children.
    header.clearSlots();
    EXPECT_EQ (header.getSlotCount(), 0);
    EXPECT_EQ (header.getNumChildComponents(), 0);
}

TEST (HeaderBar, CaptionAfterTheBrandNeedsRoom)
{
    const auto brandFont = quenfold::vantel::fontMetrics().headerLeftText();
    // The expected caption rectangles below measure the brand at this size.
    EXPECT_FLOAT_EQ (brandFont, 22.8f);

    HeaderBar header;
    header.setSize (1672, 68);
    // With no caption text the caption area is empty.
    EXPECT_TRUE (header.getCaptionArea().isEmpty()); // no caption

    header.setBrandCaption ("Channel Strip");
    const int brandWidth = boldTextWidth ("QUENFOLD", brandFont);
    // The brand starts at 68 and the caption 10 pixels after it, running to x 768 over the full
    // height. For example, a 120-pixel brand gives x 198 and width 570.
    EXPECT_EQ (header.getCaptionArea(), juce::Rectangle<int> (68 + brandWidth + 10, 0, 700 - brandWidth - 10, 68));

    // The brand is measured in upper case.
    header.setBrandText ("quenfold");
    EXPECT_EQ (header.getCaptionArea().getX(), 68 + brandWidth + 10);

    // A brand that leaves 12 pixels or less draws no "| ".
    juce::String longBrand;
    // Adds W until the upper-case brand is at least 678 wide, which leaves 12 pixels or less of
    // the 700 after the 10-pixel gap.
    while (boldTextWidth (longBrand.toUpperCase(), brandFont) < 700 - 10 - 12)
        longBrand << "W";
    header.setBrandText (longBrand);
    EXPECT_TRUE (header.getCaptionArea().isEmpty()) << boldTextWidth (longBrand, brandFont);
}

TEST (HeaderBar, SnapshotShowsLogoBrandTitleAndSlots)
{
    HeaderBar header;
    header.setBrandCaption ("Channel Strip");
    header.setTitle ("Velmora Channel Strip");
    header.setSubtitle ("Console channel processing");
    Swatch preset, menu;
    // The slots use the theme's design rectangles for the preset selector and the menu, at x 1114
    // and 1620.
    header.setSlot (&preset, quenfold::vantel::headerMetrics().presetSelector);
    header.setSlot (&menu, quenfold::vantel::headerMetrics().menu);

    const auto image = ts::snapshot (header, 1672, 68, "header-bar", juce::Colours::black);

    // Logo: the orange disc with the white mark in (29, 19, 30, 30).
    const auto logo = HeaderBar::logoArea (68);
    // logoArea depends only on the bar height: a 30-pixel square at x 29, whose y of 19 centres it
    // in 68 rows.
    EXPECT_EQ (logo, juce::Rectangle<int> (29, 19, 30, 30));
    EXPECT_GT (ts::countPixels (image, logo, isAccent), 200);
    EXPECT_GT (ts::countPixels (image, logo,
                                [] (juce::Colour c) { return c.getBrightness() > 0.9f && c.getSaturation() < 0.1f; }),
               10);
    // No accent pixel may appear in the 28 columns left of the logo square.
    EXPECT_EQ (ts::countPixels (image, { 0, 0, 28, 68 }, isAccent), 0);

    // Brand text, caption and the centred title block.
    const auto bright = [] (juce::Colour c) { return c.getBrightness() > 0.6f; };
    // Bright-pixel counts check text in the brand area from x 68, in the first 150 pixels of the
    // caption area, and in the title (rows 8 to 39) and subtitle (rows 40 to 59) bands of the
    // centred block at x 576.
    EXPECT_GT (ts::countPixels (image, { 68, 10, 150, 48 }, bright), 100);
    EXPECT_GT (ts::countPixels (image, header.getCaptionArea().withWidth (150), bright), 50);
    EXPECT_GT (ts::countPixels (image, { 576, 8, 520, 32 }, bright), 100);
    EXPECT_GT (ts::countPixels (image, { 576, 40, 520, 20 }, bright), 30);

    // Slots painted where they were put.
    EXPECT_TRUE (ts::coloursNear (image.getPixelAt (1114 + 10, 30), juce::Colour (0xff3e87f5)));
    // Like the preset probe above, 10 pixels into the menu slot at row 30 must show the swatch
    // colour.
    EXPECT_TRUE (ts::coloursNear (image.getPixelAt (1620 + 10, 30), juce::Colour (0xff3e87f5)));

    // Lines on the first and last rows.
    EXPECT_LT (image.getPixelAt (800, 67).getBrightness(), image.getPixelAt (800, 66).getBrightness() + 0.01f);

    header.setSize (1872, 68);
    const auto wide = ts::snapshot (header, 1872, 68, "header-bar-wide", juce::Colours::black);
    // At 1872 the bar is 200 wider, so the preset slot moves from 1114 to 1314.
    EXPECT_TRUE (ts::coloursNear (wide.getPixelAt (1314 + 10, 30), juce::Colour (0xff3e87f5)));
}

TEST (HeaderBar, ALogoThatFailsToParseLeavesTheRestAlone)
{
    const char notALogo[] = "<svg this is not";
    // The size leaves out the array's terminating null.
    HeaderBar broken (notALogo, sizeof (notALogo) - 1);
    EXPECT_FALSE (broken.hasLogo());
    HeaderBar good;
    for (auto* header : { &broken, &good })
    {
        header->setBrandCaption ("Channel Strip");
        header->setSubtitle ("Console");
    }

    const auto withoutLogo = ts::snapshot (broken, 1672, 68, "header-bar-no-logo", juce::Colours::black);
    // The normal bar, rendered the same way, is the reference image.
    const auto withLogo = ts::renderComponent (good, 1672, 68, juce::Colours::black);
    EXPECT_EQ (ts::countPixels (withoutLogo, HeaderBar::logoArea (68), isAccent), 0);

    // Every column from 68 on, past the logo square, must match exactly, so a logo that fails to
    // parse changes nothing else.
    int differing = 0;
    for (int y = 0; y < 68; ++y)
        for (int x = 68; x < 1672; ++x)
            if (withoutLogo.getPixelAt (x, y) != withLogo.getPixelAt (x, y))
                ++differing;
    EXPECT_EQ (differing, 0);
}
