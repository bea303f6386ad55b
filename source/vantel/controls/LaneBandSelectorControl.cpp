/*
 * Shows the active lane and, when band is visible, the active band, each as a three-dot icon and a
 * label, and lets a click on either part open a popup list to choose a new value. Values come from
 * the Bindings callbacks: refresh pulls the enabled flag, lane and band from the getters, and
 * selectValue writes the local value, calls the matching setter, then refreshes if the control
 * still exists. The popup is owned through a unique_ptr but parented to the popup host, covering
 * all of it so a click outside the list closes it. closePopup removes and destroys it, which is
 * why Popup::mouseUp copies what it needs before closing. Painting lays caption, icons, labels and
 * separator out left to right from one centred strip.
 */
#include "vantel/controls/LaneBandSelectorControl.h"

#include "vantel/Theme.h"
#include "vantel/layout/PopupHost.h"

namespace quenfold::vantel::controls
{
namespace
{
constexpr int partSpan = 160; // width of each part's hit area in the full captioned layout
// Width of the lane popup anchor; with band visible, the lane hit area is the full width minus
// this.
constexpr int laneAnchorWidth = 180;
// Space between the anchor and the popup list, and the margin the list keeps from the host's right
// and bottom edges.
constexpr int popupGap = 4;
// Inset of the rows inside the list on every side, so a list is rows times popupRowHeight plus
// twice this tall.
constexpr int popupPadding = 6;
// Width taken from the strip for the "ACTIVE:" caption.
constexpr int captionWidth = 58;

// Used for the caption and both labels when the control is not active.
const juce::Colour inactiveText { 0xff5f666e };
const juce::Colour captionColour { 0xff9f9d9f };
const juce::Colour openDotColour { 0xff9f9d9f };
const juce::Colour rowTextColour { 0xffe8eaed };

// Scales a design height by the theme's textScale so the popup and the control follow the same
// text scaling.
juce::Font plainFont (float designHeight)
{
    return juce::Font (juce::FontOptions (designHeight * textScale()));
}

// Three dots spaced 10 px apart around centre (offsets -10, 0, +10 for i = 0, 1, 2); filled dots
// take the accent, the rest are outlined in a neutral colour.
void drawDots (juce::Graphics& g, juce::Point<float> centre, const std::array<bool, 3>& filled,
               const std::array<float, 3>& radii, juce::Colour accent, float outlineThickness)
{
    for (size_t i = 0; i < 3; ++i)
    {
        const auto cx = centre.x + 10.0f * (static_cast<float> (i) - 1.0f);
        const auto r = radii[i];
        const juce::Rectangle<float> dot (cx - r, centre.y - r, 2.0f * r, 2.0f * r);
        if (filled[i])
        {
            g.setColour (accent);
            g.fillEllipse (dot);
        }
        else
        {
            g.setColour (openDotColour);
            g.drawEllipse (dot, outlineThickness);
        }
    }
}

// The lane icon has a larger middle dot (radius 4.8 against 3.4) and a slightly thicker outline
// than the band icon.
void drawIcon (juce::Graphics& g, int part, int value, juce::Rectangle<int> cell, juce::Colour accent)
{
    const auto centre = cell.toFloat().getCentre();
    if (part == LaneBandSelectorControl::lanePart)
        drawDots (g, centre, LaneBandSelectorControl::laneDots (value), { 3.4f, 4.8f, 3.4f }, accent, 1.25f);
    else
        drawDots (g, centre, LaneBandSelectorControl::bandDots (value), { 3.4f, 3.4f, 3.4f }, accent, 1.15f);
}

// Vertical gradient body, a faint sheen inset 3 px, a 2 px outer outline and a dark 1 px inner
// ring; the inner radii are reduced from k and clamped at zero.
void drawListPanel (juce::Graphics& g, juce::Rectangle<float> r, float k)
{
    const auto inner = r.reduced (1.0f);

    juce::ColourGradient body (juce::Colour (0xff121519), 0.0f, inner.getY(), juce::Colour (0xff0e1115), 0.0f,
                               inner.getBottom(), false);
    body.addColour (0.1, juce::Colour (0xff121519));
    body.addColour (0.22, juce::Colour (0xff11161a));
    body.addColour (0.58, juce::Colour (0xff101418));
    body.addColour (0.86, juce::Colour (0xff0e1115));
    g.setGradientFill (body);
    g.fillRoundedRectangle (inner, k);

    const auto sheenArea = inner.reduced (3.0f);
    juce::ColourGradient sheen (juce::Colour (0xff171c1d).withAlpha (0.26f), 0.0f, sheenArea.getY(),
                                juce::Colour (0xff121519).withAlpha (0.0f), 0.0f, sheenArea.getBottom(), false);
    sheen.addColour (0.18, juce::Colour (0xff171c1d).withAlpha (0.16f));
    sheen.addColour (0.46, juce::Colour (0xff121519).withAlpha (0.0f));
    g.setGradientFill (sheen);
    g.fillRoundedRectangle (sheenArea, juce::jmax (0.0f, k - 3.0f));

    g.setColour (juce::Colour (0xff23262a));
    g.drawRoundedRectangle (inner, k, 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.72f));
    g.drawRoundedRectangle (inner.reduced (2.0f), juce::jmax (0.0f, k - 2.0f), 1.0f);
}
} // namespace

