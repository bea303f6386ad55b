// The preset bar and the preset model behind the browser: display text, row normalisation,
// filters, sort order, selection repair, the bar's click areas and the browser's open and close.
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/controls/PresetBrowserPopup.h"
#include "vantel/controls/PresetSelector.h"

using namespace quenfold::vantel::controls;
namespace ts = quenfold::testsupport;

namespace
{
// Sets only id, name and source; every other field stays blank for setRows to fill in.
PresetRow row (int id, juce::String name, int source = PresetRow::factorySource)
{
    PresetRow r;
    r.id = id;
    r.name = std::move (name);
    r.source = source;
    return r;
}

void releaseAt (juce::Component& c, int x, int y)
{
    // The left-button modifier is set so the selector treats this as a primary-button release.
    c.mouseUp (ts::mouseEventAt (c, { (float) x, (float) y }, juce::ModifierKeys::leftButtonModifier));
}

// A small library: factory and user rows with categories, authors, tags and flags.
std::vector<PresetRow> library()
{
    // Each row sets up a case: "Bright EQ" has padding to trim, and the two drum rows differ in
    // category and author case. "Snare Crack" has "eq" only in a date, id -4 is never listed, and
    // source 7 is neither factory nor user.
    auto warm = row (0, "Warm Bus");
    warm.category = "Bus";
    warm.author = "Quenfold";
    warm.tags = { "glue", "analog" };

    auto bright = row (1, " Bright EQ ");
    bright.category = "Vocals";
    bright.author = "Quenfold";

    auto kick = row (2, "Kick Punch", PresetRow::userSource);
    kick.category = "drums";
    kick.author = "Mira";
    kick.favorite = true;
    kick.tags = { "EQ" };

    auto snare = row (3, "Snare Crack", PresetRow::userSource);
    snare.category = "Drums";
    snare.author = "mira";
    snare.recent = true;
    snare.created = "2026-03-01 eq";

    auto hidden = row (-4, "Hidden");
    hidden.favorite = true;
    hidden.recent = true;

    auto odd = row (5, "Odd Source", 7);
    // In A to Z order the listed ids are 1, 2, 5, 3, 0 (Bright, Kick, Odd, Snare, Warm).
    return { warm, bright, kick, snare, hidden, odd };
}
} // namespace

//==============================================================================
struct DisplayCase
{
    int index, count;
    const char* name;
    const char* expected;
};

class PresetDisplayText : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P (PresetDisplayText, NumberAndName)
{
    const auto& c = GetParam();
    PresetSelector selector;
    selector.setCurrentPreset (c.index, c.count, c.name);
    EXPECT_EQ (selector.displayText(), juce::String (c.expected));
}

// A 0-based index shows as a 1-based number padded to two digits, followed by two spaces. An index
// at or past the count, or a count of zero or less, shows "--  No Preset". A negative index shows
// the name as given, unless the name is empty.
INSTANTIATE_TEST_SUITE_P (
    PresetSelector, PresetDisplayText,
    ::testing::Values (DisplayCase { 8, 61, "Warm Bus", "09  Warm Bus" },
                       DisplayCase { 9, 61, "Warm Bus", "10  Warm Bus" }, DisplayCase { 0, 1, "Init", "01  Init" },
                       DisplayCase { 99, 200, "X", "100  X" }, DisplayCase { 11, 61, "", "12  " },
                       DisplayCase { 3, 3, "X", "--  No Preset" }, DisplayCase { 0, 0, "X", "--  No Preset" },
                       DisplayCase { 2, -5, "X", "--  No Preset" }, DisplayCase { -1, 0, "", "--  No Preset" },
                       DisplayCase { -1, 0, "-- Init --", "-- Init --" }, DisplayCase { -7, 12, "Edited", "Edited" }));

TEST (PresetSelector, NegativeCountIsStoredAsZero)
{
    PresetSelector selector;
    // A negative count is stored as 0, while the index is stored as given.
    selector.setCurrentPreset (4, -3, "X");
    EXPECT_EQ (selector.getPresetCount(), 0);
    EXPECT_EQ (selector.getCurrentIndex(), 4);
}

