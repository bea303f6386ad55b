/*
 * Exercises the menu control, first through its pure helpers and then through a live popup. The
 * static functions isSelectable, MenuControl::rowHeight and MenuControl::layoutPanel are checked
 * against tables of cases. The remaining tests build a window that holds a MenuControl, open it,
 * and drive the popup it adds to the top-most ancestor with mouse, key and trigger calls. Picks
 * reach the test through onItemSelected, whose return value decides whether the panel stays open;
 * onMenuOpened and onMenuClosed are counted to check that each transition reports once. Popup
 * clicks and Escape act only after the message loop runs, so those tests pump it with
 * runMessageLoopFor.
 */
#include <gtest/gtest.h>

#include "support/Snapshot.h"
#include "vantel/PointerEvents.h"
#include "vantel/controls/MenuControl.h"

#include <memory>

using quenfold::testsupport::runMessageLoopFor;
using quenfold::vantel::controls::isSelectable;
using quenfold::vantel::controls::makeEulaMenuItem;
using quenfold::vantel::controls::makeHelpMenuItem;
using quenfold::vantel::controls::MenuControl;
using quenfold::vantel::controls::MenuItem;
using quenfold::vantel::testing::mouseEventAt;

namespace
{
// Builds a test item from a raw kind, so values outside the enum, such as 9, can be passed. Only
// links get a non-blank URL, which is why a default link passes the selectability checks while
// every other kind keeps an empty URL.
MenuItem item (int kind, juce::String id = "x", juce::String label = "Label", juce::String description = {})
{
    MenuItem i;
    i.id = std::move (id);
    i.kind = kind;
    i.label = std::move (label);
    i.description = std::move (description);
    if (kind == MenuItem::link)
        i.url = "https://example.invalid/";
    return i;
}

// Holds five rows, one of each non-link kind, whose heights at scale 1 are 34, 42, 42, 12 and 58,
// summing to 188. The panel and row-lookup tests below derive their expected coordinates from this
// order.
std::vector<MenuItem> mixedMenu()
{
    return { item (MenuItem::header, "", "Section"), item (MenuItem::action, "a", "Alpha", "First"),
             item (MenuItem::action, "b", "Beta", "Second"), item (MenuItem::separator, ""),
             item (MenuItem::infoRow, "", "Version", "1.1.0") };
}

// Ids run a0, a1, …, so a list of any length holds only selectable rows with distinct ids.
std::vector<MenuItem> actions (int count)
{
    std::vector<MenuItem> list;
    for (int i = 0; i < count; ++i)
        list.push_back (item (MenuItem::action, "a" + juce::String (i), "Action " + juce::String (i)));
    return list;
}

// A menu control in the header slot of a design-sized window.
struct MenuRig
{
    juce::Component window;
    MenuControl menu;
    // Each counter goes up once per callback, which lets tests check that repeated open or close
    // calls do not report twice.
    int opened = 0, closed = 0;
    std::vector<juce::String> picked;
    // Returned from the selection handler: true keeps the panel open after a pick, and false lets
    // it close.
    bool keepOpen = false;

    MenuRig()
    {
        // Uses the design size at scale 1; the row-lookup tests expect the rig's open panel at
        // (1218, 58, 440, 220).
        window.setSize (1672, 951);
        window.addAndMakeVisible (menu);
        menu.setTopLeftPosition (1620, 18);
        menu.onMenuOpened = [this] { ++opened; };
        menu.onMenuClosed = [this] { ++closed; };
        // Records the picked id before answering, so tests can check both that the handler ran and
        // what the control does with its return value.
        menu.onItemSelected = [this] (const MenuItem& i)
        {
            picked.push_back (i.id);
            return keepOpen;
        };
    }

    // Dereferences the popup without a check, so call it only while the menu is open.
    MenuControl::Popup& popup() { return *menu.getPopup(); }

    // Sends only the release, because the popup acts on mouseUp. Points are given in the window's
    // coordinates, which match the popup's because the popup covers the whole window.
    void clickPopupAt (juce::Point<int> p) { popup().mouseUp (mouseEventAt (popup(), p)); }
};
} // namespace

//==============================================================================
struct SelectableCase
{
    // Used as the gtest parameter name, so it must be a valid identifier.
    const char* name;
    MenuItem item;
    bool selectable;
};

