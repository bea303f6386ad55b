/*
 * Runs the preset browser popup: a fixed-size component that paints the top bar, collections,
 * table, details and status line, and turns clicks, wheel turns, keys and menu results into calls
 * on its owning PresetSelector. It keeps only a scroll offset and the search editor; rows,
 * selection, filters, collection and sort live in the owner and are read again on every paint and
 * event, while the preset_browser functions decide geometry and hit tests. Filter menus open
 * asynchronously and apply their result through a SafePointer-guarded callback, so a browser that
 * is gone by then ignores the answer.
 */
#include "vantel/controls/PresetBrowserPopup.h"

#include "vantel/Theme.h"
#include "vantel/controls/PresetBrowserLayout.h"

#include <algorithm>

namespace quenfold::vantel::controls
{
namespace pb = preset_browser;

namespace
{
juce::Font font (int ordinal, bool bold = false)
{
    // The height comes from the theme's font metrics for the given ordinal.
    return juce::Font (juce::FontOptions (fontMetrics().height (ordinal), bold ? juce::Font::bold : juce::Font::plain));
}

// 21.6 bold headings, 14.4 small texts, 16.8 top bar, entries and rows.
juce::Font headingFont()
{
    return font (11, true);
}

juce::Font smallFont (bool bold = false)
{
    return font (15, bold);
}

juce::Font rowFont()
{
    return font (17);
}

void drawButton (juce::Graphics& g, juce::Rectangle<int> b, const juce::String& text, bool highlighted, bool enabled,
                 const juce::Font& textFont)
{
    const auto& c = colours();
    const auto alpha = enabled ? 1.0f : 0.42f;
    // Inset by half a pixel and shrunk by one so the one-pixel outline falls on whole pixels
    // inside b.
    const auto box = juce::Rectangle<float> ((float) b.getX() + 0.5f, (float) b.getY() + 0.5f,
                                             (float) b.getWidth() - 1.0f, (float) b.getHeight() - 1.0f);
    // A disabled button keeps its colours but at 42% opacity.
    g.setColour ((highlighted ? c.highlight.withAlpha (0.2f) : c.insetBackground).withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour ((highlighted ? c.highlight : c.border).withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setColour ((highlighted ? c.highlight : c.textSecondary).withMultipliedAlpha (alpha));
    g.setFont (textFont);
    // The text is inset 10 pixels on each side; the final true lets a text that does not fit end
    // in an ellipsis.
    g.drawText (text, b.getX() + 10, b.getY(), b.getWidth() - 20, b.getHeight(), juce::Justification::centred, true);
}

void drawLabel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour,
                juce::Justification justification = juce::Justification::centredLeft)
{
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}
} // namespace

PresetSelector::BrowserPopup::BrowserPopup (PresetSelector& ownerToUse)
    : owner (ownerToUse)
{
    const auto& c = colours();
    // The browser needs focus for keyPressed to receive arrows, page keys, Return and Escape.
    setWantsKeyboardFocus (true);

    searchBox.setMultiLine (false, true);
    searchBox.setReturnKeyStartsNewLine (false);
    searchBox.setScrollbarsShown (false);
    searchBox.setPopupMenuEnabled (false);
    searchBox.setSelectAllWhenFocused (true);
    searchBox.setTextToShowWhenEmpty ("Search presets", c.textSecondary.withAlpha (0.72f));
    searchBox.setJustification (juce::Justification::centredLeft);
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::textColourId, c.textPrimary);
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::highlightColourId, c.highlight.withAlpha (0.35f));
    searchBox.setColour (juce::TextEditor::highlightedTextColourId, c.textPrimary);
    // Seeded from the owner without a notification, so opening the browser does not send the same
    // search back.
    searchBox.setText (owner.getSearchText(), juce::dontSendNotification);
    // Each edit goes straight to the owner, which filters the rows again.
    searchBox.onTextChange = [this] { owner.setSearchText (searchBox.getText()); };
    addAndMakeVisible (searchBox);

    setSize (browserWidth, browserHeight);
}