//==============================================================================
TEST (PresetSelectorRows, BlankFieldsGetDefaultsAndTagsAreCleaned)
{
    auto blank = row (1, "   ");
    blank.category = " ";
    // Tags are trimmed and blank ones dropped, so four entries become "drums" and "eq".
    blank.tags = { " drums ", "", "  ", "eq" };
    auto kept = row (2, "  Name  ");
    kept.category = " Bus ";
    kept.author = " A ";
    kept.mode = " Stereo ";
    kept.description = " text ";
    kept.created = " 2026 ";
    kept.modified = " 2027 ";

    PresetSelector selector;
    selector.setRows ({ blank, kept });
    const auto& r = selector.getRows();
    ASSERT_EQ (r.size(), 2u);

    // Blank fields get fixed defaults, and non-blank ones are only trimmed.
    EXPECT_EQ (r[0].name, "Untitled");
    EXPECT_EQ (r[0].category, "Uncategorized");
    EXPECT_EQ (r[0].author, "Unknown");
    EXPECT_EQ (r[0].mode, "Default");
    EXPECT_EQ (r[0].description, "No description.");
    EXPECT_EQ (r[0].created, "-");
    EXPECT_EQ (r[0].modified, "-");
    EXPECT_EQ (r[0].tags, juce::StringArray ({ "drums", "eq" }));

    EXPECT_EQ (r[1].name, "Name");
    EXPECT_EQ (r[1].category, "Bus");
    EXPECT_EQ (r[1].author, "A");
    EXPECT_EQ (r[1].mode, "Stereo");
    EXPECT_EQ (r[1].description, "text");
    EXPECT_EQ (r[1].created, "2026");
    EXPECT_EQ (r[1].modified, "2027");
}

TEST (PresetSelectorRows, OnlyTheFirstRowWithTheSmallestCurrentIdStaysCurrent)
{
    std::vector<PresetRow> rows { row (7, "a"), row (3, "b"), row (3, "c"), row (-1, "hidden"), row (1, "d") };
    // Ids 7, 3, 3 and -1 are flagged current.
    rows[0].current = rows[1].current = rows[2].current = rows[3].current = true;

    PresetSelector selector;
    selector.setRows (rows);
    const auto& r = selector.getRows();
    EXPECT_FALSE (r[0].current);
    // Of the flagged rows with id 0 or above, only the first with the smallest id (3, at index 1)
    // stays current, and the later duplicate 3 is cleared.
    EXPECT_TRUE (r[1].current);
    EXPECT_FALSE (r[2].current);
    EXPECT_TRUE (r[3].current) << "rows with a negative id keep their flag";
    EXPECT_FALSE (r[4].current);
    // setRows with no selection selects the current row.
    EXPECT_EQ (selector.getSelectedId(), 3) << "with no selection the current row is selected";
}

//==============================================================================
struct FilterCase
{
    const char* name;
    int collection;
    const char* category;
    const char* author;
    const char* search;
    std::vector<int> expectedIds; // in display order (A to Z)
};

// Lets GoogleTest print a case by its name.
std::ostream& operator<< (std::ostream& os, const FilterCase& c)
{
    return os << c.name;
}

class PresetFilters : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P (PresetFilters, VisibleRows)
{
    const auto& c = GetParam();
    PresetSelector selector;
    selector.setRows (library());
    selector.setCollection (c.collection);
    selector.setCategoryFilter (c.category);
    selector.setAuthorFilter (c.author);
    selector.setSearchText (c.search);
    EXPECT_EQ (selector.visibleRowIds(), c.expectedIds);

    for (const auto& r : selector.getRows())
    {
        // passesFilters must agree with the visible list for every row, including the hidden id
        // -4.
        const auto listed = std::find (c.expectedIds.begin(), c.expectedIds.end(), r.id) != c.expectedIds.end();
        EXPECT_EQ (selector.passesFilters (r), listed) << r.name;
    }
}

