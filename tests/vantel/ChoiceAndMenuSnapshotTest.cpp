// Renders the menu panel, the lane/band popup and the choice controls into PNG files under the
// build tree (tests/snapshots/) for a person to look at, and probes a few pixels of each.
#include <gtest/gtest.h>

#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/controls/ChannelListenControl.h"
#include "vantel/controls/CompactChoiceControl.h"
#include "vantel/controls/LaneBandSelectorControl.h"
#include "vantel/controls/MenuControl.h"
#include "vantel/controls/OversamplingControl.h"

using namespace quenfold::vantel::controls;
using quenfold::testsupport::coloursNear;
using quenfold::testsupport::countPixels;
using quenfold::testsupport::pixelAt;
using quenfold::testsupport::snapshot;

namespace
{
// Builds a list that holds a header, plain, toggled, disabled and destructive actions, a
// separator, a link, the item from makeEulaMenuItem and an info row, so one snapshot shows every
// style the panel draws.
std::vector<MenuItem> everyKind()
{
    std::vector<MenuItem> items;
    const auto add = [&items] (int kind, juce::String id, juce::String label, juce::String description = {})
    {
        MenuItem i;
        i.kind = kind;
        i.id = std::move (id);
        i.label = std::move (label);
        i.description = std::move (description);
        items.push_back (i);
        // Returns a pointer into the vector so the caller can set one more flag on the item it
        // just added. A later push_back may reallocate, so each call uses the pointer at once and
        // never keeps it.
        return &items.back();
    };
    add (MenuItem::header, {}, "Presets");
    add (MenuItem::action, "save", "Save Preset", "Store the current setting");
    add (MenuItem::action, "init", "Reset to Init");
    add (MenuItem::toggle, "tips", "Show Tooltips")->checked = true;
    add (MenuItem::action, "off", "Unavailable")->enabled = false;
    add (MenuItem::action, "delete", "Delete Preset", "Moves the file to the trash")->destructive = true;
    add (MenuItem::separator, {}, {});
    add (MenuItem::link, "manual", "User Manual", "Opens in your browser")->url = "https://example.invalid/manual";
    // Pushed as makeEulaMenuItem builds it rather than through add, so none of its fields are set
    // here.
    items.push_back (makeEulaMenuItem ("https://example.invalid/eula"));
    add (MenuItem::infoRow, {}, "VelmoraChannelStrip", "Version 1.1.0");
    return items;
}
} // namespace

// Parameterised by the UI scale; the instantiation below runs it at 1.0 and 0.75.
class MenuPanelSnapshot : public ::testing::TestWithParam<float>
{
};

TEST_P (MenuPanelSnapshot, AllItemKinds)
{
    const auto scale = GetParam();
    // The window grows and shrinks with the scale. At 0.75 it is 1254 x 713, since 951 * 0.75 =
    // 713.25 rounds down.
    const auto width = juce::roundToInt (1672 * scale);
    const auto height = juce::roundToInt (951 * scale);

    juce::Component window;
    window.setSize (width, height);
    MenuControl menu;
    window.addAndMakeVisible (menu);
    // The button sits 52 px in from the right edge and 18 px down; these offsets are not scaled.
    menu.setTopLeftPosition (width - 52, 18);
    menu.setScale (scale);
    menu.setItems (everyKind());
    menu.openMenu();
    // Hovers a point 50 px right of and 60 * scale px below the panel's top-left corner, so the
    // snapshot also shows a hovered row.
    menu.getPopup()->mouseMove (juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(),
        menu.panelBounds().getPosition().toFloat() + juce::Point<float> (50.0f, 60.0f * scale), {}, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, menu.getPopup(), menu.getPopup(), juce::Time(), {}, juce::Time(), 1, false));

    // Each scale writes its own file: 0.75 formats as "0.75" and gives menu_panel_scale_0_75,
    // while 1.0 formats as "1.00" and gives menu_panel_scale_1_00.
    const auto name = "menu_panel_scale_" + juce::String (scale, 2).replace (".", "_");
    const auto image = snapshot (window, width, height, name, juce::Colour (0xff0a0d0f));

    const auto& m = quenfold::vantel::menuControlMetrics();
    const auto panel = menu.panelBounds();
    // The panel width follows the scale: 440 px at 1.0 and 330 px at 0.75.
    EXPECT_EQ (panel.getWidth(), juce::roundToInt (440 * scale));

    // Header text in the accent, the destructive label in red, the check mark in orange.
    const auto countNear = [&image, &panel] (juce::Colour c)
    { return countPixels (image, panel, [c] (juce::Colour p) { return coloursNear (p, c, 40); }); };
    // Each count is taken only inside the panel bounds, with a colour tolerance of 40.
    EXPECT_GT (countNear (m.header), 10);
    EXPECT_GT (countNear (m.destructiveLabel), 10);
    EXPECT_GT (countNear (m.label), 10);

    // Outside the panel the window is untouched.
    EXPECT_EQ (pixelAt (image, 5, height - 5), juce::Colour (0xff0a0d0f));
    // The open button glows in the accent.
    EXPECT_GT (countPixels (image, menu.getBounds(), [&m] (juce::Colour p) { return coloursNear (p, m.openBars, 40); }),
               10);
}

// Registers the panel test once for each of the two scales.
INSTANTIATE_TEST_SUITE_P (MenuControl, MenuPanelSnapshot, ::testing::Values (1.0f, 0.75f));