PresetSelector::BrowserPopup::~BrowserPopup()
{
    // Removes the lambda that captures this before the members are destroyed.
    searchBox.onTextChange = nullptr;
}

//==============================================================================
int PresetSelector::BrowserPopup::rowsPerPage() const
{
    return pb::rowsPerPage();
}

int PresetSelector::BrowserPopup::maxScrollOffset() const
{
    return pb::maxScrollOffset ((int) owner.visibleRowIds().size(), rowsPerPage());
}

void PresetSelector::BrowserPopup::setScrollOffset (int newOffset)
{
    // Clamped against the current number of visible rows; an unchanged value skips the repaint.
    newOffset = juce::jlimit (0, maxScrollOffset(), newOffset);
    if (newOffset == scrollOffset)
        return;
    scrollOffset = newOffset;
    repaintTable();
}

void PresetSelector::BrowserPopup::scrollSelectedIntoView()
{
    const auto ids = owner.visibleRowIds();
    const auto found = std::find (ids.begin(), ids.end(), owner.getSelectedId());
    // A selection outside the list only clamps the offset, with no repaint of its own.
    if (found == ids.end())
    {
        scrollOffset = pb::clampScrollOffset (scrollOffset, (int) ids.size(), rowsPerPage());
        return;
    }

    const auto position = (int) std::distance (ids.begin(), found);
    // Goes through setScrollOffset so the table repaints only when the offset actually moves.
    setScrollOffset (pb::offsetShowing (scrollOffset, position, (int) ids.size(), rowsPerPage()));
}

void PresetSelector::BrowserPopup::resetScroll()
{
    if (scrollOffset == 0)
        return;
    scrollOffset = 0;
    repaintTable();
}

void PresetSelector::BrowserPopup::repaintTable()
{
    // Scrolling changes only the rows, thumb and status line, so only those areas repaint.
    repaint (pb::tableRepaintArea);
    repaint (pb::statusLine());
}

int PresetSelector::BrowserPopup::idAtRow (int row) const
{
    const auto ids = owner.visibleRowIds();
    // Widened so that offset plus row cannot overflow int before the bounds test.
    const auto index = (juce::int64) scrollOffset + row;
    if (row < 0 || index >= (juce::int64) ids.size())
        return -1;
    return ids[(size_t) index];
}

int PresetSelector::BrowserPopup::idAtPoint (juce::Point<int> point) const
{
    const auto count = (int) owner.visibleRowIds().size();
    const auto offset = pb::clampScrollOffset (scrollOffset, count, rowsPerPage());
    // The layout finds the page row under the point; idAtRow turns it into a preset id.
    const auto row = pb::pageRowAt (point, count, rowsPerPage(), offset);
    return row < 0 ? -1 : idAtRow (row);
}

juce::String PresetSelector::BrowserPopup::actionAt (juce::Point<int> point) const
{
    return pb::actionAt (point);
}

bool PresetSelector::BrowserPopup::isActionEnabled (const juce::String& action) const
{
    const auto* selected = owner.selectedRow();
    // Without a selection 0 is passed as the source; hasSelectedRow being false already disables
    // every action that reads it.
    return pb::isActionEnabled (action, selected != nullptr, selected != nullptr ? selected->source : 0);
}

void PresetSelector::BrowserPopup::moveSelection (int delta)
{
    const auto target = pb::idAfterMove (owner.visibleRowIds(), owner.getSelectedId(), delta);
    // An empty list yields -1 and leaves the selection alone.
    if (target >= 0)
        owner.selectPreset (target);
}

bool PresetSelector::BrowserPopup::isCurrent (const PresetRow& row) const
{
    // A row counts as current either by its own flag or by matching the owner's current index.
    return row.current || row.id == owner.getCurrentIndex();
}

//==============================================================================
juce::StringArray PresetSelector::BrowserPopup::categoryMenuValues() const
{
    juce::StringArray fields;
    for (const auto& row : owner.getRows())
        if (row.id >= 0)
            fields.add (row.category);
    return pb::menuValues (fields);
}