// Unknown collection 9 behaves like all. The factory and user collections never show source 7. The
// category and author filters match whole values without regard to case; "all" or blank turns a
// filter off. Search is trimmed and looks through name, tags, category, author, mode and
// description but not dates; blank mode and description get defaults, so "default" and
// "description" match every row.
INSTANTIATE_TEST_SUITE_P (
    PresetSelector, PresetFilters,
    ::testing::Values (FilterCase { "everything", 0, "", "", "", { 1, 2, 5, 3, 0 } },
                       FilterCase { "unknown_collection_is_all", 9, "", "", "", { 1, 2, 5, 3, 0 } },
                       FilterCase { "factory", 1, "", "", "", { 1, 0 } },
                       FilterCase { "user", 2, "", "", "", { 2, 3 } }, FilterCase { "recent", 3, "", "", "", { 3 } },
                       FilterCase { "favorites", 4, "", "", "", { 2 } },
                       FilterCase { "category_ignores_case", 0, "DRUMS", "", "", { 2, 3 } },
                       FilterCase { "category_all_is_off", 0, " aLL ", "", "", { 1, 2, 5, 3, 0 } },
                       FilterCase { "category_blank_is_off", 0, "  ", "", "", { 1, 2, 5, 3, 0 } },
                       FilterCase { "category_must_match_whole", 0, "Drum", "", "", {} },
                       FilterCase { "author_ignores_case", 0, "", "MIRA", "", { 2, 3 } },
                       FilterCase { "author_and_collection", 1, "", "mira", "", {} },
                       FilterCase { "search_trimmed_in_name_and_tags", 0, "", "", "  eq ", { 1, 2 } },
                       FilterCase { "search_not_in_dates", 2, "", "", "2026", {} },
                       FilterCase { "search_in_category", 0, "", "", "voc", { 1 } },
                       FilterCase { "search_in_author", 0, "", "", "quen", { 1, 0 } },
                       FilterCase { "search_in_mode_default", 0, "", "", "default", { 1, 2, 5, 3, 0 } },
                       FilterCase { "search_in_description", 0, "", "", "description", { 1, 2, 5, 3, 0 } },
                       FilterCase { "everything_combined", 2, "drums", "Mira", "kick", { 2 } }),
    [] (const auto& testParam) { return std::string (testParam.param.name); });

TEST (PresetSelector, RowsWithNegativeIdsAreNeverFoundOrSelected)
{
    PresetSelector selector;
    selector.setRows (library());
    EXPECT_EQ (selector.findRow (-4), nullptr);
    // A negative id is refused, so the existing selection stays.
    selector.selectPreset (-4);
    EXPECT_NE (selector.getSelectedId(), -4);

    int loads = 0;
    selector.onLoadPreset = [&loads] (int) { ++loads; };
    selector.loadPreset (-4);
    // Neither a hidden id nor an unknown one reaches onLoadPreset.
    selector.loadPreset (42);
    EXPECT_EQ (loads, 0);
}

//==============================================================================
TEST (PresetSelectorSort, TiesGoByIdInBothDirections)
{
    PresetSelector selector;
    selector.setRows ({ row (9, "bass"), row (2, "Bass "), row (5, "BASS") });
    // All three names fold to "bass", so ties are broken by ascending id, and stay that way when
    // the direction flips.
    EXPECT_EQ (selector.visibleRowIds(), (std::vector<int> { 2, 5, 9 }));
    selector.setSortDescending (true);
    EXPECT_EQ (selector.visibleRowIds(), (std::vector<int> { 2, 5, 9 }));
}

