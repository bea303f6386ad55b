/*
 * Paints the framework's popup menus in the theme's colours. The background is a rounded panel
 * with a vertical gradient, a border and a dark inner outline. Items get a highlight box with a
 * left bar, a drawn tick, a chevron for submenus and text dimmed by state. Colours come from
 * vantel::colours() at each paint. The corner radius comes from popupMenuMetrics, and the font
 * size scales with textScale(). The constructor also sets the framework colour ids, so any parts
 * the framework draws itself use the same palette.
 */
#include "vantel/chrome/PopupMenuLookAndFeel.h"

#include "vantel/Theme.h"

namespace quenfold::vantel::chrome
{
namespace
{
// Curved joins and rounded caps give the tick and the chevron soft ends.
juce::PathStrokeType roundedStroke (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

float popupCorner()
{
    return static_cast<float> (popupMenuMetrics().popupCorner);
}
} // namespace

// The highlighted background id uses the highlight colour at 20% alpha, and highlighted text uses
// the full highlight colour.
PopupMenuLookAndFeel::PopupMenuLookAndFeel()
{
    const auto& c = vantel::colours();
    setColour (juce::PopupMenu::backgroundColourId, c.popupBackground);
    setColour (juce::PopupMenu::textColourId, c.textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, c.highlight.withAlpha (0.2f));
    setColour (juce::PopupMenu::highlightedTextColourId, c.highlight);
}

void PopupMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& c = vantel::colours();
    const auto k = popupCorner();
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    // The half-pixel inset puts the 1-pixel stroke on whole pixels. jmax keeps the size from going
    // negative when the menu is under one pixel in either direction.
    const juce::Rectangle<float> outer (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    // The gradient runs top to bottom, from a slightly brightened popup background to a darkened
    // inset background. It has a darker stop at 45% of the height.
    juce::ColourGradient gradient (c.popupBackground.brighter (0.03f), 0.0f, outer.getY(),
                                   c.insetBackground.darker (0.22f), 0.0f, outer.getBottom(), false);
    gradient.addColour (0.45, c.popupBackground.darker (0.08f));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (outer, k + 1.0f);

    g.setColour (c.border.withAlpha (0.95f));
    g.drawRoundedRectangle (outer, k + 1.0f, 1.0f);

    // A second, dark outline sits one pixel inside the border. Its corner radius is kept at 1 or
    // more.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle ({ 1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f) },
                            juce::jmax (1.0f, k), 1.0f);
}

void PopupMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                              bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                              const juce::String& text, const juce::String&, const juce::Drawable*,
                                              const juce::Colour*)
{
    const auto& c = vantel::colours();
    const auto a = area.toFloat();

    // Separators draw only a centred 1-pixel line, 8 pixels in from each side, and return before
    // any text.
    if (isSeparator)
    {
        const auto y = a.getY() + a.getHeight() / 2.0f;
        g.setColour (c.border.withAlpha (0.55f));
        g.drawLine (a.getX() + 8.0f, y, a.getRight() - 8.0f, y, 1.0f);
        return;
    }

    const auto k = popupCorner();
    // A disabled item gets no highlight, even under the mouse.
    if (isHighlighted && isActive)
    {
        // The highlight box is inset 4 px at each side and 2 px at the top and bottom. For
        // example, a 200x25 item gives a 192x21 box at (4, 2). Its corner is the popup corner
        // minus 1, but at least 2.
        const juce::Rectangle<float> box (a.getX() + 4.0f, a.getY() + 2.0f, juce::jmax (0.0f, a.getWidth() - 8.0f),
                                          juce::jmax (0.0f, a.getHeight() - 4.0f));
        const auto boxCorner = juce::jmax (2.0f, k - 1.0f);
        g.setColour (c.insetBackground.brighter (0.14f));
        g.fillRoundedRectangle (box, boxCorner);
        g.setColour (c.highlight.withAlpha (0.5f));
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, box.getWidth() - 1.0f, box.getHeight() - 1.0f,
                                boxCorner, 1.0f);
        g.setColour (c.highlight);
        // A 2-pixel bar in the highlight colour marks the left edge. It leaves 5 px free at the
        // top and the bottom.
        g.fillRoundedRectangle (a.getX() + 4.0f, a.getY() + 5.0f, 2.0f, juce::jmax (0.0f, a.getHeight() - 10.0f), 1.0f);
    }

    // There is a 12-pixel margin on each side. Up to 18 px on the left is then kept for the tick,
    // so text lines up whether or not the item is ticked.
    auto textArea = area.reduced (12, 0);
    textArea.setWidth (juce::jmax (0, textArea.getWidth()));
    const auto tickWidth = juce::jmin (textArea.getWidth(), 18);
    textArea.removeFromLeft (tickWidth);

    if (isTicked)
    {
        // The tick scales with the item height and the tick column. For a 25-pixel item with an
        // 18-pixel column, e = 11 and f = 10. The check then runs from (16, 12.5) down to (19.6,
        // 18) and up to (26, 7), relative to the item.
        const auto e = juce::jmax (0.0f, a.getHeight() - 14.0f);
        const auto f = juce::jmax (0.0f, static_cast<float> (tickWidth) - 8.0f);
        const auto x = a.getX() + 16.0f;
        const auto top = a.getY() + 7.0f;
        juce::Path tick;
        tick.startNewSubPath (x, top + e / 2.0f);
        tick.lineTo (x + 0.36f * f, top + e);
        tick.lineTo (x + f, top);
        g.setColour (c.highlight);
        g.strokePath (tick, roundedStroke (1.8f));
    }

    if (hasSubMenu)
    {
        // The chevron sits in the last 18 px or less. For an item 25 px high and at least 18 wide,
        // d = 9, and the points are (right-12, 8), (right-6, 12.5) and (right-12, 17).
        const auto n = juce::jmin (a.getWidth(), 18.0f);
        const auto x = a.getRight() - n + 6.0f;
        const auto d = juce::jmax (0.0f, a.getHeight() - 16.0f);
        juce::Path arrow;
        arrow.startNewSubPath (x, a.getY() + 8.0f);
        arrow.lineTo (x + juce::jmax (0.0f, n - 12.0f), a.getY() + 8.0f + d / 2.0f);
        arrow.lineTo (x, a.getY() + 8.0f + d);
        g.setColour (isActive ? c.textSecondary : c.textSecondary.withAlpha (0.35f));
        g.strokePath (arrow, roundedStroke (1.3f));
    }

    // A disabled item is always dimmed, even when highlighted. Otherwise a highlighted item takes
    // the highlight colour, and the rest take the primary text colour.
    const auto textColour = ! isActive      ? c.textSecondary.withAlpha (0.42f)
                            : isHighlighted ? c.highlight.withAlpha (0.98f)
                                            : c.textPrimary.withAlpha (0.92f);
    g.setColour (textColour);
    g.setFont (getPopupMenuFont());
    g.drawText (text, textArea, juce::Justification::centredLeft, false);
}

juce::Font PopupMenuLookAndFeel::getPopupMenuFont()
{
    return juce::Font (juce::FontOptions (12.0f * textScale()));
}

// A zero border means the framework adds no frame around the items; drawPopupMenuBackground draws
// the frame.
int PopupMenuLookAndFeel::getPopupMenuBorderSize()
{
    return 0;
}
} // namespace quenfold::vantel::chrome