juce::StringArray PresetSelector::BrowserPopup::authorMenuValues() const
{
    juce::StringArray fields;
    for (const auto& row : owner.getRows())
        if (row.id >= 0)
            fields.add (row.author);
    return pb::menuValues (fields);
}

namespace
{
juce::PopupMenu makeValueMenu (const juce::StringArray& values, const juce::String& filter)
{
    juce::PopupMenu menu;
    // "All" is ticked while the filter is off.
    menu.addItem (pb::allItemId, "All", true, ! pb::filterIsOn (filter));
    // The separator appears only when value items follow it.
    if (! values.isEmpty())
        menu.addSeparator();
    for (int i = 0; i < values.size(); ++i)
        menu.addItem (pb::firstValueItemId + i, values[i], true, values[i].equalsIgnoreCase (filter));
    return menu;
}
} // namespace

juce::PopupMenu PresetSelector::BrowserPopup::makeFilterOptionsMenu() const
{
    const auto searchOn = owner.getSearchText().trim().isNotEmpty();
    const auto categoryOn = pb::filterIsOn (owner.getCategoryFilter());
    const auto authorOn = pb::filterIsOn (owner.getAuthorFilter());
    const auto descending = owner.isSortDescending();

    juce::PopupMenu menu;
    // Ids 1 to 6 are the results filterOptionsChoice decodes; each clear item is greyed out while
    // its filter is already off.
    menu.addItem (1, "Clear Search", searchOn);
    menu.addItem (2, "Clear Category Filter", categoryOn);
    menu.addItem (3, "Clear Author Filter", authorOn);
    menu.addItem (4, "Clear All Filters", searchOn || categoryOn || authorOn);
    menu.addSeparator();
    menu.addItem (5, "Sort A -> Z", true, ! descending);
    menu.addItem (6, "Sort Z -> A", true, descending);
    return menu;
}

juce::PopupMenu PresetSelector::BrowserPopup::makeCategoryFilterMenu (const juce::StringArray& values) const
{
    return makeValueMenu (values, owner.getCategoryFilter());
}

juce::PopupMenu PresetSelector::BrowserPopup::makeAuthorFilterMenu (const juce::StringArray& values) const
{
    return makeValueMenu (values, owner.getAuthorFilter());
}

void PresetSelector::BrowserPopup::applyFilterOptionsResult (int result)
{
    const auto choice = pb::filterOptionsChoice (result);
    // Each setter refreshes this browser; the owner outlives it.
    if (choice.clearSearch)
        owner.setSearchText ({});
    if (choice.clearCategory)
        owner.setCategoryFilter ({});
    if (choice.clearAuthor)
        owner.setAuthorFilter ({});
    // A new sort order moves the rows, so the selected row is brought back into view before the
    // repaint.
    if (choice.sortDescending.has_value())
    {
        owner.setSortDescending (*choice.sortDescending);
        scrollSelectedIntoView();
        repaint();
    }
}

void PresetSelector::BrowserPopup::applyCategoryFilterResult (int result, const juce::StringArray& values)
{
    if (const auto filter = pb::filterForMenuResult (result, values))
        owner.setCategoryFilter (*filter);
}

void PresetSelector::BrowserPopup::applyAuthorFilterResult (int result, const juce::StringArray& values)
{
    if (const auto filter = pb::filterForMenuResult (result, values))
        owner.setAuthorFilter (*filter);
}

void PresetSelector::BrowserPopup::showMenuAt (juce::PopupMenu menu, juce::Rectangle<int> button,
                                               std::function<void (BrowserPopup&, int)> done)
{
    // Menus use the owner's popup look and feel.
    menu.setLookAndFeel (&owner.getPopupLookAndFeel());
    // The menu opens against the button's screen area and is at least as wide as the button.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (localAreaToGlobal (button))
                             .withMinimumWidth (button.getWidth())
                             .withStandardItemHeight (25);

    // The browser may be gone by the time the menu answers.
    menu.showMenuAsync (
        options,
        [safeThis = juce::Component::SafePointer<BrowserPopup> (this), done = std::move (done)] (int result)
        {
            // Result 0 means the menu was dismissed, so nothing is applied.
            if (safeThis != nullptr && result != 0)
                done (*safeThis, result);
        });
}