//==============================================================================
const std::array<LaneBandSelectorControl::Row, 7>& LaneBandSelectorControl::laneRows()
{
    // Each row's value equals its index, which lets laneLabel index by value while the popup maps
    // rows to values through rowValue.
    static const std::array<Row, 7> rows { { { "both", "Stereo", 0 },
                                             { "left", "Left", 1 },
                                             { "right", "Right", 2 },
                                             { "left/right", "L/R", 3 },
                                             { "mid", "Mid", 4 },
                                             { "side", "Side", 5 },
                                             { "mid/side", "M/S", 6 } } };
    return rows;
}

const std::array<LaneBandSelectorControl::Row, 3>& LaneBandSelectorControl::bandRows()
{
    static const std::array<Row, 3> rows {
        { { "low", "Low Band", 0 }, { "mid", "Mid Band", 1 }, { "high", "High Band", 2 } }
    };
    return rows;
}

juce::String LaneBandSelectorControl::laneLabel (int value)
{
    // Any value outside 0..6, such as -1 or 7, shows "Stereo".
    return juce::isPositiveAndBelow (value, 7) ? laneRows()[static_cast<size_t> (value)].label : "Stereo";
}

juce::String LaneBandSelectorControl::bandLabel (int value)
{
    // Any value outside 0..2 shows the text "Mid".
    return juce::isPositiveAndBelow (value, 3) ? bandRows()[static_cast<size_t> (value)].label : "Mid";
}

// Which of the three dots are filled for each lane value; 0 and 6 fill all three, and an unknown
// value fills none.
std::array<bool, 3> LaneBandSelectorControl::laneDots (int value)
{
    switch (value)
    {
        case 0:
        case 6:
            return { true, true, true };
        case 1:
            return { true, false, false };
        case 2:
            return { false, false, true };
        case 3:
        case 5:
            return { true, false, true };
        case 4:
            return { false, true, false };
        default:
            return { false, false, false };
    }
}

std::array<bool, 3> LaneBandSelectorControl::bandDots (int value)
{
    // Fills exactly one dot for 0, 1 or 2 and none for any other value.
    return { value == 0, value == 1, value == 2 };
}

//==============================================================================
LaneBandSelectorControl::LaneBandSelectorControl()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The starting size follows the default caption and band flags through the same table as
    // getPreferredBounds.
    setSize (preferredWidth (captionVisible, bandVisible), height);
}

LaneBandSelectorControl::~LaneBandSelectorControl()
{
    // The popup lives in the host, not in this control, so it must be taken out of the host before
    // this control goes away.
    closePopup();
    bindings = {};
}

void LaneBandSelectorControl::setBindings (Bindings newBindings)
{
    bindings = std::move (newBindings);
    refresh();
}

void LaneBandSelectorControl::clearBindings()
{
    bindings = {};
    // Without an isEnabled binding the control counts as enabled, matching what refresh would
    // compute.
    enabled = true;
    refresh();
}

void LaneBandSelectorControl::refresh()
{
    // A missing isEnabled callback means enabled; a missing getter leaves the local lane or band
    // untouched.
    enabled = ! bindings.isEnabled || bindings.isEnabled();
    if (bindings.getLane)
        lane = bindings.getLane();
    if (bindings.getBand)
        band = bindings.getBand();

    repaint();
    // The popup highlights the current value, so it repaints too.
    if (popup != nullptr)
        popup->repaint();
}

