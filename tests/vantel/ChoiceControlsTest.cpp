/*
 * Tests three controls through their public methods alone. CompactChoiceControl is a list of
 * id/label items that keeps or resets its selection and reports picks through onChoice.
 * ChannelListenControl rebuilds a child CompactChoiceControl's items from a channel mode and maps
 * its picks to a Selection. OversamplingControl is a readout that becomes a popup mode picker once
 * both a getter and a setter are bound. Menu results, mouse-ups and key presses are fed in
 * directly, with mouseEventAt building the events, so no real menu or desktop window is involved.
 * Several tests check lifetimes: a result arriving after its control is deleted, a popup deleting
 * itself after a pick, and a setter that deletes its own control.
 */
#include <gtest/gtest.h>

#include "vantel/PointerEvents.h"
#include "vantel/controls/ChannelListenControl.h"
#include "vantel/controls/CompactChoiceControl.h"
#include "vantel/controls/OversamplingControl.h"

#include <memory>

using quenfold::vantel::controls::ChannelListenControl;
using quenfold::vantel::controls::CompactChoiceControl;
using quenfold::vantel::controls::OversamplingControl;
using quenfold::vantel::testing::mouseEventAt;
using Selection = ChannelListenControl::Selection;

namespace
{
// Two enabled items and a disabled third one with id 30; the tests use 30 to show that a disabled
// entry cannot be picked from the menu but can still be set by the owner.
std::vector<CompactChoiceControl::Item> threeItems()
{
    return { { 10, "Ten", true }, { 20, "Twenty", true }, { 30, "Thirty", false } };
}

// Collects the labels in item order, so a whole item list can be checked with one EXPECT_EQ.
std::vector<juce::String> labelsOf (const CompactChoiceControl& choice)
{
    std::vector<juce::String> labels;
    for (const auto& item : choice.getItems())
        labels.push_back (item.label);
    return labels;
}
} // namespace

//==============================================================================
TEST (CompactChoice, ItemsKeepOrResetTheSelection)
{
    // The title comes from the constructor; a control without items reports id 0 and an empty
    // label.
    CompactChoiceControl choice ("MODE");
    EXPECT_EQ (choice.getTitle(), "MODE");
    EXPECT_EQ (choice.getSelectedId(), 0);
    EXPECT_EQ (choice.getSelectedLabel(), "");

    // Id 0 is not among the new items, so setItems falls back to the first item, id 10.
    choice.setItems (threeItems());
    EXPECT_EQ (choice.getSelectedId(), 10) << "an unknown selection falls to the first item";
    choice.setSelectedId (20, false);
    // Id 20 survives at another position and with a new label, so the selection follows the id
    // rather than the index, and the label is taken from the new list.
    choice.setItems ({ { 30, "Thirty", true }, { 20, "Two-oh", true } });
    EXPECT_EQ (choice.getSelectedId(), 20);
    EXPECT_EQ (choice.getSelectedLabel(), "Two-oh");

    // An empty list keeps the stored id 20, but there is no item left to name it, so the label is
    // empty.
    choice.setItems ({});
    EXPECT_EQ (choice.getSelectedId(), 20);
    EXPECT_EQ (choice.getSelectedLabel(), "");
}

TEST (CompactChoice, SetSelectedIdNotifiesOnlyWhenAsked)
{
    CompactChoiceControl choice;
    std::vector<int> chosen;
    choice.onChoice = [&] (int id) { chosen.push_back (id); };
    choice.setItems (threeItems());

    // None of the next three calls notifies: notify is false, 99 is not a known id and leaves 20
    // selected, and 20 is already the selection.
    choice.setSelectedId (20, false);
    choice.setSelectedId (99, true); // unknown
    choice.setSelectedId (20, true); // already selected
    EXPECT_TRUE (chosen.empty());
    EXPECT_EQ (choice.getSelectedId(), 20);

    choice.setSelectedId (30, true); // disabled items may still be set by the owner
    // Only a real change to a known id, asked for with notify true, reaches onChoice.
    EXPECT_EQ (chosen, (std::vector<int> { 30 }));
}