void PresetSelector::BrowserPopup::showFilterOptionsMenu()
{
    showMenuAt (makeFilterOptionsMenu(), pb::filterOptionsButton,
                [] (BrowserPopup& browser, int result) { browser.applyFilterOptionsResult (result); });
}

void PresetSelector::BrowserPopup::showCategoryFilterMenu()
{
    // The values are captured by copy, so the answer is decoded against exactly the list the menu
    // showed, even if the rows change before it comes.
    auto values = categoryMenuValues();
    auto menu = makeCategoryFilterMenu (values);
    showMenuAt (std::move (menu), pb::categoryButton,
                [values] (BrowserPopup& browser, int result) { browser.applyCategoryFilterResult (result, values); });
}

void PresetSelector::BrowserPopup::showAuthorFilterMenu()
{
    auto values = authorMenuValues();
    auto menu = makeAuthorFilterMenu (values);
    showMenuAt (std::move (menu), pb::authorButton,
                [values] (BrowserPopup& browser, int result) { browser.applyAuthorFilterResult (result, values); });
}

//==============================================================================
bool PresetSelector::BrowserPopup::isOverSomethingClickable (juce::Point<int> point) const
{
    // Top-bar buttons and collection entries always count as clickable.
    if (pb::topBarButtonAt (point) != pb::TopBarButton::none || pb::collectionEntryAt (point) >= 0)
        return true;
    // Inside the table only a drawn row counts; empty space below the rows and a shown scroll bar
    // do not.
    if (pb::tableClickArea.contains (point))
        return idAtPoint (point) >= 0;
    const auto action = actionAt (point);
    // A disabled action button keeps the normal cursor.
    return action.isNotEmpty() && isActionEnabled (action);
}

void PresetSelector::BrowserPopup::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (isOverSomethingClickable (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                               : juce::MouseCursor::NormalCursor);
}

void PresetSelector::BrowserPopup::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void PresetSelector::BrowserPopup::mouseUp (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();

    // Top-bar buttons are tested first; sort falls through and is handled after the collection and
    // table checks.
    switch (pb::topBarButtonAt (point))
    {
        case pb::TopBarButton::close:
            owner.closeBrowserDeferred();
            return;
        case pb::TopBarButton::search:
            // A click anywhere in the search field's frame, not only on the editor inside it,
            // focuses the editor.
            searchBox.grabKeyboardFocus();
            return;
        case pb::TopBarButton::filterOptions:
            showFilterOptionsMenu();
            return;
        case pb::TopBarButton::category:
            showCategoryFilterMenu();
            return;
        case pb::TopBarButton::author:
            showAuthorFilterMenu();
            return;
        case pb::TopBarButton::sort:
        case pb::TopBarButton::none:
            break;
    }

    if (const auto entry = pb::collectionEntryAt (point); entry >= 0)
    {
        // The entry index is turned into a collection id before it reaches the owner.
        owner.setCollection (pb::collectionForEntry (entry));
        return;
    }

    if (pb::tableClickArea.contains (point))
    {
        // A single click only selects.
        if (const auto id = idAtPoint (point); id >= 0)
            owner.selectPreset (id);
        return;
    }

    if (pb::sortButton.contains (point))
    {
        owner.setSortDescending (! owner.isSortDescending());
        return;
    }

    const auto action = actionAt (point);
    // A point on no button yields an empty action, which is disabled, so clicks on blank space end
    // here.
    if (! isActionEnabled (action))
        return;

    // An owner callback may be unset; an empty std::function is skipped instead of called.
    auto invoke = [] (const std::function<void()>& callback)
    {
        if (callback)
            callback();
    };

    // Load goes straight to the owner with the selected id; every other action only fires its
    // callback.
    if (action == "LOAD")
        owner.loadPreset (owner.getSelectedId());
    else if (action == "SAVE")
        invoke (owner.onSavePreset);
    else if (action == "SAVE AS")
        invoke (owner.onSavePresetAs);
    else if (action == "RENAME")
        invoke (owner.onRenamePreset);
    else if (action == "DUPLICATE")
        invoke (owner.onDuplicatePreset);
    else if (action == "DELETE")
        invoke (owner.onDeletePreset);
    else if (action == "IMPORT")
        invoke (owner.onImportPreset);
    else if (action == "EXPORT")
        invoke (owner.onExportPreset);
}