TEST (PresetSelectorSort, AscendingAndDescendingByTrimmedLowerCaseName)
{
    PresetSelector selector;
    selector.setRows ({ row (1, "beta"), row (2, " Alpha"), row (3, "gamma"), row (4, "alpha "), row (5, "Zulu"),
                        row (6, "_under") });
    // Character codes on lower-cased keys: '_' (0x5f) comes before 'a'.
    EXPECT_EQ (selector.visibleRowIds(), (std::vector<int> { 6, 2, 4, 1, 3, 5 }));
    selector.setSortDescending (true);
    EXPECT_TRUE (selector.isSortDescending());
    EXPECT_EQ (selector.visibleRowIds(), (std::vector<int> { 5, 3, 1, 2, 4, 6 }));
}

//==============================================================================
TEST (PresetSelectorSelection, RepairWhenRowsAreHandedIn)
{
    PresetSelector selector;
    selector.setRows ({ row (4, "d"), row (2, "b"), row (3, "c") });
    // With no current row, the first row in A to Z order ("b", id 2) is selected.
    EXPECT_EQ (selector.getSelectedId(), 2) << "no current row: the first visible row";

    selector.selectPreset (3);
    auto rows = std::vector<PresetRow> { row (4, "d"), row (3, "c"), row (8, "a") };
    rows[0].current = true;
    selector.setRows (rows);
    EXPECT_EQ (selector.getSelectedId(), 3) << "a selected row that still exists stays selected";

    rows.erase (rows.begin() + 1);
    selector.setRows (rows);
    // When the selected row is gone, the selection moves to the row flagged current (id 4).
    EXPECT_EQ (selector.getSelectedId(), 4) << "the vanished selection moves to the current row";

    selector.setCollection (PresetSelector::userPresets);
    // The user collection is empty here, so no id is selected.
    EXPECT_EQ (selector.getSelectedId(), -1) << "nothing visible: no selection";
    selector.setRows ({ row (1, "x"), row (6, "y", PresetRow::userSource) });
    // New rows include a visible user row, and an empty selection is filled with it.
    EXPECT_EQ (selector.getSelectedId(), 6);

    selector.setCollection (PresetSelector::allPresets);
    selector.selectPreset (1);
    // Changing the collection hides id 1, so the selection moves to the first visible row, id 6.
    selector.setCollection (PresetSelector::userPresets);
    EXPECT_EQ (selector.getSelectedId(), 6);
    selector.setRows ({ row (1, "x"), row (6, "y", PresetRow::userSource) });
    EXPECT_EQ (selector.getSelectedId(), 6);

    // A selected row that fails the filters survives setRows (only filter changes move it).
    selector.setCollection (PresetSelector::allPresets);
    selector.selectPreset (1);
    selector.setSearchText ("zzz");
    // A filter change that hides the selection clears it when nothing is visible.
    EXPECT_EQ (selector.getSelectedId(), -1);
    selector.setSearchText ({});
    selector.selectPreset (1);
    selector.setRows ({ row (1, "x", PresetRow::factorySource), row (6, "y", PresetRow::userSource) });
    EXPECT_EQ (selector.getSelectedId(), 1);
    EXPECT_EQ (selector.selectedRow(), selector.findRow (1));
}

TEST (PresetSelectorSelection, SelectPresetRefusesRowsThatAreNotVisible)
{
    PresetSelector selector;
    selector.setRows (library());
    selector.setCollection (PresetSelector::factoryPresets);
    selector.selectPreset (0);
    // Id 2 is a user row, hidden in the factory collection, so the request is ignored.
    selector.selectPreset (2);
    EXPECT_EQ (selector.getSelectedId(), 0);

    // The filter is stored trimmed, and the hidden selection (0, category "Bus") moves to the
    // first visible row.
    selector.setCategoryFilter ("  Vocals ");
    EXPECT_EQ (selector.getCategoryFilter(), "Vocals");
    EXPECT_EQ (selector.getSelectedId(), 1) << "the hidden selection moves to the first visible row";
    // No row has author "nobody", so the selection is cleared.
    selector.setAuthorFilter (" nobody ");
    EXPECT_EQ (selector.getAuthorFilter(), "nobody");
    EXPECT_EQ (selector.getSelectedId(), -1);
    EXPECT_EQ (selector.selectedRow(), nullptr);
}

