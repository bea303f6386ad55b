/*
 * Draws a toggle button as two overlapping outlined rings on a dark rounded box. Each click flips
 * the toggle state, and in the on state both the box outline and the rings switch from neutral
 * colours to the accent colour. ringBounds is static, so other code can get the ring rectangles
 * for any size without painting.
 */
#include "vantel/controls/LinkIconButton.h"

#include "vantel/Theme.h"

namespace quenfold::vantel::controls
{
LinkIconButton::LinkIconButton (juce::Colour accent)
    : juce::Button ("Link")
    , accentColour (accent)
{
    // Each click flips getToggleState(), which paintButton reads to choose between accent and
    // neutral colours.
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

LinkIconButton::~LinkIconButton() = default;

void LinkIconButton::setAccentColour (juce::Colour colour)
{
    // An unchanged colour skips the repaint.
    if (accentColour == colour)
        return;
    accentColour = colour;
    repaint();
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> LinkIconButton::ringBounds (juce::Rectangle<float> bounds)
{
    // Ring width is 32% of the button width, capped at 16; ring height is 55% of the height,
    // capped at 10. For example, 40x20 bounds give a = 12.8 and b = 10.
    const auto a = juce::jmin (0.32f * bounds.getWidth(), 16.0f);
    const auto b = juce::jmin (0.55f * bounds.getHeight(), 10.0f);
    // The second ring starts 0.65a to the right, so the pair spans 1.65a and the rings overlap by
    // 0.35a; this centres that span. With a = 12.8 the span is 21.12, and firstX is centreX -
    // 10.56.
    const auto firstX = bounds.getCentreX() - (2.0f * a - 0.35f * a) / 2.0f;
    const auto y = bounds.getCentreY() - b / 2.0f;
    return { { firstX, y, a, b }, { firstX + 0.65f * a, y, a, b } };
}

void LinkIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto on = getToggleState();
    const auto bounds = getLocalBounds().toFloat();
    // The half-pixel inset keeps the 1px outline on pixel centres, and jmax stops tiny bounds from
    // giving a negative size.
    const juce::Rectangle<float> box (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                      juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                      juce::jmax (0.0f, bounds.getHeight() - 1.0f));

    auto base = juce::Colour (0xff0e1217);
    if (down)
        base = base.darker (0.18f);
    else if (highlighted)
        base = base.brighter (0.08f);
    g.setColour (base);
    g.fillRoundedRectangle (box, 5.0f);

    g.setColour (on ? accentColour : juce::Colour (0xff23262a));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.16f));
    g.drawRoundedRectangle (box.reduced (1.0f), 4.0f, 1.0f);

    const auto [first, second] = ringBounds (bounds);
    g.setColour (on ? accentColour : colours().textPrimary);
    g.drawEllipse (first, 1.6f);
    g.drawEllipse (second, 1.6f);
}
} // namespace quenfold::vantel::controls