void PresetSelector::BrowserPopup::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto id = idAtPoint (e.getPosition());
    if (id < 0)
        return;

    // The owner stays; this browser may be hidden by the load, but lives until a later message.
    owner.selectPreset (id);
    owner.loadPreset (id);
}

void PresetSelector::BrowserPopup::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! pb::tableClickArea.contains (e.getPosition()) || juce::exactlyEqual (wheel.deltaY, 0.0f))
        return;
    // Each wheel event scrolls three rows, up for positive deltaY and down for negative, whatever
    // the size of the delta.
    setScrollOffset (scrollOffset + (wheel.deltaY > 0.0f ? -3 : 3));
}

bool PresetSelector::BrowserPopup::keyPressed (const juce::KeyPress& key)
{
    const auto command = pb::keyCommandFor (key);
    switch (command)
    {
        case pb::KeyCommand::none:
            return false;
        case pb::KeyCommand::close:
            owner.closeBrowserDeferred();
            return true;
        case pb::KeyCommand::load:
            owner.loadPreset (owner.getSelectedId());
            return true;
        case pb::KeyCommand::up:
        case pb::KeyCommand::down:
        case pb::KeyCommand::pageUp:
        case pb::KeyCommand::pageDown:
            // Page keys move the selection by a whole page; idAfterMove stops it at either end of
            // the list.
            moveSelection (pb::selectionDelta (command, rowsPerPage()));
            return true;
    }
    // Only reached for a value outside the listed enumerators.
    return false;
}

bool PresetSelector::BrowserPopup::SearchBox::keyPressed (const juce::KeyPress& key)
{
    // While typing, keys the browser maps (unmodified arrows, page keys, Return, Escape) go to the
    // browser; everything else, Shift+arrows for text selection included, stays with the editor.
    if (pb::keyCommandFor (key) != pb::KeyCommand::none)
        return browser.keyPressed (key);
    return juce::TextEditor::keyPressed (key);
}

void PresetSelector::BrowserPopup::resized()
{
    // The editor sits inside the search field's frame at a fixed position.
    searchBox.setBounds (pb::searchBox);
}

//==============================================================================
void PresetSelector::BrowserPopup::paint (juce::Graphics& g)
{
    const auto& c = colours();
    const auto corner = (float) popupMenuMetrics().browserCorner;
    const auto body = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (c.popupBackground);
    g.fillRoundedRectangle (body, corner);
    g.setColour (c.border);
    g.drawRoundedRectangle (body, corner, 1.0f);

    const auto visible = owner.visibleRows();
    // Clamped before drawing because filtering may have shortened the list since the offset was
    // last set; paintTable then reads this stored offset.
    scrollOffset = pb::clampScrollOffset (scrollOffset, (int) visible.size(), rowsPerPage());
    const auto* selected = owner.selectedRow();

    paintTopBar (g);
    paintCollections (g);
    paintTable (g, visible);
    paintDetails (g, selected);
    paintStatus (g, (int) visible.size(), selected);
}