TEST (CompactChoice, MenuResults)
{
    // result is what the menu returns: 0 when dismissed, otherwise the one-based item position, so
    // 2 is id 20, 3 is the disabled id 30 and 4 lies past the three items.
    struct Case
    {
        const char* name;
        int result;
        bool controlEnabled;
        int selectedAfter;
        std::vector<int> chosen;
    };
    const Case cases[] = {
        { "dismissed", 0, true, 10, {} },        { "beyondList", 4, true, 10, {} }, { "negative", -1, true, 10, {} },
        { "alreadySelected", 1, true, 10, {} },  { "pick", 2, true, 20, { 20 } },   { "disabledItem", 3, true, 10, {} },
        { "disabledControl", 2, false, 10, {} },
    };
    for (const auto& c : cases)
    {
        CompactChoiceControl choice;
        std::vector<int> chosen;
        choice.onChoice = [&] (int id) { chosen.push_back (id); };
        choice.setItems (threeItems());
        // The disabledControl case sends a valid pick (2) to a disabled control, and the control
        // ignores it.
        choice.setEnabled (c.controlEnabled);
        // handleMenuResult is static and takes a pointer to its control, so it can run after the
        // menu closes, when the control may be gone.
        CompactChoiceControl::handleMenuResult (&choice, c.result);
        EXPECT_EQ (choice.getSelectedId(), c.selectedAfter) << c.name;
        EXPECT_EQ (chosen, c.chosen) << c.name;
    }

    // A result that arrives after the control is gone is dropped.
    auto gone = std::make_unique<CompactChoiceControl>();
    gone->setItems (threeItems());
    // A SafePointer becomes null once its component is deleted, so handleMenuResult gets a null
    // control here; the test passes as long as nothing touches the deleted object.
    const juce::Component::SafePointer<CompactChoiceControl> weak (gone.get());
    gone.reset();
    CompactChoiceControl::handleMenuResult (weak, 2);
}

TEST (CompactChoice, DirectPicksAsTheMenuMakesThem)
{
    CompactChoiceControl choice;
    int calls = 0;
    choice.onChoice = [&] (int) { ++calls; };
    choice.setItems (threeItems());
    // selectFromMenu returns whether the pick was accepted; the current selection counts as
    // accepted but does not call onChoice.
    EXPECT_TRUE (choice.selectFromMenu (10)) << "already selected: accepted without a call";
    // 30 is disabled and 77 unknown: both are refused. Only the change to 20 calls onChoice, which
    // is why calls ends at 1.
    EXPECT_FALSE (choice.selectFromMenu (30));
    EXPECT_FALSE (choice.selectFromMenu (77));
    EXPECT_TRUE (choice.selectFromMenu (20));
    EXPECT_EQ (calls, 1);
}

//==============================================================================
TEST (ChannelListen, ItemsFollowTheChannelMode)
{
    // Mode 0 offers only the combined entry and disables the choice, mode 1 offers left and right,
    // and mode 2 offers mid and side.
    struct Case
    {
        int mode;
        std::vector<juce::String> labels;
        bool enabled;
    };
    const Case cases[] = {
        { 0, { "L+R" }, false },
        { 1, { "L+R", "Left", "Right" }, true },
        { 2, { "M+S", "Mid", "Side" }, true },
    };
    for (const auto& c : cases)
    {
        ChannelListenControl listen;
        listen.setChannelMode (c.mode);
        EXPECT_EQ (labelsOf (listen.getChoice()), c.labels) << c.mode;
        EXPECT_EQ (listen.getChoice().isEnabled(), c.enabled) << c.mode;
        EXPECT_EQ (listen.getChoice().getTitle(), "LISTEN");
        // In every mode the choice is titled LISTEN and is a child of the listen control.
        EXPECT_EQ (listen.getChoice().getParentComponent(), &listen);
    }

    // An unknown mode keeps the items it had.
    ChannelListenControl listen;
    // 7 is not a known mode, so the mid/side items and the enabled state from mode 2 stay.
    listen.setChannelMode (2);
    listen.setChannelMode (7);
    EXPECT_EQ (labelsOf (listen.getChoice()), (std::vector<juce::String> { "M+S", "Mid", "Side" }));
    EXPECT_TRUE (listen.getChoice().isEnabled());
}

