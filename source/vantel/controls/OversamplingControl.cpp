/*
 * Shows the current oversampling factor in a compact field and, when bound to a mode getter and
 * setter, opens a four-row popup to pick a mode. Bindings supply getMode, setMode and optionally
 * isEnabled. refresh pulls the mode from getMode, and selectMode pushes a pick through setMode
 * before updating local state and closing. The popup is a separate child that covers a host up to
 * two levels above the control. It draws its list at popupListBounds and sends clicks and Escape
 * back to the owner, which deletes it on close. Calls out to callbacks that might destroy the
 * control are followed by SafePointer checks.
 */
#include "vantel/controls/OversamplingControl.h"

#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::controls
{
namespace
{
// Rows 0..3 index popupModeOrder, both in hit-testing and in painting.
constexpr int rowCount = 4;

// Keeps [start, start + size) inside [lo + margin, hi - margin]; when that cannot hold, the larger
// of the preferred start and the low edge wins.
int clampRun (int preferred, int size, int lo, int hi, int margin)
{
    // Example: lo = 0, hi = 200, margin 8, size 100, preferred 150 gives maximum 92 and start 92.
    // With size 190, maximum is 2, below minimum 8, so the result is max(preferred, 8).
    const auto minimum = lo + margin;
    const auto maximum = hi - margin - size;
    if (maximum < minimum)
        return juce::jmax (preferred, minimum);
    return juce::jlimit (minimum, maximum, preferred);
}

juce::Font sizedFont (float height)
{
    return juce::Font (juce::FontOptions (height));
}
} // namespace

int OversamplingControl::factorForMode (int m) noexcept
{
    // Modes 0..3 map to factors 1, 2, 4 and 8; any other mode falls back to 2.
    switch (m)
    {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 8;
        default:
            return 2;
    }
}

juce::String OversamplingControl::modeName (int m)
{
    switch (m)
    {
        case 0:
            return "Live";
        case 1:
            return "Design";
        case 2:
            return "Mix";
        case 3:
            return "Master";
        default:
            // An unknown mode has no name, so modeLabel gives " (2x)"; modeLabel(2) gives "Mix
            // (4x)".
            return {};
    }
}

juce::String OversamplingControl::modeLabel (int m)
{
    return modeName (m) + " (" + juce::String (factorForMode (m)) + "x)";
}

//==============================================================================
OversamplingControl::OversamplingControl()
{
    const auto& m = oversamplingMetrics();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSize (m.width, m.height);
}

OversamplingControl::~OversamplingControl()
{
    // closePopup runs first, so an open popup leaves its host and onPopupClosed still fires; the
    // callbacks are cleared only afterwards.
    closePopup();
    bindings = {};
    onPopupOpened = nullptr;
    onPopupClosed = nullptr;
}

void OversamplingControl::setFactor (int newFactor)
{
    // Factors below 2, including zero and negatives, show as 1, and the mode is left unchanged.
    // Clearing the bindings stops refresh from overwriting the value set here.
    factor = newFactor < 2 ? 1 : newFactor;
    bindings = {};
    closePopup();
    repaint();
}

void OversamplingControl::setMode (int newMode)
{
    // The mode is stored unchecked; factorForMode turns out-of-range modes into factor 2.
    mode = newMode;
    factor = factorForMode (newMode);
    bindings = {};
    closePopup();
    repaint();
}

void OversamplingControl::setBindings (Bindings newBindings)
{
    bindings = std::move (newBindings);
    // The popup closes before refresh, so no open list is left showing the previous bindings.
    closePopup();
    refresh();
}

void OversamplingControl::clearBindings()
{
    bindings = {};
    closePopup();
    repaint();
}

void OversamplingControl::refresh()
{
    // An unbound control keeps whatever setFactor or setMode last stored.
    if (! bindings.getMode)
        return;

    const auto newMode = bindings.getMode();
    const auto newFactor = factorForMode (newMode);
    if (newMode == mode && newFactor == factor)
        return;

    mode = newMode;
    factor = newFactor;
    repaint();
    // The open popup also repaints, so its selected row follows the new mode.
    if (popup != nullptr)
        popup->repaint();
}

bool OversamplingControl::isBindingEnabled() const
{
    // A missing isEnabled counts as enabled.
    return ! bindings.isEnabled || bindings.isEnabled();
}

bool OversamplingControl::isInteractive() const
{
    // Both the getter and the setter must be bound before the popup can open.
    return bindings.getMode && bindings.setMode && isBindingEnabled();
}

juce::String OversamplingControl::getValueText() const
{
    // When bound, the getter is asked on each call rather than reading the cached factor.
    const auto shown = bindings.getMode ? factorForMode (bindings.getMode()) : factor;
    return juce::String (shown) + "x";
}

void OversamplingControl::openPopup()
{
    // refresh runs first, so the list opens on the source's current mode; a control that is not
    // interactive closes any popup still open instead.
    refresh();
    if (! isInteractive())
    {
        closePopup();
        return;
    }
    if (popupOpen)
        return;

    popupOpen = true;
    if (popup == nullptr)
        popup = std::make_unique<Popup> (*this);

    // The host is the grandparent when there is one, else the parent, else the control itself. The
    // popup covers the whole host, so clicks outside the list still land on it.
    juce::Component* host = this;
    if (auto* parent = getParentComponent())
        host = parent->getParentComponent() != nullptr ? parent->getParentComponent() : parent;

    host->addAndMakeVisible (*popup);
    popup->setBounds (host->getLocalBounds());
    popup->toFront (true);
    // Keyboard focus is what lets the popup's keyPressed see Escape.
    if (popup->isShowing() || popup->isOnDesktop())
        popup->grabKeyboardFocus();

    // onPopupOpened may destroy this control, so the repaint waits on the SafePointer.
    const juce::Component::SafePointer<OversamplingControl> self (this);
    if (onPopupOpened)
        onPopupOpened();
    if (self != nullptr)
        repaint();
}

void OversamplingControl::closePopup()
{
    // With nothing open and no popup, the call returns at once and fires no onPopupClosed.
    if (! popupOpen && popup == nullptr)
        return;

    if (popup != nullptr)
    {
        if (auto* parent = popup->getParentComponent())
            parent->removeChildComponent (popup.get());
        popup.reset();
    }

    const auto wasOpen = popupOpen;
    popupOpen = false;

    const juce::Component::SafePointer<OversamplingControl> self (this);
    if (wasOpen && onPopupClosed)
        onPopupClosed();
    if (self != nullptr)
        repaint();
}

void OversamplingControl::togglePopup()
{
    if (popupOpen)
        closePopup();
    else
        openPopup();
}

bool OversamplingControl::selectMode (int newMode)
{
    // refresh runs first, so newMode is compared with the source's current mode. Picking the mode
    // already active returns false and leaves the popup open.
    refresh();
    if (! isInteractive() || newMode == mode)
        return false;

    const juce::Component::SafePointer<OversamplingControl> self (this);
    // setMode may destroy this control; in that case it returns true without touching any member.
    bindings.setMode (newMode);
    if (self == nullptr)
        return true;

    // Local state is taken from newMode rather than read back through getMode.
    mode = newMode;
    factor = factorForMode (newMode);
    closePopup();
    if (self != nullptr)
        repaint();
    return true;
}

juce::Rectangle<int> OversamplingControl::popupListBounds (juce::Rectangle<int> control,
                                                           juce::Rectangle<int> parentBounds)
{
    const auto& m = oversamplingMetrics();
    // The list is four rows tall plus an inset at top and bottom.
    const auto height = rowCount * m.popupRowHeight + 2 * m.popupInset;
    // The list's right edge is aligned with the control's right edge, and it is placed above the
    // control with a gap. clampRun keeps it inside the parent with a margin. Example: control at y
    // = 300, gap 4, height 100 prefers y = 196.
    const auto x = clampRun (control.getRight() - m.popupWidth, m.popupWidth, parentBounds.getX(),
                             parentBounds.getRight(), m.popupMargin);
    const auto y = clampRun (control.getY() - m.popupGap - height, height, parentBounds.getY(),
                             parentBounds.getBottom(), m.popupMargin);
    return { x, y, m.popupWidth, height };
}

void OversamplingControl::mouseMove (const juce::MouseEvent& e)
{
    const auto inside = getLocalBounds().contains (e.getPosition());
    if (inside != hovered)
    {
        hovered = inside;
        repaint();
    }
}

void OversamplingControl::mouseExit (const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

void OversamplingControl::mouseUp (const juce::MouseEvent& e)
{
    // Only a release inside the control toggles, so dragging off it before letting go does
    // nothing.
    if (getLocalBounds().contains (e.getPosition()))
        togglePopup();
}

void OversamplingControl::paint (juce::Graphics& g)
{
    const auto& m = oversamplingMetrics();
    // A disabled binding greys the field out just as a disabled component does, and it is never
    // lit then.
    const auto enabled = isEnabled() && isBindingEnabled();
    const auto lit = enabled && (hovered || popupOpen);
    const auto interactive = isInteractive();
    const auto body = getLocalBounds().toFloat().reduced (0.5f);
    const auto corner = static_cast<float> (m.cornerRadius);

    primitives::drawInsetPanel (g, body, ! enabled ? m.disabledBackground : (lit ? m.hoverBackground : m.background),
                                corner);
    if (lit)
        primitives::drawFocusRing (g, body, m.accent, corner, 0.3f);

    g.setColour (popupOpen ? m.openBorder : m.border);
    g.drawRoundedRectangle (body, corner, strokeMetrics().outlineThickness);

    const auto x = m.insetX;
    auto width = juce::jmax (0, getWidth() - 2 * m.insetX);
    // The chevron column exists only when interactive, and its width is taken from the text width.
    const auto chevronWidth = interactive ? juce::jmin (width, m.chevronWidth) : 0;
    const auto textWidth = width - chevronWidth;

    g.setColour (enabled ? m.caption : m.disabledText);
    g.setFont (sizedFont (m.captionFontHeight));
    g.drawText ("OS:", x, m.captionTop, textWidth, 14, juce::Justification::centredLeft, true);

    g.setColour (enabled ? m.value : m.disabledText);
    g.setFont (sizedFont (m.valueFontHeight));
    g.drawText (getValueText(), x, m.valueTop, textWidth, 18, juce::Justification::centredLeft, true);

    if (interactive)
    {
        const auto e = juce::jmin (width, m.chevronWidth);
        // This centres the chevron in its column. Example: width 100, e = 20 gives c = x + 80 + 4
        // + 6 = x + 90, midway across x + 80..x + 100. Columns under 9 px skip the centring term.
        const auto c = static_cast<float> (x + width - e + 4) + (e < 9 ? 0.0f : static_cast<float> (e - 8) / 2.0f);
        const auto mid = static_cast<float> (getHeight()) / 2.0f;
        juce::Path chevron;
        // The apex lies above both ends, so the chevron points up, toward where the list prefers
        // to open.
        chevron.startNewSubPath (c - 4.0f, mid + 2.0f);
        chevron.lineTo (c, mid - 2.0f);
        chevron.lineTo (c + 4.0f, mid + 2.0f);
        g.setColour (enabled ? m.chevron : m.disabledText);
        g.strokePath (chevron, juce::PathStrokeType (m.chevronThickness, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }
}

//==============================================================================
OversamplingControl::Popup::Popup (OversamplingControl& ownerToUse)
    : owner (ownerToUse)
{
    // Focus is needed for Escape. Intercepting clicks makes the popup catch clicks anywhere on the
    // host it covers.
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
}

juce::Rectangle<int> OversamplingControl::Popup::listBounds() const
{
    auto* parent = getParentComponent();
    // Without a parent, the control's own bounds are laid out against the design base size.
    if (parent == nullptr || owner.getParentComponent() == nullptr)
    {
        const auto& base = designBaseSize();
        return popupListBounds (owner.getBounds(), { 0, 0, base.width, base.height });
    }
    // The popup covers its parent from (0, 0), so parent and popup coordinates agree.
    return popupListBounds (parent->getLocalArea (&owner, owner.getLocalBounds()), parent->getLocalBounds());
}

juce::Rectangle<int> OversamplingControl::Popup::rowBounds (int row) const
{
    const auto& m = oversamplingMetrics();
    const auto list = listBounds();
    // Rows stack down from the list's top inset, each popupRowHeight tall.
    return { list.getX() + m.popupInset, list.getY() + m.popupInset + m.popupRowHeight * row,
             list.getWidth() - 2 * m.popupInset, m.popupRowHeight };
}

int OversamplingControl::Popup::rowAt (juce::Point<int> point) const
{
    for (int row = 0; row < rowCount; ++row)
        if (rowBounds (row).contains (point))
            return row;
    return -1;
}

void OversamplingControl::Popup::mouseMove (const juce::MouseEvent& e)
{
    // Popup coordinates match the host's, because the popup covers the host from (0, 0).
    const auto row = rowAt (e.getEventRelativeTo (this).getPosition());
    if (row != hoveredRow)
    {
        hoveredRow = row;
        repaint();
    }
}

void OversamplingControl::Popup::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow >= 0)
    {
        hoveredRow = -1;
        repaint();
    }
}

void OversamplingControl::Popup::mouseUp (const juce::MouseEvent& e)
{
    // A pick or a click outside deletes this popup: take what is needed first, touch nothing after.
    auto& control = owner;
    const auto position = e.getEventRelativeTo (this).getPosition();
    // A click outside the list closes the popup; a click in the list's inset, on no row, only
    // refreshes and keeps it open.
    if (! listBounds().contains (position))
    {
        control.closePopup();
        return;
    }

    const auto row = rowAt (position);
    if (row < 0)
    {
        control.refresh();
        return;
    }

    // On success selectMode closes the popup and deletes it. When the pick is the current mode or
    // the control is not interactive, the popup stays open.
    control.selectMode (popupModeOrder[static_cast<size_t> (row)]);
}

bool OversamplingControl::Popup::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false, so they pass on to other components.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    owner.closePopup();
    return true;
}

void OversamplingControl::Popup::paint (juce::Graphics& g)
{
    const auto& m = oversamplingMetrics();
    const auto list = listBounds().toFloat();
    const auto corner = static_cast<float> (m.popupCornerRadius);

    g.setColour (m.popupShadow);
    // The shadow is the list shape drawn 2 px lower, behind the body.
    g.fillRoundedRectangle (list.reduced (0.5f).translated (0.0f, 2.0f), corner);
    g.setColour (m.popupBody);
    g.fillRoundedRectangle (list.reduced (0.5f), corner);
    g.setColour (m.popupBorder);
    g.drawRoundedRectangle (list.reduced (0.5f), corner, strokeMetrics().outlineThickness);

    for (int row = 0; row < rowCount; ++row)
    {
        const auto r = rowBounds (row);
        const auto rowMode = popupModeOrder[static_cast<size_t> (row)];
        // owner.mode is the mode as of the last refresh or pick.
        const auto selected = rowMode == owner.mode;

        if (selected || row == hoveredRow)
        {
            g.setColour (selected ? m.selectedRow : m.hoveredRow);
            g.fillRoundedRectangle (r.toFloat().reduced (1.0f), static_cast<float> (m.rowCornerRadius));
        }

        // Label text is indented 12 px with 12 px of right padding, and an 18 px mark column sits
        // at the right. Example: row width 160 gives cellWidth 136, a 118 px label and an 18 px
        // mark.
        const auto cellWidth = juce::jmax (0, r.getWidth() - 24);
        const auto markWidth = juce::jmin (cellWidth, 18);
        const juce::Rectangle<int> label (r.getX() + 12, r.getY(), cellWidth - markWidth, r.getHeight());
        const juce::Rectangle<int> mark (label.getRight(), r.getY(), markWidth, r.getHeight());

        g.setColour (selected ? juce::Colours::white : m.caption);
        g.setFont (sizedFont (m.rowFontHeight));
        g.drawText (modeLabel (rowMode), label, juce::Justification::centredLeft, true);

        if (selected)
        {
            g.setColour (juce::Colours::white);
            // A 6 px dot is centred in the mark column.
            g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (mark.toFloat().getCentre()));
        }
    }
}
} // namespace quenfold::vantel::controls