void PresetSelector::BrowserPopup::paintTopBar (juce::Graphics& g) const
{
    const auto& c = colours();
    const auto barFont = rowFont();
    const auto searchOn = owner.getSearchText().trim().isNotEmpty();
    const auto categoryOn = pb::filterIsOn (owner.getCategoryFilter());
    const auto authorOn = pb::filterIsOn (owner.getAuthorFilter());
    const auto anyOn = searchOn || categoryOn || authorOn;

    drawButton (g, pb::searchField, {}, searchOn, true, barFont);
    // "*" marks that at least one filter is active.
    drawButton (g, pb::filterOptionsButton, anyOn ? "*" : "...", anyOn, true, barFont);
    drawButton (g, pb::categoryButton, pb::filterButtonText ("Category: ", owner.getCategoryFilter()), categoryOn, true,
                barFont);
    drawButton (g, pb::authorButton, pb::filterButtonText ("Author: ", owner.getAuthorFilter()), authorOn, true,
                barFont);
    // The sort button is always drawn highlighted.
    drawButton (g, pb::sortButton, owner.isSortDescending() ? "Sort: Z -> A" : "Sort: A -> Z", true, true, barFont);

    g.setFont (barFont);
    drawLabel (g, pb::closeButton, "X", c.textSecondary, juce::Justification::centred);
}

void PresetSelector::BrowserPopup::paintCollections (juce::Graphics& g) const
{
    const auto& c = colours();
    const auto column = presetSelectorMetrics().leftColumn;

    g.setColour (c.border);
    g.drawLine ((float) column.getRight(), (float) column.getY(), (float) column.getRight(), (float) column.getBottom(),
                1.0f);

    g.setFont (headingFont());
    drawLabel (g, pb::collectionsHeading, "COLLECTIONS", c.textSecondary);

    g.setFont (rowFont());
    for (int entry = 0; entry < pb::numCollectionEntries; ++entry)
    {
        const auto collectionId = pb::collectionForEntry (entry);
        const auto active = collectionId == owner.getCollection();
        const auto area = pb::collectionEntry (entry);
        // Trimmed by one pixel and moved half a pixel so the outline lands on pixel centres inside
        // the entry.
        const auto box = area.toFloat().withTrimmedRight (1.0f).withTrimmedBottom (1.0f).translated (0.5f, 0.5f);

        if (active)
        {
            g.setColour (c.highlight.withAlpha (0.18f));
            g.fillRoundedRectangle (box, 4.0f);
            g.setColour (c.highlight);
            g.drawRoundedRectangle (box, 4.0f, 1.0f);
        }
        else
        {
            g.setColour (c.insetBackground.withAlpha (0.12f));
            g.fillRoundedRectangle (box, 4.0f);
        }

        // Counts are recomputed on every paint by scanning all rows once for each entry.
        const auto count = std::count_if (owner.getRows().begin(), owner.getRows().end(),
                                          [collectionId] (const auto& row)
                                          { return PresetSelector::isInCollection (row, collectionId); });

        // The name is drawn on the left and the count on the right of the same 180-pixel box.
        const auto text = juce::Rectangle<int> (30, area.getY(), 180, area.getHeight());
        const auto colour = active ? c.highlight : c.textPrimary;
        drawLabel (g, text, pb::collectionLabel (entry), colour);
        drawLabel (g, text, juce::String ((int) count), colour, juce::Justification::centredRight);
    }
}