TEST (PresetSelector, LoadCallsTheCallbackAndClosesTheBrowserOneMessageLater)
{
    juce::Component window;
    window.setSize (1672, 951);
    PresetSelector selector;
    window.addAndMakeVisible (selector);
    selector.setBounds (1114, 18, 286, 32);
    selector.setRows (library());

    std::vector<int> loaded;
    int closed = 0;
    selector.onLoadPreset = [&loaded] (int id) { loaded.push_back (id); };
    selector.onBrowserClosed = [&closed] { ++closed; };

    selector.openBrowser();
    // The load callback runs at once, while the browser is only hidden; it is destroyed and the
    // close reported on the next message.
    selector.loadPreset (3);
    EXPECT_EQ (loaded, std::vector<int> { 3 });
    EXPECT_FALSE (selector.isBrowserOpen());
    ASSERT_NE (selector.getBrowser(), nullptr);
    EXPECT_FALSE (selector.getBrowser()->isVisible());
    EXPECT_EQ (closed, 0);

    ts::runMessageLoopFor (20);
    EXPECT_EQ (selector.getBrowser(), nullptr);
    EXPECT_EQ (closed, 1);
    // After the posted close the browser has been removed from the window, leaving only the
    // selector.
    EXPECT_EQ (window.getNumChildComponents(), 1);
}

//==============================================================================
struct BarCase
{
    int width;
    juce::Rectangle<int> init, previous, name, next;
};

class PresetBarAreas : public ::testing::TestWithParam<BarCase>
{
};

TEST_P (PresetBarAreas, FromTheWidth)
{
    const auto& c = GetParam();
    const auto areas = PresetSelector::barAreas (c.width, 32);
    EXPECT_EQ (areas.init, c.init);
    // An empty rectangle is replaced by the default one before comparing, so only the positions of
    // non-empty areas are checked.
    EXPECT_EQ (areas.previous.isEmpty() ? juce::Rectangle<int>() : areas.previous, c.previous);
    EXPECT_EQ (areas.name.isEmpty() ? juce::Rectangle<int>() : areas.name, c.name);
    EXPECT_EQ (areas.next.isEmpty() ? juce::Rectangle<int>() : areas.next, c.next);
}

// At width 286 INIT takes 56 px, an 8 px gap follows, then "<" and ">" take 34 px each, and the
// name gets the 154 px left between them. Widths up to 60 keep INIT only. At 84 the 20 px left go
// to both arrows as one shared rectangle with no name. At 140 the name gets 140 - 64 - 68 = 8 px.
INSTANTIATE_TEST_SUITE_P (
    PresetSelector, PresetBarAreas,
    ::testing::Values (BarCase { 286, { 0, 0, 56, 32 }, { 64, 0, 34, 32 }, { 98, 0, 154, 32 }, { 252, 0, 34, 32 } },
                       BarCase { 40, { 0, 0, 40, 32 }, {}, {}, {} }, BarCase { 60, { 0, 0, 56, 32 }, {}, {}, {} },
                       BarCase { 84, { 0, 0, 56, 32 }, { 64, 0, 20, 32 }, {}, { 64, 0, 20, 32 } },
                       BarCase { 140, { 0, 0, 56, 32 }, { 64, 0, 34, 32 }, { 98, 0, 8, 32 }, { 106, 0, 34, 32 } }));