// Changes only the shown value; no setter is called and no bindings are read.
void LaneBandSelectorControl::setLane (int newLane)
{
    if (newLane != lane)
    {
        lane = newLane;
        repaint();
    }
}

void LaneBandSelectorControl::setBand (int newBand)
{
    if (newBand != band)
    {
        band = newBand;
        repaint();
    }
}

void LaneBandSelectorControl::setAccentColours (juce::Colour laneColour, juce::Colour bandColour)
{
    // An unchanged pair returns without repainting.
    if (laneColour == laneAccent && bandColour == bandAccent)
        return;

    laneAccent = laneColour;
    bandAccent = bandColour;
    repaint();
    if (popup != nullptr)
        popup->repaint();
}

void LaneBandSelectorControl::setLaneAccentColour (juce::Colour colour)
{
    setAccentColours (colour, bandAccent);
}

void LaneBandSelectorControl::setBandAccentColour (juce::Colour colour)
{
    setAccentColours (laneAccent, colour);
}

void LaneBandSelectorControl::setBandVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == bandVisible)
        return;

    bandVisible = shouldBeVisible;
    // Hiding the band closes only a band popup; an open lane popup stays.
    if (! bandVisible && popupOpen && popupPart == bandPart)
        closePopup();
    repaint();
}

void LaneBandSelectorControl::setReadOnly (bool shouldBeReadOnly)
{
    if (shouldBeReadOnly == readOnly)
        return;

    readOnly = shouldBeReadOnly;
    // Becoming read-only closes whichever popup is open.
    if (readOnly)
        closePopup();
    repaint();
}

void LaneBandSelectorControl::setCaptionVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == captionVisible)
        return;

    captionVisible = shouldBeVisible;
    repaint();
}

// Width per layout: 340 with caption and band, 160 caption only, 238 band without caption, 104 for
// the lane alone.
int LaneBandSelectorControl::preferredWidth (bool withCaption, bool withBand) noexcept
{
    if (withCaption)
        return withBand ? 340 : 160;
    return withBand ? 238 : 104;
}

juce::Rectangle<int> LaneBandSelectorControl::getPreferredBounds() const
{
    return { 0, 0, preferredWidth (captionVisible, bandVisible), height };
}

juce::Rectangle<int> LaneBandSelectorControl::lanePartArea() const
{
    const auto b = getLocalBounds();
    // Without a band, the lane hit area is a partSpan-wide box centred in the bounds.
    if (! bandVisible)
        return juce::Rectangle<int> (partSpan, height).withCentre (b.getCentre());

    // With a band, the lane takes the left part: at width 340 it spans 0..160; at widths of 180 or
    // less it is empty.
    return { b.getX(), b.getY(), b.getWidth() < laneAnchorWidth + 1 ? 0 : b.getWidth() - laneAnchorWidth,
             b.getHeight() };
}

juce::Rectangle<int> LaneBandSelectorControl::bandPartArea() const
{
    if (! bandVisible)
        return {};

    const auto b = getLocalBounds();
    // The band starts at partSpan and takes the rest: at width 340 it spans 160..340; widths of
    // 160 or less give it zero width.
    return { b.getX() + partSpan, b.getY(), b.getWidth() < partSpan + 1 ? 0 : b.getWidth() - partSpan, b.getHeight() };
}

// Anchors only position the popup, so the 180-wide lane anchor may overlap the band anchor that
// starts at 160.
juce::Rectangle<int> LaneBandSelectorControl::anchorFor (int part) const
{
    const auto b = getLocalBounds();
    if (! bandVisible)
        return juce::Rectangle<int> (partSpan, height).withCentre (b.getCentre());
    if (part == bandPart)
        return { b.getX() + partSpan, b.getY(), partSpan, b.getHeight() };
    return { b.getX(), b.getY(), laneAnchorWidth, b.getHeight() };
}