TEST (LaneBandSelectorSnapshot, LanePopupAndBandPopup)
{
    // Renders both popups with the same set-up. The code treats part 0 as the lane popup, and that
    // choice picks both the file name and which row must show as selected.
    for (const auto part : { LaneBandSelectorControl::lanePart, LaneBandSelectorControl::bandPart })
    {
        juce::Component window;
        window.setSize (760, 360);
        LaneBandSelectorControl selector;
        window.addAndMakeVisible (selector);
        selector.setTopLeftPosition (20, 20);
        selector.setLane (3);
        selector.setBand (2);
        selector.setBandAccentColour (quenfold::vantel::bandColour (2));
        selector.openPopup (part);
        auto& popup = *selector.getPopup();
        // Row 1 is hovered. The selected row is 3 for the lane popup and 2 for the band popup, so
        // the hover and selection highlights land on different rows and are checked separately.
        const auto hovered = popup.rowBounds (1).getCentre();
        popup.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), hovered.toFloat(), {},
                                           0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &popup, &popup, juce::Time(), {}, juce::Time(),
                                           1, false));

        const auto image =
            snapshot (window, 760, 360, part == 0 ? "lane_popup" : "band_popup", juce::Colour (0xff0a0d0f));
        const auto accent = selector.getAccentColour (part);
        const auto selectedRow = popup.rowBounds (part == 0 ? 3 : 2);
        EXPECT_GT (countPixels (image, selectedRow, [accent] (juce::Colour p) { return coloursNear (p, accent, 30); }),
                   20)
            << "the selected row's icon and label are in the accent";
        // The hovered row must hold more than five near-white pixels, with a tolerance of 30.
        EXPECT_GT (countPixels (image, popup.rowBounds (1),
                                [] (juce::Colour p) { return coloursNear (p, juce::Colour (0xffe8eaed), 30); }),
                   5);
    }
}

TEST (ChoiceControlsSnapshot, Strip)
{
    juce::Component strip;
    strip.setSize (760, 220);

    // Three selectors cover three states: a captioned one, a read-only lane-only indicator, and
    // one disabled through its isEnabled binding rather than through setEnabled.
    LaneBandSelectorControl captioned, readOnlyIndicator, disabledSelector;
    captioned.setLane (6);
    captioned.setBand (0);
    readOnlyIndicator.setCaptionVisible (false);
    readOnlyIndicator.setBandVisible (false);
    readOnlyIndicator.setReadOnly (true);
    readOnlyIndicator.setLane (1);
    LaneBandSelectorControl::Bindings off;
    off.isEnabled = [] { return false; };
    disabledSelector.setBindings (std::move (off));

    CompactChoiceControl choice ("MODE");
    choice.setItems ({ { 1, "Peak", true }, { 2, "RMS", true } });
    choice.setSelectedId (2, false);
    ChannelListenControl listen, listenOff;
    listen.setChannelMode (2);
    listen.setSelection (ChannelListenControl::Selection::first, false);

    // Only bound gets bindings, which report mode 3. readout has no bindings, and disabledReadout
    // is turned off through the component's own enabled flag.
    OversamplingControl readout, bound, disabledReadout;
    OversamplingControl::Bindings b;
    b.getMode = [] { return 3; };
    b.setMode = [] (int) {};
    bound.setBindings (std::move (b));
    disabledReadout.setEnabled (false);

    strip.addAndMakeVisible (captioned);
    captioned.setBounds (10, 10, 340, 32);
    strip.addAndMakeVisible (readOnlyIndicator);
    readOnlyIndicator.setBounds (360, 10, 104, 32);
    strip.addAndMakeVisible (disabledSelector);
    disabledSelector.setBounds (10, 50, 340, 32);
    strip.addAndMakeVisible (choice);
    choice.setBounds (10, 100, 150, 28);
    strip.addAndMakeVisible (listen);
    listen.setBounds (170, 100, 150, 28);
    strip.addAndMakeVisible (listenOff);
    listenOff.setBounds (330, 100, 150, 28);
    strip.addAndMakeVisible (readout);
    // The oversampling controls are only positioned, so they keep whatever size they give
    // themselves.
    readout.setTopLeftPosition (10, 150);
    strip.addAndMakeVisible (bound);
    bound.setTopLeftPosition (90, 150);
    strip.addAndMakeVisible (disabledReadout);
    disabledReadout.setTopLeftPosition (170, 150);

    const auto image = snapshot (strip, 760, 220, "choice_controls", juce::Colour (0xff0a0d0f));

    const auto accent = juce::Colour (0xfff67f2d);
    const auto near = [] (juce::Colour c) { return [c] (juce::Colour p) { return coloursNear (p, c, 30); }; };
    EXPECT_GT (countPixels (image, captioned.getBounds(), near (accent)), 20);
    // A disabled selector keeps its accent dots but draws its labels in the inactive grey.
    const auto laneText = juce::Rectangle<int> (6 + 58 + 42, 0, 82, 32) + disabledSelector.getPosition();
    EXPECT_EQ (countPixels (image, laneText, near (accent)), 0);
    EXPECT_GT (countPixels (image, laneText, near (juce::Colour (0xff5f666e))), 10);

    // Only the bound oversampling control draws its chevron (right end of the text cells).
    const auto chevronArea = [] (const juce::Component& c)
    { return juce::Rectangle<int> (c.getRight() - 22, c.getY() + 14, 14, 16); };
    const auto chevron = near (juce::Colour (0xff8f9aa3));
    EXPECT_GT (countPixels (image, chevronArea (bound), chevron), 3);
    // The readout without bindings must draw no chevron pixels in the same box.
    EXPECT_EQ (countPixels (image, chevronArea (readout), chevron), 0);
}
