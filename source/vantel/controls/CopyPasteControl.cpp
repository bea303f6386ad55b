/*
 * Draws two icon buttons side by side, copy at x 0–19 and paste at x 24–43, and runs the bound
 * copy or paste function when the left button is released over an enabled one. Bindings holds the
 * functions. refresh turns them into the cached copyEnabled and pasteEnabled flags that paint
 * reads. It runs at construction, on every binding change, and before and after each click, so the
 * flags follow the can-functions without polling. Hover is tracked per button from mouse moves and
 * cleared on exit. Tooltips come from the binding's tooltip functions, or fall back to "Copy" and
 * "Paste".
 */
#include "vantel/controls/CopyPasteControl.h"

#include "vantel/Theme.h"
#include "vantel/controls/HeaderIconButton.h"

namespace quenfold::vantel::controls
{
namespace
{
// An unbound action is disabled whatever its can-function would say, and that can-function is then
// never called. A bound action with no can-function counts as enabled.
bool actionEnabled (const std::function<void()>& action, const std::function<bool()>& can)
{
    return action != nullptr && (! can || can());
}

// The back 12x13 box is only outlined. The front box, offset 3 px down and right, is filled to
// hide the back outline where they overlap, then hollowed with the control background, leaving a 2
// px rim, and outlined again.
void paintCopyIcon (juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
{
    const juce::Rectangle<float> back (c.x - 7.0f, c.y - 7.0f, 12.0f, 13.0f);
    const juce::Rectangle<float> front (c.x - 4.0f, c.y - 4.0f, 12.0f, 13.0f);

    g.setColour (colour);
    g.drawRoundedRectangle (back, 2.0f, 1.4f);
    g.fillRoundedRectangle (front, 2.0f);
    g.setColour (theme().controlBackground);
    g.fillRoundedRectangle ({ c.x - 2.0f, c.y - 2.0f, 8.0f, 9.0f }, 1.5f);
    g.setColour (colour);
    g.drawRoundedRectangle (front, 2.0f, 1.4f);
}

// The clipboard body is outlined. The filled clip tab straddles its top edge, and two filled bars
// of width 7 and 5 stand for text lines.
void paintPasteIcon (juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
{
    g.setColour (colour);
    g.drawRoundedRectangle ({ c.x - 6.0f, c.y - 6.0f, 12.0f, 14.0f }, 1.8f, 1.4f);
    g.fillRoundedRectangle ({ c.x - 3.0f, c.y - 8.0f, 6.0f, 4.0f }, 1.0f);
    g.fillRect (juce::Rectangle<float> (c.x - 3.5f, c.y - 1.0f, 7.0f, 1.0f));
    g.fillRect (juce::Rectangle<float> (c.x - 3.5f, c.y + 2.0f, 5.0f, 1.0f));
}

// Halves are taken in integer arithmetic before converting, so the paste bounds (24, 0, 20, 32)
// give a centre of (34, 16).
juce::Point<float> iconCentre (juce::Rectangle<int> r)
{
    return { (float) (r.getX() + r.getWidth() / 2), (float) (r.getY() + r.getHeight() / 2) };
}
} // namespace

CopyPasteControl::CopyPasteControl()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // 44 x 32 fits the two 20-wide buttons and the 4 px gap between them.
    setSize (preferredWidth, preferredHeight);
    // Needed so hover highlighting repaints as the mouse enters and leaves.
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (false);
    // With empty bindings both flags are computed false, which matches their initial values, so
    // this call does not repaint.
    refresh();
}

CopyPasteControl::~CopyPasteControl() = default;

void CopyPasteControl::setBindings (Bindings newBindings)
{
    // The new functions are read at once, so the enabled look changes with the bindings.
    bindings = std::move (newBindings);
    refresh();
}

void CopyPasteControl::clearBindings()
{
    bindings = {};
    refresh();
}

void CopyPasteControl::refresh()
{
    const auto newCopy = actionEnabled (bindings.copy, bindings.canCopy);
    const auto newPaste = actionEnabled (bindings.paste, bindings.canPaste);
    // Repaints only when a flag flips. A can-function whose answer changes is noticed only at the
    // next refresh call.
    if (newCopy == copyEnabled && newPaste == pasteEnabled)
        return;

    copyEnabled = newCopy;
    pasteEnabled = newPaste;
    repaint();
}

juce::String CopyPasteControl::getCopyTooltip() const
{
    return bindings.copyTooltip ? bindings.copyTooltip() : juce::String ("Copy");
}

juce::String CopyPasteControl::getPasteTooltip() const
{
    return bindings.pasteTooltip ? bindings.pasteTooltip() : juce::String ("Paste");
}

juce::String CopyPasteControl::getTooltip()
{
    // A tooltip window may ask before any mouse move reached the control.
    const auto button = hoveredButton != noButton ? hoveredButton : buttonAt (getMouseXYRelative());
    if (button == copyButton)
        return getCopyTooltip();
    if (button == pasteButton)
        return getPasteTooltip();
    return {};
}

// The bounds are static and fixed. They do not follow the component's current size.
juce::Rectangle<int> CopyPasteControl::copyBounds()
{
    return { 0, 0, 20, preferredHeight };
}

juce::Rectangle<int> CopyPasteControl::pasteBounds()
{
    return { 24, 0, 20, preferredHeight };
}

// Points with x 20–23, in the gap, or outside the 32 px height return noButton.
int CopyPasteControl::buttonAt (juce::Point<int> point)
{
    if (copyBounds().contains (point))
        return copyButton;
    if (pasteBounds().contains (point))
        return pasteButton;
    return noButton;
}

// Repaints only when the hovered button changes, not on every move within a button.
void CopyPasteControl::mouseMove (const juce::MouseEvent& e)
{
    const auto button = buttonAt (e.getPosition());
    if (button == hoveredButton)
        return;
    hoveredButton = button;
    repaint();
}

void CopyPasteControl::mouseExit (const juce::MouseEvent&)
{
    if (hoveredButton == noButton)
        return;
    hoveredButton = noButton;
    repaint();
}

void CopyPasteControl::mouseUp (const juce::MouseEvent& e)
{
    // In JUCE the modifiers of a mouse-up still include the released button, so only left-button
    // releases pass.
    if (! e.mods.isLeftButtonDown())
        return;

    // The release position decides the button: a press on copy released over paste runs paste.
    const auto button = buttonAt (e.getPosition());
    if (button == noButton)
        return;

    // Re-reads the can-functions so this click obeys their current answers, not the last cached
    // ones.
    refresh();
    const auto enabled = button == copyButton ? copyEnabled : pasteEnabled;
    // The std::function is copied into a local, so it stays callable even if the action replaces
    // the bindings or destroys this control.
    const auto action = button == copyButton ? bindings.copy : bindings.paste;

    // The action may destroy the editor and this control with it.
    const juce::Component::SafePointer<CopyPasteControl> self (this);
    if (enabled && action)
        action();
    // Refresh only if the control survived. The action may change what the can-functions answer,
    // for example enabling paste after a copy.
    if (self != nullptr)
        refresh();
}

void CopyPasteControl::paint (juce::Graphics& g)
{
    using namespace header_icon_button;

    // Each button's chrome and icon colour derive from one state, built from its enabled flag and
    // whether it is hovered.
    const auto copyState = stateFor (copyEnabled, hoveredButton == copyButton);
    paintChrome (g, copyBounds(), copyState);
    paintCopyIcon (g, iconCentre (copyBounds()), iconColour (copyState));

    const auto pasteState = stateFor (pasteEnabled, hoveredButton == pasteButton);
    paintChrome (g, pasteBounds(), pasteState);
    paintPasteIcon (g, iconCentre (pasteBounds()), iconColour (pasteState));
}
} // namespace quenfold::vantel::controls