juce::Rectangle<int> LaneBandSelectorControl::popupListBounds (juce::Rectangle<int> anchor, int rowCount,
                                                               juce::Rectangle<int> parentBounds)
{
    // For the seven lane rows the list is 7 * popupRowHeight + 12 tall.
    const auto listHeight = rowCount * popupRowHeight + 2 * popupPadding;
    auto x = anchor.getX();
    auto y = anchor.getBottom() + popupGap;

    // If the list would pass the host's right edge minus the gap, it is shifted left to end
    // exactly there.
    if (x + popupListWidth > parentBounds.getRight() - popupGap)
        x = parentBounds.getRight() - popupListWidth - popupGap;
    // If it would not fit below the anchor, it opens above it instead, popupGap above the anchor's
    // top.
    if (y + listHeight > parentBounds.getBottom() - popupGap)
        y = anchor.getY() - listHeight - popupGap;

    return { x, y, popupListWidth, listHeight };
}

bool LaneBandSelectorControl::isActive() const
{
    // Needs both the binding's enabled state and the component's own enablement.
    return enabled && isEnabled();
}

void LaneBandSelectorControl::selectValue (int part, int value)
{
    const auto isBand = part == bandPart;
    // Picks are dropped while the binding reports disabled, and band picks while the band is
    // hidden.
    if (! enabled || (isBand && ! bandVisible))
        return;

    (isBand ? band : lane) = value;
    // The setter may delete this control, so refresh runs only if the SafePointer still holds it;
    // refresh then reads the value back through the getter.
    const juce::Component::SafePointer<LaneBandSelectorControl> self (this);
    if (const auto& setter = isBand ? bindings.setBand : bindings.setLane)
        setter (value);
    if (self != nullptr)
        refresh();
}

void LaneBandSelectorControl::openPopup (int part)
{
    // Closing first keeps at most one popup alive.
    closePopup();

    auto* host = &layout::popupHostFor (*this);
    popup = std::make_unique<Popup> (*this, part);
    // The popup covers the whole host, so any click outside the list still lands on it and closes
    // it.
    popup->setBounds (host->getLocalBounds());
    host->addAndMakeVisible (*popup);
    popup->toFront (true);
    // Focus is needed for Escape to reach keyPressed, and can only be taken once the popup is on
    // screen.
    if (popup->isShowing() || popup->isOnDesktop())
        popup->grabKeyboardFocus();

    popupPart = part;
    popupOpen = true;
}

void LaneBandSelectorControl::togglePopup (int part)
{
    // Clicking the part whose popup is open closes it; clicking the other part swaps popups.
    if (popupOpen && popupPart == part)
        closePopup();
    else
        openPopup (part);
}

void LaneBandSelectorControl::closePopup()
{
    if (popup != nullptr)
    {
        // Detach from the host before destroying so the host never holds a dangling child.
        if (auto* parent = popup->getParentComponent())
            parent->removeChildComponent (popup.get());
        popup.reset();
    }
    popupOpen = false;
}

void LaneBandSelectorControl::mouseMove (const juce::MouseEvent& e)
{
    // Hover is never shown while read-only.
    const auto newLane = ! readOnly && lanePartArea().contains (e.getPosition());
    const auto newBand = ! readOnly && bandVisible && bandPartArea().contains (e.getPosition());
    if (newLane != laneHovered || newBand != bandHovered)
    {
        laneHovered = newLane;
        bandHovered = newBand;
        repaint();
    }
}

void LaneBandSelectorControl::mouseExit (const juce::MouseEvent&)
{
    if (laneHovered || bandHovered)
    {
        laneHovered = bandHovered = false;
        repaint();
    }
}

void LaneBandSelectorControl::mouseUp (const juce::MouseEvent& e)
{
    // Clicks are ignored when the binding is disabled, the control is read-only or the component
    // is disabled; the lane area is tested first.
    if (! enabled || readOnly || ! isEnabled())
        return;

    if (lanePartArea().contains (e.getPosition()))
        togglePopup (lanePart);
    else if (bandVisible && bandPartArea().contains (e.getPosition()))
        togglePopup (bandPart);
}

