/*
 * Tests LaneBandSelectorControl: its preferred sizes and hit areas, where its popup list is
 * placed, its label and dot tables, and how a pick in the popup travels through the Bindings to a
 * model. SelectorRig puts the selector inside a plain component named window and binds it to
 * integers it owns, recording every setter call as 'L' or 'B' with the value. Clicks are delivered
 * as mouseUp calls; the popup becomes a child of the window and deletes itself when a row is
 * picked, so tests fetch it again rather than keep it past a pick.
 */
#include <gtest/gtest.h>

#include "vantel/PointerEvents.h"
#include "vantel/controls/LaneBandSelectorControl.h"

#include <memory>

using quenfold::vantel::controls::LaneBandSelectorControl;
using quenfold::vantel::testing::mouseEventAt;

namespace
{
// A selector in a window, bound to a small model.
struct SelectorRig
{
    juce::Component window;
    LaneBandSelectorControl selector;
    int modelLane = 3, modelBand = 1;
    bool modelEnabled = true;
    // Every setter call in order, as 'L' or 'B' with the value, so a test can check that one pick
    // made exactly one call.
    std::vector<std::pair<char, int>> sets;

    // The default window size matches the first placement cases, and the selector sits at (400,
    // 100) with its preferred 340 by 32 bounds.
    explicit SelectorRig (juce::Rectangle<int> windowBounds = { 0, 0, 1672, 951 }, juce::Point<int> at = { 400, 100 })
    {
        window.setBounds (windowBounds);
        window.addAndMakeVisible (selector);
        selector.setBounds (selector.getPreferredBounds().withPosition (at));
        // Bindings are given in order: lane getter and setter, band getter and setter, then the
        // enabled query; each setter records the call before it updates the model.
        selector.setBindings ({ [this] { return modelLane; },
                                [this] (int v)
                                {
                                    sets.emplace_back ('L', v);
                                    modelLane = v;
                                },
                                [this] { return modelBand; },
                                [this] (int v)
                                {
                                    sets.emplace_back ('B', v);
                                    modelBand = v;
                                },
                                [this] { return modelEnabled; } });
    }

    // A release alone counts as a click, so only mouseUp is sent.
    void clickSelector (juce::Point<int> local) { selector.mouseUp (mouseEventAt (selector, local)); }

    LaneBandSelectorControl::Popup& popup() { return *selector.getPopup(); }

    // Clicks the popup at the centre of the given row.
    void pickRow (int row)
    {
        auto& p = popup();
        p.mouseUp (mouseEventAt (p, p.rowBounds (row).getCentre()));
    }
};
} // namespace

TEST (LaneBandSelector, PreferredWidths)
{
    struct Case
    {
        bool caption, band;
        int width;
    };
    // Height is always 32; the default selector shows both the caption and the band and so is 340
    // wide.
    for (const auto& c :
         { Case { true, true, 340 }, Case { true, false, 160 }, Case { false, true, 238 }, Case { false, false, 104 } })
    {
        LaneBandSelectorControl selector;
        selector.setCaptionVisible (c.caption);
        selector.setBandVisible (c.band);
        EXPECT_EQ (selector.getPreferredBounds(), juce::Rectangle<int> (0, 0, c.width, 32));
        EXPECT_EQ (LaneBandSelectorControl::preferredWidth (c.caption, c.band), c.width);
    }
    EXPECT_EQ (LaneBandSelectorControl().getBounds(), juce::Rectangle<int> (0, 0, 340, 32));
}

TEST (LaneBandSelector, HitAreasFollowTheCaptionedLayout)
{
    struct Case
    {
        int width;
        bool band;
        juce::Rectangle<int> lane, bandArea;
    };
    // With the band shown, the lane part is width - 180 wide and the band part width - 160 wide
    // from x = 160, neither below 0; at 238 that gives 58 and 78. With the band hidden the
    // 160-wide lane part is centred, at (340 - 160) / 2 = 90, and at -28 when the selector is only
    // 104 wide.
    for (const auto& c : { Case { 340, true, { 0, 0, 160, 32 }, { 160, 0, 180, 32 } },
                           Case { 238, true, { 0, 0, 58, 32 }, { 160, 0, 78, 32 } },
                           Case { 170, true, { 0, 0, 0, 32 }, { 160, 0, 10, 32 } },
                           Case { 150, true, { 0, 0, 0, 32 }, { 160, 0, 0, 32 } },
                           Case { 340, false, { 90, 0, 160, 32 }, {} }, Case { 104, false, { -28, 0, 160, 32 }, {} } })
    {
        LaneBandSelectorControl selector;
        selector.setBandVisible (c.band);
        selector.setSize (c.width, 32);
        EXPECT_EQ (selector.lanePartArea(), c.lane) << c.width;
        EXPECT_EQ (selector.bandPartArea(), c.bandArea) << c.width;
    }
}