TEST (PresetSelectorBar, ClicksReachTheirCallbacks)
{
    PresetSelector selector;
    selector.setSize (286, 32);
    juce::StringArray calls;
    selector.onInitClicked = [&] { calls.add ("init"); };
    selector.onPreviousClicked = [&] { calls.add ("previous"); };
    selector.onNextClicked = [&] { calls.add ("next"); };
    selector.onBrowserOpened = [&] { calls.add ("opened"); };
    selector.onBrowserShown = [&] { calls.add ("shown"); };
    selector.onBrowserClosed = [&] { calls.add ("closed"); };

    // x 10 is INIT, x 60 the gap, x 70 "<", x 280 ">" and x 150 the name field.
    releaseAt (selector, 10, 10);
    releaseAt (selector, 60, 10); // between INIT and "<": nothing
    releaseAt (selector, 70, 10);
    releaseAt (selector, 280, 10);
    // Opening reports "opened" and then "shown".
    releaseAt (selector, 150, 10);
    EXPECT_TRUE (selector.isBrowserOpen());
    // A second click on the name field closes the open browser at once and reports "closed"
    // without waiting for a message.
    releaseAt (selector, 150, 10);
    EXPECT_FALSE (selector.isBrowserOpen());
    EXPECT_EQ (selector.getBrowser(), nullptr) << "a click on the name closes at once";

    EXPECT_EQ (calls, juce::StringArray ({ "init", "previous", "next", "opened", "shown", "closed" }));
}

TEST (PresetSelectorBar, TriggerOperationsSkipMissingCallbacks)
{
    PresetSelector selector;
    int count = 0;
    for (auto* callback :
         { &selector.onInitClicked, &selector.onPreviousClicked, &selector.onNextClicked, &selector.onSavePreset,
           &selector.onSavePresetAs, &selector.onRenamePreset, &selector.onDuplicatePreset, &selector.onDeletePreset,
           &selector.onImportPreset, &selector.onExportPreset })
        *callback = [&count] { ++count; };

    selector.triggerInit();
    selector.triggerPrevious();
    selector.triggerNext();
    selector.triggerSavePreset();
    selector.triggerSavePresetAs();
    selector.triggerRenamePreset();
    selector.triggerDuplicatePreset();
    selector.triggerDeletePreset();
    selector.triggerImportPreset();
    selector.triggerExportPreset();
    EXPECT_EQ (count, 10);

    PresetSelector unbound;
    // With no callbacks set the triggers must return quietly; the test passes if nothing throws.
    unbound.triggerInit();
    unbound.triggerExportPreset();
}

//==============================================================================
struct PlacementCase
{
    int selectorX;
    int hostWidth;
    int expectedX;
};

class PresetBrowserPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

// The browser is centred on the bar (selectorX + 143 - 526) and kept 12 px inside both host edges,
// and the left edge wins when the host is too narrow. For x 600 the centre gives 217; with an
// 800-wide host the right bound is negative, so the result is 12.
TEST_P (PresetBrowserPlacement, CentredUnderTheBarAndKeptInsideTheHost)
{
    const auto& c = GetParam();
    juce::Component host;
    host.setSize (c.hostWidth, 951);
    PresetSelector selector;
    host.addAndMakeVisible (selector);
    selector.setBounds (c.selectorX, 18, 286, 32);

    selector.openBrowser();
    auto* browser = selector.getBrowser();
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getParentComponent(), &host);
    EXPECT_EQ (browser->getBounds(), juce::Rectangle<int> (c.expectedX, 58, 1052, 660));
    // Closing at once removes the browser from the host, leaving only the selector.
    EXPECT_TRUE (browser->isAlwaysOnTop());
    selector.closeBrowser();
    EXPECT_EQ (host.getNumChildComponents(), 1);
}

INSTANTIATE_TEST_SUITE_P (PresetSelector, PresetBrowserPlacement,
                          ::testing::Values (PlacementCase { 1114, 1672, 608 }, PlacementCase { 20, 1672, 12 },
                                             PlacementCase { 600, 1672, 217 }, PlacementCase { 600, 800, 12 }));