class MenuItemSelectable : public ::testing::TestWithParam<SelectableCase>
{
};

TEST_P (MenuItemSelectable, ByKindIdUrlAndEnabled)
{
    EXPECT_EQ (isSelectable (GetParam().item), GetParam().selectable);
}

namespace
{
// Takes the item by value, applies the change and returns the copy, so a case can alter one field
// of a helper-built item inline.
MenuItem with (MenuItem i, const std::function<void (MenuItem&)>& change)
{
    change (i);
    return i;
}
} // namespace

// The table expects an item to be selectable only when its kind is action, link or toggle, it is
// enabled, and its id is not blank. A link also needs a non-blank URL. The last case clears a
// toggle's URL and the toggle stays selectable.
INSTANTIATE_TEST_SUITE_P (
    MenuItem, MenuItemSelectable,
    ::testing::Values (
        SelectableCase { "action", item (MenuItem::action), true },
        SelectableCase { "link", item (MenuItem::link), true },
        SelectableCase { "toggle", item (MenuItem::toggle), true },
        SelectableCase { "separator", item (MenuItem::separator), false },
        SelectableCase { "header", item (MenuItem::header), false },
        SelectableCase { "infoRow", item (MenuItem::infoRow), false },
        SelectableCase { "unknownKind", item (9), false },
        SelectableCase { "disabled", with (item (MenuItem::action), [] (auto& i) { i.enabled = false; }), false },
        SelectableCase { "blankId", item (MenuItem::action, "  "), false },
        SelectableCase { "linkBlankUrl", with (item (MenuItem::link), [] (auto& i) { i.url = "   "; }), false },
        SelectableCase { "actionNoUrl", with (item (MenuItem::toggle), [] (auto& i) { i.url = {}; }), true }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Both factories fill every field. The EULA link becomes unselectable when given an empty URL. The
// help toggle's description follows its checked state, and its URL stays empty.
TEST (MenuItem, ReadyMadeItems)
{
    const auto eula = makeEulaMenuItem ("https://example.invalid/eula");
    EXPECT_EQ (eula.id, "eula");
    EXPECT_EQ (eula.kind, MenuItem::link);
    EXPECT_EQ (eula.label, "EULA");
    EXPECT_EQ (eula.description, "View the End User License Agreement");
    EXPECT_EQ (eula.url, "https://example.invalid/eula");
    EXPECT_EQ (eula.group, "Legal");
    EXPECT_TRUE (isSelectable (eula));
    EXPECT_FALSE (isSelectable (makeEulaMenuItem ({}))) << "a licence link without a target cannot be opened";

    for (const auto on : { false, true })
    {
        const auto help = makeHelpMenuItem (on);
        EXPECT_EQ (help.id, "help");
        EXPECT_EQ (help.kind, MenuItem::toggle);
        EXPECT_EQ (help.label, "Help (F1)");
        EXPECT_EQ (help.group, "Help");
        EXPECT_EQ (help.checked, on);
        EXPECT_TRUE (help.url.isEmpty());
        EXPECT_EQ (help.description,
                   on ? "Help mode is on. Click a control for help." : "Turn on contextual help mode.");
    }
}

//==============================================================================
struct RowHeightCase
{
    int kind;
    float scale;
    int height;
};

class MenuRowHeight : public ::testing::TestWithParam<RowHeightCase>
{
};

TEST_P (MenuRowHeight, ScalesAndRounds)
{
    EXPECT_EQ (MenuControl::rowHeight (item (GetParam().kind), GetParam().scale), GetParam().height);
}

// Base heights at scale 1 are 12, 34, 42 and 58. The scaled results are rounded, and the ties in
// this table go to the even neighbour: 0.75 × 42 = 31.5 gives 32, 0.75 × 58 = 43.5 gives 44, and
// the clamped 0.25 × 42 = 10.5 gives 10.
INSTANTIATE_TEST_SUITE_P (
    MenuControl, MenuRowHeight,
    ::testing::Values (RowHeightCase { MenuItem::separator, 1.0f, 12 }, RowHeightCase { MenuItem::header, 1.0f, 34 },
                       RowHeightCase { MenuItem::action, 1.0f, 42 }, RowHeightCase { MenuItem::link, 1.0f, 42 },
                       RowHeightCase { MenuItem::toggle, 1.0f, 42 }, RowHeightCase { MenuItem::infoRow, 1.0f, 58 },
                       RowHeightCase { MenuItem::separator, 0.75f, 9 }, RowHeightCase { MenuItem::action, 0.75f, 32 },
                       RowHeightCase { MenuItem::infoRow, 0.75f, 44 }, RowHeightCase { MenuItem::header, 1.5f, 51 },
                       RowHeightCase { MenuItem::action, 2.0f, 84 },
                       // Scales below a quarter count as a quarter.
                       RowHeightCase { MenuItem::action, 0.1f, 10 }, RowHeightCase { MenuItem::separator, 0.0f, 3 }));

//==============================================================================
struct PanelCase
{
    const char* name;
    juce::Rectangle<int> host, button;
    std::vector<MenuItem> items;
    float scale;
    juce::Rectangle<int> panel;
};

class MenuPanelBounds : public ::testing::TestWithParam<PanelCase>
{
};

// At scale 0.75 every length shrinks with the scale: width 330, gap below the button 6 (14 + 32 +
// 6 = 52), minimum height 165, and edge margin 9, so the right edge stops at 1254 − 9 = 1245.
TEST_P (MenuPanelBounds, AnchorsToButtonInsideHost)
{
    const auto& c = GetParam();
    EXPECT_EQ (MenuControl::layoutPanel (c.host, c.button, c.items, c.scale), c.panel);
}

// From headerSlot: the panel is 440 × scale wide and its right edge meets the button's (1620 + 38
// = 1658, so x = 1218). Its top sits 8 below the button (18 + 32 + 8 = 58). Its height is the
// content height, held between 220 and 620 at scale 1: tallList's 16 + 30 × 42 = 1276 is capped,
// and fitsContent keeps 16 + 8 × 42 = 352. A 12-pixel margin keeps it off the host's edges:
// rightEdge ends at 1660, nearBottom ends at 588, and offsetHost starts at 112.
INSTANTIATE_TEST_SUITE_P (
    MenuControl, MenuPanelBounds,
    ::testing::Values (
        // Content 16 + 34 + 42 + 42 + 12 + 58 = 204: the minimum height holds.
        PanelCase { "headerSlot",
                    { 0, 0, 1672, 951 },
                    { 1620, 18, 38, 32 },
                    mixedMenu(),
                    1.0f,
                    { 1218, 58, 440, 220 } },
        PanelCase { "rightEdge", { 0, 0, 1672, 951 }, { 1634, 18, 38, 32 }, mixedMenu(), 1.0f, { 1220, 58, 440, 220 } },
        PanelCase { "tallList", { 0, 0, 1672, 951 }, { 1620, 18, 38, 32 }, actions (30), 1.0f, { 1218, 58, 440, 620 } },
        PanelCase { "fitsContent",
                    { 0, 0, 1672, 951 },
                    { 1620, 18, 38, 32 },
                    actions (8),
                    1.0f,
                    { 1218, 58, 440, 352 } },
        PanelCase { "threeQuarters",
                    { 0, 0, 1254, 713 },
                    { 1215, 14, 38, 32 },
                    mixedMenu(),
                    0.75f,
                    { 915, 52, 330, 165 } },
        PanelCase { "double", { 0, 0, 3344, 1902 }, { 3240, 36, 38, 32 }, actions (8), 2.0f, { 2398, 84, 880, 704 } },
        // Too little room below the button: moves up to stay inside.
        PanelCase { "nearBottom",
                    { 0, 0, 1000, 600 },
                    { 900, 560, 38, 32 },
                    mixedMenu(),
                    1.0f,
                    { 498, 368, 440, 220 } },
        // Host narrower than the panel: the left margin wins.
        PanelCase { "narrowHost", { 0, 0, 300, 951 }, { 250, 18, 38, 32 }, mixedMenu(), 1.0f, { 12, 58, 440, 220 } },
        // Host lower than the panel: the top margin wins.
        PanelCase { "lowHost", { 0, 0, 1672, 200 }, { 1620, 150, 38, 32 }, mixedMenu(), 1.0f, { 1218, 190, 440, 220 } },
        PanelCase { "offsetHost",
                    { 100, 50, 800, 600 },
                    { 100, 50, 38, 32 },
                    mixedMenu(),
                    1.0f,
                    { 112, 90, 440, 220 } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The button position is mapped into the top-most ancestor: the header at y 10 plus the menu at y
// 8 gives the same (1620, 18) as headerSlot, and so the same panel.
TEST (MenuControl, PanelBoundsFollowTheButtonInTheTopMostAncestor)
{
    juce::Component window, header;
    MenuControl menu;
    window.setSize (1672, 951);
    window.addAndMakeVisible (header);
    header.setBounds (0, 10, 1672, 68);
    header.addAndMakeVisible (menu);
    menu.setTopLeftPosition (1620, 8);
    menu.setItems (mixedMenu());
    EXPECT_EQ (menu.panelBounds(), juce::Rectangle<int> (1218, 58, 440, 220));

    // Without a parent the design size stands in for the host.
    MenuControl loose;
    loose.setItems (mixedMenu());
    loose.setTopLeftPosition (1634, 0);
    // The right edge stops at 1672 − 12 = 1660 and the top is 0 + 32 + 8 = 40, as for a 1672-wide
    // host.
    EXPECT_EQ (loose.panelBounds(), juce::Rectangle<int> (1220, 40, 440, 220));
}

//==============================================================================
TEST (MenuControl, ScaleIsSanitised)
{
    MenuControl menu;
    // Non-finite scales fall back to 1, and finite ones, negatives included, are clamped to
    // 0.25…4.
    const std::vector<std::pair<float, float>> cases { { std::numeric_limits<float>::infinity(), 1.0f },
                                                       { std::numeric_limits<float>::quiet_NaN(), 1.0f },
                                                       { 10.0f, 4.0f },
                                                       { 0.1f, 0.25f },
                                                       { 0.75f, 0.75f },
                                                       { -3.0f, 0.25f } };
    for (const auto& [given, stored] : cases)
    {
        menu.setScale (given);
        EXPECT_EQ (menu.getScale(), stored) << given;
    }
    // Moving from 1.0 by 0.0005 leaves the stored scale at exactly 1.0.
    menu.setScale (1.0f);
    menu.setScale (1.0005f);
    EXPECT_EQ (menu.getScale(), 1.0f);
}

TEST (MenuControl, LabelsAreTrimmedAndBlankRowsNamed)
{
    MenuControl menu;
    // Selectable kinds get trimmed labels, with blank ones replaced by Untitled. Headers, info
    // rows and separators are trimmed too but keep the empty result.
    menu.setItems ({ item (MenuItem::action, "a", "   "), item (MenuItem::link, "l", " Site  "),
                     item (MenuItem::toggle, "t", ""), item (MenuItem::header, "", "  "),
                     item (MenuItem::infoRow, "", ""), item (MenuItem::separator, "", " ") });
    const auto& items = menu.getItems();
    EXPECT_EQ (items[0].label, "Untitled");
    EXPECT_EQ (items[1].label, "Site");
    EXPECT_EQ (items[2].label, "Untitled");
    EXPECT_EQ (items[3].label, "");
    EXPECT_EQ (items[4].label, "");
    EXPECT_EQ (items[5].label, "");
}

TEST (MenuControl, OpensInTopMostAncestorAndCloses)
{
    MenuRig rig;
    rig.menu.setItems (mixedMenu());
    rig.menu.openMenu();
    ASSERT_NE (rig.menu.getPopup(), nullptr);
    EXPECT_TRUE (rig.menu.isMenuOpen());
    // The popup is added to the window, not to the control, and covers the window's whole area.
    EXPECT_EQ (rig.popup().getParentComponent(), &rig.window);
    EXPECT_EQ (rig.popup().getBounds(), rig.window.getLocalBounds());
    EXPECT_EQ (rig.opened, 1);

    // A second open while already open fires no second onMenuOpened.
    rig.menu.openMenu();
    EXPECT_EQ (rig.opened, 1);

    rig.menu.toggleMenu();
    EXPECT_EQ (rig.menu.getPopup(), nullptr);
    // Only the control itself remains once the popup is removed.
    EXPECT_EQ (rig.window.getNumChildComponents(), 1);
    EXPECT_EQ (rig.closed, 1);
    // Closing an already closed menu reports nothing.
    rig.menu.closeMenu();
    EXPECT_EQ (rig.closed, 1);

    // A release on the button toggles.
    rig.menu.mouseUp (mouseEventAt (rig.menu, juce::Point<int> (10, 10)));
    EXPECT_TRUE (rig.menu.isMenuOpen());
    // x 100 lies outside the button, so this release is ignored and the menu stays open.
    rig.menu.mouseUp (mouseEventAt (rig.menu, juce::Point<int> (100, 10)));
    EXPECT_TRUE (rig.menu.isMenuOpen()) << "a release outside the button does nothing";
    rig.menu.setMenuOpen (false);
    EXPECT_FALSE (rig.menu.isMenuOpen());
}

TEST (MenuControl, EmptyListWhileOpenClosesOnce)
{
    MenuRig rig;
    rig.menu.setItems (mixedMenu());
    rig.menu.openMenu();
    // Clearing the list while the menu is open closes the panel and reports exactly one close.
    rig.menu.setItems ({});
    EXPECT_FALSE (rig.menu.isMenuOpen());
    EXPECT_EQ (rig.menu.getPopup(), nullptr);
    EXPECT_EQ (rig.closed, 1);
}

TEST (MenuControl, DestructorClosesPanelAndReportsIt)
{
    juce::Component window;
    window.setSize (800, 600);
    int closed = 0;
    {
        MenuControl menu;
        window.addAndMakeVisible (menu);
        menu.onMenuClosed = [&] { ++closed; };
        menu.setItems (mixedMenu());
        menu.openMenu();
        // While open, the window holds two children: the control and its popup. Destroying the
        // control removes both and fires onMenuClosed.
        EXPECT_EQ (window.getNumChildComponents(), 2);
    }
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (window.getNumChildComponents(), 0);
}

//==============================================================================
struct TriggerCase
{
    const char* name;
    MenuItem item;
    bool keepOpen;
    bool handled;
    bool openAfter;
};

class MenuTrigger : public ::testing::TestWithParam<TriggerCase>
{
};

// triggerItem returns whether the handler ran. The handler runs only for selectable items, and the
// panel closes afterwards only when the handler returns false. Unselectable rows leave the panel
// open and report no close.
TEST_P (MenuTrigger, CallsHandlerOnlyForSelectableItems)
{
    const auto& c = GetParam();
    MenuRig rig;
    rig.keepOpen = c.keepOpen;
    rig.menu.setItems ({ c.item });
    rig.menu.openMenu();

    EXPECT_EQ (rig.menu.triggerItem (0), c.handled);
    EXPECT_EQ (rig.picked.size(), c.handled ? 1u : 0u);
    EXPECT_EQ (rig.menu.isMenuOpen(), c.openAfter);
    EXPECT_EQ (rig.closed, c.openAfter ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P (
    MenuControl, MenuTrigger,
    ::testing::Values (TriggerCase { "actionCloses", item (MenuItem::action), false, true, false },
                       TriggerCase { "toggleKeepsOpen", item (MenuItem::toggle), true, true, true },
                       TriggerCase { "linkCloses", item (MenuItem::link), false, true, false },
                       TriggerCase { "separator", item (MenuItem::separator), false, false, true },
                       TriggerCase { "header", item (MenuItem::header), false, false, true },
                       TriggerCase { "infoRow", item (MenuItem::infoRow), false, false, true },
                       TriggerCase { "disabled", with (item (MenuItem::action), [] (auto& i) { i.enabled = false; }),
                                     false, false, true },
                       TriggerCase { "noId", item (MenuItem::action, " "), false, false, true },
                       TriggerCase { "linkWithoutUrl", with (item (MenuItem::link), [] (auto& i) { i.url = " "; }),
                                     false, false, true }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (MenuControl, TriggerEdges)
{
    MenuRig rig;
    rig.menu.setItems (mixedMenu());
    // Indices outside 0..4 are rejected, including 5, which equals the list size.
    EXPECT_FALSE (rig.menu.triggerItem (-1));
    EXPECT_FALSE (rig.menu.triggerItem (5));
    // Id lookup is case-sensitive, so "A" finds nothing, while "b" reaches the second action.
    EXPECT_FALSE (rig.menu.triggerItemById ("A")) << "ids match exactly";
    EXPECT_TRUE (rig.menu.triggerItemById ("b"));
    EXPECT_EQ (rig.picked, (std::vector<juce::String> { "b" }));

    // Without a handler, even a selectable row reports false.
    rig.menu.onItemSelected = nullptr;
    EXPECT_FALSE (rig.menu.triggerItem (1));
}

TEST (MenuControl, HandlerMayReplaceTheListAndKeepThePanelOpen)
{
    MenuRig rig;
    auto toggleItem = item (MenuItem::toggle, "t", "Toggle");
    rig.menu.setItems ({ toggleItem });
    rig.menu.openMenu();
    // The handler replaces the list during its own call. The control must still accept the true
    // return and keep the new list, with the flipped item first.
    rig.menu.onItemSelected = [&] (const MenuItem& picked)
    {
        auto flipped = picked;
        flipped.checked = ! picked.checked;
        rig.menu.setItems ({ flipped, item (MenuItem::action, "extra") });
        // The copy handed over stays intact although the list behind it was replaced.
        EXPECT_EQ (picked.id, "t");
        return true;
    };
    EXPECT_TRUE (rig.menu.triggerItem (0));
    EXPECT_TRUE (rig.menu.isMenuOpen());
    ASSERT_EQ (rig.menu.getItems().size(), 2u);
    EXPECT_TRUE (rig.menu.getItems()[0].checked);
}

TEST (MenuControl, HandlerMayDestroyTheControl)
{
    juce::Component window;
    window.setSize (800, 600);
    auto menu = std::make_unique<MenuControl>();
    window.addAndMakeVisible (*menu);
    menu->setItems ({ item (MenuItem::action, "quit") });
    menu->openMenu();
    // Resetting the unique_ptr inside the handler destroys the control mid-call. triggerItem still
    // returns true, and the popup leaves the window along with the control.
    menu->onItemSelected = [&] (const MenuItem&)
    {
        menu.reset();
        return false;
    };
    EXPECT_TRUE (menu->triggerItem (0));
    EXPECT_EQ (menu, nullptr);
    EXPECT_EQ (window.getNumChildComponents(), 0);
}

//==============================================================================
TEST (MenuControlPopup, RowLookupStaysInsidePanelAndRowColumn)
{
    MenuRig rig;
    rig.menu.setItems (mixedMenu());
    rig.menu.openMenu();
    const auto panel = rig.menu.panelBounds(); // 1218, 58, 440, 220
    auto& popup = rig.popup();

    // Rows start 8 pixels inside the panel: the row column spans x 1226..1649, and rows run from y
    // 66. The header covers 66..99, the actions 100..141 and 142..183, the separator 184..195 and
    // the info row 196..253. Points in the inset, below the last row or off the panel give -1.
    const std::vector<std::pair<juce::Point<int>, int>> cases {
        { { 1300, 58 + 8 }, 0 }, // header row top
        { { 1300, 58 + 8 + 33 }, 0 }, // header row bottom pixel
        { { 1300, 58 + 8 + 34 }, 1 }, // first action
        { { 1226, 58 + 8 + 34 + 42 }, 2 }, // left edge of the row column
        { { 1649, 58 + 8 + 34 + 42 }, 2 }, // right-most pixel of the row column
        { { 1650, 58 + 8 + 34 + 42 }, -1 }, // right inset
        { { 1225, 58 + 100 }, -1 }, // left inset
        { { 1300, 58 + 4 }, -1 }, // top inset
        { { 1300, 58 + 8 + 128 + 30 }, 4 }, // info row
        { { 1300, 58 + 8 + 204 + 2 }, -1 }, // below the last row, inside the panel
        { { 1000, 100 }, -1 }, // outside the panel
    };
    for (const auto& [point, row] : cases)
        EXPECT_EQ (popup.rowAt (point), row) << point.toString();
    EXPECT_EQ (panel, juce::Rectangle<int> (1218, 58, 440, 220));
}

TEST (MenuControlPopup, RowsBelowThePanelCannotBeReached)
{
    MenuRig rig;
    rig.menu.setItems (actions (30));
    rig.menu.openMenu();
    const auto panel = rig.menu.panelBounds();
    ASSERT_EQ (panel.getHeight(), 620);
    // Row 14 spans y 654..695 but the panel ends at 678. So y 677, where (677 − 66) / 42 = 14.5,
    // still hits row 14, while points below the panel hit nothing.
    EXPECT_EQ (rig.popup().rowAt ({ 1300, panel.getBottom() - 1 }), 14);
    EXPECT_EQ (rig.popup().rowAt ({ 1300, panel.getBottom() + 10 }), -1);
}

TEST (MenuControlPopup, ClicksActOneMessageLater)
{
    MenuRig rig;
    rig.menu.setItems (mixedMenu());
    rig.menu.openMenu();

    // The panel's inset: nothing.
    rig.clickPopupAt ({ 1222, 100 });
    // x 1222 lies in the panel's 8-pixel left inset (1218..1225), so no row is hit and the menu
    // stays open.
    runMessageLoopFor (20);
    EXPECT_TRUE (rig.menu.isMenuOpen());

    // A row: picked one message later; the handler closes the panel.
    rig.clickPopupAt ({ 1300, 58 + 8 + 34 + 5 });
    // y 105 falls in the first action, but nothing is picked during mouseUp itself; the pick waits
    // for the posted message.
    EXPECT_TRUE (rig.picked.empty());
    runMessageLoopFor (20);
    EXPECT_EQ (rig.picked, (std::vector<juce::String> { "a" }));
    EXPECT_FALSE (rig.menu.isMenuOpen());

    // Outside the panel: closes one message later.
    rig.menu.openMenu();
    rig.clickPopupAt ({ 100, 100 });
    EXPECT_TRUE (rig.menu.isMenuOpen());
    runMessageLoopFor (20);
    EXPECT_FALSE (rig.menu.isMenuOpen());
    // One close comes from the handler's false return and one from the outside click.
    EXPECT_EQ (rig.closed, 2);
}

TEST (MenuControlPopup, EscapeClosesUnlessModified)
{
    MenuRig rig;
    rig.menu.setItems (mixedMenu());
    rig.menu.openMenu();

    // Keys other than Escape are not consumed, and neither is Escape with Shift. Plain Escape is
    // consumed but closes the menu only after the message loop runs.
    EXPECT_FALSE (rig.popup().keyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (
        rig.popup().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0))
        == false);
    EXPECT_TRUE (rig.popup().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    runMessageLoopFor (20);
    EXPECT_FALSE (rig.menu.isMenuOpen());
}

TEST (MenuControlPopup, PostedMessagesOutliveControlSafely)
{
    juce::Component window;
    window.setSize (1672, 951);
    auto menu = std::make_unique<MenuControl>();
    window.addAndMakeVisible (*menu);
    int picks = 0;
    menu->onItemSelected = [&] (const MenuItem&) { return ++picks, false; };
    menu->setItems (actions (3));
    menu->openMenu();
    auto* popup = menu->getPopup();
    const auto panel = menu->panelBounds();
    // The panel origin plus (20, 20) is y 78, inside row 0, so a pick is queued, followed by a
    // queued close. Destroying the control before the loop runs must drop both, so the handler
    // never fires.
    popup->mouseUp (mouseEventAt (*popup, panel.getPosition() + juce::Point<int> (20, 20)));
    popup->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    menu.reset();
    runMessageLoopFor (20);
    EXPECT_EQ (picks, 0);
}

TEST (MenuControlPopup, HoverAndCursorFollowSelectability)
{
    MenuRig rig;
    auto blankLink = item (MenuItem::link, "l", "Link");
    blankLink.url = "   ";
    rig.menu.setItems ({ item (MenuItem::action, "a"), blankLink });
    rig.menu.openMenu();
    auto& popup = rig.popup();

    // y 71 is in row 0 (66..107) and y 113 is in row 1. The pointing-hand cursor appears only over
    // the selectable row, while the link with a blank URL is still tracked as hovered.
    popup.mouseMove (mouseEventAt (popup, juce::Point<int> (1300, 58 + 8 + 5)));
    EXPECT_EQ (popup.getHoveredRow(), 0);
    EXPECT_TRUE (popup.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    popup.mouseMove (mouseEventAt (popup, juce::Point<int> (1300, 58 + 8 + 42 + 5)));
    EXPECT_EQ (popup.getHoveredRow(), 1);
    EXPECT_TRUE (popup.getMouseCursor() == juce::MouseCursor::NormalCursor);

    // Leaving the popup clears the hovered row.
    popup.mouseExit (mouseEventAt (popup));
    EXPECT_EQ (popup.getHoveredRow(), -1);
}