TEST (ChannelListen, SelectionIsClampedAndResetWithoutChannels)
{
    ChannelListenControl listen;
    std::vector<Selection> reported;
    listen.onSelectionChange = [&] (Selection s) { reported.push_back (s); };

    // Before any mode is set the only item is the combined one, so a request for the second
    // channel falls back to both.
    listen.setSelection (Selection::second, false);
    EXPECT_EQ (listen.getSelection(), Selection::both) << "no channels: only both";

    listen.setChannelMode (2);
    // In mid/side mode the second selection shows as Side; passing false keeps onSelectionChange
    // silent.
    listen.setSelection (Selection::second, false);
    EXPECT_EQ (listen.getChoice().getSelectedLabel(), "Side");
    EXPECT_TRUE (reported.empty());

    // Mode 0 forces the selection back to both, again without calling onSelectionChange.
    listen.setChannelMode (0);
    EXPECT_EQ (listen.getSelection(), Selection::both);
    EXPECT_EQ (listen.getChoice().getSelectedLabel(), "L+R");
    EXPECT_FALSE (listen.getChoice().isEnabled());
    EXPECT_TRUE (reported.empty());

    listen.setChannelMode (1);
    // Calling the child's onChoice directly, the way a menu pick does, updates the listen
    // control's selection and reports it once.
    listen.getChoice().onChoice (7);
    EXPECT_EQ (listen.getSelection(), Selection::second);
    EXPECT_EQ (reported, (std::vector<Selection> { Selection::second }));

    // The listen control's own selectFromMenu takes a Selection, reports the change and moves the
    // child's label to match.
    EXPECT_TRUE (listen.selectFromMenu (Selection::first));
    EXPECT_EQ (reported.back(), Selection::first);
    EXPECT_EQ (listen.getChoice().getSelectedLabel(), "Left");

    listen.setBounds (0, 0, 120, 28);
    // After a resize the child fills the whole of its parent.
    EXPECT_EQ (listen.getChoice().getBounds(), listen.getLocalBounds());
}

//==============================================================================
TEST (Oversampling, ValueTexts)
{
    // Each case applies one setter to a fresh control and compares the short readout.
    struct Case
    {
        const char* name;
        std::function<void (OversamplingControl&)> set;
        juce::String shown;
    };
    // Factors below 1 read 1x. Modes 0 to 3 read 1x, 2x, 4x and 8x, as the labels below spell out.
    // Mode 9 is out of range and reads 2x, the same as the default.
    const Case cases[] = {
        { "default", [] (auto&) {}, "2x" },
        { "factor0", [] (auto& c) { c.setFactor (0); }, "1x" },
        { "factorNegative", [] (auto& c) { c.setFactor (-4); }, "1x" },
        { "factor1", [] (auto& c) { c.setFactor (1); }, "1x" },
        { "factor4", [] (auto& c) { c.setFactor (4); }, "4x" },
        { "mode0", [] (auto& c) { c.setMode (0); }, "1x" },
        { "mode3", [] (auto& c) { c.setMode (3); }, "8x" },
        { "mode9", [] (auto& c) { c.setMode (9); }, "2x" },
    };
    for (const auto& c : cases)
    {
        OversamplingControl control;
        c.set (control);
        EXPECT_EQ (control.getValueText(), c.shown) << c.name;
    }

    EXPECT_EQ (OversamplingControl::modeLabel (0), "Live (1x)");
    EXPECT_EQ (OversamplingControl::modeLabel (1), "Design (2x)");
    EXPECT_EQ (OversamplingControl::modeLabel (2), "Mix (4x)");
    EXPECT_EQ (OversamplingControl::modeLabel (3), "Master (8x)");
}

