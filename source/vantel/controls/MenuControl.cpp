/*
 * Implements a menu button that opens a panel of MenuItem rows. The button toggles a Popup, which
 * is created on open, stretched over the whole host from layout::popupHostFor, and destroyed on
 * close. The panel's position, row heights and hit test all come from the same static functions
 * (panelScale, rowHeight, layoutPanel), so painting and clicks agree. The popup's handlers only
 * post async calls back to the owner, because triggering or closing destroys the popup. The
 * owner's callbacks may delete the control, so each call is followed by a SafePointer check before
 * members are touched again.
 */
#include "vantel/controls/MenuControl.h"

#include "vantel/Theme.h"
#include "vantel/layout/PopupHost.h"
#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::controls
{
namespace
{
// Rounds a design length times the scale to the nearest pixel; for example, 28 at scale 1.5 gives
// 42.
int scaled (int designLength, float s)
{
    return juce::roundToInt (static_cast<float> (designLength) * s);
}

// Only these kinds get "Untitled" in setItems when their label is blank; blank header and info-row
// labels stay blank.
bool hasTextRow (int kind)
{
    return kind == MenuItem::action || kind == MenuItem::link || kind == MenuItem::toggle;
}

// Places a run of length `size` at a preferred start, moving it back to stay `margin` inside
// [lo, hi); when the range is too small the low edge wins.
int placeWithin (int preferred, int size, int lo, int hi, int margin)
{
    // a is the preferred start pushed up to the low margin; b is the latest start whose end still
    // keeps the high margin. Example with preferred 900, size 200, range [0, 1000) and margin 8: a
    // = 900, b = 792, so the result is 792. With preferred 4, size 50, range [0, 40) and margin 8:
    // a = 8 and b = -18, which breaks the low margin, so the result is 8.
    const auto a = juce::jmax (preferred, lo + margin);
    const auto b = hi - margin - size;
    return (b < a && b >= lo + margin) ? b : a;
}

juce::Font menuFont (float height, bool bold = false)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}

juce::PathStrokeType strokeRounded (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

//==============================================================================
MenuControl::MenuControl()
{
    // The button starts at the metric size; the owner may resize it afterwards.
    const auto& m = menuControlMetrics();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSize (m.buttonWidth, m.buttonHeight);
}

MenuControl::~MenuControl()
{
    // closeMenu takes the popup out of the host before it is destroyed. If the menu was open, it
    // also calls onMenuClosed while every member is still intact.
    closeMenu();
    popup.reset();
    items.clear();
    onItemSelected = nullptr;
    onMenuOpened = nullptr;
    onMenuClosed = nullptr;
}

void MenuControl::setItems (std::vector<MenuItem> newItems)
{
    // Labels are trimmed first, so a label of only spaces also becomes "Untitled".
    for (auto& item : newItems)
    {
        item.label = item.label.trim();
        if (hasTextRow (item.kind) && item.label.isEmpty())
            item.label = "Untitled";
    }

    items = std::move (newItems);

    // Emptying the list while open closes the menu; otherwise an existing popup repaints to show
    // the new rows.
    if (open && items.empty())
        closeMenu();
    else if (popup != nullptr)
        popup->repaint();

    repaint();
}

void MenuControl::setScale (float newScale)
{
    // A non-finite scale resets to 1, other values are clamped to [0.25, 4], and changes of 0.001
    // or less are ignored to avoid needless repaints.
    newScale = std::isfinite (newScale) ? juce::jlimit (0.25f, 4.0f, newScale) : 1.0f;
    if (std::abs (newScale - scale) <= 0.001f)
        return;

    scale = newScale;
    if (popup != nullptr)
        popup->repaint();
    repaint();
}

juce::Component& MenuControl::hostComponent()
{
    return layout::popupHostFor (*this);
}

juce::Rectangle<int> MenuControl::hostBounds() const
{
    // An unparented control has no host, so layout falls back to the design base size and still
    // gets a rectangle.
    if (getParentComponent() == nullptr)
    {
        const auto& base = designBaseSize();
        return { 0, 0, base.width, base.height };
    }
    return layout::popupHostFor (*this).getLocalBounds();
}

juce::Rectangle<int> MenuControl::buttonAreaInHost() const
{
    auto* parent = getParentComponent();
    const auto& host = layout::popupHostFor (*this);
    // When the parent is the host, getBounds() is already in host coordinates; otherwise the local
    // area is converted.
    if (parent == nullptr || parent == &host)
        return getBounds();
    return host.getLocalArea (this, getLocalBounds());
}

void MenuControl::openMenu()
{
    // A second open while already open does nothing, so onMenuOpened fires once per opening.
    if (open)
        return;

    open = true;
    // closeMenu resets the popup, so each opening normally builds a new one here.
    if (popup == nullptr)
        popup = std::make_unique<Popup> (*this);

    auto& host = hostComponent();
    // The popup is moved if the host changed since it was added, for example after the control was
    // re-parented.
    if (popup->getParentComponent() != &host)
    {
        if (auto* oldParent = popup->getParentComponent())
            oldParent->removeChildComponent (popup.get());
        host.addAndMakeVisible (*popup, -1);
    }

    // The popup covers the whole host, so a click anywhere outside the panel reaches its mouseUp
    // and closes the menu.
    popup->setBounds (host.getLocalBounds());
    popup->toFront (false);
    // Focus is taken only when the popup is on screen, so that Escape reaches its keyPressed.
    if (popup->isShowing() || popup->isOnDesktop())
        popup->grabKeyboardFocus();

    // onMenuOpened may delete this control; the SafePointer guards the repaint that follows.
    const juce::Component::SafePointer<MenuControl> self (this);
    if (onMenuOpened)
        onMenuOpened();
    if (self != nullptr)
        repaint();
}

void MenuControl::closeMenu()
{
    // Closing with nothing open and no popup is a no-op, and no callback fires.
    if (! open && popup == nullptr)
        return;

    // wasOpen lets onMenuClosed fire only on a real open-to-closed change. The flag is cleared
    // before the callback, so the handler sees the menu as closed.
    const auto wasOpen = open;
    open = false;
    if (popup != nullptr)
    {
        if (auto* parent = popup->getParentComponent())
            parent->removeChildComponent (popup.get());
        popup.reset();
    }

    const juce::Component::SafePointer<MenuControl> self (this);
    if (wasOpen && onMenuClosed)
        onMenuClosed();
    if (self != nullptr)
        repaint();
}

void MenuControl::setMenuOpen (bool shouldBeOpen)
{
    if (shouldBeOpen)
        openMenu();
    else
        closeMenu();
}

void MenuControl::toggleMenu()
{
    if (open)
        closeMenu();
    else
        openMenu();
}

bool MenuControl::triggerItem (int index)
{
    // An out-of-range index returns false without calling the handler.
    if (index < 0 || index >= static_cast<int> (items.size()))
        return false;

    // A copy: the handler may replace the list (or more) before it returns.
    const auto item = items[static_cast<size_t> (index)];
    // Rows that are not selectable, or a missing handler, return false and leave the menu as it
    // is.
    if (! isSelectable (item) || ! onItemSelected)
        return false;

    const juce::Component::SafePointer<MenuControl> self (this);
    // If the handler destroyed the control, the method returns at once. Otherwise a true result
    // keeps the panel open and repaints it, for example to show a changed tick, and false closes
    // it.
    const auto keepOpen = onItemSelected (item);
    if (self == nullptr)
        return true;

    if (keepOpen)
    {
        if (popup != nullptr)
            popup->repaint();
    }
    else
    {
        closeMenu();
    }
    return true;
}

bool MenuControl::triggerItemById (const juce::String& id)
{
    // The first item with a matching id is triggered; later duplicates are never reached.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
            return triggerItem (static_cast<int> (i));
    return false;
}

int MenuControl::rowHeight (const MenuItem& item, float s)
{
    const auto& m = menuControlMetrics();
    s = panelScale (s);
    switch (item.kind)
    {
        case MenuItem::separator:
            return scaled (m.separatorRowHeight, s);
        case MenuItem::header:
            return scaled (m.headerRowHeight, s);
        case MenuItem::infoRow:
            // Info rows get 16 extra design units for the divider that paintRow draws above their
            // text.
            return scaled (m.rowHeight + 16, s);
        default:
            return scaled (m.rowHeight, s);
    }
}

juce::Rectangle<int> MenuControl::layoutPanel (juce::Rectangle<int> host, juce::Rectangle<int> button,
                                               const std::vector<MenuItem>& rows, float s)
{
    const auto& m = menuControlMetrics();
    s = panelScale (s);

    const auto width = scaled (m.panelWidth, s);
    // Content height is the inset at top and bottom plus every row's height.
    auto content = 2 * scaled (m.panelInset, s);
    for (const auto& item : rows)
        content += rowHeight (item, s);

    const auto minHeight = scaled (m.panelMinHeight, s);
    // Height is at least the minimum and at most the maximum; rows past the maximum are clipped in
    // paint.
    const auto height = content < minHeight ? minHeight : juce::jmin (scaled (m.panelMaxHeight, s), content);

    const auto margin = scaled (m.hostMargin, s);
    const auto gap = scaled (m.panelGap, s);
    // The panel's right edge lines up with the button's right edge, and it opens one gap below the
    // button; placeWithin keeps both inside the host margins. For example, a button right of 300
    // and a width of 240 give a preferred x of 60.
    const auto x = placeWithin (button.getRight() - width, width, host.getX(), host.getRight(), margin);
    const auto y = placeWithin (button.getBottom() + gap, height, host.getY(), host.getBottom(), margin);
    return { x, y, width, height };
}

juce::Rectangle<int> MenuControl::panelBounds() const
{
    // The panel is computed afresh on each call from the host, the button position, the items and
    // the scale, so paint and hit testing follow any layout change.
    return layoutPanel (hostBounds(), buttonAreaInHost(), items, scale);
}

void MenuControl::mouseMove (const juce::MouseEvent& e)
{
    const auto inside = getLocalBounds().contains (e.getPosition());
    if (inside != hovered)
    {
        hovered = inside;
        repaint();
    }
}

void MenuControl::mouseExit (const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

void MenuControl::mouseUp (const juce::MouseEvent& e)
{
    // The menu toggles only when the mouse is released inside the button, so dragging off before
    // release does nothing.
    if (getLocalBounds().contains (e.getPosition()))
        toggleMenu();
}

void MenuControl::paint (juce::Graphics& g)
{
    const auto& m = menuControlMetrics();
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    const auto corner = static_cast<float> (m.buttonCornerRadius);
    const auto enabled = isEnabled();
    // An enabled button looks active while hovered or open; a disabled one never does.
    const auto active = enabled && (hovered || open);

    const auto fill = ! enabled ? m.buttonDisabledFill : (active ? m.buttonHoverFill : m.buttonFill);
    primitives::drawInsetPanel (g, r, fill, corner);

    g.setColour (open ? m.buttonOpenOutline : m.buttonOutline);
    g.drawRoundedRectangle (r, corner, 1.0f);

    if (open)
        primitives::drawFocusRing (g, r, m.openBars, corner, 0.4f);

    g.setColour (! enabled ? m.disabled : (open ? m.openBars : m.bars));
    // Three bars are centred on the button. For example, with height 28, thickness 2 and gap 4:
    // step = 6 and firstTop = 14 - 6 - 1 = 7, so the bars sit at 7, 13 and 19, and the middle bar
    // is centred on 14.
    const auto step = m.barThickness + m.barGap;
    const auto left = getWidth() / 2 - m.barLength / 2;
    const auto firstTop = getHeight() / 2 - step - m.barThickness / 2;
    for (int i = 0; i < 3; ++i)
        g.fillRoundedRectangle (juce::Rectangle<int> (left, firstTop + i * step, m.barLength, m.barThickness).toFloat(),
                                static_cast<float> (m.barThickness) * 0.5f);
}

//==============================================================================
MenuControl::Popup::Popup (MenuControl& ownerToUse)
    : owner (ownerToUse)
{
    // Keyboard focus is needed for Escape; clicks on the popup and its children all come to it.
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
}

MenuControl::Popup::~Popup() = default;

int MenuControl::Popup::rowAt (juce::Point<int> point) const
{
    const auto panel = owner.panelBounds();
    if (! panel.contains (point))
        return -1;

    const auto s = panelScale (owner.scale);
    const auto inset = scaled (menuControlMetrics().panelInset, s);
    const auto left = panel.getX() + inset;
    const auto right = left + juce::jmax (0, panel.getWidth() - 2 * inset);
    // Points in the left and right insets match no row.
    if (point.x < left || point.x >= right)
        return -1;

    // Rows are walked by adding their heights from the top inset, exactly as paint lays them out.
    auto top = panel.getY() + inset;
    for (size_t i = 0; i < owner.items.size(); ++i)
    {
        const auto bottom = top + rowHeight (owner.items[i], s);
        if (point.y >= top && point.y < bottom)
            return static_cast<int> (i);
        top = bottom;
    }
    return -1;
}

void MenuControl::Popup::closeOwnerMenuAsync()
{
    // The close runs after this handler returns; the SafePointer skips it if the control is gone
    // by then.
    juce::MessageManager::callAsync (
        [control = juce::Component::SafePointer<MenuControl> (&owner)]
        {
            if (control != nullptr)
                control->closeMenu();
        });
}

// triggerItem checks the index again when the message runs, so a list changed in the meantime
// cannot be indexed out of range.
void MenuControl::Popup::triggerOwnerItemAsync (int index)
{
    juce::MessageManager::callAsync (
        [control = juce::Component::SafePointer<MenuControl> (&owner), index]
        {
            if (control != nullptr)
                control->triggerItem (index);
        });
}

void MenuControl::Popup::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.getEventRelativeTo (this).getPosition());
    if (row != hoveredRow)
    {
        hoveredRow = row;
        repaint();
    }

    // The pointing-hand cursor shows only over rows that can be triggered.
    const auto selectable = row >= 0 && isSelectable (owner.items[static_cast<size_t> (row)]);
    setMouseCursor (selectable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void MenuControl::Popup::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow >= 0)
    {
        hoveredRow = -1;
        repaint();
    }
}

void MenuControl::Popup::mouseUp (const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo (this).getPosition();
    // A click outside the panel closes the menu. A click on a row posts a trigger, and triggerItem
    // ignores rows that are not selectable. A click on the inset or empty space inside the panel
    // does nothing.
    if (! owner.panelBounds().contains (position))
        closeOwnerMenuAsync();
    else if (const auto row = rowAt (position); row >= 0)
        triggerOwnerItemAsync (row);
}

bool MenuControl::Popup::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a plain Escape closes the menu; with Shift, Ctrl or Alt the key returns false and
    // passes on.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown())
    {
        closeOwnerMenuAsync();
        return true;
    }
    return false;
}

