/*
 * Tests the pure helpers behind the preset browser: fixed rectangles, scroll arithmetic, row and
 * button hit testing, key commands, selection moves, action enabling, menu contents and tag chip
 * placement. Every helper is a free function of plain numbers, points or strings. Each test lists
 * inputs with their expected outputs and loops over them, using SCOPED_TRACE to name the failing
 * case. The numbers tie together: 34 px rows start at y 104 and fifteen of them end at 614. The
 * status line starts below at 618 and covers the table's x range of 238 to 807.
 */
#include <gtest/gtest.h>

#include "vantel/controls/PresetBrowserLayout.h"

#include <limits>

namespace pb = quenfold::vantel::controls::preset_browser;

namespace
{
TEST (PresetBrowserLayout, PageHoldsFifteenRowsOfThirtyFour)
{
    EXPECT_EQ (pb::rowHeight(), 34);
    EXPECT_EQ (pb::rowsPerPage(), 15);
    EXPECT_EQ (pb::statusLine(), juce::Rectangle<int> (238, 618, 570, 28));
    EXPECT_EQ (pb::previewBox(), juce::Rectangle<int> (834, 154, 186, 74));
}

TEST (PresetBrowserLayout, ScrollOffsetLimits)
{
    struct Case
    {
        int count, offset, expectedMax, expectedClamped;
    };
    // maxScrollOffset is the row count minus the 15 visible rows, never below 0: 40 rows give 25,
    // and 15 or fewer give 0. clampScrollOffset keeps an offset between 0 and that maximum, so -2
    // becomes 0 and 99 becomes 25.
    const Case cases[] = {
        { 0, 5, 0, 0 }, { 15, 3, 0, 0 }, { 16, 3, 1, 1 }, { 40, -2, 25, 0 }, { 40, 12, 25, 12 }, { 40, 99, 25, 25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.count) + " rows at " + juce::String (c.offset));
        EXPECT_EQ (pb::maxScrollOffset (c.count, 15), c.expectedMax);
        EXPECT_EQ (pb::clampScrollOffset (c.offset, c.count, 15), c.expectedClamped);
    }
}

TEST (PresetBrowserLayout, OffsetShowingMovesLeastToBringARowIntoView)
{
    struct Case
    {
        int offset, position, count, expected;
    };
    // offsetShowing scrolls only as far as needed. A row above the page becomes the first row, a
    // row below becomes the last (position - 14), and a visible row keeps the offset. The result
    // is then clamped, so row 39 of 40 gives 25. Positions outside the list only clamp the current
    // offset, turning 30 into 25.
    const Case cases[] = {
        { 0, 0, 40, 0 }, // already at the top
        { 10, 3, 40, 3 }, // above the page: it becomes the first row
        { 0, 14, 40, 0 }, // last row of the page stays
        { 0, 15, 40, 1 }, // one below: scroll by one
        { 0, 39, 40, 25 }, // last row of the list
        { 5, 10, 40, 5 }, // inside the page: unchanged
        { 30, -1, 40, 25 }, // not in the list: clamped only
        { 30, 40, 40, 25 }, // past the list: clamped only
        { 7, 2, 10, 0 }, // short list: nothing to scroll
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.offset) + " / " + juce::String (c.position) + " / " + juce::String (c.count));
        EXPECT_EQ (pb::offsetShowing (c.offset, c.position, c.count, 15), c.expected);
    }
}