void LaneBandSelectorControl::drawDownChevron (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                                               float thickness)
{
    const auto c = area.getCentre();
    juce::Path chevron;
    // An 8 px wide, 4 px tall V centred in the area.
    chevron.startNewSubPath (c.x - 4.0f, c.y - 2.0f);
    chevron.lineTo (c.x, c.y + 2.0f);
    chevron.lineTo (c.x + 4.0f, c.y - 2.0f);
    g.setColour (colour);
    g.strokePath (chevron,
                  juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void LaneBandSelectorControl::drawControlBox (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour accent, bool on,
                                              bool hovered, bool pressed, bool error, float cornerRadius)
{
    auto base = juce::Colour (0xff0e1217);
    if (pressed)
        base = base.darker (0.18f);
    else if (hovered)
        base = base.brighter (0.08f);

    // Outline priority: error red first, then the neutral colour when off, otherwise the accent.
    const auto outline = error ? juce::Colour (0xffff4d4f) : (! on ? juce::Colour (0xff23262a) : accent);
    const auto box = r.reduced (0.5f);
    g.setColour (base);
    g.fillRoundedRectangle (box, cornerRadius);
    g.setColour (outline);
    g.drawRoundedRectangle (box, cornerRadius, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.16f));
    g.drawRoundedRectangle (r.reduced (1.5f), juce::jmax (0.0f, cornerRadius - 1.0f), 1.0f);
}

void LaneBandSelectorControl::paint (juce::Graphics& g)
{
    const auto active = isActive();
    const auto b = getLocalBounds();

    // The hover boxes use the neutral outline because they pass on as false.
    if (active && laneHovered)
        drawControlBox (g, lanePartArea().toFloat(), laneAccent, false, true, false, false, 5.0f);
    if (active && bandVisible && bandHovered)
        drawControlBox (g, bandPartArea().toFloat(), bandAccent, false, true, false, false, 5.0f);

    const auto c = preferredWidth (captionVisible, bandVisible);
    // The content is centred at its preferred width and inset 6 px per side: bounds 400 wide with
    // c = 340 give x = 36 and width 328.
    auto strip = juce::Rectangle<int> (b.getX() + (b.getWidth() - c) / 2 + 6, b.getY() + (b.getHeight() - height) / 2,
                                       c < 13 ? 0 : c - 12, height);
    // Each piece is clamped to what is left, so narrow bounds shorten the last pieces instead of
    // giving negative widths.
    const auto take = [&strip] (int wanted) { return strip.removeFromLeft (juce::jmin (strip.getWidth(), wanted)); };
    const auto caption = active ? captionColour : inactiveText;

    if (captionVisible)
    {
        g.setColour (caption);
        g.setFont (juce::Font (juce::FontOptions (11.5f * textScale(), juce::Font::bold)));
        g.drawText ("ACTIVE:", take (captionWidth), juce::Justification::centredLeft, false);
    }

    const auto iconWidth = captionVisible ? iconWidthWithCaption : iconWidthWithoutCaption;
    const auto drawPart = [&] (int part, int value, int textWidth)
    {
        const auto accent = getAccentColour (part);
        drawIcon (g, part, value, take (iconWidth), accent);
        g.setColour (active ? accent : inactiveText);
        g.setFont (plainFont (13.0f));
        g.drawText (part == lanePart ? laneLabel (value) : bandLabel (value), take (textWidth),
                    juce::Justification::centredLeft, false);
    };

    // The lane must be drawn first: every piece is taken in order from the same strip.
    drawPart (lanePart, lane, captionVisible ? laneTextWidthWithCaption : laneTextWidthWithoutCaption);

    if (bandVisible)
    {
        const auto separator = take (captionVisible ? separatorWidthWithCaption : separatorWidthWithoutCaption);
        g.setColour (caption.withAlpha (0.74f));
        // The separator is a 3 px square centred in its slot.
        g.fillRect (juce::Rectangle<float> (3.0f, 3.0f).withCentre (separator.toFloat().getCentre()));
        drawPart (bandPart, band, captionVisible ? bandTextWidthWithCaption : bandTextWidthWithoutCaption);
    }
}

//==============================================================================
LaneBandSelectorControl::Popup::Popup (LaneBandSelectorControl& ownerToUse, int partToShow)
    : owner (ownerToUse)
    , part (partToShow)
{
    // Keyboard focus lets Escape close the list; clicks on the popup and its children are both
    // caught.
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
}

int LaneBandSelectorControl::Popup::rowCount() const noexcept
{
    return part == bandPart ? static_cast<int> (bandRows().size()) : static_cast<int> (laneRows().size());
}

int LaneBandSelectorControl::Popup::rowValue (int row) const noexcept
{
    // Row must be in range; callers pass only loop indices or a non-negative rowAt result.
    return part == bandPart ? bandRows()[static_cast<size_t> (row)].value : laneRows()[static_cast<size_t> (row)].value;
}

juce::Rectangle<int> LaneBandSelectorControl::Popup::listBounds() const
{
    auto* parent = getParentComponent();
    const auto anchorLocal = owner.anchorFor (part);
    // The anchor is in the owner's coordinates and is converted into the host's before placing the
    // list.
    const auto anchor = parent != nullptr ? parent->getLocalArea (&owner, anchorLocal) : anchorLocal;
    const auto parentBounds = parent != nullptr ? parent->getLocalBounds() : getLocalBounds();
    // The popup covers its parent from (0, 0), so parent and popup coordinates agree.
    return popupListBounds (anchor, rowCount(), parentBounds);
}

juce::Rectangle<int> LaneBandSelectorControl::Popup::rowBounds (int row) const
{
    const auto list = listBounds();
    return { list.getX() + popupPadding, list.getY() + popupPadding + popupRowHeight * row,
             list.getWidth() - 2 * popupPadding, popupRowHeight };
}

int LaneBandSelectorControl::Popup::rowAt (juce::Point<int> point) const
{
    // A point outside the list gives -1, which mouseUp treats as a click-away and closes.
    if (! listBounds().contains (point))
        return -1;

    // Points in the padding around the rows also give -1.
    for (int row = 0; row < rowCount(); ++row)
        if (rowBounds (row).contains (point))
            return row;
    return -1;
}

void LaneBandSelectorControl::Popup::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.getEventRelativeTo (this).getPosition());
    if (row != hoveredRow)
    {
        hoveredRow = row;
        repaint();
    }
}

