/*
 * Spot-checks the process-wide theme: sampled metric values, colours, palette ids with their
 * fall-backs, band colour ids, the layout scale, and design bounds fitted into an area. The tests
 * are table-driven: each row holds a name, the actual value and the expected one, and the name is
 * printed when a row fails. The file also tests AspectRatioExceptMaximizedConstrainer, which drops
 * the fixed aspect ratio when a proposed size is treated as maximised.
 */
#include <gtest/gtest.h>

#include "vantel/Theme.h"
#include "vantel/chrome/AspectRatioExceptMaximizedConstrainer.h"

#include <limits>

namespace vantel = quenfold::vantel;

namespace
{
// Converts any numeric field to double, so int, float and double metrics fit one table and compare
// with a tolerance of 1e-4; float literals such as 0.2f then match.
struct ValueCase
{
    template <typename Actual, typename Expected>
    ValueCase (const char* n, Actual a, Expected e)
        : name (n)
        , actual ((double) a)
        , expected ((double) e)
    {
    }

    const char* name;
    double actual;
    double expected;
};

// The expected value is a raw ARGB word, compared against getARGB().
struct ColourCase
{
    const char* name;
    juce::Colour actual;
    juce::uint32 expected;
};
} // namespace

TEST (Theme, SpotCheckOfMetricValuesAcrossGroups)
{
    const auto& t = vantel::theme();
    const ValueCase cases[] = {
        { "editor master header height", t.editorMaster.headerHeight, 68 },
        { "editor master footer height", t.editorMaster.footerHeight, 56 },
        { "header bar body inset", t.headerBar.bodyInset, 12 },
        { "header bar content inset x", t.headerBar.contentInsetX, 30 },
        { "header bar last field", t.headerBar.unused4To29.back(), 8 },
        { "popup browser corner", t.popupMenu.browserCorner, 8 },
        { "popup corner", t.popupMenu.popupCorner, 5 },
        { "outline thickness", t.strokes.outlineThickness, 1.0 },
        { "knob default width", t.knob.defaultWidth, 86 },
        { "knob knob size", t.knob.knobSize, 54 },
        { "knob drag range", t.knob.dragRange, 140 },
        { "knob fine factor", t.knob.fineFactor, 0.2f },
        { "knob wheel step", t.knob.wheelStep, 0.1953125 },
        { "knob wheel idle", t.knob.wheelIdleMs, 300 },
        { "knob unread float 27", t.knob.unused18To29[9], -0.45f },
        { "preset selector slot x", t.header.presetSelector.getX(), 1114 },
        { "power slot width", t.header.power.getWidth(), 32 },
        { "right anchor x", t.header.rightAnchor.getX(), 945 },
        { "footer design width", t.footerBar.designWidth, 1648 },
        { "footer output meters width", t.footer.outputMeters.getWidth(), 432 },
        { "version label y", t.footer.versionLabel.getY(), 26 },
        { "cpu width", t.cpuUsage.width, 72 },
        { "latency width", t.latency.width, 86 },
        { "sample rate width", t.sampleRate.width, 82 },
        { "output mode knob x", t.outputMode.knobBounds.getX(), 76 },
        { "oversampling popup width", t.oversampling.popupWidth, 180 },
        { "oversampling chevron thickness", t.oversampling.chevronThickness, 1.35f },
        { "icon pair button gap", t.iconButtonPair.buttonGap, 6 },
        { "icon pair arrow head", t.iconButtonPair.arrowHeadLength, 4.5f },
        { "ab slash width", t.abControl.slashWidth, 14 },
        { "menu panel max height", t.menuControl.panelMaxHeight, 620 },
        { "browser row height", t.presetSelector.browserRowHeight, 34 },
        { "browser centre column width", t.presetSelector.centreColumn.getWidth(), 570 },
        { "design width", vantel::designBaseSize().width, 1672 },
        { "design height", vantel::designBaseSize().height, 951 },
        // Font heights are stored multiplied by the text scale.
        { "knob title font", t.knob.titleFontHeight, 13.2 },
        { "knob value font", t.knob.valueFontHeight, 15.6 },
        { "font group first", t.fonts.height (1), 26.4 },
        { "header title font", t.fonts.headerTitle(), 45.6 },
        { "ab letter font", t.fonts.abLetter(), 16.8 },
        { "footer version font", t.fonts.footerVersion(), 16.8 },
        { "readout caption font", t.latency.captionFontHeight, 13.2 },
        { "readout value font", t.sampleRate.valueFontHeight, 18 },
        { "oversampling row font", t.oversampling.rowFontHeight, 16.8 },
        { "menu description font", t.menuControl.descriptionFontHeight, 15 },
        { "menu header font", t.menuControl.headerFontHeight, 14.4 },
        // Ratios that are not heights keep their values.
        { "font companion not scaled", t.fonts.companions[6], 1.2f },
        { "text scale", vantel::textScale(), 1.2f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, 1.0e-4) << c.name;
}

TEST (Theme, SpotCheckOfColours)
{
    const auto& t = vantel::colours();
    const ColourCase cases[] = {
        { "background", t.background, 0xff0a0d0f },
        { "popup background", t.popupBackground, 0xff151b20 },
        { "control background", t.controlBackground, 0xeb0c1114 },
        { "border", t.border, 0xff252d34 },
        { "disabled outline", t.disabledOutline, 0x1a646e73 },
        { "text primary", t.textPrimary, 0xfff2f4f6 },
        { "text muted", t.textMuted, 0xff68727d },
        { "highlight", t.highlight, 0xfff67f2d },
        { "index 3", t.namedColour (3), 0x0f50788c },
        { "index 28", t.namedColour (28), 0xff5bd78f },
        { "index 19 by index", t.namedColour (19), 0xffaab2ba },
        { "index 29 is outside", t.namedColour (29), 0x00000000 },
        { "accent", vantel::accentColour(), 0xfff67f2d },
        { "knob disabled", t.knob.disabledColour, 0xff4a535b },
        { "knob unread last colour", t.knob.unused33To47.back(), 0xfff67f2d },
        { "footer top line", t.footerBar.topLine, 0xff1b2228 },
        { "oversampling selected row", t.oversampling.selectedRow, 0x33181512 },
        { "menu destructive", t.menuControl.destructiveLabel, 0xffff4d4f },
        { "preset preview line", t.presetSelector.previewLine, 0x243d4850 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual.getARGB(), c.expected) << c.name;
}

TEST (Theme, PaletteAndItsFallBacks)
{
    const struct
    {
        int id;
        juce::uint32 expected;
    } cases[] = {
        { 1, 0xffe8b51b },  { 3, 0xff4cd964 },  { 13, 0xffff704f }, { 14, 0xff5a2a16 }, { 15, 0xfff67f2d },
        { 16, 0xfff67f2d }, { 17, 0xffe8b51b }, { 28, 0xffff7668 }, { 29, 0xffe8b51b }, { 30, 0xffaab2ba },
        { 0, 0xfff67f2d },  { 31, 0xfff67f2d }, { -5, 0xfff67f2d },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vantel::colourForId (c.id).getARGB(), c.expected) << "id " << c.id;
}

TEST (Theme, BandColourIdsAndFallBacks)
{
    const struct
    {
        int band, shade, expected;
    } cases[] = {
        { 1, 0, 2 },  { 1, 1, 3 }, { 1, 2, 4 }, { 2, 7, 6 },  { 3, 0, 8 },  { 4, 2, 13 },
        { 5, 0, 14 }, { 5, 1, 0 }, { 5, 2, 1 }, { 0, -3, 0 }, { -1, 2, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vantel::bandColourId (c.band, c.shade), c.expected) << c.band << "/" << c.shade;

    // bandColour uses shade 1: band 1 gives id 3, and band 4 gives id 12.
    EXPECT_EQ (vantel::bandColour (1), vantel::colourForId (3));
    EXPECT_EQ (vantel::bandColour (4), vantel::colourForId (12));
    EXPECT_EQ (vantel::bandColour (0), vantel::accentColour());
    // Band 5 shade 1 gives id 0, which resolves to the accent.
    EXPECT_EQ (vantel::bandShadeColour (5, 1), vantel::accentColour());
    // The lane index is clamped to band 3's shades: -1 gives the first (id 8), 9 the last (id 10).
    EXPECT_EQ (vantel::laneBandColour (3, -1), vantel::colourForId (8));
    EXPECT_EQ (vantel::laneBandColour (3, 1), vantel::colourForId (9));
    EXPECT_EQ (vantel::laneBandColour (3, 9), vantel::colourForId (10));
}

TEST (Theme, LayoutScaleAndFittedDesignBounds)
{
    const struct
    {
        juce::Rectangle<int> area;
        float scale;
        juce::Rectangle<int> fitted;
    } cases[] = {
        { { 0, 0, 1672, 951 }, 1.0f, { 0, 0, 1672, 951 } },
        { { 0, 0, 836, 951 }, 0.5f, { 0, 237, 836, 476 } },
        { { 0, 0, 2000, 951 }, 1.0f, { 164, 0, 1672, 951 } },
        { { 10, 20, 3344, 3000 }, 2.0f, { 10, 20 + (3000 - 1902) / 2, 3344, 1902 } },
        { { 0, 0, 0, 0 }, 1.0f, { -836, -475, 1672, 951 } },
        { { 0, 0, -5, 300 }, 1.0f, { -838, -325, 1672, 951 } },
        { { 0, 0, 1, 1 }, 0.01f, { -8, -4, 17, 10 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (vantel::layoutScaleFor (c.area), c.scale) << c.area.toString();
        EXPECT_EQ (vantel::fitDesignBounds (c.area), c.fitted) << c.area.toString();
    }
}

TEST (Theme, OneThemePerProcess)
{
    EXPECT_EQ (&vantel::theme(), &vantel::theme());
    // colours() returns the theme object itself, and the metric getters return references into it.
    EXPECT_EQ (&vantel::colours(), &vantel::theme());
    EXPECT_EQ (&vantel::knobMetrics(), &vantel::theme().knob);
    EXPECT_EQ (&vantel::presetSelectorMetrics(), &vantel::theme().presetSelector);
}

namespace
{
// Runs checkBounds with 836 x 476 as the previous bounds and empty limits, stretching at most the
// right edge, and returns the adjusted rectangle.
juce::Rectangle<int> constrain (vantel::chrome::AspectRatioExceptMaximizedConstrainer& c, juce::Rectangle<int> proposed,
                                bool stretchingRight)
{
    c.checkBounds (proposed, { 0, 0, 836, 476 }, {}, false, false, false, stretchingRight);
    return proposed;
}
} // namespace

TEST (AspectRatioExceptMaximizedConstrainer, MaximisedWindowsSkipTheRatio)
{
    vantel::chrome::AspectRatioExceptMaximizedConstrainer c;
    c.setFixedAspectRatio (1672.0 / 951.0);
    c.setSizeLimits (400, 200, 1672, 951);

    // A proposal beyond the maximum with no edge dragged counts as maximised and is clamped to the
    // maximum size without applying the ratio.
    const auto maximised = constrain (c, { 0, 0, 1900, 1000 }, false);
    EXPECT_TRUE (c.lastCheckTreatedAsMaximised());
    EXPECT_EQ (maximised, juce::Rectangle<int> (0, 0, 1672, 951));

    // Exactly the maximum, not from the ratio: 1672 x 951 rounds the ratio, so use a taller one.
    c.setSizeLimits (400, 200, 1600, 1000);
    const auto fill = constrain (c, { 0, 0, 1600, 1000 }, false);
    EXPECT_TRUE (c.lastCheckTreatedAsMaximised());
    EXPECT_EQ (fill, juce::Rectangle<int> (0, 0, 1600, 1000));

    // Dragging the right edge to the same size is an ordinary resize, so the ratio applies.
    const auto dragged = constrain (c, { 0, 0, 1600, 1000 }, true);
    EXPECT_FALSE (c.lastCheckTreatedAsMaximised());
    EXPECT_NEAR ((double) dragged.getWidth() / dragged.getHeight(), 1672.0 / 951.0, 0.01);

    const auto ordinary = constrain (c, { 0, 0, 900, 900 }, false);
    EXPECT_FALSE (c.lastCheckTreatedAsMaximised());
    EXPECT_NEAR ((double) ordinary.getWidth() / ordinary.getHeight(), 1672.0 / 951.0, 0.01);

    // The ratio stays set on the base after a maximised check.
    EXPECT_DOUBLE_EQ (c.juce::ComponentBoundsConstrainer::getFixedAspectRatio(), 1672.0 / 951.0);
}

TEST (AspectRatioExceptMaximizedConstrainer, WithoutAMaximumTheRatioAlwaysApplies)
{
    vantel::chrome::AspectRatioExceptMaximizedConstrainer c;
    c.setFixedAspectRatio (2.0);
    // A maximum width of 0 means no maximum, so no size can count as maximised.
    c.setSizeLimits (10, 10, 0, 5000);

    auto b = juce::Rectangle<int> (0, 0, 3000, 3000);
    c.checkBounds (b, {}, {}, false, false, false, false);
    EXPECT_FALSE (c.lastCheckTreatedAsMaximised());
    EXPECT_NEAR ((double) b.getWidth() / b.getHeight(), 2.0, 0.01);
}

TEST (AspectRatioExceptMaximizedConstrainer, InvalidRatiosAreStoredAsNone)
{
    vantel::chrome::AspectRatioExceptMaximizedConstrainer c;
    // Negative, zero, NaN and infinite ratios all read back as 0.
    for (const double ratio :
         { -1.0, 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        c.setFixedAspectRatio (ratio);
        EXPECT_EQ (c.getFixedAspectRatio(), 0.0) << ratio;
    }

    c.setFixedAspectRatio (1.5);
    EXPECT_EQ (c.getFixedAspectRatio(), 1.5);
}