TEST (Oversampling, PopupPlacement)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> control, parent, list;
    };
    // Worked from the cases: the list is 180 by 168, has its right edge on the control's right
    // edge and sits 8 above the control. The footer case gives x = 1476 + 72 - 180 = 1368 and y =
    // 901 - 168 - 8 = 725. The result is then kept 12 inside the parent: leftEdge's x of -88
    // becomes 12, rightEdge's 682 becomes 800 - 12 - 180 = 608, and topEdge's y of -126 becomes
    // 12.
    const Case cases[] = {
        // The footer slot at the design size: opens above, right edges aligned.
        { "footer", { 1476, 901, 72, 44 }, { 0, 0, 1672, 951 }, { 1368, 725, 180, 168 } },
        { "leftEdge", { 20, 400, 72, 44 }, { 0, 0, 800, 600 }, { 12, 224, 180, 168 } },
        { "rightEdge", { 790, 400, 72, 44 }, { 0, 0, 800, 600 }, { 608, 224, 180, 168 } },
        { "topEdge", { 300, 50, 72, 44 }, { 0, 0, 800, 600 }, { 192, 12, 180, 168 } },
        // Parent smaller than the list: the larger of preferred and margin.
        { "tinyParent", { 100, 10, 72, 44 }, { 0, 0, 150, 100 }, { 12, 12, 180, 168 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OversamplingControl::popupListBounds (c.control, c.parent), c.list) << c.name;
}

namespace
{
// Builds a window, a footer and the control, so the popup has a grandparent to go into. Also
// counts the open and close callbacks and records every mode handed to the setter.
struct OversamplingRig
{
    juce::Component window, footer;
    OversamplingControl control;
    // The getter returns this value. The setter only records what it gets, so the model stays at 2
    // whatever is picked.
    int modelMode = 2;
    std::vector<int> sets;
    int opened = 0, closed = 0;

    OversamplingRig()
    {
        window.setSize (1672, 951);
        window.addAndMakeVisible (footer);
        footer.setBounds (12, 883, 1648, 56);
        footer.addAndMakeVisible (control);
        // In window coordinates the control sits at 12 + 1464 = 1476 and 883 + 6 = 889.
        control.setTopLeftPosition (1464, 6);
        control.onPopupOpened = [this] { ++opened; };
        control.onPopupClosed = [this] { ++closed; };
    }

    // Both getMode and setMode are set, which is what makes the control interactive.
    void bind()
    {
        OversamplingControl::Bindings b;
        b.getMode = [this] { return modelMode; };
        b.setMode = [this] (int m) { sets.push_back (m); };
        control.setBindings (std::move (b));
    }

    // The control opens and closes its popup on mouse-up, so a click is sent as a single mouseUp.
    void click() { control.mouseUp (mouseEventAt (control, juce::Point<int> (10, 10))); }

    // Dereferences getPopup without a check, so call it only while the popup is open.
    OversamplingControl::Popup& popup() { return *control.getPopup(); }

    void clickRowOfMode (int mode)
    {
        // Rows follow popupModeOrder rather than the mode number, so the row index is the mode's
        // position in that array.
        const auto row = static_cast<int> (
            std::find (OversamplingControl::popupModeOrder.begin(), OversamplingControl::popupModeOrder.end(), mode)
            - OversamplingControl::popupModeOrder.begin());
        popup().mouseUp (mouseEventAt (popup(), popup().rowBounds (row).getCentre()));
    }
};
} // namespace

TEST (Oversampling, UnboundIsAReadout)
{
    OversamplingRig rig;
    // The control sets its own 72 by 44 size; the rig never sizes it.
    EXPECT_EQ (rig.control.getBounds().getWidth(), 72);
    EXPECT_EQ (rig.control.getBounds().getHeight(), 44);
    EXPECT_FALSE (rig.control.isInteractive());
    // Without bindings a click opens nothing and fires no callback.
    rig.click();
    EXPECT_FALSE (rig.control.isPopupOpen());
    EXPECT_EQ (rig.opened, 0);

    // Half-bound, or bound but disabled: still a readout.
    OversamplingControl::Bindings getterOnly;
    // A getter alone drives the readout (mode 3 reads 8x) but does not make the control
    // interactive.
    getterOnly.getMode = [] { return 3; };
    rig.control.setBindings (std::move (getterOnly));
    EXPECT_FALSE (rig.control.isInteractive());
    EXPECT_EQ (rig.control.getValueText(), "8x");

    rig.bind();
    EXPECT_TRUE (rig.control.isInteractive());
    OversamplingControl::Bindings disabled;
    disabled.getMode = [] { return 0; };
    disabled.setMode = [] (int) {};
    // An isEnabled that returns false turns a fully bound control back into a readout, and clicks
    // are ignored.
    disabled.isEnabled = [] { return false; };
    rig.control.setBindings (std::move (disabled));
    EXPECT_FALSE (rig.control.isInteractive());
    rig.click();
    EXPECT_FALSE (rig.control.isPopupOpen());
}

TEST (Oversampling, BoundPopupPicksAModeAndCloses)
{
    OversamplingRig rig;
    rig.bind();
    // The getter returns modelMode 2, which reads 4x.
    EXPECT_EQ (rig.control.getValueText(), "4x");
    EXPECT_EQ (rig.control.getMode(), 2);

    rig.click();
    ASSERT_TRUE (rig.control.isPopupOpen());
    EXPECT_EQ (rig.opened, 1);
    EXPECT_EQ (rig.popup().getParentComponent(), &rig.window) << "the grandparent holds the popup";
    // The control is at 1476,889 in the window, so x = 1548 - 180 = 1368 and y = 889 - 168 - 8 =
    // 713, matching popupListBounds.
    EXPECT_EQ (rig.popup().listBounds(), juce::Rectangle<int> (1368, 713, 180, 168));

    // The current mode's row and the gap around the rows leave it open and call nothing.
    rig.clickRowOfMode (2);
    // The first click above went to the current mode's row. The next one lands three pixels inside
    // the list's corner, inside the list but outside every row.
    const auto list = rig.popup().listBounds();
    rig.popup().mouseUp (mouseEventAt (rig.popup(), list.getPosition() + juce::Point<int> (3, 3)));
    EXPECT_TRUE (rig.control.isPopupOpen());
    EXPECT_TRUE (rig.sets.empty());

    // Another mode: handed to the binding, the popup deletes itself on the way out.
    rig.clickRowOfMode (3);
    // A pick of 3 reaches the setter once, and the popup deletes itself.
    EXPECT_EQ (rig.sets, (std::vector<int> { 3 }));
    EXPECT_FALSE (rig.control.isPopupOpen());
    EXPECT_EQ (rig.control.getPopup(), nullptr);
    // getMode reports the mode just picked, while getValueText below still reads the getter, which
    // returns 2.
    EXPECT_EQ (rig.control.getMode(), 3);
    EXPECT_EQ (rig.closed, 1);
    // Only the footer is left in the window: the popup has removed itself.
    EXPECT_EQ (rig.window.getNumChildComponents(), 1);

    // The model still says 2, so the readout follows it.
    EXPECT_EQ (rig.control.getValueText(), "4x");
}

TEST (Oversampling, PopupClosesOnOutsideClickEscapeAndDirectValues)
{
    OversamplingRig rig;
    rig.bind();

    rig.click();
    // Point 5,5 lies far from the list in the popup's window-sized area, so it counts as an
    // outside click and closes the popup.
    rig.popup().mouseUp (mouseEventAt (rig.popup(), juce::Point<int> (5, 5)));
    EXPECT_FALSE (rig.control.isPopupOpen());

    rig.click();
    // Keys other than escape are not consumed and leave the popup open.
    EXPECT_FALSE (rig.popup().keyPressed (juce::KeyPress ('e')));
    EXPECT_TRUE (rig.popup().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (rig.control.isPopupOpen());

    rig.click();
    rig.click();
    EXPECT_FALSE (rig.control.isPopupOpen()) << "a second click closes";

    rig.click();
    // setFactor on an open popup closes it and drops the bindings.
    rig.control.setFactor (1);
    EXPECT_FALSE (rig.control.isPopupOpen());
    EXPECT_FALSE (rig.control.isInteractive()) << "a direct factor unbinds";
    EXPECT_EQ (rig.control.getValueText(), "1x");
    // One close each for the outside click, escape, the second click and setFactor: four in all.
    EXPECT_EQ (rig.closed, 4);
}

TEST (Oversampling, PopupRowsHover)
{
    OversamplingRig rig;
    rig.bind();
    rig.click();
    auto& popup = rig.popup();
    // Rows are the list inset by 8 on every side: 180 - 16 = 164 wide, with rows 38 high starting
    // at 713 + 8 = 721.
    EXPECT_EQ (popup.rowBounds (0), juce::Rectangle<int> (1376, 721, 164, 38));
    // One pixel below the start of the fourth row (721 + 3 * 38) is row 3.
    popup.mouseMove (mouseEventAt (popup, juce::Point<int> (1400, 721 + 38 * 3 + 1)));
    EXPECT_EQ (popup.getHoveredRow(), 3);
    // A point outside every row sets the hover to -1.
    popup.mouseMove (mouseEventAt (popup, juce::Point<int> (10, 10)));
    EXPECT_EQ (popup.getHoveredRow(), -1);
}

TEST (Oversampling, DestructionClosesThePopupAndReportsIt)
{
    juce::Component window, footer;
    window.setSize (800, 600);
    window.addAndMakeVisible (footer);
    footer.setBounds (0, 540, 800, 60);
    int closed = 0;
    {
        OversamplingControl control;
        footer.addAndMakeVisible (control);
        OversamplingControl::Bindings b;
        b.getMode = [] { return 0; };
        b.setMode = [] (int) {};
        control.setBindings (std::move (b));
        control.onPopupClosed = [&] { ++closed; };
        // openPopup opens the popup directly, without a click.
        control.openPopup();
        // The window holds the footer and the popup.
        EXPECT_EQ (window.getNumChildComponents(), 2);
    }
    // Deleting the control closes its popup, fires onPopupClosed once and takes the popup out of
    // the window.
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (window.getNumChildComponents(), 1);
}

TEST (Oversampling, SetterMayDestroyTheControl)
{
    juce::Component window;
    window.setSize (800, 600);
    auto control = std::make_unique<OversamplingControl>();
    window.addAndMakeVisible (*control);
    OversamplingControl::Bindings b;
    b.getMode = [] { return 0; };
    // The setter deletes the control from inside the popup's mouseUp. The test expects that call
    // to return without touching the deleted control, and the window to end with no children.
    b.setMode = [&control] (int) { control.reset(); };
    control->setBindings (std::move (b));
    control->openPopup();
    auto& popup = *control->getPopup();
    popup.mouseUp (mouseEventAt (popup, popup.rowBounds (0).getCentre()));
    EXPECT_EQ (control, nullptr);
    EXPECT_EQ (window.getNumChildComponents(), 0);
}