void LaneBandSelectorControl::Popup::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow >= 0)
    {
        hoveredRow = -1;
        repaint();
    }
}

void LaneBandSelectorControl::Popup::mouseUp (const juce::MouseEvent& e)
{
    // Closing deletes this popup: take everything needed first and touch nothing of it after.
    auto& selector = owner;
    const auto row = rowAt (e.getEventRelativeTo (this).getPosition());
    if (row < 0)
    {
        selector.closePopup();
        return;
    }

    // Part and value are copied because closePopup below destroys this popup.
    const auto pickedPart = part;
    const auto value = rowValue (row);
    // refresh calls the bindings, which may delete the selector, so the pick is applied only if it
    // survives.
    const juce::Component::SafePointer<LaneBandSelectorControl> guard (&selector);

    selector.closePopup();
    selector.refresh();
    if (guard != nullptr)
        selector.selectValue (pickedPart, value);
}

bool LaneBandSelectorControl::Popup::keyPressed (const juce::KeyPress& key)
{
    // Only Escape is handled; other keys go back to the key handling chain.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    owner.closePopup();
    return true;
}

void LaneBandSelectorControl::Popup::paint (juce::Graphics& g)
{
    const auto list = listBounds();
    drawListPanel (g, list.toFloat(), 6.0f);

    const auto accent = owner.getAccentColour (part);
    // The row whose value matches the owner's current value is marked; an out-of-range current
    // value marks none.
    const auto current = part == bandPart ? owner.band : owner.lane;
    for (int row = 0; row < rowCount(); ++row)
    {
        const auto r = rowBounds (row);
        const auto value = rowValue (row);
        const auto selected = value == current;

        if (selected || row == hoveredRow)
        {
            // The selected tint wins over the hover tint when both apply.
            g.setColour (selected ? accent.withAlpha (0.18f) : juce::Colours::white.withAlpha (0.055f));
            g.fillRoundedRectangle (r.toFloat().reduced (1.0f), 5.0f);
        }

        // Leaves 8 px at each side of the row, and the label width never goes below zero.
        const auto iconWidth = juce::jmin (r.getWidth() - 16, iconWidthWithCaption);
        const juce::Rectangle<int> icon (r.getX() + 8, r.getY(), iconWidth, popupRowHeight);
        drawIcon (g, part, value, icon, accent);

        const juce::Rectangle<int> label (icon.getRight(), r.getY(), juce::jmax (0, r.getWidth() - 16 - iconWidth),
                                          popupRowHeight);
        g.setColour (selected ? accent : rowTextColour);
        g.setFont (plainFont (13.0f));
        g.drawText (part == bandPart ? bandLabel (value) : laneLabel (value), label, juce::Justification::centredLeft,
                    false);
    }
}
} // namespace quenfold::vantel::controls
