/*
 * Draws a toggle button in one of two looks, and keeps its own accent, text and style, with each
 * setter repainting only on a real change. Clicks flip the toggle state through juce::Button.
 * paintButton then hands off to paintBox or paintPill by style, and both read the toggle state and
 * getDisplayText to choose colours and wording.
 */
#include "vantel/controls/OnOffButton.h"

#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::controls
{
OnOffButton::OnOffButton (juce::Colour accent)
    : juce::Button ("OnOff")
    , accentColour (accent)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // juce::Button flips the toggle state on each click, and the ON / OFF text and accent follow
    // it.
    setClickingTogglesState (true);
}

OnOffButton::~OnOffButton() = default;

void OnOffButton::setAccentColour (juce::Colour colour)
{
    if (colour == accentColour)
        return;
    accentColour = colour;
    repaint();
}

void OnOffButton::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void OnOffButton::setStyle (int newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

juce::String OnOffButton::getDisplayText() const
{
    if (text.isNotEmpty())
        return text;
    return getToggleState() ? "ON" : "OFF";
}

void OnOffButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Any style other than boxStyle, out-of-range values included, paints as a pill.
    if (style == boxStyle)
        paintBox (g, highlighted, down);
    else
        paintPill (g, highlighted, down);
}

void OnOffButton::paintBox (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    const auto bounds = getLocalBounds().toFloat();

    auto base = juce::Colour (0xff0e1217);
    // A pressed button darkens and a hovered one brightens; pressed wins when both hold.
    if (down)
        base = base.darker (0.18f);
    else if (highlighted)
        base = base.brighter (0.08f);

    g.setColour (base);
    // Insetting by half a pixel centres the one-pixel outer stroke on pixel centres; the dark
    // inner ring sits one pixel further in.
    g.fillRoundedRectangle (bounds.reduced (0.5f), 5.0f);
    g.setColour (on ? accentColour : juce::Colour (0xff23262a));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.16f));
    g.drawRoundedRectangle (bounds.reduced (1.5f), 4.0f, 1.0f);

    const auto w = getWidth(), h = getHeight();
    // The text area is inset 4 px at the sides and 1 px top and bottom, and collapses to zero when
    // too small. Example: 60 × 24 gives (4, 1, 52, 22).
    const juce::Rectangle<int> textArea (4, 1, w < 9 ? 0 : w - 8, h < 3 ? 0 : h - 2);
    g.setColour (on ? accentColour : juce::Colour (0xffa5a8ad));
    g.setFont (juce::Font (juce::FontOptions (10.5f * textScale(), juce::Font::bold)));
    g.drawFittedText (getDisplayText(), textArea, juce::Justification::centred, 1);
}

void OnOffButton::paintPill (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    const auto bounds = getLocalBounds().toFloat();
    constexpr float corner = 4.0f;

    g.setColour (juce::Colour (0x55000000));
    // A copy shifted down one pixel, drawn before the chip background, shows as a dark lip under
    // the pill.
    g.fillRoundedRectangle (bounds.translated (0.0f, 1.0f), corner);

    primitives::drawChipBackground (g, bounds, on, accentColour, corner);

    g.setColour (juce::Colour (0xff1a2228));
    g.drawRoundedRectangle (bounds.reduced (0.5f), corner, 1.0f);

    // The pill's text height is fixed, not scaled with the toolkit's text scale.
    g.setColour (on ? accentColour : colours().textPrimary);
    g.setFont (juce::Font (juce::FontOptions (14.0f, juce::Font::bold)));
    g.drawText (getDisplayText(), getLocalBounds(), juce::Justification::centred, true);

    // The press and hover overlays are painted last, so they tint the text too.
    if (down)
    {
        g.setColour (juce::Colour (0x33000000));
        g.fillRoundedRectangle (bounds, corner);
    }
    else if (highlighted)
    {
        g.setColour (juce::Colour (0x12ffffff));
        g.fillRoundedRectangle (bounds, corner);
    }
}
} // namespace quenfold::vantel::controls
