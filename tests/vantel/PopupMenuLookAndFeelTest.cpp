/*
 * Checks that the popup-menu look-and-feel takes its colours from the shared vantel theme and
 * draws menu items and the menu background as expected. Each item is painted into a 200 x 25 image
 * through renderPainting. Each state is judged by whether pixels appear in fixed rows or columns
 * of that image.
 */
#include <gtest/gtest.h>

#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/chrome/PopupMenuLookAndFeel.h"

using quenfold::testsupport::coloursNear;
using quenfold::testsupport::countPixels;
using quenfold::testsupport::pixelAt;
using quenfold::testsupport::renderPainting;
using quenfold::vantel::chrome::PopupMenuLookAndFeel;

TEST (PopupMenuLookAndFeel, FrameworkColoursFontAndBorder)
{
    PopupMenuLookAndFeel lf;
    const auto& c = quenfold::vantel::colours();
    // The highlighted background is the theme highlight at 20% alpha, while highlighted text uses
    // the full highlight colour.
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), c.popupBackground);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::textColourId), c.textPrimary);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId), c.highlight.withAlpha (0.2f));
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedTextColourId), c.highlight);
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 14.4f);
    EXPECT_EQ (lf.getPopupMenuBorderSize(), 0);
}

TEST (PopupMenuLookAndFeel, ItemStates)
{
    PopupMenuLookAndFeel lf;
    const auto& c = quenfold::vantel::colours();
    const juce::Rectangle<int> area (0, 0, 200, 25);
    // Paints one item labelled "Item" with the given flags into a fresh 200 x 25 image.
    const auto draw = [&] (bool separator, bool active, bool highlighted, bool ticked, bool subMenu)
    {
        return renderPainting (200, 25,
                               [&] (juce::Graphics& g) {
                                   lf.drawPopupMenuItem (g, area, separator, active, highlighted, ticked, subMenu,
                                                         "Item", {}, nullptr, nullptr);
                               });
    };
    // A tolerance of 40 lets anti-aliased tick strokes still count as the highlight colour.
    const auto nearHighlight = [&c] (juce::Colour p) { return coloursNear (p, c.highlight, 40); };

    // A separator is a single line across the middle, nothing else.
    const auto separator = draw (true, true, true, true, true);
    // Every other flag is also set, yet only the line appears. The middle row at y 12 is drawn,
    // while rows 0 to 10 and the first 8 columns stay empty, so the line starts inset from the
    // left edge.
    EXPECT_GT (pixelAt (separator, 100, 12).getAlpha(), 0);
    EXPECT_EQ (countPixels (separator, { 0, 0, 200, 11 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
    EXPECT_EQ (countPixels (separator, { 0, 0, 8, 25 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);

    // Highlighted and active: the accent bar at the left edge.
    const auto highlighted = draw (false, true, true, false, false);
    // The pixel at (5, 12) lies inside the bar.
    EXPECT_TRUE (nearHighlight (pixelAt (highlighted, 5, 12)));
    // Highlighted but inactive: no box, no bar.
    const auto inactive = draw (false, false, true, false, false);
    // An inactive item leaves the first 12 columns completely empty.
    EXPECT_EQ (countPixels (inactive, { 0, 0, 12, 25 }, [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);

    // A tick in the accent inside the tick column; none without it.
    const auto tickColumn = juce::Rectangle<int> (14, 0, 14, 25);
    // Tick pixels are looked for only in columns 14 to 27. A ticked item must put
    // highlight-coloured pixels there, and an unticked item must put none.
    EXPECT_GT (countPixels (draw (false, true, false, true, false), tickColumn, nearHighlight), 3);
    EXPECT_EQ (countPixels (draw (false, true, false, false, false), tickColumn, nearHighlight), 0);

    // A sub-menu arrow at the right end.
    const auto arrowColumn = juce::Rectangle<int> (182, 0, 18, 25);
    const auto drawn = [] (juce::Colour p) { return p.getAlpha() > 0; };
    // The last 18 columns, from 182 to 199, hold pixels only when the item has a sub-menu.
    EXPECT_GT (countPixels (draw (false, true, false, false, true), arrowColumn, drawn), 3);
    EXPECT_EQ (countPixels (draw (false, true, false, false, false), arrowColumn, drawn), 0);
}

TEST (PopupMenuLookAndFeel, BackgroundIsFramedAndEmptySizesAreHarmless)
{
    PopupMenuLookAndFeel lf;
    const auto image = renderPainting (120, 80, [&lf] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 120, 80); });
    // The centre is an almost fully opaque fill, and the leftmost column is drawn too.
    EXPECT_GT (pixelAt (image, 60, 40).getAlpha(), 250);
    EXPECT_GT (pixelAt (image, 0, 40).getAlpha(), 0) << "the outline reaches the edge";
    // These calls use a zero-size background and an empty item rectangle; the test passes as long
    // as they return normally.
    renderPainting (4, 4,
                    [&lf] (juce::Graphics& g)
                    {
                        lf.drawPopupMenuBackground (g, 0, 0);
                        lf.drawPopupMenuItem (g, {}, false, true, true, true, true, "x", {}, nullptr, nullptr);
                    });
}
