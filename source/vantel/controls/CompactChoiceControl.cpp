/*
 * A clickable box that shows "TITLE:" and the selected item's label. A mouse up without a drag
 * opens an asynchronous popup menu of the items. The menu result comes back through
 * handleMenuResult, which checks that the control still exists and maps position + 1 to an item
 * id. selectFromMenu then applies the id and calls onChoice. setSelectedId is the programmatic
 * path and notifies only when asked. Items are looked up by id with a linear scan, so a duplicate
 * id resolves to the first match.
 */
#include "vantel/controls/CompactChoiceControl.h"

#include "vantel/Theme.h"

namespace quenfold::vantel::controls
{
CompactChoiceControl::CompactChoiceControl (juce::String titleToShow)
    : title (std::move (titleToShow))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

CompactChoiceControl::~CompactChoiceControl()
{
    onChoice = nullptr;
}

void CompactChoiceControl::setTitle (const juce::String& newTitle)
{
    if (newTitle != title)
    {
        title = newTitle;
        repaint();
    }
}

const CompactChoiceControl::Item* CompactChoiceControl::findItem (int id) const
{
    for (const auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

void CompactChoiceControl::setItems (std::vector<Item> newItems)
{
    items = std::move (newItems);
    // If the old id is missing from the new list, the first item is selected without notifying. An
    // empty list keeps the old id, so getSelectedLabel then returns empty.
    if (! items.empty() && findItem (selectedId) == nullptr)
        selectedId = items.front().id;
    repaint();
}

void CompactChoiceControl::setSelectedId (int id, bool notify)
{
    // Unknown ids and the current id do nothing. Unlike selectFromMenu, this path accepts disabled
    // items and works while the control is disabled.
    if (findItem (id) == nullptr || id == selectedId)
        return;

    selectedId = id;
    repaint();
    if (notify && onChoice)
        onChoice (id);
}

juce::String CompactChoiceControl::getSelectedLabel() const
{
    const auto* item = findItem (selectedId);
    return item != nullptr ? item->label : juce::String();
}

bool CompactChoiceControl::selectFromMenu (int id)
{
    const auto* item = findItem (id);
    // A pick is refused when the control is disabled, the id is unknown or the item is disabled.
    // Re-picking the current item counts as success without calling onChoice.
    if (! isEnabled() || item == nullptr || ! item->enabled)
        return false;
    if (id == selectedId)
        return true;

    selectedId = id;
    repaint();
    if (onChoice)
        onChoice (id);
    return true;
}

void CompactChoiceControl::handleMenuResult (juce::Component::SafePointer<CompactChoiceControl> control, int result)
{
    // The menu may finish after the control is deleted, which is why it is checked. A result of 0
    // (dismissed) or one past the list is ignored; for example, a result of 2 picks items[1].
    if (control == nullptr || result <= 0 || result > static_cast<int> (control->items.size()))
        return;

    control->selectFromMenu (control->items[static_cast<size_t> (result - 1)].id);
}

void CompactChoiceControl::showMenu()
{
    if (! isEnabled() || items.empty())
        return;

    juce::PopupMenu menu;
    // menuLookAndFeel is a member, so it lives as long as this control.
    menu.setLookAndFeel (&menuLookAndFeel);
    for (size_t i = 0; i < items.size(); ++i)
        menu.addItem (static_cast<int> (i) + 1, items[i].label, items[i].enabled, items[i].id == selectedId);

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (getScreenBounds())
                             .withMinimumWidth (juce::jmax (getWidth(), 140))
                             .withStandardItemHeight (25);
    // The callback captures a SafePointer rather than this, so a result arriving after deletion is
    // dropped.
    menu.showMenuAsync (options, [control = juce::Component::SafePointer<CompactChoiceControl> (this)] (int result)
                        { handleMenuResult (control, result); });
}

void CompactChoiceControl::mouseUp (const juce::MouseEvent& e)
{
    // Only a press that was not dragged and is released inside the box opens the menu.
    if (! e.mouseWasDraggedSinceMouseDown() && getLocalBounds().contains (e.getPosition()))
        showMenu();
}

void CompactChoiceControl::paint (juce::Graphics& g)
{
    if (getLocalBounds().isEmpty())
        return;

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0e1217));
    g.fillRoundedRectangle (bounds.reduced (0.5f), 5.0f);
    g.setColour (juce::Colour (0xff23262a));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.16f));
    g.drawRoundedRectangle (bounds.reduced (1.5f), 4.0f, 1.0f);

    const auto alpha = isEnabled() ? 1.0f : 0.38f;
    const auto& c = colours();
    // The content keeps 8 px of padding on each side. A width under 17 leaves no content area.
    auto content = juce::Rectangle<int> (8, 0, getWidth() < 17 ? 0 : getWidth() - 16, getHeight());

    if (title.isNotEmpty())
    {
        const auto captionText = title + ":";
        const juce::Font captionFont (juce::FontOptions (10.0f * textScale(), juce::Font::bold));
        const auto measured = juce::GlyphArrangement::getStringWidthInt (captionFont, captionText);
        // The caption width is the measured text plus 6, clamped to 38..76 and never wider than
        // the content. For example, 50 measured gives 56.
        const auto captionWidth = juce::jmin (content.getWidth(), juce::jlimit (38, 76, measured + 6));
        g.setColour (c.textSecondary.withAlpha (alpha));
        g.setFont (captionFont);
        g.drawText (captionText, content.removeFromLeft (captionWidth), juce::Justification::centredLeft, false);
    }

    // The arrow takes up to 18 px on the right, and the label gets the space between the caption
    // and the arrow.
    const auto arrowCell = content.removeFromRight (juce::jmin (content.getWidth(), 18));

    g.setColour (c.textPrimary.withAlpha (alpha));
    g.setFont (juce::Font (juce::FontOptions (11.5f * textScale())));
    g.drawFittedText (getSelectedLabel(), content, juce::Justification::centredLeft, 1);

    const auto cx = static_cast<float> (arrowCell.getCentreX());
    // The chevron is centred one pixel below half the height, using integer division, and is 8 px
    // wide and 4 px tall.
    const auto m = static_cast<float> (getHeight() / 2 + 1);
    juce::Path arrow;
    arrow.startNewSubPath (cx - 4.0f, m - 2.0f);
    arrow.lineTo (cx, m + 2.0f);
    arrow.lineTo (cx + 4.0f, m - 2.0f);
    g.setColour (c.textSecondary.withAlpha (isEnabled() ? 0.95f : 0.28f));
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace quenfold::vantel::controls
