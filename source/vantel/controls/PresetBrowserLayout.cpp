/*
 * Answers the preset browser's geometry and input questions as free functions over the header's
 * fixed rectangles and the theme's row height: row paging, scroll limits and thumb, hit tests, key
 * mapping, action enabling, and filter and chip texts. Nothing here keeps state; the caller passes
 * the visible row count, page size and scroll offset on every call. All clamping goes through
 * maxScrollOffset, so the scroll, thumb and hit-test functions agree on the last valid offset.
 */
#include "vantel/controls/PresetBrowserLayout.h"

#include "vantel/Theme.h"

namespace quenfold::vantel::controls::preset_browser
{
int rowHeight()
{
    // Clamped to 1 so that rowsPerPage and pageRowAt never divide by zero, even when the theme
    // gives a row height of 0.
    return juce::jmax (1, presetSelectorMetrics().browserRowHeight);
}

int rowsPerPage()
{
    // Integer division drops a row that fits only partly: with a 30-pixel row, 514 / 30 = 17 rows.
    return juce::jmax (1, tableBodyHeight / rowHeight());
}

juce::Rectangle<int> statusLine()
{
    return presetSelectorMetrics().statusBar;
}

juce::Rectangle<int> previewBox()
{
    return presetSelectorMetrics().previewBox;
}

int maxScrollOffset (int visibleCount, int pageRows)
{
    // For example, 40 rows with 17 per page give 23. A list no longer than a page gives 0 and
    // cannot scroll.
    return juce::jmax (0, visibleCount - pageRows);
}

int clampScrollOffset (int offset, int visibleCount, int pageRows)
{
    // jlimit takes (lowest, highest, value), so a negative offset becomes 0 and a too-large one
    // becomes the maximum.
    return juce::jlimit (0, maxScrollOffset (visibleCount, pageRows), offset);
}

int offsetShowing (int offset, int position, int visibleCount, int pageRows)
{
    if (position < 0 || position >= visibleCount)
        return clampScrollOffset (offset, visibleCount, pageRows);
    // A position above the page becomes the first row of the page.
    if (position < offset)
        return clampScrollOffset (position, visibleCount, pageRows);
    // A position below the page becomes the last row. With offset 10, 17 rows per page and
    // position 30 (the page ends at 26), the result is 30 - 17 + 1 = 14.
    if (position >= offset + pageRows)
        return clampScrollOffset (position - pageRows + 1, visibleCount, pageRows);
    return clampScrollOffset (offset, visibleCount, pageRows);
}

ScrollThumb scrollThumb (int visibleCount, int pageRows, int offset)
{
    // No thumb when everything fits on one page; the second test also covers a zero or negative
    // count.
    if (visibleCount <= pageRows || visibleCount <= 0)
        return {};

    const auto trackHeight = scrollTrack.getHeight();
    // The thumb is as tall as the page's share of the list, at least minimumThumbHeight and at
    // most the track. With 17 of 40 rows on the 506-pixel track: 17 * 506 / 40 = 215.
    const auto height = juce::jlimit (minimumThumbHeight, trackHeight, pageRows * trackHeight / visibleCount);
    const auto travel = juce::jmax (0, trackHeight - height);
    // The thumb moves linearly across the free travel. Continuing the example: travel is 506 - 215
    // = 291, so at offset 23 of 23 y = 108 + 291 = 399, and the thumb's bottom 399 + 215 = 614
    // meets the track's bottom.
    const auto y = scrollTrack.getY() + travel * offset / juce::jmax (1, visibleCount - pageRows);
    return { true, y, height };
}

int pageRowAt (juce::Point<int> point, int visibleCount, int pageRows, int offset)
{
    if (! tableClickArea.contains (point))
        return -1;

    // The bar sits over the rows' right end; a click on it is not meant for a row.
    if (scrollThumb (visibleCount, pageRows, offset).shown && scrollTrack.contains (point))
        return -1;

    // With a 30-pixel row, y = 170 gives (170 - 104) / 30 = 2. tableClickArea starts at tableTop,
    // so the numerator cannot be negative here.
    const auto row = (point.y - tableTop) / rowHeight();
    // The last test only matters when a negative offset is passed in.
    if (row >= pageRows || offset + row >= visibleCount || offset + row < 0)
        return -1;
    return row;
}

KeyCommand keyCommandFor (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return KeyCommand::none;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
        return KeyCommand::close;
    if (code == juce::KeyPress::upKey)
        return KeyCommand::up;
    if (code == juce::KeyPress::downKey)
        return KeyCommand::down;
    if (code == juce::KeyPress::pageUpKey)
        return KeyCommand::pageUp;
    if (code == juce::KeyPress::pageDownKey)
        return KeyCommand::pageDown;
    if (code == juce::KeyPress::returnKey)
        return KeyCommand::load;
    return KeyCommand::none;
}

int selectionDelta (KeyCommand command, int pageRows)
{
    switch (command)
    {
        case KeyCommand::up:
            return -1;
        case KeyCommand::down:
            return 1;
        case KeyCommand::pageUp:
            return -pageRows;
        case KeyCommand::pageDown:
            return pageRows;
        case KeyCommand::none:
        case KeyCommand::close:
        case KeyCommand::load:
            break;
    }
    return 0;
}

int idAfterMove (const std::vector<int>& visibleIds, int selectedId, int delta)
{
    if (visibleIds.empty())
        return -1;

    const auto found = std::find (visibleIds.begin(), visibleIds.end(), selectedId);
    // An id that is not in the list starts from index 0, so "down" with nothing selected picks the
    // second visible id and "up" picks the first.
    const auto start = found == visibleIds.end() ? 0 : static_cast<int> (found - visibleIds.begin());
    const auto last = static_cast<int> (visibleIds.size()) - 1;
    // Widened so that a huge delta cannot overflow.
    const auto target = juce::jlimit<juce::int64> (0, last, static_cast<juce::int64> (start) + delta);
    return visibleIds[static_cast<size_t> (target)];
}

TopBarButton topBarButtonAt (juce::Point<int> point)
{
    // The top-bar rectangles do not overlap; a point in a gap between buttons gives none.
    if (closeButton.contains (point))
        return TopBarButton::close;
    if (searchField.contains (point))
        return TopBarButton::search;
    if (filterOptionsButton.contains (point))
        return TopBarButton::filterOptions;
    if (categoryButton.contains (point))
        return TopBarButton::category;
    if (authorButton.contains (point))
        return TopBarButton::author;
    if (sortButton.contains (point))
        return TopBarButton::sort;
    return TopBarButton::none;
}

juce::Rectangle<int> collectionEntry (int entry)
{
    // Entries are 34 pixels tall on a 40-pixel step, which leaves 6-pixel gaps that hit no entry.
    // Entry 0 spans y 92 to 126.
    return { 16, 92 + 40 * entry, 208, 34 };
}

const char* collectionLabel (int entry)
{
    static constexpr std::array<const char*, numCollectionEntries> labels { "All Presets", "Factory", "User",
                                                                            "Favorites", "Recent" };
    return entry >= 0 && entry < numCollectionEntries ? labels[static_cast<size_t> (entry)] : "";
}

int collectionForEntry (int entry)
{
    // The entry order is not the id order: entries 3 and 4 (Favorites, Recent) map to ids 4 and 3.
    // An index out of range falls back to 0, the id of "All Presets".
    static constexpr std::array<int, numCollectionEntries> collections { 0, 1, 2, 4, 3 };
    return entry >= 0 && entry < numCollectionEntries ? collections[static_cast<size_t> (entry)] : 0;
}

int collectionEntryAt (juce::Point<int> point)
{
    for (int entry = 0; entry < numCollectionEntries; ++entry)
        if (collectionEntry (entry).contains (point))
            return entry;
    return -1;
}

juce::String actionAt (juce::Point<int> point)
{
    // actionButtons and actionNames share indices, so the result is the full name ("DUPLICATE"),
    // not the drawn label ("DUPL.").
    for (size_t i = 0; i < actionButtons.size(); ++i)
        if (actionButtons[i].contains (point))
            return actionNames[i];
    return {};
}

bool isActionEnabled (const juce::String& action, bool hasSelectedRow, int selectedSource)
{
    // Load and duplicate need only a selection; rename, delete and export also need the selected
    // row's source to be 2. Any text not listed is disabled, including the empty one that actionAt
    // returns away from a button.
    if (action == "LOAD" || action == "DUPLICATE")
        return hasSelectedRow;
    if (action == "RENAME" || action == "DELETE" || action == "EXPORT")
        return hasSelectedRow && selectedSource == 2;
    return action == "SAVE" || action == "SAVE AS" || action == "IMPORT";
}

bool filterIsOn (const juce::String& filter)
{
    const auto trimmed = filter.trim();
    // " all " and "ALL" both count as off.
    return trimmed.isNotEmpty() && ! trimmed.equalsIgnoreCase ("All");
}

juce::String filterButtonText (const juce::String& prefix, const juce::String& filter)
{
    // An on filter is shown trimmed; an off one always reads "All", so a filter of " all " shows
    // "Category: All".
    return prefix + (filterIsOn (filter) ? filter.trim() : juce::String ("All"));
}

juce::StringArray menuValues (const juce::StringArray& fieldInRowOrder)
{
    juce::StringArray values;
    for (const auto& field : fieldInRowOrder)
    {
        const auto value = field.trim();
        // contains (value, true) compares ignoring case, so "Pad" followed by "pad" keeps only
        // "Pad".
        if (value.isNotEmpty() && ! values.contains (value, true))
            values.add (value);
    }
    // sort (true) ignores case when ordering.
    values.sort (true);
    return values;
}

std::optional<juce::String> filterForMenuResult (int result, const juce::StringArray& values)
{
    // "All" gives an empty text, which filterIsOn treats as off.
    if (result == allItemId)
        return juce::String();
    const auto index = result - firstValueItemId;
    // Value ids count from firstValueItemId: 102 picks values[2]. A dismissed menu (0), ids 2 to
    // 99 and ids past the list give nullopt.
    if (result >= firstValueItemId && index < values.size())
        return values[index];
    return std::nullopt;
}

FilterOptionsChoice filterOptionsChoice (int result)
{
    FilterOptionsChoice choice;
    // The ids are those of the filter-options menu built in the popup: 4 clears all three filters,
    // 5 and 6 set the sort order, and any other result leaves sortDescending empty so the sort
    // stays as it is.
    choice.clearSearch = result == 1 || result == 4;
    choice.clearCategory = result == 2 || result == 4;
    choice.clearAuthor = result == 3 || result == 4;
    if (result == 5)
        choice.sortDescending = false;
    else if (result == 6)
        choice.sortDescending = true;
    return choice;
}

juce::String statusText (int visibleCount)
{
    return juce::String (visibleCount) + " presets";
}

int chipWidth (const juce::String& tag)
{
    // 7 pixels per character plus 18 of padding, kept between 42 and 92: "Pad" gives 39 and
    // becomes 42, "Ambient" gives 67, and a 12-character tag gives 102 and becomes 92.
    return juce::jlimit (42, 92, 7 * tag.length() + 18);
}

std::vector<juce::Rectangle<int>> chipLayout (const juce::StringArray& tags)
{
    std::vector<juce::Rectangle<int>> chips;
    auto x = chipsLeft;
    for (const auto& tag : tags)
    {
        const auto width = chipWidth (tag);
        // The loop stops instead of skipping, so a short tag after one that does not fit is
        // dropped too. The usable width is 1020 - 834 = 186 pixels.
        if (x + width > chipsRight)
            break;
        chips.emplace_back (x, chipTop, width, chipHeight);
        x += width + chipGap;
    }
    return chips;
}
} // namespace quenfold::vantel::controls::preset_browser
