/*
 * Tests the preset browser popup that a PresetSelector opens in a design-sized window. Covered are
 * its placement, row clicks and pointer cursor, loading by double-click and keys, wheel scrolling,
 * the category and filter-option menus, action buttons that depend on the row's source, deferred
 * closing and pixel checks on rendered images. BrowserRig builds the window and the selector,
 * wires every callback into counters and lists, hands in rows and opens the browser. Each test
 * then drives the browser with mouse, key and menu calls and reads the outcome back through the
 * selector and the recorded loads, actions and open/close counts. Many closes are posted as
 * messages, so tests run the message loop before they check the close count or that the browser
 * component is gone.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/PointerEvents.h"
#include "vantel/Theme.h"
#include "vantel/controls/PresetBrowserLayout.h"
#include "vantel/controls/PresetBrowserPopup.h"

#include <memory>

namespace ts = quenfold::testsupport;
using quenfold::vantel::colours;
using quenfold::vantel::controls::PresetRow;
using quenfold::vantel::controls::PresetSelector;
using quenfold::vantel::testing::mouseEventAt;
using Browser = PresetSelector::BrowserPopup;

namespace
{
// Only id, name, source and the optional text fields vary. The description is fixed and the mode
// follows the source: "Stereo" for source 1, "M/S" for any other.
PresetRow makeRow (int id, juce::String name, int source, juce::String category = "Bus",
                   juce::String author = "Quenfold", juce::StringArray tags = {})
{
    PresetRow row;
    row.id = id;
    row.name = std::move (name);
    row.source = source;
    row.category = std::move (category);
    row.author = std::move (author);
    row.mode = source == 1 ? "Stereo" : "M/S";
    row.description = "A preset for tests.";
    row.tags = std::move (tags);
    // The date strings end in digits taken from the id: 1 + id % 9 for created and id % 10 for
    // modified, so id 12 ends in 4 and 2.
    row.created = "2026-01-0" + juce::String (1 + id % 9);
    row.modified = "2026-02-1" + juce::String (id % 10);
    return row;
}

// Twenty rows: factory and user, favourites, a recent one, several categories and authors.
std::vector<PresetRow> twentyRows()
{
    // The names are already in A to Z order, so in the unfiltered ascending list each row's
    // position equals its id. The tests rely on this, for example when row 6 on the page selects
    // id 6.
    const char* names[] = { "Acoustic Guitar", "Bass DI",     "Bright Vocal", "Drum Bus",    "Gentle Glue",
                            "Kick Punch",      "Lead Vocal",  "Mix Bus",      "Overheads",   "Piano Air",
                            "Room Mics",       "Snare Crack", "Strings",      "Tape Warmth", "Toms",
                            "Vocal Rider",     "Warm Bus",    "Wide Keys",    "X-Mas Bells", "Zero Latency" };
    const char* categories[] = { "Guitar", "Bass", "Vocals", "Drums", "Bus" };
    std::vector<PresetRow> rows;
    for (int i = 0; i < 20; ++i)
    {
        // Every third row from index 2 (ids 2, 5, 8, 11, 14, 17) is a user row by "Me"; the rest
        // are factory rows by "Quenfold". Categories cycle through the five names by i % 5.
        auto row = makeRow (i, names[i], i % 3 == 2 ? 2 : 1, categories[i % 5], i % 3 == 2 ? "Me" : "Quenfold");
        // Favourites are ids 1, 5, 9, 13 and 17; id 7 is the only recent row and id 4 the only
        // current one.
        row.favorite = i % 4 == 1;
        row.recent = i == 7;
        row.current = i == 4;
        rows.push_back (std::move (row));
    }
    // The snapshot test expects only three of these five tags to be drawn as chips.
    rows[1].tags = { "low end", "clean", "di box", "sub", "tight" }; // more than fit
    return rows;
}

std::vector<PresetRow> numberedRows (int count, int source = 1)
{
    std::vector<PresetRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back (makeRow (i, "Preset " + juce::String (i).paddedLeft ('0', 3), source));
    return rows;
}

// A selector in the header slot of a design-sized window, with its browser open.
struct BrowserRig
{
    // Parent of the selector, sized like the design so browser placement can be checked against
    // fixed numbers.
    juce::Component window;
    PresetSelector selector;
    // Counted by the selector's opened and closed callbacks; closed only moves when a close is
    // actually reported.
    int opened = 0, closed = 0;
    // Ids passed to onLoadPreset, in call order.
    std::vector<int> loaded;
    // One label per action callback fired, in call order, so tests can see which buttons were
    // live.
    std::vector<juce::String> actions;

    explicit BrowserRig (std::vector<PresetRow> rows = twentyRows())
    {
        // With the selector at x 1114 and 286 wide, the browser's centred x would run past the
        // right edge, so it is clamped to 608, 12 px inside the 1672 width.
        window.setSize (1672, 951);
        window.addAndMakeVisible (selector);
        selector.setBounds (1114, 18, 286, 32);
        selector.onBrowserOpened = [this] { ++opened; };
        selector.onBrowserClosed = [this] { ++closed; };
        selector.onLoadPreset = [this] (int id) { loaded.push_back (id); };
        selector.onSavePreset = [this] { actions.push_back ("SAVE"); };
        selector.onSavePresetAs = [this] { actions.push_back ("SAVE AS"); };
        selector.onRenamePreset = [this] { actions.push_back ("RENAME"); };
        selector.onDuplicatePreset = [this] { actions.push_back ("DUPLICATE"); };
        selector.onDeletePreset = [this] { actions.push_back ("DELETE"); };
        selector.onImportPreset = [this] { actions.push_back ("IMPORT"); };
        selector.onExportPreset = [this] { actions.push_back ("EXPORT"); };
        // Rows go in before openBrowser, so the browser opens on the full list and the selection
        // has already been repaired.
        selector.setRows (std::move (rows));
        selector.openBrowser();
    }

    Browser& browser()
    {
        // After a posted close has run, the selector holds no browser. Throwing here turns a later
        // use into a test error instead of a null dereference.
        auto* b = selector.getBrowser();
        if (b == nullptr)
            throw std::runtime_error ("no browser");
        return *b;
    }

    // A click is sent as a mouse-up alone; the browser's click handling responds to the release.
    void click (juce::Point<int> p) { browser().mouseUp (mouseEventAt (browser(), p)); }
    void doubleClick (juce::Point<int> p) { browser().mouseDoubleClick (mouseEventAt (browser(), p)); }
    bool press (int key, int mods = 0)
    {
        return browser().keyPressed (juce::KeyPress (key, juce::ModifierKeys (mods), 0));
    }
    // In a 286-wide bar the name area spans x 98 to 252, so (140, 16) lands on the name field.
    void clickNameField() { selector.mouseUp (mouseEventAt (selector, juce::Point<int> (140, 16))); }
};

juce::Point<int> rowPoint (int pageRow)
{
    // Table rows start at y 104 and are 34 px tall; the point is a row's vertical centre. Page row
    // 3 gives y 104 + 102 + 17 = 223, and x 400 lies inside the table.
    return { 400, 104 + pageRow * 34 + 17 };
}

juce::Point<int> actionPoint (int index)
{
    // Indices follow the layout table's button order. The tests use 0 for LOAD and then SAVE AS,
    // RENAME, DUPLICATE, DELETE, IMPORT and EXPORT for 1 to 6.
    return quenfold::vantel::controls::preset_browser::actionButtons[(size_t) index].getCentre();
}

//==============================================================================
TEST (PresetBrowser, OpensUnderTheBarAndStartsAtTheTop)
{
    BrowserRig rig;
    ASSERT_TRUE (rig.selector.isBrowserOpen());
    EXPECT_EQ (rig.opened, 1);
    EXPECT_EQ (rig.browser().getParentComponent(), &rig.window);
    // The browser sits 8 px below the bar's bottom (50 + 8 = 58) and is clamped to the right
    // margin, as worked out in the rig constructor.
    EXPECT_EQ (rig.browser().getBounds(), juce::Rectangle<int> (608, 58, 1052, 660));
    EXPECT_EQ (rig.browser().getScrollOffset(), 0);
    EXPECT_EQ (rig.browser().getSearchBox().getBounds(), juce::Rectangle<int> (26, 23, 234, 28));
}

TEST (PresetBrowser, ClicksSelectOnlyDrawnRows)
{
    // Forty rows fill more than one 15-row page, so scrolling and undrawn rows can be tested.
    BrowserRig rig (numberedRows (40));
    rig.selector.selectPreset (0);

    rig.click (rowPoint (3));
    EXPECT_EQ (rig.selector.getSelectedId(), 3);
    EXPECT_TRUE (rig.loaded.empty()) << "a single click never loads";

    // Row 15 of the page is not drawn: the strip under the last drawn row selects nothing.
    rig.click ({ 400, 615 });
    EXPECT_EQ (rig.selector.getSelectedId(), 3);

    // Nor does the scroll bar.
    rig.click ({ 801, 300 });
    EXPECT_EQ (rig.selector.getSelectedId(), 3);

    // With offset 10, page row 14 shows list position 24, which is id 24 here.
    rig.browser().setScrollOffset (10);
    rig.click (rowPoint (14));
    EXPECT_EQ (rig.selector.getSelectedId(), 24);

    // The pointing hand shows where a click does something.
    const auto cursorAt = [&rig] (juce::Point<int> p)
    {
        // The cursor is updated on mouse move, so each probe moves the mouse and then reads the
        // cursor the browser chose.
        rig.browser().mouseMove (mouseEventAt (rig.browser(), p));
        return rig.browser().getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor);
    };
    EXPECT_TRUE (cursorAt (rowPoint (2)));
    EXPECT_FALSE (cursorAt ({ 400, 615 }));
    EXPECT_FALSE (cursorAt ({ 801, 300 }));
    EXPECT_TRUE (cursorAt ({ 100, 100 })); // collection entry
    EXPECT_TRUE (cursorAt ({ 1020, 30 })); // close
    EXPECT_TRUE (cursorAt (actionPoint (0))); // LOAD
    // Row 0 is still a factory row after the earlier selections? No: id 24 is selected here, a
    // factory row in numberedRows, so RENAME is disabled and shows no pointing hand.
    EXPECT_FALSE (cursorAt (actionPoint (2))); // RENAME of a factory row
    EXPECT_FALSE (cursorAt ({ 920, 650 }));
}

TEST (PresetBrowser, DoubleClickLoadsAndClosesDeferred)
{
    BrowserRig rig;
    // A double-click selects and loads in one gesture. Closing hides the browser at once, but the
    // close is reported only when the posted message runs.
    rig.doubleClick (rowPoint (6));
    EXPECT_EQ (rig.selector.getSelectedId(), 6);
    ASSERT_EQ (rig.loaded, std::vector<int> { 6 });
    EXPECT_FALSE (rig.selector.isBrowserOpen());
    EXPECT_EQ (rig.closed, 0) << "reported when the posted close runs";
    ts::runMessageLoopFor (30);
    EXPECT_EQ (rig.closed, 1);
    // After the posted close the browser component is destroyed and the selector no longer hands
    // it out.
    EXPECT_EQ (rig.selector.getBrowser(), nullptr);

    // Below the list nothing happens.
    BrowserRig shortList (numberedRows (3));
    // With three rows, page row 5 is empty space, so the double-click neither loads nor closes.
    shortList.doubleClick (rowPoint (5));
    EXPECT_TRUE (shortList.loaded.empty());
    EXPECT_TRUE (shortList.selector.isBrowserOpen());
}

TEST (PresetBrowser, KeysMoveLoadAndClose)
{
    BrowserRig rig (numberedRows (40));
    rig.selector.selectPreset (0);
    auto& browser = rig.browser();

    // Each handled key returns true. Down moves one row and Page Down moves one page of 15 rows,
    // from id 1 to id 16.
    EXPECT_TRUE (rig.press (juce::KeyPress::downKey));
    EXPECT_EQ (rig.selector.getSelectedId(), 1);
    EXPECT_TRUE (rig.press (juce::KeyPress::pageDownKey));
    EXPECT_EQ (rig.selector.getSelectedId(), 16);
    // To show position 16 on a 15-row page, the offset becomes 16 - 15 + 1 = 2, which puts it on
    // the bottom row.
    EXPECT_EQ (browser.getScrollOffset(), 2) << "the selection is scrolled into view";
    EXPECT_TRUE (rig.press (juce::KeyPress::upKey));
    EXPECT_EQ (rig.selector.getSelectedId(), 15);
    EXPECT_TRUE (rig.press (juce::KeyPress::pageUpKey));
    // Page Up from 15 moves 15 rows to 0, and the offset returns to 0 so it is in view.
    EXPECT_EQ (rig.selector.getSelectedId(), 0);
    EXPECT_EQ (browser.getScrollOffset(), 0);

    // Down with Shift and a plain character are not handled: both return false and the selection
    // stays put.
    EXPECT_FALSE (rig.press (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (rig.press ('x'));
    EXPECT_EQ (rig.selector.getSelectedId(), 0);

    // Return loads the selected id and closes the same way a double-click does.
    EXPECT_TRUE (rig.press (juce::KeyPress::returnKey));
    EXPECT_EQ (rig.loaded, std::vector<int> { 0 });
    EXPECT_FALSE (rig.selector.isBrowserOpen());
    ts::runMessageLoopFor (30);
    EXPECT_EQ (rig.closed, 1);
}

TEST (PresetBrowser, MovingFromASelectionThatIsNotVisible)
{
    // Each case starts from a fresh rig, because the key under test moves the selection.
    const std::pair<int, int> cases[] = { { juce::KeyPress::downKey, 2 }, { juce::KeyPress::upKey, 1 } };
    for (const auto& [key, expected] : cases)
    {
        BrowserRig rig (numberedRows (5));
        rig.selector.selectPreset (0);
        // The filter is set while row 0 is still in "Bus", so the selection survives it. The new
        // rows then move row 0 to "Keys", and setRows keeps the existing selection even though it
        // no longer passes the filters.
        rig.selector.setCategoryFilter ("Bus");
        auto rows = numberedRows (5);
        rows[0].category = "Keys";
        rig.selector.setRows (rows); // row 0 stays selected but is filtered away
        ASSERT_EQ (rig.selector.getSelectedId(), 0);
        EXPECT_TRUE (rig.press (key));
        // With ids 1 to 4 visible and the selection hidden, Down lands on id 2 and Up on id 1.
        EXPECT_EQ (rig.selector.getSelectedId(), expected);
    }
}

TEST (PresetBrowser, WheelScrollsThreeRowsWithinTheLimit)
{
    BrowserRig rig (numberedRows (16));
    auto& browser = rig.browser();
    // Sixteen rows on a 15-row page leave one row to scroll, so the largest offset is 1.
    EXPECT_EQ (browser.maxScrollOffset(), 1);

    // A negative vertical delta scrolls down. One wheel step moves three rows, but the offset is
    // clamped at the maximum of 1.
    browser.mouseWheelMove (mouseEventAt (browser, rowPoint (2)), ts::wheel (0.0f, -0.5f));
    EXPECT_EQ (browser.getScrollOffset(), 1) << "one step down stops at the last offset";
    browser.mouseWheelMove (mouseEventAt (browser, rowPoint (2)), ts::wheel (0.0f, 0.5f));
    EXPECT_EQ (browser.getScrollOffset(), 0);

    // Outside the table, or a sideways wheel, does nothing.
    browser.mouseWheelMove (mouseEventAt (browser, juce::Point<int> (100, 300)), ts::wheel (0.0f, -0.5f));
    browser.mouseWheelMove (mouseEventAt (browser, rowPoint (2)), ts::wheel (-0.5f, 0.0f));
    EXPECT_EQ (browser.getScrollOffset(), 0);
}

TEST (PresetBrowser, FiltersScrollToTheTopAndSortKeepsTheSelectionInView)
{
    BrowserRig rig (numberedRows (40));
    auto& browser = rig.browser();

    rig.selector.selectPreset (30);
    // Selecting id 30 scrolls so that it is the bottom row of the page: 30 - 15 + 1 = 16.
    EXPECT_EQ (browser.getScrollOffset(), 16);

    // In Z to A order id 30 sits at position 9 (39 down to 30). Since that is above the old page,
    // the offset moves up to put it on the top row.
    rig.selector.setSortDescending (true); // 30 is now position 9
    EXPECT_EQ (browser.getScrollOffset(), 9);
    // (700, 30) is the sort toggle in the browser's header. Going back to A to Z restores offset
    // 16 by the same bottom-row rule.
    rig.click ({ 700, 30 }); // sort button: back to A -> Z
    EXPECT_FALSE (rig.selector.isSortDescending());
    EXPECT_EQ (browser.getScrollOffset(), 16);

    rig.selector.setSearchText ("Preset");
    // Any filter change scrolls back to the top, even when the visible list stays the same.
    EXPECT_EQ (browser.getScrollOffset(), 0);
    browser.setScrollOffset (5);
    rig.click ({ 100, 140 }); // "Factory" collection
    EXPECT_EQ (rig.selector.getCollection(), 1);
    // The collection entry at y 140 is collection 1, and choosing it also resets the offset from 5
    // to 0.
    EXPECT_EQ (browser.getScrollOffset(), 0);
}

TEST (PresetBrowser, SearchBoxFiltersWhileTyping)
{
    BrowserRig rig;
    auto& box = rig.browser().getSearchBox();
    // Passing true makes the box send a change notification. The selector picks up the text only
    // when that posted message runs.
    box.setText ("rider", true);
    ts::runMessageLoopFor (30); // the box reports its change by a message
    EXPECT_EQ (rig.selector.getSearchText(), "rider");
    // Only "Vocal Rider" (id 15) contains "rider"; matching ignores case.
    EXPECT_EQ (rig.selector.visibleRowIds(), std::vector<int> { 15 });

    rig.selector.setSearchText ("bus");
    // The link works both ways: text set on the selector is written into the box.
    EXPECT_EQ (box.getText(), "bus");
}

TEST (PresetBrowser, ActionsFollowTheSelectedRowsSource)
{
    BrowserRig rig;
    auto& browser = rig.browser();

    rig.selector.selectPreset (0); // factory
    // Row 0 is a factory row, so only the actions that do not change the row itself are enabled.
    for (const auto* action : { "LOAD", "DUPLICATE", "SAVE AS", "IMPORT" })
        EXPECT_TRUE (browser.isActionEnabled (action)) << action;
    for (const auto* action : { "RENAME", "DELETE", "EXPORT" })
        EXPECT_FALSE (browser.isActionEnabled (action)) << action;

    // Clicks on disabled buttons fire nothing, so only the three enabled callbacks appear, in
    // button order.
    for (int i = 1; i < 7; ++i)
        rig.click (actionPoint (i));
    EXPECT_EQ (rig.actions, (std::vector<juce::String> { "SAVE AS", "DUPLICATE", "IMPORT" }));

    rig.actions.clear();
    // Row 2 is a user row, so all six non-load buttons fire.
    rig.selector.selectPreset (2); // user
    for (int i = 1; i < 7; ++i)
        rig.click (actionPoint (i));
    EXPECT_EQ (rig.actions,
               (std::vector<juce::String> { "SAVE AS", "RENAME", "DUPLICATE", "DELETE", "IMPORT", "EXPORT" }));

    // LOAD loads the selected id and closes the browser.
    rig.click (actionPoint (0));
    EXPECT_EQ (rig.loaded, std::vector<int> { 2 });
    EXPECT_FALSE (rig.selector.isBrowserOpen());

    // Missing callbacks are skipped.
    BrowserRig bare;
    // With a null callback the enabled SAVE AS button does nothing and nothing is recorded.
    bare.selector.onSavePresetAs = nullptr;
    bare.click (actionPoint (1));
    EXPECT_TRUE (bare.actions.empty());
}

TEST (PresetBrowser, NothingSelectedDisablesRowActions)
{
    BrowserRig rig (numberedRows (3));
    // Collection 4 is favourites. numberedRows sets no favourites, so the list is empty and the
    // selection is cleared.
    rig.selector.setCollection (4); // no favourites: nothing visible, nothing selected
    ASSERT_EQ (rig.selector.selectedRow(), nullptr);
    auto& browser = rig.browser();
    for (const auto* action : { "LOAD", "DUPLICATE", "RENAME", "DELETE", "EXPORT" })
        EXPECT_FALSE (browser.isActionEnabled (action)) << action;
    // Neither the LOAD button nor Return loads anything without a selected row.
    rig.click (actionPoint (0));
    rig.press (juce::KeyPress::returnKey);
    EXPECT_TRUE (rig.loaded.empty());
}

//==============================================================================
juce::StringArray itemTexts (const juce::PopupMenu& menu, std::vector<int>* ids = nullptr,
                             std::vector<bool>* ticks = nullptr, std::vector<bool>* enabled = nullptr)
{
    // Walks the top level of a menu in order, writing "--" for separators. Each out-vector, when
    // given, gets one entry per item at the same position as its text.
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        texts.add (item.isSeparator ? juce::String ("--") : item.text);
        if (ids != nullptr)
            ids->push_back (item.itemID);
        if (ticks != nullptr)
            ticks->push_back (item.isTicked);
        if (enabled != nullptr)
            enabled->push_back (item.isEnabled);
    }
    return texts;
}

TEST (PresetBrowser, CategoryMenuListsFoldedSortedValues)
{
    auto rows = numberedRows (5);
    // "Drums" and "drums " fold into one value, shown as "Drums". The blank category becomes
    // "Uncategorized" through row normalisation.
    rows[0].category = "Drums";
    rows[1].category = "drums ";
    rows[2].category = "Bass";
    rows[3].category = "";
    rows[4].category = "Keys";
    // A negative id keeps this row's "Keys" out of the category menu values.
    rows[4].id = -1; // never offered
    BrowserRig rig (rows);
    auto& browser = rig.browser();

    const auto values = browser.categoryMenuValues();
    EXPECT_EQ (values, (juce::StringArray { "Bass", "Drums", "Uncategorized" }));

    // The tick follows the filter without regard to case, so "DRUMS" ticks the "Drums" entry.
    rig.selector.setCategoryFilter ("DRUMS");
    std::vector<int> ids;
    std::vector<bool> ticks;
    const auto texts = itemTexts (browser.makeCategoryFilterMenu (values), &ids, &ticks);
    EXPECT_EQ (texts, (juce::StringArray { "All", "--", "Bass", "Drums", "Uncategorized" }));
    // "All" has id 1, the separator id 0, and category values take ids from 100 upward in list
    // order.
    EXPECT_EQ (ids, (std::vector<int> { 1, 0, 100, 101, 102 }));
    EXPECT_EQ (ticks, (std::vector<bool> { false, false, false, true, false }));

    browser.applyCategoryFilterResult (100, values);
    EXPECT_EQ (rig.selector.getCategoryFilter(), "Bass");
    // Id 103 is past the three values and 0 is a dismissed menu; both leave the filter unchanged.
    browser.applyCategoryFilterResult (103, values);
    browser.applyCategoryFilterResult (0, values);
    EXPECT_EQ (rig.selector.getCategoryFilter(), "Bass");
    // Id 1 ("All") clears the category filter.
    browser.applyCategoryFilterResult (1, values);
    EXPECT_EQ (rig.selector.getCategoryFilter(), "");

    // Every row from numberedRows has the default author, so the author list has one value.
    EXPECT_EQ (browser.authorMenuValues(), juce::StringArray { "Quenfold" });
}

TEST (PresetBrowser, FilterOptionsMenu)
{
    BrowserRig rig;
    auto& browser = rig.browser();

    std::vector<bool> enabled, ticks;
    itemTexts (browser.makeFilterOptionsMenu(), nullptr, &ticks, &enabled);
    // With no search, category or author filter set, the four clear entries are disabled. The
    // separator and both sort entries count as enabled.
    EXPECT_EQ (enabled, (std::vector<bool> { false, false, false, false, true, true, true }));

    rig.selector.setAuthorFilter ("Me");
    rig.selector.setSortDescending (true);
    enabled.clear();
    ticks.clear();
    const auto texts = itemTexts (browser.makeFilterOptionsMenu(), nullptr, &ticks, &enabled);
    EXPECT_EQ (texts, (juce::StringArray { "Clear Search", "Clear Category Filter", "Clear Author Filter",
                                           "Clear All Filters", "--", "Sort A -> Z", "Sort Z -> A" }));
    EXPECT_EQ (enabled, (std::vector<bool> { false, false, true, true, true, true, true }));
    EXPECT_EQ (ticks, (std::vector<bool> { false, false, false, false, false, false, true }));

    // Result 4 clears the author filter, and the sort direction set above is kept.
    browser.applyFilterOptionsResult (4);
    EXPECT_EQ (rig.selector.getAuthorFilter(), "");
    EXPECT_TRUE (rig.selector.isSortDescending()) << "clearing filters leaves the sort alone";

    // Result 5 switches the sort back to A to Z.
    browser.applyFilterOptionsResult (5);
    EXPECT_FALSE (rig.selector.isSortDescending());
}

TEST (PresetBrowser, MenuResultAfterTheBrowserIsGoneIsIgnored)
{
    BrowserRig rig;
    // The menu is shown asynchronously. The browser is then closed and the menu dismissed, so its
    // result arrives after the browser is gone and must not touch the filter.
    rig.browser().showCategoryFilterMenu();
    rig.selector.closeBrowser();
    juce::PopupMenu::dismissAllActiveMenus();
    ts::runMessageLoopFor (30);
    EXPECT_EQ (rig.selector.getCategoryFilter(), "");
}

//==============================================================================
// Deferred closing, as sequences of steps from an open browser.
TEST (PresetBrowser, DeferredCloseSequences)
{
    // Actions that can be interleaved with a pending deferred close, each starting from the rig's
    // open browser.
    enum Step
    {
        escape, // the browser's own close
        nameClick, // click on the bar's name field
        open, // openBrowser
        closeNow, // closeBrowser
        runMessages, // let posted messages run
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        // Whether the selector reports the browser open, whether a browser component still exists
        // and how many closes were reported.
        bool openAfter;
        bool browserAfter;
        int closedCalls;
    };
    // Case two reopens the hidden browser before its close message runs, so the message destroys
    // nothing. In case four, closeBrowser removes the browser at once, and neither it nor the
    // later message reports a close. Case five shows a stale message does not close a browser
    // opened after it was posted.
    const Case cases[] = {
        { "escape closes when the message runs", { escape, runMessages }, false, false, 1 },
        { "escape, then reopen by the name field before the message",
          { escape, nameClick, runMessages },
          true,
          true,
          0 },
        { "the second of two posted closes finds the browser gone",
          { escape, open, escape, runMessages },
          false,
          false,
          1 },
        { "closing at once while closing does not report again", { escape, closeNow, runMessages }, false, false, 0 },
        { "a stale message does not close a browser opened later",
          { escape, closeNow, open, runMessages },
          true,
          true,
          0 },
    };

    for (const auto& c : cases)
    {
        // Labels any failure with the case's text, since all cases run in one test.
        SCOPED_TRACE (c.what);
        BrowserRig rig;
        for (const auto step : c.steps)
        {
            switch (step)
            {
                case escape:
                    rig.press (juce::KeyPress::escapeKey);
                    break;
                case nameClick:
                    rig.clickNameField();
                    break;
                case open:
                    rig.selector.openBrowser();
                    break;
                case closeNow:
                    rig.selector.closeBrowser();
                    break;
                case runMessages:
                    ts::runMessageLoopFor (30);
                    break;
            }
        }
        EXPECT_EQ (rig.selector.isBrowserOpen(), c.openAfter);
        EXPECT_EQ (rig.selector.getBrowser() != nullptr, c.browserAfter);
        if (c.openAfter)
        {
            // An open browser must also be shown again, not merely flagged open.
            EXPECT_TRUE (rig.browser().isVisible());
        }
        EXPECT_EQ (rig.closed, c.closedCalls);
    }
}

TEST (PresetBrowser, DeferredCloseAfterTheSelectorIsGoneDoesNothing)
{
    // A local counter is used because the rig's own counter is destroyed with the rig before the
    // message runs.
    int closed = 0;
    {
        BrowserRig rig;
        rig.selector.onBrowserClosed = [&closed] { ++closed; };
        rig.press (juce::KeyPress::escapeKey);
    }
    ts::runMessageLoopFor (30);
    EXPECT_EQ (closed, 0);
}

TEST (PresetBrowser, CloseButtonClosesDeferred)
{
    BrowserRig rig;
    // (1020, 36) is on the close button; this close is deferred just like Escape.
    rig.click ({ 1020, 36 });
    EXPECT_FALSE (rig.selector.isBrowserOpen());
    ASSERT_NE (rig.selector.getBrowser(), nullptr);
    // The browser is hidden at once but kept until the posted message destroys it.
    EXPECT_FALSE (rig.selector.getBrowser()->isVisible());
    ts::runMessageLoopFor (30);
    EXPECT_EQ (rig.closed, 1);
    EXPECT_EQ (rig.selector.getBrowser(), nullptr);
}

//==============================================================================
TEST (PresetBrowser, SnapshotOfTwentyRows)
{
    BrowserRig rig;
    // Marks id 4 as the current preset, whose name is drawn in the highlight colour.
    rig.selector.setCurrentPreset (4, 20, "Gentle Glue");
    rig.selector.selectPreset (1); // factory, favourite, five tags
    auto& browser = rig.browser();
    const auto image = ts::snapshot (browser, 1052, 660, "preset_browser_20_rows");
    const auto& c = colours();

    // The selected row (position 1) is tinted with the highlight, the others are not.
    const auto selectedFill = ts::pixelAt (image, 600, 104 + 34 + 17);
    const auto plainFill = ts::pixelAt (image, 600, 104 + 17);
    EXPECT_GT (selectedFill.getRed(), plainFill.getRed() + 20);
    // The selection tint is the popup background blended 22 % toward the highlight, compared with
    // a tolerance of 3.
    EXPECT_TRUE (ts::coloursNear (selectedFill, c.popupBackground.interpolatedWith (c.highlight, 0.22f), 3));

    // Factory row: RENAME, DELETE and EXPORT are drawn faded; LOAD is not.
    const auto outlineAt = [&] (int index)
    {
        const auto b = quenfold::vantel::controls::preset_browser::actionButtons[(size_t) index];
        // Samples the top edge of a button at its horizontal centre, where the outline is drawn.
        return ts::pixelAt (image, b.getCentreX(), b.getY());
    };
    const auto enabledOutline = outlineAt (1); // SAVE AS, border colour
    const auto disabledOutline = outlineAt (2); // RENAME, border at 0.42
    EXPECT_TRUE (ts::coloursNear (enabledOutline, c.border, 3));
    EXPECT_FALSE (ts::coloursNear (disabledOutline, c.border, 3));
    // Disabled outlines are the border colour blended 42 % over the popup background, so they
    // differ from the plain border.
    EXPECT_TRUE (ts::coloursNear (disabledOutline, c.popupBackground.interpolatedWith (c.border, 0.42f), 4));
    EXPECT_TRUE (ts::coloursNear (outlineAt (0), c.highlight, 3));

    // Tag chips stop before x 1020: three of the five tags fit.
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 834 + 1, 357), c.border, 3)
                 || ts::coloursNear (ts::pixelAt (image, 834, 357), c.border, 3));
    // A 20 x 22 area starting at x 1021 is plain background, so no chip is drawn past x 1020.
    EXPECT_TRUE (ts::areaIsUniform (image, { 1021, 346, 20, 22 }, c.popupBackground, 2));

    // The current preset's name is drawn in the highlight; the status line says "Loaded" only when
    // the selected row is the current one.
    const auto highlightPixels = [&] (juce::Rectangle<int> area)
    { return ts::countPixels (image, area, [&] (juce::Colour p) { return ts::coloursNear (p, c.highlight, 40); }); };
    // Page row 4 holds the current preset; the box covers its name text, allowing a tolerance of
    // 40 for anti-aliasing.
    EXPECT_GT (highlightPixels ({ 302, 104 + 4 * 34 + 8, 188, 18 }), 10);
    // The status line shows no highlight here because the selected row (id 1) is not the current
    // one.
    EXPECT_EQ (highlightPixels ({ 600, 622, 190, 20 }), 0);
    rig.selector.selectPreset (4);
    // Selecting the current row needs a fresh render; the earlier image is not updated.
    const auto loaded = ts::renderComponent (browser, 1052, 660);
    EXPECT_GT (ts::countPixels (loaded, { 600, 622, 190, 20 },
                                [&] (juce::Colour p) { return ts::coloursNear (p, c.highlight, 40); }),
               10);

    // No scroll bar with 20 rows? 20 > 15: there is one, and its thumb starts at the top.
    EXPECT_FALSE (ts::coloursNear (ts::pixelAt (image, 801, 110), c.popupBackground, 3));
}
} // namespace

namespace
{
TEST (PresetBrowser, PreviewImageFillsItsAreaUnderADarkVeil)
{
    BrowserRig rig;
    juce::Image red (juce::Image::ARGB, 40, 10, true);
    // A 40 x 10 image is cleared to solid red, so every covered pixel of the preview has one known
    // colour.
    red.clear (red.getBounds(), juce::Colours::red);
    rig.selector.setPreviewImage (red);

    const auto image = ts::renderComponent (rig.browser(), 1052, 660);
    // The veil blends the image 20 % toward black; the whole 158 x 32 image area must match that
    // colour within 3.
    const auto veiled = juce::Colours::red.interpolatedWith (juce::Colours::black, 0.2f);
    EXPECT_TRUE (ts::areaIsUniform (image, { 848, 175, 158, 32 }, veiled, 3));
    // Outside the image area the box keeps its fill.
    EXPECT_TRUE (
        ts::coloursNear (ts::pixelAt (image, 840, 220), quenfold::vantel::presetSelectorMetrics().previewFill, 3));
}

TEST (PresetBrowser, TakesTheFocusAndHandsItToTheSearchBoxInAWindow)
{
    BrowserRig rig;
    rig.selector.closeBrowser();
    // A real desktop window is needed for keyboard focus. The browser is closed first so it
    // reopens inside that window.
    ts::ScopedDesktopWindow window (rig.window, 1672, 951);
    rig.selector.openBrowser();
    // Focus arrives through posted messages, so the loop runs before the check.
    ts::runMessageLoopFor (50);
    EXPECT_TRUE (rig.browser().hasKeyboardFocus (false));

    // A click on the search field's rim, outside the text editor itself, passes focus to the
    // editor.
    rig.click ({ 18, 37 }); // the search field's rim, outside the text box
    ts::runMessageLoopFor (50);
    EXPECT_TRUE (rig.browser().getSearchBox().hasKeyboardFocus (false));
}

TEST (PresetBrowser, KeysActAsWithoutFocusAfterTypingInTheSearchBoxInAWindow)
{
    BrowserRig rig (numberedRows (40));
    rig.selector.closeBrowser();
    ts::ScopedDesktopWindow window (rig.window, 1672, 951);
    rig.selector.selectPreset (1);

    // Keys as the window delivers them: to the focused component first.
    const auto press = [&rig] (int code, juce::juce_wchar character = 0)
    {
        // Keys go through the window's peer, which delivers them to the focused component first,
        // as a real key press would.
        auto* peer = rig.window.getPeer();
        return peer != nullptr && peer->handleKeyPress (juce::KeyPress (code, {}, character));
    };
    const auto typeIntoSearchBox = [&rig]
    {
        rig.selector.openBrowser();
        ts::runMessageLoopFor (50);
        rig.click ({ 18, 37 });
        ts::runMessageLoopFor (50);
        auto& box = rig.browser().getSearchBox();
        EXPECT_TRUE (box.hasKeyboardFocus (false));
        // Typed text reaches the box through the window's text input.
        box.insertTextAtCaret ("1");
        ts::runMessageLoopFor (30); // the box reports its change asynchronously
        EXPECT_EQ (rig.selector.getSearchText(), "1");
    };

    typeIntoSearchBox();
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    // Among names containing "1", "Preset 001" (id 1) comes first and "Preset 010" next, so Down
    // goes from id 1 to id 10.
    EXPECT_EQ (rig.selector.getSelectedId(), 10); // "Preset 001", then "Preset 010"
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (rig.selector.getSelectedId(), 10);
    // Arrow keys typed while the search box has focus move the selection and leave the search text
    // alone.
    EXPECT_EQ (rig.selector.getSearchText(), "1");
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_EQ (rig.loaded, std::vector<int> { 10 });
    EXPECT_FALSE (rig.selector.isBrowserOpen());
    ts::runMessageLoopFor (30);

    typeIntoSearchBox();
    // Escape closes the browser from the focused search box without loading anything.
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    ts::runMessageLoopFor (30);
    EXPECT_FALSE (rig.selector.isBrowserOpen());
    EXPECT_EQ (rig.loaded, std::vector<int> { 10 });
}
} // namespace
