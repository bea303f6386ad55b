/*
 * Paints a raised dark panel with a faint radial sheen, an inner shadow and, when one is set, a
 * two-pixel vertical divider. setDivider stores the divider and repaints only when it changes.
 * paint hands off to paintPanel unless the parent has said it draws the panel itself. paintPanel
 * is const and public, so a parent can draw the same look into its own background using the
 * panel's coordinates.
 */
#include "vantel/primitives/SidePanel.h"

#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::primitives
{
SidePanel::SidePanel()
{
    // The panel itself takes no clicks, but its children still do, so it never swallows mouse
    // input aimed at the area behind it.
    setInterceptsMouseClicks (false, true);
}

SidePanel::~SidePanel() = default;

void SidePanel::setDivider (int x, int top, int bottom)
{
    // Identical coordinates return early, so repeating an unchanged layout causes no repaint.
    if (x == dividerX && top == dividerTop && bottom == dividerBottom)
        return;
    dividerX = x;
    dividerTop = top;
    dividerBottom = bottom;
    repaint();
}

void SidePanel::paint (juce::Graphics& g)
{
    // When the parent paints this panel into its own background, painting it here as well would
    // draw it twice.
    if (! parentDraws)
        paintPanel (g);
}

void SidePanel::paintPanel (juce::Graphics& g) const
{
    const auto bounds = getLocalBounds().toFloat();
    // A zero-size panel draws nothing; the sheen radius below would otherwise be zero.
    if (bounds.isEmpty())
        return;

    drawRaisedPanel (g, bounds, juce::Colour (0xff181c21), 5.0f);

    const auto centre = bounds.getCentre();
    // For a 400 x 200 panel, r = 0.55 x 400 = 220. The gradient ends at the centre moved by (220,
    // 220), about 311 px away, so the corners (about 224 px out) still fall inside the fade.
    const auto r = 0.55f * juce::jmax (bounds.getWidth(), bounds.getHeight());
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.04f), centre, juce::Colours::white.withAlpha (0.0f),
                                centre.translated (r, r), true);
    sheen.addColour (0.55, juce::Colours::white.withAlpha (0.012f));
    g.setGradientFill (sheen);
    g.fillRect (bounds);

    drawInnerShadow (g, bounds, 5.0f, 0.2f);

    // hasDivider requires dividerTop < dividerBottom, so the height computed below is always
    // positive.
    if (hasDivider())
    {
        const auto top = static_cast<float> (dividerTop);
        const auto height = static_cast<float> (dividerBottom - dividerTop);
        g.setColour (colours().textSecondary.withAlpha (0.3f));
        g.fillRect (juce::Rectangle<float> (static_cast<float> (dividerX), top, 1.0f, height));
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRect (juce::Rectangle<float> (static_cast<float> (dividerX + 1), top, 1.0f, height));
    }
}
} // namespace quenfold::vantel::primitives
