/*
 * Maps a button's enablement and hover to one of three states, then draws that state's chrome and
 * picks its icon colour from the theme and the shared icon-button metrics. Disabled outranks
 * hover.
 */
#include "vantel/controls/HeaderIconButton.h"

#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::controls::header_icon_button
{
State stateFor (bool enabled, bool hovered) noexcept
{
    if (! enabled)
        return State::disabled;
    return hovered ? State::hovered : State::normal;
}

void paintChrome (juce::Graphics& g, juce::Rectangle<int> area, State state)
{
    const auto& t = theme();
    const auto& m = iconButtonPairMetrics();
    const auto rect = area.toFloat();
    const auto radius = (float) m.cornerRadius;

    // The chip is drawn for every state, and its hover flag is set only for the hovered state.
    primitives::drawChipBackground (g, rect, state == State::hovered, t.highlight, radius);

    // A hovered button gets no opaque face, so the highlighted chip stays visible beneath the
    // outline.
    if (state != State::hovered)
    {
        g.setColour ((state == State::disabled ? m.disabledFace : m.face).withAlpha (0.92f));
        // Pulled in 1 px with a radius 1 px smaller, so the face sits inside the outline drawn
        // next.
        g.fillRoundedRectangle (rect.reduced (1.0f), radius - 1.0f);
    }

    g.setColour (state == State::disabled ? t.disabledOutline : m.border);
    // Inset by half a pixel so the stroke is centred on pixel rows inside `area`.
    g.drawRoundedRectangle (rect.reduced (0.5f), radius, t.strokes.outlineThickness);
}

juce::Colour iconColour (State state)
{
    const auto& m = iconButtonPairMetrics();
    switch (state)
    {
        case State::disabled:
            return m.disabledIcon;
        case State::hovered:
            return m.hoveredIcon;
        case State::normal:
            break;
    }
    return m.icon;
}
} // namespace quenfold::vantel::controls::header_icon_button