TEST (PresetBrowserPlacement, InTheTopMostAncestorThroughAScaledFrame)
{
    juce::Component editor;
    editor.setSize (1254, 713);
    juce::Component frame;
    editor.addAndMakeVisible (frame);
    frame.setBounds (0, 0, 1672, 951);
    frame.setTransform (juce::AffineTransform::scale (0.75f));
    PresetSelector selector;
    frame.addAndMakeVisible (selector);
    selector.setBounds (1114, 18, 286, 32);

    selector.openBrowser();
    ASSERT_NE (selector.getBrowser(), nullptr);
    // The browser is added to the top-most ancestor, not the scaled frame, so it is not drawn at
    // 0.75 scale.
    EXPECT_EQ (selector.getBrowser()->getParentComponent(), &editor);
    // The bar spans 835.5 .. 1050 at y 13.5 .. 37.5 in the editor; the browser is not scaled.
    EXPECT_EQ (selector.getBrowser()->getBounds(), juce::Rectangle<int> (1254 - 1064, 38 + 8, 1052, 660));
}

TEST (PresetBrowserPlacement, WithoutParentTheSelectorHostsItAtDesignWidth)
{
    PresetSelector selector;
    selector.setBounds (1114, 18, 286, 32);
    selector.openBrowser();
    ASSERT_NE (selector.getBrowser(), nullptr);
    // With no parent the selector hosts the browser and places it as in a 1672-wide design, giving
    // the same 608.
    EXPECT_EQ (selector.getBrowser()->getParentComponent(), &selector);
    EXPECT_EQ (selector.getBrowser()->getBounds(), juce::Rectangle<int> (608, 58, 1052, 660));
}

TEST (PresetSelectorBrowser, DeferredCloseThenReopenKeepsTheBrowser)
{
    juce::Component host;
    host.setSize (1672, 951);
    PresetSelector selector;
    host.addAndMakeVisible (selector);
    selector.setBounds (1114, 18, 286, 32);
    int opened = 0, closed = 0;
    selector.onBrowserOpened = [&opened] { ++opened; };
    selector.onBrowserClosed = [&closed] { ++closed; };

    selector.openBrowser();
    auto* first = selector.getBrowser();
    selector.closeBrowserDeferred(); // Escape in the browser
    EXPECT_FALSE (first->isVisible());
    // Reopening before the posted message runs shows the same hidden object again instead of
    // making a new one.
    releaseAt (selector, 150, 10); // the name field, before the posted message runs
    EXPECT_TRUE (selector.isBrowserOpen());
    EXPECT_EQ (selector.getBrowser(), first);
    EXPECT_TRUE (first->isVisible());

    ts::runMessageLoopFor (20);
    EXPECT_EQ (selector.getBrowser(), first) << "the pending destruction did nothing";
    // Both opens are reported, and the cancelled close is not.
    EXPECT_EQ (opened, 2);
    EXPECT_EQ (closed, 0);

    // Two posted closes destroy the browser once and report one close.
    selector.closeBrowserDeferred();
    selector.closeBrowserDeferred();
    ts::runMessageLoopFor (20);
    EXPECT_EQ (selector.getBrowser(), nullptr);
    EXPECT_EQ (closed, 1);
}

TEST (PresetSelectorBrowser, PostedCloseOutlivesTheSelector)
{
    int closed = 0;
    {
        PresetSelector selector;
        selector.onBrowserClosed = [&closed] { ++closed; };
        selector.openBrowser();
        // The selector is destroyed while its close is still posted, so the later message must do
        // nothing.
        selector.closeBrowserDeferred();
    }
    ts::runMessageLoopFor (20);
    EXPECT_EQ (closed, 0) << "the flag was already clear when the selector went";

    {
        PresetSelector selector;
        selector.onBrowserClosed = [&closed] { ++closed; };
        // Destroying a selector with an open browser closes it and reports the close straight
        // away.
        selector.openBrowser();
    }
    EXPECT_EQ (closed, 1) << "the destructor closes an open browser";
}