void MenuControl::Popup::paint (juce::Graphics& g)
{
    const auto& m = menuControlMetrics();
    const auto s = panelScale (owner.scale);
    const auto panel = owner.panelBounds();
    const auto p = panel.toFloat();
    const auto corner = static_cast<float> (m.panelCornerRadius) * s;

    g.setColour (m.panelShadow);
    // The shadow is the body shape moved 2*s down and drawn first, so it shows only below the
    // body.
    g.fillRoundedRectangle (p.getX() + 0.5f, p.getY() + 0.5f + 2.0f * s, p.getWidth() - 1.0f, p.getHeight() - 1.0f,
                            corner);

    const juce::Rectangle<float> body (p.getX() + 0.5f, p.getY() + 0.5f, p.getWidth() - 1.0f, p.getHeight() - 1.0f);
    g.setColour (m.panelFill);
    g.fillRoundedRectangle (body, corner);
    g.setColour (m.panelOutline);
    g.drawRoundedRectangle (body, corner, strokeMetrics().outlineThickness);

    {
        // Rows of a list taller than the panel would spill over the host; keep them inside.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (panel);

        const auto inset = scaled (m.panelInset, s);
        auto top = panel.getY() + inset;
        const auto width = juce::jmax (0, panel.getWidth() - 2 * inset);
        // The loop stops once a row would start past the panel bottom.
        for (size_t i = 0; i < owner.items.size() && top < panel.getBottom(); ++i)
        {
            const auto& item = owner.items[i];
            const auto height = rowHeight (item, s);
            paintRow (g, { panel.getX() + inset, top, width, height }, item, static_cast<int> (i) == hoveredRow);
            top += height;
        }
    }

    // An inner border one pixel inside the outline, with a fixed 7*s corner.
    g.setColour (colours().border.withAlpha (0.45f));
    g.drawRoundedRectangle (p.getX() + 1.5f, p.getY() + 1.5f, p.getWidth() - 3.0f, p.getHeight() - 3.0f, 7.0f * s,
                            1.0f);
}

