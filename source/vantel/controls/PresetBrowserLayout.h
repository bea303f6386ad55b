#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

// Geometry and decisions of the preset browser that need no component: where things are in the
// fixed 1052 x 660 browser, what a point, key or menu result means, scrolling and the scroll thumb,
// action enabling and the texts derived from the list. The browser component paints and routes
// events with these.
namespace quenfold::vantel::controls::preset_browser
{
// Top bar.
inline const juce::Rectangle<int> searchField { 16, 20, 254, 34 };
inline const juce::Rectangle<int> searchBox { 26, 23, 234, 28 };
inline const juce::Rectangle<int> filterOptionsButton { 280, 20, 38, 34 };
inline const juce::Rectangle<int> categoryButton { 338, 20, 150, 34 };
inline const juce::Rectangle<int> authorButton { 504, 20, 146, 34 };
inline const juce::Rectangle<int> sortButton { 662, 20, 150, 34 };
inline const juce::Rectangle<int> closeButton { 1008, 20, 28, 34 };

// Collections column.
inline const juce::Rectangle<int> collectionsHeading { 16, 72, 208, 20 };
inline constexpr int numCollectionEntries = 5;

// Table.
inline constexpr int tableTop = 104; // first row; the headings sit above it
inline constexpr int tableBodyHeight = 514; // rows are laid out in this height
inline const juce::Rectangle<int> tableClickArea { 238, 104, 570, 514 };
inline const juce::Rectangle<int> tableRepaintArea { 238, 102, 570, 518 };
inline const juce::Rectangle<int> scrollTrack { 799, 108, 5, 506 };
inline constexpr int minimumThumbHeight = 36;

struct Column
{
    const char* heading;
    int x;
    int width;
};

inline constexpr std::array<Column, 4> textColumns {
    { { "PRESET NAME", 302, 188 }, { "CATEGORY", 500, 96 }, { "AUTHOR", 602, 98 }, { "MODE", 714, 80 } }
};
inline constexpr int starCellX = 256;
inline constexpr int starCellWidth = 28;

// Details column.
inline const juce::Rectangle<int> detailsName { 834, 96, 186, 30 };
inline const juce::Rectangle<int> detailsCategoryLine { 834, 126, 186, 24 };
inline const juce::Rectangle<int> authorLabel { 834, 240, 72, 24 };
inline const juce::Rectangle<int> authorValue { 906, 240, 114, 24 };
inline const juce::Rectangle<int> descriptionLabel { 834, 272, 186, 20 };
inline const juce::Rectangle<int> descriptionText { 834, 294, 186, 44 };
inline const juce::Rectangle<int> createdLabel { 834, 374, 72, 24 };
inline const juce::Rectangle<int> createdValue { 906, 374, 114, 24 };
inline const juce::Rectangle<int> modifiedLabel { 834, 398, 72, 24 };
inline const juce::Rectangle<int> modifiedValue { 906, 398, 114, 24 };
inline constexpr int chipsLeft = 834;
inline constexpr int chipsRight = 1020;
inline constexpr int chipTop = 346;
inline constexpr int chipHeight = 22;
inline constexpr int chipGap = 6;

// Action buttons, in drawing order.
inline constexpr int numActions = 7;
inline constexpr std::array<const char*, numActions> actionLabels { "LOAD",   "SAVE AS", "RENAME", "DUPL.",
                                                                    "DELETE", "IMPORT",  "EXPORT" };
inline constexpr std::array<const char*, numActions> actionNames { "LOAD",   "SAVE AS", "RENAME", "DUPLICATE",
                                                                   "DELETE", "IMPORT",  "EXPORT" };
inline const std::array<juce::Rectangle<int>, numActions> actionButtons { { { 834, 427, 186, 34 },
                                                                            { 834, 468, 186, 30 },
                                                                            { 834, 503, 186, 30 },
                                                                            { 834, 538, 90, 30 },
                                                                            { 930, 538, 90, 30 },
                                                                            { 834, 573, 90, 30 },
                                                                            { 930, 573, 90, 30 } } };

//==============================================================================
// Rows and scrolling. Every function takes the number of rows that pass the filters.

int rowHeight(); // the theme's browser row height, never below 1
int rowsPerPage(); // rows that fit the table body, at least 1
juce::Rectangle<int> statusLine();
juce::Rectangle<int> previewBox();

int maxScrollOffset (int visibleCount, int pageRows);
int clampScrollOffset (int offset, int visibleCount, int pageRows);

// The offset that brings list position `position` into view with the least movement; a position
// outside the list only clamps the offset.
int offsetShowing (int offset, int position, int visibleCount, int pageRows);

struct ScrollThumb
{
    bool shown = false; // only when the rows outnumber a page
    int y = 0;
    int height = 0;
};

ScrollThumb scrollThumb (int visibleCount, int pageRows, int offset);

// Index on the page of the drawn row under a point, -1 elsewhere. Points below the last drawn row,
// past the end of the list and on a shown scroll bar name no row.
int pageRowAt (juce::Point<int> point, int visibleCount, int pageRows, int offset);

//==============================================================================
// Keys.

enum class KeyCommand
{
    none,
    close,
    up,
    down,
    pageUp,
    pageDown,
    load
};

// Only unmodified keys count: Shift, Ctrl or Alt held makes every key `none`.
KeyCommand keyCommandFor (const juce::KeyPress& key);

// How far a movement command moves the selection; 0 for the others.
int selectionDelta (KeyCommand command, int pageRows);

// The visible id the selection moves to, starting from the selected id's position (the top when it
// is not visible); -1 for an empty list.
int idAfterMove (const std::vector<int>& visibleIds, int selectedId, int delta);

//==============================================================================
// Buttons and hit tests.

enum class TopBarButton
{
    none,
    search,
    filterOptions,
    category,
    author,
    sort,
    close
};

TopBarButton topBarButtonAt (juce::Point<int> point);

juce::Rectangle<int> collectionEntry (int entry); // the click area
const char* collectionLabel (int entry); // empty outside 0 to 4
int collectionForEntry (int entry); // entry -> collection id; 0 outside 0 to 4
int collectionEntryAt (juce::Point<int> point); // -1 outside every entry

// The action name of the button under a point, empty elsewhere.
juce::String actionAt (juce::Point<int> point);

// `hasSelectedRow` is whether the owner finds a selected row; `selectedSource` is that row's source.
bool isActionEnabled (const juce::String& action, bool hasSelectedRow, int selectedSource);

//==============================================================================
// Filters, menus and texts.

// A filter is off when its text, trimmed, is empty or "All" in any case.
bool filterIsOn (const juce::String& filter);

// "Category: " / "Author: " button texts: the filter, or "All" when it is off.
juce::String filterButtonText (const juce::String& prefix, const juce::String& filter);

// The values a category or author menu offers, from that field of every listed row in row order:
// trimmed, empty ones skipped, one per case-folded text (the first spelling wins), sorted ignoring
// case.
juce::StringArray menuValues (const juce::StringArray& fieldInRowOrder);

inline constexpr int allItemId = 1;
inline constexpr int firstValueItemId = 100;

// What a category or author menu result sets the filter to: an empty text for "All", the chosen
// value, or nothing for a dismissed menu or an unknown id.
std::optional<juce::String> filterForMenuResult (int result, const juce::StringArray& values);

// What a result of the filter-options menu does.
struct FilterOptionsChoice
{
    bool clearSearch = false;
    bool clearCategory = false;
    bool clearAuthor = false;
    std::optional<bool> sortDescending;
};

FilterOptionsChoice filterOptionsChoice (int result);

juce::String statusText (int visibleCount);

// Chip rectangles of the tags that fit between the details column's edges, in tag order; drawing
// stops at the first tag that does not fit.
int chipWidth (const juce::String& tag);
std::vector<juce::Rectangle<int>> chipLayout (const juce::StringArray& tags);

} // namespace quenfold::vantel::controls::preset_browser