void PresetSelector::BrowserPopup::paintTable (juce::Graphics& g, const std::vector<const PresetRow*>& visible) const
{
    const auto& c = colours();
    const auto column = presetSelectorMetrics().centreColumn;
    const auto rowHeight = pb::rowHeight();
    const auto pageRows = rowsPerPage();
    const auto count = (int) visible.size();

    g.setColour (c.border);
    g.drawLine ((float) column.getRight(), (float) column.getY(), (float) column.getRight(), (float) column.getBottom(),
                1.0f);
    g.drawLine ((float) column.getX(), (float) pb::tableTop, (float) column.getRight(), (float) pb::tableTop, 1.0f);

    g.setFont (smallFont (true));
    for (const auto& heading : pb::textColumns)
        drawLabel (g, { heading.x, column.getY(), heading.width, pb::tableTop - column.getY() }, heading.heading,
                   c.textMuted);

    g.setFont (rowFont());
    // At most one page is drawn, stopping at the list's end: 20 rows at offset 10 with 17 per page
    // draw 10 rows.
    for (int r = 0; r < pageRows && scrollOffset + r < count; ++r)
    {
        const auto& row = *visible[(size_t) (scrollOffset + r)];
        const auto y = pb::tableTop + r * rowHeight;
        // x 239 to 807 keeps the row one pixel inside the table on each side, and the height
        // leaves a one-pixel gap above and below.
        const auto box = juce::Rectangle<float> (239.0f, (float) y + 1.0f, 568.0f, (float) rowHeight - 2.0f);

        if (row.id == owner.getSelectedId())
        {
            g.setColour (c.highlight.withAlpha (0.22f));
            g.fillRoundedRectangle (box, 4.0f);
            g.setColour (c.highlight.withAlpha (0.7f));
            g.drawRoundedRectangle (box, 4.0f, 1.0f);
        }
        else
        {
            g.setColour (c.insetBackground.withAlpha (0.2f));
            g.fillRoundedRectangle (box, 4.0f);
        }

        if (row.favorite)
            drawLabel (g, { pb::starCellX, y, pb::starCellWidth, rowHeight }, "*", c.highlight,
                       juce::Justification::centred);

        const juce::String texts[] = { row.name, row.category, row.author, row.mode };
        for (size_t i = 0; i < pb::textColumns.size(); ++i)
        {
            // Only the name column turns to the highlight colour for the current preset.
            const auto colour = i == 0 ? (isCurrent (row) ? c.highlight : c.textPrimary) : c.textSecondary;
            drawLabel (g, { pb::textColumns[i].x, y, pb::textColumns[i].width, rowHeight }, texts[i], colour);
        }
    }

    // Drawn after the rows, so the thumb lies over their right ends.
    const auto thumb = pb::scrollThumb (count, pageRows, scrollOffset);
    if (! thumb.shown)
        return;

    const auto track = pb::scrollTrack.toFloat();
    g.setColour (c.insetBackground.withAlpha (0.65f));
    g.fillRoundedRectangle (track, 2.5f);
    g.setColour (c.textMuted.withAlpha (0.75f));
    g.fillRoundedRectangle (track.getX(), (float) thumb.y, track.getWidth(), (float) thumb.height, 2.5f);
    g.setColour (c.highlight.withAlpha (0.55f));
    g.drawRoundedRectangle (track.getX() + 0.5f, (float) thumb.y + 0.5f, track.getWidth() - 1.0f,
                            (float) thumb.height - 1.0f, 2.5f, 1.0f);
}

void PresetSelector::BrowserPopup::paintDetails (juce::Graphics& g, const PresetRow* selected) const
{
    const auto& c = colours();

    g.setFont (headingFont());
    drawLabel (g, pb::detailsName, selected != nullptr ? selected->name : juce::String ("No Preset"), c.textPrimary);

    g.setFont (smallFont());
    if (selected != nullptr)
        drawLabel (g, pb::detailsCategoryLine, selected->category + "  -  " + selected->mode, c.textSecondary);

    paintPreview (g, selected != nullptr);

    if (selected != nullptr)
    {
        g.setFont (smallFont());
        drawLabel (g, pb::authorLabel, "Author", c.textMuted);
        drawLabel (g, pb::authorValue, selected->author, c.textPrimary);
        drawLabel (g, pb::descriptionLabel, "Description", c.textMuted);
        g.setColour (c.textSecondary);
        // The description wraps to at most two lines.
        g.drawFittedText (selected->description, pb::descriptionText, juce::Justification::topLeft, 2, 0.0f);

        const auto chips = pb::chipLayout (selected->tags);
        for (size_t i = 0; i < chips.size(); ++i)
        {
            const auto chip = chips[i];
            const auto box = juce::Rectangle<float> ((float) chip.getX() + 0.5f, (float) chip.getY() + 0.5f,
                                                     (float) chip.getWidth() - 1.0f, (float) chip.getHeight() - 1.0f);
            g.setColour (c.insetBackground);
            g.fillRoundedRectangle (box, 4.0f);
            g.setColour (c.border);
            g.drawRoundedRectangle (box, 4.0f, 1.0f);
            // Indexing tags by i is valid because chipLayout gives one chip per tag, in tag order,
            // for a prefix of the tags.
            drawLabel (g, chip.withTrimmedLeft (10).withTrimmedRight (10), selected->tags[(int) i], c.textSecondary,
                       juce::Justification::centred);
        }

        drawLabel (g, pb::createdLabel, "Created", c.textMuted);
        drawLabel (g, pb::createdValue, selected->created, c.textPrimary);
        drawLabel (g, pb::modifiedLabel, "Modified", c.textMuted);
        drawLabel (g, pb::modifiedValue, selected->modified, c.textPrimary);
    }

    for (size_t i = 0; i < pb::actionButtons.size(); ++i)
        drawButton (g, pb::actionButtons[i], pb::actionLabels[i], i == 0, isActionEnabled (pb::actionNames[i]),
                    smallFont());
}