TEST (PresetSelectorBrowser, FilterChangesScrollBackToTopAndSearchTextReachesTheBox)
{
    std::vector<PresetRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back (row (i, "Preset " + juce::String (i).paddedLeft ('0', 2),
                             i % 2 == 0 ? PresetRow::factorySource : PresetRow::userSource));

    PresetSelector selector;
    selector.setRows (rows);
    selector.selectPreset (30);
    selector.openBrowser();
    auto& browser = *selector.getBrowser();
    // With the selection at position 30, opening scrolls it onto the bottom row: 30 - 15 + 1 = 16.
    EXPECT_EQ (browser.getScrollOffset(), 30 - 15 + 1) << "opening scrolls the selection into view";

    selector.setSortDescending (true);
    // In Z to A order id 30 is at position 9 and becomes the top row.
    EXPECT_EQ (browser.getScrollOffset(), 9) << "the selected row stays in view";

    selector.setCollection (PresetSelector::factoryPresets);
    EXPECT_EQ (browser.getScrollOffset(), 0);
    // Id 30 is even, so it is a factory row; the selection stays while the offset resets to 0.
    EXPECT_EQ (selector.getSelectedId(), 30);

    selector.setSearchText ("Preset 1");
    EXPECT_EQ (browser.getSearchBox().getText(), "Preset 1");
    browser.getSearchBox().setText ("Preset 2", true);
    ts::runMessageLoopFor (20); // the box reports typing asynchronously
    EXPECT_EQ (selector.getSearchText(), "Preset 2");
    // Factory rows containing "Preset 2" are the even ids 20 to 28, listed Z to A because the sort
    // is still descending.
    EXPECT_EQ (selector.visibleRowIds(), (std::vector<int> { 28, 26, 24, 22, 20 }));
}

TEST (PresetSelector, PopupLookIsTheSharedPopupLook)
{
    PresetSelector selector;
    auto& look = selector.getPopupLookAndFeel();
    EXPECT_NE (dynamic_cast<quenfold::vantel::chrome::PopupMenuLookAndFeel*> (&look), nullptr);
    // The popup look is pinned to two fixed colours from the shared popup menu look.
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff151b20));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xfff67f2d));
}

//==============================================================================
TEST (PresetSelectorSnapshot, BarWithNumberedPresetAndNarrowBar)
{
    const auto& c = quenfold::vantel::colours();
    const juce::Colour background { 0xff0a0d0f };

    PresetSelector selector;
    selector.setCurrentPreset (8, 61, "Warm Bus");
    const auto image = ts::snapshot (selector, 286, 32, "preset_bar", background);

    const auto near = [&image] (juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    { return ts::countPixels (image, area, [=] (juce::Colour p) { return ts::coloursNear (p, colour, tolerance); }); };
    EXPECT_GT (near ({ 0, 0, 56, 32 }, c.highlight, 20), 15) << "INIT in the accent";
    EXPECT_GT (near ({ 64, 0, 34, 32 }, c.textSecondary, 20), 3) << "<";
    EXPECT_GT (near ({ 252, 0, 34, 32 }, c.textSecondary, 20), 3) << ">";
    EXPECT_GT (near ({ 104, 0, 142, 32 }, c.textPrimary, 20), 30) << "the name";
    // The 8 px gap after INIT, minus its edge columns, must stay the plain background.
    EXPECT_TRUE (ts::areaIsUniform (image, { 57, 0, 6, 32 }, background)) << "the gap after INIT";
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 98, 16), c.border, 3)) << "separator after <";
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 252, 16), c.border, 3)) << "separator before >";
    // Separators are drawn at the name area's edges (x 98 and 252) and end 2 px short of the top.
    EXPECT_FALSE (ts::coloursNear (ts::pixelAt (image, 98, 1), c.border, 3)) << "separators stop 2 px short";

    PresetSelector narrow;
    // At width 40 only INIT is drawn, so some highlight pixels must appear in the whole strip.
    const auto small = ts::snapshot (narrow, 40, 32, "preset_bar_40", background);
    EXPECT_GT (ts::countPixels (small, { 0, 0, 40, 32 },
                                [&c] (juce::Colour p) { return ts::coloursNear (p, c.highlight, 20); }),
               5);
}