void MenuControl::Popup::paintRow (juce::Graphics& g, juce::Rectangle<int> r, const MenuItem& item,
                                   bool isHovered) const
{
    const auto& m = menuControlMetrics();
    const auto s = panelScale (owner.scale);
    const auto sc = [s] (int length) { return scaled (length, s); };

    if (item.kind == MenuItem::separator)
    {
        // The separator is a 1px line across the row's vertical middle, inset 6 design units from
        // each side.
        const auto y = static_cast<float> (r.getY() + r.getHeight() / 2);
        g.setColour (m.divider);
        g.drawLine (static_cast<float> (r.getX() + sc (6)), y, static_cast<float> (r.getRight() - sc (6)), y, 1.0f);
        return;
    }

    if (item.kind == MenuItem::header)
    {
        g.setColour (m.header);
        g.setFont (menuFont (m.headerFontHeight * s, true));
        g.drawText (item.label.toUpperCase(), r.reduced (sc (10), 0), juce::Justification::centredLeft, true);
        return;
    }

    if (item.kind == MenuItem::infoRow)
    {
        // The divider is drawn 7 units below the row top, then the top 16 units are removed, so
        // the text fills the rest of the row.
        const auto y = static_cast<float> (r.getY() + sc (7));
        g.setColour (m.divider);
        g.drawLine (static_cast<float> (r.getX() + sc (10)), y, static_cast<float> (r.getRight() - sc (10)), y, 1.0f);
        r.removeFromTop (sc (16));
    }

    const auto selectable = isSelectable (item);
    // Rows that are not selectable are drawn in the disabled colour; destructive rows that are
    // selectable get the warning label colour.
    const auto labelColour = ! selectable ? m.disabled : (item.destructive ? m.destructiveLabel : m.label);
    const auto descriptionColour = selectable ? m.description : m.disabled;

    if (selectable && isHovered)
    {
        g.setColour (m.rowHoverFill);
        g.fillRoundedRectangle (r.toFloat().reduced (1.0f), static_cast<float> (m.hoverCornerRadius));
    }

    // The text keeps 12 units on each side and leaves up to 28 units at the right for the
    // indicator, where an 18-unit box is centred. For example, at scale 1 with a row width of 216:
    // inner = 192, indicator = 28 and text = 164.
    const auto side = sc (12);
    const auto inner = juce::jmax (0, r.getWidth() - 2 * side);
    const auto indicatorWidth = juce::jmin (inner, sc (28));
    const juce::Rectangle<int> text (r.getX() + side, r.getY(), inner - indicatorWidth, r.getHeight());
    const juce::Rectangle<int> indicator (text.getRight(), r.getY(), indicatorWidth, r.getHeight());
    const auto k = sc (18);
    const auto box = juce::Rectangle<int> (k, k).withCentre (indicator.getCentre()).toFloat();

    // The tick's offsets are fixed pixels inside the scaled box; they do not scale.
    if (item.kind == MenuItem::toggle && item.checked)
    {
        const auto l = box.getX();
        const auto t = box.getY();
        const auto kf = static_cast<float> (k);
        juce::Path tick;
        tick.startNewSubPath (l + 4.0f, t + kf / 2.0f);
        tick.lineTo (l + 8.0f, t + kf - 5.0f);
        tick.lineTo (l + kf - 4.0f, t + 5.0f);
        g.setColour (selectable ? m.openBars : m.disabled);
        g.strokePath (tick, strokeRounded (1.7f));
    }
    else if (item.kind == MenuItem::link)
    {
        // The arrow is a diagonal from lower left to upper right, plus a corner at its upper end.
        const auto c = box.getCentre();
        juce::Path arrow;
        arrow.startNewSubPath (c.x - 5.0f, c.y + 4.0f);
        arrow.lineTo (c.x + 4.0f, c.y - 5.0f);
        arrow.startNewSubPath (c.x - 1.0f, c.y - 5.0f);
        arrow.lineTo (c.x + 4.0f, c.y - 5.0f);
        arrow.lineTo (c.x + 4.0f, c.y);
        g.setColour (selectable ? m.bars : m.disabled);
        g.strokePath (arrow, strokeRounded (1.5f));
    }

    // Without a description, the label is centred vertically in the full row.
    if (item.description.isEmpty())
    {
        g.setColour (labelColour);
        g.setFont (menuFont (m.labelFontHeight * s));
        g.drawText (item.label, text, juce::Justification::centredLeft, true);
        return;
    }

    // With a description, the label fills the upper half and the description the lower half, and
    // the two overlap by 2px. For example, h = 30 gives d = 15: the label covers 0 to 16 and the
    // description covers 14 to 30.
    const auto h = r.getHeight();
    const auto d = h / 2;
    g.setColour (labelColour);
    g.setFont (menuFont (m.labelFontHeight * s));
    g.drawText (item.label, text.getX(), r.getY(), text.getWidth(), h - d + 1, juce::Justification::centredLeft, true);
    g.setColour (descriptionColour);
    g.setFont (menuFont (m.descriptionFontHeight * s));
    g.drawText (item.description, text.getX(), r.getY() + d - 1, text.getWidth(), h - d + 1,
                juce::Justification::centredLeft, true);
}
} // namespace quenfold::vantel::controls
