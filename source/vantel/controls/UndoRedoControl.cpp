/*
 * Draws two arrow buttons side by side and routes clicks to the bound undo and redo functions. The
 * enabled states are cached from the can-functions by refresh, which runs at construction, on
 * every rebinding and around each click. The hovered button comes from mouse moves and selects
 * both the chrome state and the tooltip. All geometry is static and comes from the shared
 * icon-button pair metrics, so hit testing, painting and tooltips use the same rectangles.
 */
#include "vantel/controls/UndoRedoControl.h"

#include "vantel/Theme.h"
#include "vantel/controls/HeaderIconButton.h"

namespace quenfold::vantel::controls
{
namespace
{
// An unset function counts as false and is never called.
bool answersTrue (const std::function<bool()>& can)
{
    return can && can();
}

// A curved arrow pointing left (undo) or right (redo) inside the button.
void paintArrow (juce::Graphics& g, juce::Rectangle<int> r, bool pointsLeft, juce::Colour colour)
{
    const auto& m = iconButtonPairMetrics();
    const auto top = (float) r.getY() + 8.0f;
    // The arrow's centre line sits halfway down the height left after 16 px of padding; at a
    // height of 24 it lies 4 px below top, and below 17 px the offset is 0.
    const auto cy = top + (float) (r.getHeight() >= 17 ? r.getHeight() - 16 : 0) / 2.0f;
    const auto left = (float) r.getX() + 9.0f;
    // The span is the width less 18 px of padding, and 0 below 19 px.
    const auto span = (float) (r.getWidth() >= 19 ? r.getWidth() - 18 : 0);
    const auto head = m.arrowHeadLength;
    const auto half = m.arrowHeadHalfHeight;

    juce::Path arrow;
    if (pointsLeft)
    {
        // The shaft starts low at the right, curves up near the top and ends at the head's base;
        // two strokes from the tip, 1 px below cy, form the head.
        const auto tipX = left + 4.0f;
        arrow.startNewSubPath (left + span - 2.0f, cy + 4.0f);
        arrow.cubicTo (left + span - 2.0f, top + 1.0f, left + span / 2.0f - 1.0f, top, tipX + head, cy);
        arrow.startNewSubPath (tipX, cy + 1.0f);
        arrow.lineTo (tipX + head, cy + 1.0f - half);
        arrow.startNewSubPath (tipX, cy + 1.0f);
        arrow.lineTo (tipX + head, cy + 1.0f + half);
    }
    else
    {
        // Mirror image of the left arrow: the shaft starts at the left and the tip sits 4 px in
        // from the right end of the span.
        const auto tipX = left + span - 4.0f;
        arrow.startNewSubPath (left + 2.0f, cy + 4.0f);
        arrow.cubicTo (left + 2.0f, top + 1.0f, left + span / 2.0f + 1.0f, top, tipX - head, cy);
        arrow.startNewSubPath (tipX, cy + 1.0f);
        arrow.lineTo (tipX - head, cy + 1.0f - half);
        arrow.startNewSubPath (tipX, cy + 1.0f);
        arrow.lineTo (tipX - head, cy + 1.0f + half);
    }

    g.setColour (colour);
    g.strokePath (arrow,
                  juce::PathStrokeType (m.arrowThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

UndoRedoControl::UndoRedoControl()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSize (iconButtonPairMetrics().pairWidth, iconButtonPairMetrics().pairHeight);
    // With the default empty bindings both buttons start disabled.
    refresh();
}

UndoRedoControl::~UndoRedoControl() = default;

void UndoRedoControl::setBindings (Bindings newBindings)
{
    bindings = std::move (newBindings);
    refresh();
}

void UndoRedoControl::clearBindings()
{
    // Dropping every function disables both buttons and empties the tooltips.
    bindings = {};
    refresh();
}

void UndoRedoControl::refresh()
{
    const auto newUndo = answersTrue (bindings.canUndo);
    const auto newRedo = answersTrue (bindings.canRedo);
    if (newUndo == undoEnabled && newRedo == redoEnabled)
        return;

    undoEnabled = newUndo;
    redoEnabled = newRedo;
    repaint();
}

juce::String UndoRedoControl::getUndoTooltip() const
{
    return bindings.undoTooltip ? bindings.undoTooltip() : juce::String();
}

juce::String UndoRedoControl::getRedoTooltip() const
{
    return bindings.redoTooltip ? bindings.redoTooltip() : juce::String();
}

juce::String UndoRedoControl::getTooltip()
{
    // A tooltip window may ask before any mouse move reached the control.
    const auto button = hoveredButton != noButton ? hoveredButton : buttonAt (getMouseXYRelative());
    if (button == undoButton)
        return getUndoTooltip();
    if (button == redoButton)
        return getRedoTooltip();
    return {};
}

juce::Rectangle<int> UndoRedoControl::undoBounds()
{
    const auto& m = iconButtonPairMetrics();
    return { 0, 0, m.buttonWidth, m.buttonHeight };
}

juce::Rectangle<int> UndoRedoControl::redoBounds()
{
    const auto& m = iconButtonPairMetrics();
    return { m.buttonWidth + m.buttonGap, 0, m.buttonWidth, m.buttonHeight };
}

int UndoRedoControl::buttonAt (juce::Point<int> point)
{
    if (undoBounds().contains (point))
        return undoButton;
    if (redoBounds().contains (point))
        return redoButton;
    return noButton;
}

void UndoRedoControl::mouseMove (const juce::MouseEvent& e)
{
    const auto button = buttonAt (e.getPosition());
    if (button == hoveredButton)
        return;
    hoveredButton = button;
    repaint();
}

void UndoRedoControl::mouseExit (const juce::MouseEvent&)
{
    if (hoveredButton == noButton)
        return;
    hoveredButton = noButton;
    repaint();
}

void UndoRedoControl::mouseUp (const juce::MouseEvent& e)
{
    const auto button = buttonAt (e.getPosition());
    if (button == noButton)
        return;

    // Refreshing first makes a click act on the current can-state rather than the one cached at
    // the last refresh; a disabled button ignores the click.
    refresh();
    const auto enabled = button == undoButton ? undoEnabled : redoEnabled;
    // The function is copied into a local, so it stays alive while it runs even if the bindings
    // are replaced.
    const auto action = button == undoButton ? bindings.undo : bindings.redo;

    // The action may destroy the editor and this control with it.
    const juce::Component::SafePointer<UndoRedoControl> self (this);
    if (enabled && action)
        action();
    // The action may have changed what can be undone, so the states are read again, but only while
    // the control still exists.
    if (self != nullptr)
        refresh();
}

void UndoRedoControl::paint (juce::Graphics& g)
{
    using namespace header_icon_button;

    // Each button's chrome and arrow colour come from its own enabled flag and whether it is the
    // hovered one.
    const auto undoState = stateFor (undoEnabled, hoveredButton == undoButton);
    paintChrome (g, undoBounds(), undoState);
    paintArrow (g, undoBounds(), true, iconColour (undoState));

    const auto redoState = stateFor (redoEnabled, hoveredButton == redoButton);
    paintChrome (g, redoBounds(), redoState);
    paintArrow (g, redoBounds(), false, iconColour (redoState));
}
} // namespace quenfold::vantel::controls