TEST (LaneBandSelector, PopupListPlacement)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> anchor;
        int rows;
        juce::Rectangle<int> parent, list;
    };
    // The list is 188 wide and 30 pixels per row plus 12, so 7 rows make 222 and 3 make 102. It
    // opens 4 pixels below the anchor and must end no lower than 4 pixels above the parent's
    // bottom, else it opens 4 pixels above the anchor; a list past the right edge moves left to
    // end 4 pixels inside it, 1672 - 4 - 188 = 1480. At y = 338 the list ends at 338 + 36 + 222 =
    // 596, exactly the margin; at 339 it opens above at 339 - 4 - 222 = 113.
    const Case cases[] = {
        { "laneBelow", { 400, 100, 180, 32 }, 7, { 0, 0, 1672, 951 }, { 400, 136, 188, 222 } },
        { "bandBelow", { 560, 100, 160, 32 }, 3, { 0, 0, 1672, 951 }, { 560, 136, 188, 102 } },
        // Would end at 678, below 596: opens above, not clamped further.
        { "opensUpwards", { 10, 420, 180, 32 }, 7, { 0, 0, 800, 600 }, { 10, 194, 188, 222 } },
        { "rightEdge", { 1600, 100, 160, 32 }, 3, { 0, 0, 1672, 951 }, { 1480, 136, 188, 102 } },
        { "bothEdges", { 700, 560, 160, 32 }, 3, { 0, 0, 800, 600 }, { 608, 454, 188, 102 } },
        // Exactly touching the margin stays below.
        { "fitsExactly", { 0, 338, 180, 32 }, 7, { 0, 0, 800, 600 }, { 0, 374, 188, 222 } },
        { "oneTooLow", { 0, 339, 180, 32 }, 7, { 0, 0, 800, 600 }, { 0, 113, 188, 222 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LaneBandSelectorControl::popupListBounds (c.anchor, c.rows, c.parent), c.list) << c.name;
}

TEST (LaneBandSelector, LabelsAndIconsForEveryValue)
{
    // Each lane value maps to a label and three dots; values outside 0..6 fall back to the Stereo
    // label with no dot lit.
    const std::vector<std::tuple<int, const char*, std::array<bool, 3>>> lanes {
        { 0, "Stereo", { true, true, true } },    { 1, "Left", { true, false, false } },
        { 2, "Right", { false, false, true } },   { 3, "L/R", { true, false, true } },
        { 4, "Mid", { false, true, false } },     { 5, "Side", { true, false, true } },
        { 6, "M/S", { true, true, true } },       { 9, "Stereo", { false, false, false } },
        { -1, "Stereo", { false, false, false } }
    };
    for (const auto& [value, label, dots] : lanes)
    {
        EXPECT_EQ (LaneBandSelectorControl::laneLabel (value), label) << value;
        EXPECT_EQ (LaneBandSelectorControl::laneDots (value), dots) << value;
    }

    // Band values outside 0..2 give the label Mid and no dot lit.
    const std::vector<std::tuple<int, const char*, std::array<bool, 3>>> bands {
        { 0, "Low Band", { true, false, false } },
        { 1, "Mid Band", { false, true, false } },
        { 2, "High Band", { false, false, true } },
        { 3, "Mid", { false, false, false } }
    };
    for (const auto& [value, label, dots] : bands)
    {
        EXPECT_EQ (LaneBandSelectorControl::bandLabel (value), label) << value;
        EXPECT_EQ (LaneBandSelectorControl::bandDots (value), dots) << value;
    }

    EXPECT_STREQ (LaneBandSelectorControl::laneRows()[3].key, "left/right");
    EXPECT_STREQ (LaneBandSelectorControl::bandRows()[2].key, "high");
}

TEST (LaneBandSelector, PickFromPopupReportsThroughBindingsAndCloses)
{
    struct Case
    {
        int part, row;
        std::pair<char, int> set;
    };
    for (const auto& c : { Case { LaneBandSelectorControl::lanePart, 0, { 'L', 0 } },
                           Case { LaneBandSelectorControl::lanePart, 6, { 'L', 6 } },
                           Case { LaneBandSelectorControl::bandPart, 0, { 'B', 0 } },
                           Case { LaneBandSelectorControl::bandPart, 2, { 'B', 2 } } })
    {
        SelectorRig rig;
        EXPECT_EQ (rig.selector.getLane(), 3);
        // (20, 16) falls in the lane part and (250, 16) in the band part of the 340-wide selector.
        rig.clickSelector (c.part == LaneBandSelectorControl::lanePart ? juce::Point<int> (20, 16)
                                                                       : juce::Point<int> (250, 16));
        ASSERT_TRUE (rig.selector.isPopupOpen());
        EXPECT_EQ (rig.selector.getPopupPart(), c.part);
        // The popup is a child of the window covering all of it, so clicks outside the list still
        // reach the popup.
        EXPECT_EQ (rig.popup().getParentComponent(), &rig.window);
        EXPECT_EQ (rig.popup().getBounds(), rig.window.getLocalBounds());

        // The popup deletes itself on the pick; under AddressSanitizer any later use of it fails.
        rig.pickRow (c.row);
        // After the pick the popup is gone from the window, the model got one setter call and the
        // shown value follows the model.
        EXPECT_FALSE (rig.selector.isPopupOpen());
        EXPECT_EQ (rig.selector.getPopup(), nullptr);
        EXPECT_EQ (rig.window.getNumChildComponents(), 1);
        EXPECT_EQ (rig.sets, (std::vector<std::pair<char, int>> { c.set }));
        EXPECT_EQ (c.part == LaneBandSelectorControl::lanePart ? rig.selector.getLane() : rig.selector.getBand(),
                   c.set.second);
    }
}

TEST (LaneBandSelector, PickThatTheModelRefusesShowsTheModelAgain)
{
    SelectorRig rig;
    // Only lane bindings, with a setter that ignores the pick.
    LaneBandSelectorControl::Bindings bindings;
    bindings.getLane = [&rig] { return rig.modelLane; };
    bindings.setLane = [] (int) {};
    rig.selector.setBindings (std::move (bindings));
    rig.clickSelector ({ 20, 16 });
    rig.pickRow (1);
    // The shown lane is read back through the getter, so it stays at the model's 3 rather than the
    // picked 1.
    EXPECT_EQ (rig.selector.getLane(), 3);
}

TEST (LaneBandSelector, WithoutSettersThePickChangesOnlyTheShownValue)
{
    LaneBandSelectorControl selector;
    juce::Component window;
    window.setSize (800, 600);
    window.addAndMakeVisible (selector);
    // No bindings at all: the pick still updates the shown band.
    selector.openPopup (LaneBandSelectorControl::bandPart);
    auto& popup = *selector.getPopup();
    popup.mouseUp (mouseEventAt (popup, popup.rowBounds (2).getCentre()));
    EXPECT_EQ (selector.getBand(), 2);
}

TEST (LaneBandSelector, DisabledBindingOpensNothing)
{
    SelectorRig rig;
    // refresh reads the enabled binding; while it is false a click opens nothing, and a disabled
    // component behaves the same.
    rig.modelEnabled = false;
    rig.selector.refresh();
    rig.clickSelector ({ 20, 16 });
    EXPECT_FALSE (rig.selector.isPopupOpen());

    rig.modelEnabled = true;
    rig.selector.refresh();
    rig.selector.setEnabled (false);
    rig.clickSelector ({ 20, 16 });
    EXPECT_FALSE (rig.selector.isPopupOpen());

    // Cleared bindings count as enabled again.
    rig.selector.setEnabled (true);
    rig.modelEnabled = false;
    rig.selector.refresh();
    rig.selector.clearBindings();
    EXPECT_TRUE (rig.selector.isBindingEnabled());
}

TEST (LaneBandSelector, ClicksToggleAndSwitchParts)
{
    SelectorRig rig;
    rig.clickSelector ({ 20, 16 });
    ASSERT_TRUE (rig.selector.isPopupOpen());
    // A second click on the open part closes it, while a click on the other part switches the
    // popup instead of closing it.
    rig.clickSelector ({ 20, 16 });
    EXPECT_FALSE (rig.selector.isPopupOpen());

    rig.clickSelector ({ 20, 16 });
    rig.clickSelector ({ 300, 16 });
    EXPECT_TRUE (rig.selector.isPopupOpen());
    EXPECT_EQ (rig.selector.getPopupPart(), LaneBandSelectorControl::bandPart);
    EXPECT_EQ (rig.window.getNumChildComponents(), 2) << "one popup at a time";
}

TEST (LaneBandSelector, PopupClosesOnOutsideClickEscapeAndStateChanges)
{
    SelectorRig rig;

    rig.clickSelector ({ 20, 16 });
    // (5, 5) lies outside the list, so the popup closes and no setter is called.
    rig.popup().mouseUp (mouseEventAt (rig.popup(), juce::Point<int> (5, 5)));
    EXPECT_FALSE (rig.selector.isPopupOpen());
    EXPECT_TRUE (rig.sets.empty());

    // Inside the list but in its padding: not a row, so it closes too.
    rig.clickSelector ({ 20, 16 });
    const auto list = rig.popup().listBounds();
    rig.popup().mouseUp (mouseEventAt (rig.popup(), list.getPosition() + juce::Point<int> (2, 2)));
    EXPECT_FALSE (rig.selector.isPopupOpen());

    rig.clickSelector ({ 20, 16 });
    // Other keys are left unconsumed; Escape is consumed and closes the popup.
    EXPECT_FALSE (rig.popup().keyPressed (juce::KeyPress ('q')));
    EXPECT_TRUE (rig.popup().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (rig.selector.isPopupOpen());

    // Hiding the band closes only a band popup.
    rig.clickSelector ({ 250, 16 });
    rig.selector.setBandVisible (false);
    EXPECT_FALSE (rig.selector.isPopupOpen());

    rig.selector.setBandVisible (true);
    rig.clickSelector ({ 20, 16 });
    rig.selector.setBandVisible (false);
    EXPECT_TRUE (rig.selector.isPopupOpen()) << "hiding the band leaves a lane popup open";

    // Read-only closes any open popup and ignores later clicks, here at (170, 16) in the band
    // part.
    rig.selector.setReadOnly (true);
    EXPECT_FALSE (rig.selector.isPopupOpen());
    rig.clickSelector ({ 170, 16 });
    EXPECT_FALSE (rig.selector.isPopupOpen());
}

TEST (LaneBandSelector, PopupRowsAndHover)
{
    SelectorRig rig;
    rig.clickSelector ({ 20, 16 });
    auto& popup = rig.popup();
    // Popup coordinates equal window coordinates since the popup covers the window: rows start 6
    // pixels inside the list and are 30 high, so y = 142 + 30 * 4 + 3 lies in row 4, and x = 403
    // falls in the list's left padding.
    EXPECT_EQ (popup.listBounds(), juce::Rectangle<int> (400, 136, 188, 222));
    EXPECT_EQ (popup.rowBounds (0), juce::Rectangle<int> (406, 142, 176, 30));
    EXPECT_EQ (popup.rowAt ({ 410, 142 + 30 * 4 + 3 }), 4);
    EXPECT_EQ (popup.rowAt ({ 403, 150 }), -1);

    // y = 175 lies in row 1, which spans 172 to 201; leaving the popup clears the hover.
    popup.mouseMove (mouseEventAt (popup, juce::Point<int> (450, 175)));
    EXPECT_EQ (popup.getHoveredRow(), 1);
    popup.mouseExit (mouseEventAt (popup));
    EXPECT_EQ (popup.getHoveredRow(), -1);
}

TEST (LaneBandSelector, DestructionRemovesAnOpenPopup)
{
    juce::Component window;
    window.setSize (800, 600);
    {
        LaneBandSelectorControl selector;
        window.addAndMakeVisible (selector);
        selector.openPopup (LaneBandSelectorControl::lanePart);
        // Selector and popup are both children of the window; destroying the selector takes the
        // popup with it.
        EXPECT_EQ (window.getNumChildComponents(), 2);
    }
    EXPECT_EQ (window.getNumChildComponents(), 0);
}

TEST (LaneBandSelector, SetterMayDestroyTheSelector)
{
    juce::Component window;
    window.setSize (800, 600);
    auto selector = std::make_unique<LaneBandSelectorControl>();
    window.addAndMakeVisible (*selector);
    LaneBandSelectorControl::Bindings bindings;
    // The setter deletes the selector from inside the pick, so the pick must not touch the
    // selector afterwards; both end up removed from the window.
    bindings.setLane = [&selector] (int) { selector.reset(); };
    selector->setBindings (std::move (bindings));
    selector->openPopup (LaneBandSelectorControl::lanePart);
    auto& popup = *selector->getPopup();
    popup.mouseUp (mouseEventAt (popup, popup.rowBounds (2).getCentre()));
    EXPECT_EQ (selector, nullptr);
    EXPECT_EQ (window.getNumChildComponents(), 0);
}