TEST (PresetBrowserLayout, ScrollThumbGeometry)
{
    struct Case
    {
        int count, offset;
        bool shown;
        int y, height;
    };
    // The track starts at y 108 and is 506 high. The thumb height is 15 x 506 / count, truncated
    // and never below 36. Its y is 108 plus the free travel (506 - height) scaled by offset /
    // maxOffset. For 100 rows the height is 75 (75.9 truncated), and at offset 85 the y is 108 +
    // 431 = 539, ending at the track bottom of 614. For 1000 rows at offset 492, the y is 108 +
    // 470 x 492 / 985 = 108 + 234 = 342.
    const Case cases[] = {
        { 15, 0, false, 0, 0 },       { 0, 0, false, 0, 0 },     { 16, 0, true, 108, 474 }, // 15 x 506 / 16
        { 16, 1, true, 140, 474 }, // 108 + 32 x 1 / 1
        { 30, 15, true, 361, 253 },   { 100, 0, true, 108, 75 }, { 100, 85, true, 539, 75 }, // bottom of the track
        { 1000, 985, true, 578, 36 }, // never thinner than 36
        { 1000, 492, true, 342, 36 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.count) + " rows at " + juce::String (c.offset));
        const auto thumb = pb::scrollThumb (c.count, 15, c.offset);
        EXPECT_EQ (thumb.shown, c.shown);
        if (c.shown)
        {
            EXPECT_EQ (thumb.y, c.y);
            EXPECT_EQ (thumb.height, c.height);
            EXPECT_LE (thumb.y + thumb.height, pb::scrollTrack.getBottom());
        }
    }
}

