/*
 * Builds and paints a toggle button whose chip background and icon colour follow its toggle state
 * and accent colour. The constructor makes clicks flip the state, and paintButton reads that state
 * on every paint: shadow, chip, outline, then the icon scaled into the middle, then a press or
 * hover overlay on top. Changing the accent or the icon repaints at once.
 */
#include "vantel/controls/PowerButton.h"

#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::controls
{
PowerButton::PowerButton (juce::Colour accent)
    : juce::Button ("Power")
    , iconPath (makeDefaultIcon())
    , accentColour (accent)
{
    // Without this a click would only fire the button's callbacks, and getToggleState, which
    // paintButton reads, would never change.
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PowerButton::~PowerButton() = default;

juce::Path PowerButton::makeDefaultIcon()
{
    juce::Path path;
    // Centre (12, 12) and radius 9.6 place the arc inside the 24 x 24 box; the final true starts
    // it as its own subpath instead of joining it to an earlier point.
    path.addCentredArc (12.0f, 12.0f, 9.6f, 9.6f, 0.0f, 0.6974f, 5.5858f, true);
    path.startNewSubPath (12.0f, 12.0f);
    // The stem ends above y = 0, outside the box. Painting rescales the whole path to fit its
    // bounds, so this only sets the stem's length relative to the arc.
    path.lineTo (12.0f, -1.2f);
    return path;
}

void PowerButton::setAccentColour (juce::Colour colour)
{
    // An unchanged colour returns early and skips the repaint.
    if (accentColour == colour)
        return;
    accentColour = colour;
    repaint();
}

void PowerButton::setIconPath (const juce::Path& path)
{
    iconPath = path;
    repaint();
}

void PowerButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto on = getToggleState();
    const auto bounds = getLocalBounds().toFloat();
    constexpr float radius = 4.0f;

    g.setColour (juce::Colour (0x55000000));
    // Filled one pixel lower and before the chip, so only a strip along the chip's bottom edge
    // stays visible.
    g.fillRoundedRectangle (bounds.translated (0.0f, 1.0f), radius);
    primitives::drawChipBackground (g, bounds, on, accentColour, radius);
    g.setColour (juce::Colour (0xff1a2228));
    g.drawRoundedRectangle (bounds.reduced (0.5f), radius, 1.0f);

    if (! iconPath.isEmpty() && ! bounds.isEmpty())
    {
        // reduced() insets every side by 22% of the width: a 30 x 30 button leaves a 16.8 x 16.8
        // icon area. A button too small to leave any area draws no icon.
        const auto iconArea = bounds.reduced (0.22f * bounds.getWidth());
        if (! iconArea.isEmpty())
        {
            auto icon = iconPath;
            // The stored path is copied and only the copy is scaled with its proportions kept, so
            // repeated paints never compound the transform.
            icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true));
            if (on)
            {
                g.setColour (accentColour.withAlpha (0.3f));
                g.strokePath (icon,
                              juce::PathStrokeType (3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
            g.setColour (on ? accentColour : juce::Colour (0xff4a535b));
            g.strokePath (icon,
                          juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    // The press overlay takes precedence over hover; both come last so they tint the icon as well.
    if (down)
    {
        g.setColour (juce::Colour (0x33000000));
        g.fillRoundedRectangle (bounds, radius);
    }
    else if (highlighted)
    {
        g.setColour (juce::Colour (0x12ffffff));
        g.fillRoundedRectangle (bounds, radius);
    }
}
} // namespace quenfold::vantel::controls