void PresetSelector::BrowserPopup::paintPreview (juce::Graphics& g, bool hasSelection) const
{
    const auto& c = colours();
    const auto& m = presetSelectorMetrics();
    const auto p = m.previewBox;
    const auto box = p.toFloat().reduced (0.5f);

    g.setColour (m.previewFill);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (c.border);
    g.drawRoundedRectangle (box, 5.0f, 1.0f);

    // Inset 10 pixels at the sides and 17 at top and bottom; the top margin holds the "PLUGIN
    // PREVIEW" heading.
    const auto imageArea = juce::Rectangle<int> (p.getX() + 10, p.getY() + 17, p.getWidth() - 20, p.getHeight() - 34);
    const auto& image = owner.getPreviewImage();
    if (image.isValid())
    {
        {
            // The saved state restores the clip before the darkening overlay is drawn.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (imageArea);
            // fillDestination scales the image to cover the whole area; the clip cuts off what
            // spills over.
            g.drawImage (image, imageArea.toFloat(), juce::RectanglePlacement::fillDestination);
        }
        g.setColour (juce::Colours::black.withAlpha (0.2f));
        g.fillRoundedRectangle (imageArea.toFloat(), 3.5f);
    }
    else
    {
        // Without an image a placeholder grid and curve are drawn, the curve dimmed when no preset
        // is selected.
        const auto left = p.getX() + 12;
        const auto span = p.getWidth() - 24;
        const auto top = (float) imageArea.getY();
        const auto bottom = (float) imageArea.getBottom();

        g.setColour (m.previewLine);
        for (int k = 1; k <= 3; ++k)
        {
            // Three vertical lines at a quarter, half and three quarters of the span.
            const auto x = (float) (left + k * span / 4);
            g.drawLine (x, top, x, bottom, 1.0f);
        }
        const auto middle = (float) imageArea.getCentreY();
        g.drawLine ((float) left, middle, (float) (left + span), middle, 1.0f);

        juce::Path curve;
        curve.startNewSubPath ((float) left, middle + 10.0f);
        curve.lineTo ((float) left + 36.0f, middle + 8.0f);
        curve.lineTo ((float) left + 72.0f, middle + 2.0f);
        curve.lineTo ((float) left + 116.0f, middle + 14.0f);
        // The last point reaches the right end of the span, whatever the box's width.
        curve.lineTo ((float) (left + span), middle - 2.0f);
        g.setColour (m.previewCurve.withAlpha (hasSelection ? 0.95f : 0.35f));
        g.strokePath (curve, juce::PathStrokeType (1.5f));
    }

    g.setFont (smallFont());
    drawLabel (g, { imageArea.getX(), p.getY(), imageArea.getWidth(), 16 }, "PLUGIN PREVIEW", c.textMuted);
}

void PresetSelector::BrowserPopup::paintStatus (juce::Graphics& g, int visibleCount, const PresetRow* selected) const
{
    const auto& c = colours();
    const auto area = pb::statusLine().reduced (16, 0);

    g.setFont (smallFont());
    drawLabel (g, area, pb::statusText (visibleCount), c.textSecondary);
    // "Loaded" appears only when the selected row is also the current one.
    if (selected != nullptr && isCurrent (*selected))
        drawLabel (g, area, "Loaded", c.highlight, juce::Justification::centredRight);
}
} // namespace quenfold::vantel::controls