TEST (PresetBrowserLayout, ClicksNameOnlyDrawnRows)
{
    struct Case
    {
        const char* what;
        juce::Point<int> point;
        int count, offset, expected;
    };
    // pageRowAt returns a page row from 0 to 14, not a list index, and returns -1 elsewhere. Row
    // 15 would start at 104 + 15 x 34 = 614, so y 614 to 617 hit nothing. With 2 rows, y 200 is
    // page row 2 and gives -1. With 20 rows at offset 5, page row 14 is list row 19 and counts.
    // With 40 rows, x 800 lies on the scroll bar and gives -1. With 10 rows there is no bar, so
    // the same point is row 5.
    const Case cases[] = {
        { "first row", { 300, 104 }, 40, 0, 0 },
        { "last pixel of the first row", { 300, 137 }, 40, 0, 0 },
        { "second row", { 300, 138 }, 40, 0, 1 },
        { "last drawn row", { 300, 613 }, 40, 0, 14 },
        { "below the last drawn row", { 300, 614 }, 40, 0, -1 },
        { "bottom edge of the click area", { 300, 617 }, 40, 10, -1 },
        { "under the table", { 300, 618 }, 40, 0, -1 },
        { "above the table", { 300, 103 }, 40, 0, -1 },
        { "left of the table", { 237, 120 }, 40, 0, -1 },
        { "right edge", { 807, 120 }, 40, 0, 0 },
        { "right of the table", { 808, 120 }, 40, 0, -1 },
        { "past the end of a short list", { 300, 200 }, 2, 0, -1 },
        { "row of a short list", { 300, 160 }, 2, 0, 1 },
        { "past the end when scrolled", { 300, 613 }, 20, 5, 14 },
        { "on the scroll track", { 800, 300 }, 40, 0, -1 },
        { "beside the scroll track", { 805, 300 }, 40, 0, 5 },
        { "where the track would be without a bar", { 800, 300 }, 10, 0, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (pb::pageRowAt (c.point, c.count, 15, c.offset), c.expected);
    }
}

TEST (PresetBrowserLayout, KeysWithoutModifiersOnly)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    using KC = pb::KeyCommand;
    struct Case
    {
        int key;
        int mods;
        KC expected;
    };
    // Only unmodified presses map to commands: shift, ctrl or alt turn each listed key into none,
    // and so do unlisted keys such as Home or a letter.
    const Case cases[] = {
        { KeyPress::escapeKey, 0, KC::close },
        { KeyPress::upKey, 0, KC::up },
        { KeyPress::downKey, 0, KC::down },
        { KeyPress::pageUpKey, 0, KC::pageUp },
        { KeyPress::pageDownKey, 0, KC::pageDown },
        { KeyPress::returnKey, 0, KC::load },
        { KeyPress::downKey, ModifierKeys::shiftModifier, KC::none },
        { KeyPress::returnKey, ModifierKeys::ctrlModifier, KC::none },
        { KeyPress::escapeKey, ModifierKeys::altModifier, KC::none },
        { KeyPress::homeKey, 0, KC::none },
        { 'a', 0, KC::none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (KeyPress (c.key, ModifierKeys (c.mods), 0).getTextDescription());
        EXPECT_EQ (pb::keyCommandFor (KeyPress (c.key, ModifierKeys (c.mods), 0)), c.expected);
    }

    // Page commands move by the rows-per-page argument, the arrow keys move by one, and other
    // commands do not move at all.
    EXPECT_EQ (pb::selectionDelta (KC::up, 15), -1);
    EXPECT_EQ (pb::selectionDelta (KC::down, 15), 1);
    EXPECT_EQ (pb::selectionDelta (KC::pageUp, 15), -15);
    EXPECT_EQ (pb::selectionDelta (KC::pageDown, 15), 15);
    EXPECT_EQ (pb::selectionDelta (KC::load, 15), 0);
}

TEST (PresetBrowserLayout, MovingTheSelection)
{
    const std::vector<int> ids { 7, 3, 9, 1, 4 };
    struct Case
    {
        const char* what;
        int selected, delta, expected;
    };
    // idAfterMove finds the selected id and returns the id delta positions away, clamped to the
    // first and last entries. An id missing from the list counts as position 0, so down gives the
    // second id (3) and up clamps to the first (7). Deltas of INT_MAX or INT_MIN must clamp rather
    // than overflow the position sum.
    const Case cases[] = {
        { "down", 3, 1, 9 },
        { "up", 9, -1, 3 },
        { "up at the top stays", 7, -1, 7 },
        { "down at the bottom stays", 4, 1, 4 },
        { "page down clamps to the last", 3, 15, 4 },
        { "page up clamps to the first", 1, -15, 7 },
        { "down without a visible selection takes the second", -1, 1, 3 },
        { "up without a visible selection takes the first", 42, -1, 7 },
        { "a huge step does not overflow", 7, std::numeric_limits<int>::max(), 4 },
        { "a huge step back does not overflow", 4, std::numeric_limits<int>::min(), 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (pb::idAfterMove (ids, c.selected, c.delta), c.expected);
    }
    // An empty list has no id to return, so the result is -1.
    EXPECT_EQ (pb::idAfterMove ({}, 3, 1), -1);
}

TEST (PresetBrowserLayout, ActionEnablingForFactoryUserAndNoSelection)
{
    struct Case
    {
        const char* action;
        bool factory, user, none;
    };
    // The three columns give the expected result with a source 1 (factory) row selected, a source
    // 2 (user) row selected, and no selection. Labels must match exactly, so lowercase,
    // abbreviated or empty names are never enabled. SAVE, SAVE AS and IMPORT need no selection,
    // while RENAME, DELETE and EXPORT need a user row.
    const Case cases[] = {
        { "LOAD", true, true, false },    { "DUPLICATE", true, true, false }, { "RENAME", false, true, false },
        { "DELETE", false, true, false }, { "EXPORT", false, true, false },   { "SAVE", true, true, true },
        { "SAVE AS", true, true, true },  { "IMPORT", true, true, true },     { "DUPL.", false, false, false },
        { "load", false, false, false },  { "", false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        EXPECT_EQ (pb::isActionEnabled (c.action, true, 1), c.factory);
        EXPECT_EQ (pb::isActionEnabled (c.action, true, 2), c.user);
        EXPECT_EQ (pb::isActionEnabled (c.action, false, 2), c.none);
    }
    // A row of neither source counts like a factory row.
    EXPECT_FALSE (pb::isActionEnabled ("DELETE", true, 0));
    EXPECT_TRUE (pb::isActionEnabled ("LOAD", true, 0));
}

TEST (PresetBrowserLayout, HitTestsOfButtonsEntriesAndActions)
{
    using TB = pb::TopBarButton;
    // The search button spans x 16 to 269 down to y 53. x 270 is a gap before the filter-options
    // button, and the close button at x 1020 ends above y 54.
    EXPECT_EQ (pb::topBarButtonAt ({ 16, 20 }), TB::search);
    EXPECT_EQ (pb::topBarButtonAt ({ 269, 53 }), TB::search);
    EXPECT_EQ (pb::topBarButtonAt ({ 270, 30 }), TB::none);
    EXPECT_EQ (pb::topBarButtonAt ({ 290, 30 }), TB::filterOptions);
    EXPECT_EQ (pb::topBarButtonAt ({ 400, 30 }), TB::category);
    EXPECT_EQ (pb::topBarButtonAt ({ 600, 30 }), TB::author);
    EXPECT_EQ (pb::topBarButtonAt ({ 700, 30 }), TB::sort);
    EXPECT_EQ (pb::topBarButtonAt ({ 1020, 30 }), TB::close);
    EXPECT_EQ (pb::topBarButtonAt ({ 1020, 54 }), TB::none);

    struct EntryCase
    {
        int entry;
        const char* label;
        int collection;
        int probeY;
    };
    // Entries map to collections in order except the last two, which swap: Favorites gives 4 and
    // Recent gives 3. probeY is a point inside each entry's hit area.
    const EntryCase entries[] = {
        { 0, "All Presets", 0, 92 }, { 1, "Factory", 1, 140 }, { 2, "User", 2, 172 },
        { 3, "Favorites", 4, 220 },  { 4, "Recent", 3, 265 },
    };
    for (const auto& e : entries)
    {
        SCOPED_TRACE (e.label);
        EXPECT_STREQ (pb::collectionLabel (e.entry), e.label);
        EXPECT_EQ (pb::collectionForEntry (e.entry), e.collection);
        EXPECT_EQ (pb::collectionEntryAt ({ 100, e.probeY }), e.entry);
    }
    // Entries out of range fall back to collection 0.
    EXPECT_EQ (pb::collectionForEntry (5), 0);
    EXPECT_EQ (pb::collectionForEntry (-1), 0);
    EXPECT_EQ (pb::collectionEntryAt ({ 100, 127 }), -1); // gap between entries
    EXPECT_EQ (pb::collectionEntryAt ({ 100, 292 }), -1); // below the last

    // LOAD, SAVE AS and RENAME are stacked at y 430, 470 and 510. DUPLICATE and DELETE share the y
    // 550 line on either side of a gap at x 927. Points in gaps return an empty string rather than
    // the nearest action.
    EXPECT_EQ (pb::actionAt ({ 900, 430 }), "LOAD");
    EXPECT_EQ (pb::actionAt ({ 900, 470 }), "SAVE AS");
    EXPECT_EQ (pb::actionAt ({ 900, 510 }), "RENAME");
    EXPECT_EQ (pb::actionAt ({ 850, 550 }), "DUPLICATE");
    EXPECT_EQ (pb::actionAt ({ 950, 550 }), "DELETE");
    EXPECT_EQ (pb::actionAt ({ 850, 580 }), "IMPORT");
    EXPECT_EQ (pb::actionAt ({ 1000, 600 }), "EXPORT");
    EXPECT_EQ (pb::actionAt ({ 927, 550 }), ""); // between DUPL. and DELETE
    EXPECT_EQ (pb::actionAt ({ 900, 463 }), ""); // between LOAD and SAVE AS
}

TEST (PresetBrowserLayout, MenuValuesAreCaseFoldedAndSorted)
{
    struct Case
    {
        const char* what;
        juce::StringArray fields;
        juce::StringArray expected;
    };
    // menuValues trims each field and drops blanks. It treats values that are equal ignoring case
    // as one value and keeps the first trimmed spelling, then sorts ignoring case: "  mix", "MIX"
    // and "Mix" collapse to "mix".
    const Case cases[] = {
        { "duplicates by case and spaces",
          { "Drums", "drums ", "Bass", "Uncategorized" },
          { "Bass", "Drums", "Uncategorized" } },
        { "first spelling wins", { "  mix", "MIX", "Mix" }, { "mix" } },
        { "empty texts skipped", { "", "  ", "Keys" }, { "Keys" } },
        { "sorted ignoring case", { "beta", "Alpha", "gamma", "Delta" }, { "Alpha", "beta", "Delta", "gamma" } },
        { "nothing", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (pb::menuValues (c.fields), c.expected);
    }
}

TEST (PresetBrowserLayout, MenuResults)
{
    const juce::StringArray values { "Bass", "Drums", "Uncategorized" };
    // Result 1 clears the filter and maps to an empty string, and results from 100 upward pick
    // values[result - 100]. Any other result, including 0 and indices past the list, gives no
    // value.
    EXPECT_EQ (pb::filterForMenuResult (1, values), juce::String());
    EXPECT_EQ (pb::filterForMenuResult (100, values), juce::String ("Bass"));
    EXPECT_EQ (pb::filterForMenuResult (102, values), juce::String ("Uncategorized"));
    EXPECT_FALSE (pb::filterForMenuResult (103, values).has_value());
    EXPECT_FALSE (pb::filterForMenuResult (0, values).has_value());
    EXPECT_FALSE (pb::filterForMenuResult (99, values).has_value());
    EXPECT_FALSE (pb::filterForMenuResult (2, values).has_value());

    struct Case
    {
        int result;
        bool search, category, author;
        int sort; // -1 unchanged, 0 ascending, 1 descending
    };
    // Results 1 to 3 clear search, category or author, 4 clears all three, and 5 and 6 set the
    // sort to ascending or descending. Any other result changes nothing.
    const Case cases[] = {
        { 0, false, false, false, -1 }, { 1, true, false, false, -1 },  { 2, false, true, false, -1 },
        { 3, false, false, true, -1 },  { 4, true, true, true, -1 },    { 5, false, false, false, 0 },
        { 6, false, false, false, 1 },  { 7, false, false, false, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        const auto choice = pb::filterOptionsChoice (c.result);
        EXPECT_EQ (choice.clearSearch, c.search);
        EXPECT_EQ (choice.clearCategory, c.category);
        EXPECT_EQ (choice.clearAuthor, c.author);
        EXPECT_EQ (choice.sortDescending.has_value() ? (*choice.sortDescending ? 1 : 0) : -1, c.sort);
    }
}

TEST (PresetBrowserLayout, FilterTextsAndStatus)
{
    // After trimming, a filter is off when its text is blank or reads "all" in any case. Such
    // filters show as "All" after the button's prefix.
    EXPECT_FALSE (pb::filterIsOn (""));
    EXPECT_FALSE (pb::filterIsOn ("  "));
    EXPECT_FALSE (pb::filterIsOn ("aLL"));
    EXPECT_FALSE (pb::filterIsOn (" All "));
    EXPECT_TRUE (pb::filterIsOn ("Drums"));
    EXPECT_EQ (pb::filterButtonText ("Category: ", ""), "Category: All");
    EXPECT_EQ (pb::filterButtonText ("Category: ", "all"), "Category: All");
    EXPECT_EQ (pb::filterButtonText ("Author: ", "Quenfold"), "Author: Quenfold");

    // There is no singular form, so 1 gives "1 presets".
    EXPECT_EQ (pb::statusText (0), "0 presets");
    EXPECT_EQ (pb::statusText (1), "1 presets");
    EXPECT_EQ (pb::statusText (61), "61 presets");
}

TEST (PresetBrowserLayout, TagChips)
{
    // Chip widths have a floor of 42 and a cap of 92: 10 characters give 88, and 20 characters
    // reach the cap.
    EXPECT_EQ (pb::chipWidth ("abc"), 42);
    EXPECT_EQ (pb::chipWidth ("a"), 42);
    EXPECT_EQ (pb::chipWidth ("abcdefghij"), 88);
    EXPECT_EQ (pb::chipWidth ("abcdefghijklmnopqrst"), 92);

    // 42 + 6 + 88 + 6 = 142 from 834: a 42 fits to 1018, a second 42 would end at 1066.
    const auto chips = pb::chipLayout ({ "abc", "abcdefghij", "xyz", "pqr" });
    ASSERT_EQ (chips.size(), 3u);
    // Chips start at x 834, the preview box's left edge, at y 346 and 22 high, with a 6 px gap
    // after each chip.
    EXPECT_EQ (chips[0], juce::Rectangle<int> (834, 346, 42, 22));
    EXPECT_EQ (chips[1], juce::Rectangle<int> (882, 346, 88, 22));
    EXPECT_EQ (chips[2], juce::Rectangle<int> (976, 346, 42, 22));

    // A chip that does not fit stops the row, even when a later, shorter one would.
    const auto stopped = pb::chipLayout ({ "abcdefghijklmnopqrst", "abcdefghijklmnopqrst", "a" });
    ASSERT_EQ (stopped.size(), 1u);
    // An empty tag list lays out no chips.
    EXPECT_TRUE (pb::chipLayout ({}).empty());
}
} // namespace
