/*
 * Draws an "A / B" switch and routes clicks to optional callbacks. activeSlot (0 or 1) and enabled
 * are a local cache. refresh re-reads them from the bindings and repaints only when they change.
 * selectSlot updates the cache and repaints, then calls setActiveSlot, then re-reads the bindings.
 * The layout is static and comes from abControlMetrics, so partAt and paint agree on the A, slash
 * and B cells. A part number is the slot index plus one, and noPart is 0.
 */
#include "vantel/controls/ABControl.h"

#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::controls
{
ABControl::ABControl()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSize (abControlMetrics().width, abControlMetrics().height);
    // With no bindings yet, refresh keeps slot A and the enabled state, so nothing changes and no
    // repaint happens.
    refresh();
}

ABControl::~ABControl() = default;

void ABControl::setBindings (Bindings newBindings)
{
    bindings = std::move (newBindings);
    refresh();
}

void ABControl::clearBindings()
{
    bindings = {};
    refresh();
}

void ABControl::refresh()
{
    const auto newEnabled = ! bindings.isEnabled || bindings.isEnabled();
    // Without getActiveSlot the cached slot stays, so a slot set through setShownSlot survives a
    // refresh.
    const auto newSlot = bindings.getActiveSlot ? (bindings.getActiveSlot() == ABSlot::B ? 1 : 0) : activeSlot;

    if (newEnabled == enabled && newSlot == activeSlot)
        return;

    enabled = newEnabled;
    activeSlot = newSlot;
    repaint();
}

void ABControl::setShownSlot (ABSlot slot)
{
    activeSlot = slot == ABSlot::B ? 1 : 0;
    repaint();
}

void ABControl::selectSlot (int index)
{
    if (index != 0 && index != 1)
        return;

    // The enabled state is re-read first, so a switch disabled since the last refresh refuses the
    // click.
    refresh();
    if (! enabled)
        return;

    // The pick is shown before the callback runs. The refresh afterwards adopts whatever slot
    // getActiveSlot then reports, which can undo the pick.
    activeSlot = index;
    repaint();

    // The handler may tear the editor down; only touch this control while it still exists.
    const juce::Component::SafePointer<ABControl> self (this);
    if (bindings.setActiveSlot)
        bindings.setActiveSlot (index == 1 ? ABSlot::B : ABSlot::A);
    if (self != nullptr)
        refresh();
}

juce::Rectangle<int> ABControl::partABounds()
{
    const auto& m = abControlMetrics();
    return { 0, 0, m.partWidth, m.partHeight };
}

juce::Rectangle<int> ABControl::slashBounds()
{
    const auto& m = abControlMetrics();
    return { m.partWidth, 0, m.slashWidth, m.partHeight };
}

// B starts after A and the slash. For example, a partWidth of 20 and a slashWidth of 10 place B at
// x 30.
juce::Rectangle<int> ABControl::partBBounds()
{
    const auto& m = abControlMetrics();
    return { m.partWidth + m.slashWidth, 0, m.partWidth, m.partHeight };
}

juce::Rectangle<int> ABControl::preferredBounds()
{
    const auto& m = abControlMetrics();
    return { 0, 0, m.width, m.height };
}

// The slash cell and any point outside both parts give noPart, so hovering or clicking there does
// nothing.
int ABControl::partAt (juce::Point<int> point)
{
    if (partABounds().contains (point))
        return partA;
    if (partBBounds().contains (point))
        return partB;
    return noPart;
}

void ABControl::mouseMove (const juce::MouseEvent& e)
{
    const auto part = partAt (e.getPosition());
    if (part == hoveredPart)
        return;
    hoveredPart = part;
    repaint();
}

void ABControl::mouseExit (const juce::MouseEvent&)
{
    if (hoveredPart == noPart)
        return;
    hoveredPart = noPart;
    repaint();
}

void ABControl::mouseUp (const juce::MouseEvent& e)
{
    const auto part = partAt (e.getPosition());
    // part - 1 maps partA and partB to slot indices 0 and 1.
    if (part != noPart)
        selectSlot (part - 1);
}

void ABControl::paint (juce::Graphics& g)
{
    const auto& m = abControlMetrics();
    const auto& t = theme();
    // The half-pixel inset keeps the outline stroke on whole pixels.
    const auto body = getLocalBounds().toFloat().reduced (0.5f);
    const auto radius = (float) m.cornerRadius;

    primitives::drawInsetPanel (g, body, enabled ? m.body : m.disabledBody, radius);
    g.setColour (t.border);
    g.drawRoundedRectangle (body, radius, t.strokes.outlineThickness);

    paintPart (g, partABounds(), partA);

    g.setColour (enabled ? m.slash : m.disabledText);
    g.setFont (juce::Font (juce::FontOptions (fontMetrics().abLetter(), juce::Font::plain)));
    g.drawText ("/", slashBounds(), juce::Justification::centred, false);

    paintPart (g, partBBounds(), partB);
}

void ABControl::paintPart (juce::Graphics& g, juce::Rectangle<int> area, int part)
{
    const auto& m = abControlMetrics();
    const auto active = activeSlot == part - 1;

    // The hover fill appears only while the switch is enabled.
    if (enabled && hoveredPart == part)
    {
        g.setColour (m.hoverFill);
        g.fillRoundedRectangle (area.reduced (1).toFloat(), (float) m.cornerRadius);
    }

    g.setColour (! enabled ? m.disabledText : (active ? m.activeLetter : m.inactiveLetter));
    g.setFont (
        juce::Font (juce::FontOptions (fontMetrics().abLetter(), active ? juce::Font::bold : juce::Font::plain)));
    g.drawText (part == partA ? "A" : "B", area, juce::Justification::centred, false);

    if (! active)
        return;

    // The underline spans the cell minus underlineInset on each side, and its width is 0 when the
    // cell is too narrow. For example, a cell 20 wide with an inset of 4 gives 12. It sits
    // underlineBottomMargin above the cell's bottom.
    const auto width = area.getWidth() > 2 * m.underlineInset ? area.getWidth() - 2 * m.underlineInset : 0;
    const juce::Rectangle<int> underline (area.getX() + m.underlineInset,
                                          area.getBottom() - m.underlineBottomMargin - m.underlineHeight, width,
                                          m.underlineHeight);
    g.setColour (enabled ? m.underline : m.disabledText);
    g.fillRect (underline);

    // The glow is centred on the underline with a radius of 0.7 times its width. It is skipped
    // while the switch is disabled.
    if (enabled)
        primitives::drawRadialGlow (g, underline.toFloat().getCentre(), 0.7f * (float) width, m.underline, 0.45f);
}
} // namespace quenfold::vantel::controls
