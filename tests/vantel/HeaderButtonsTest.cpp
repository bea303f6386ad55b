// The A/B, copy/paste and undo/redo controls of the header: what their bindings enable, what a
// click does, and how they look.
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/controls/ABControl.h"
#include "vantel/controls/CopyPasteControl.h"
#include "vantel/controls/UndoRedoControl.h"

using namespace quenfold::vantel::controls;
namespace ts = quenfold::testsupport;

namespace
{
// Modifier sets that mark which mouse button a synthetic release came from.
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
const juce::Colour background { 0xff0a0d0f };

// Calls mouseUp directly with an event at (x, y); every click in these tests is judged on the
// release alone, with no mouseDown before it.
void releaseAt (juce::Component& c, int x, int y, juce::ModifierKeys mods = leftButton)
{
    c.mouseUp (ts::mouseEventAt (c, { (float) x, (float) y }, mods));
}

// Sends a mouse move so the control updates its hovered part.
void moveTo (juce::Component& c, int x, int y)
{
    c.mouseMove (ts::mouseEventAt (c, { (float) x, (float) y }));
}

// Which functions of a six-member bindings record are set, and what the can-functions answer.
struct PairCase
{
    const char* name;
    // Whether a can-function is bound at all; canAnswer is what it returns when it is.
    bool canSet;
    bool canAnswer;
    // Whether both action functions are bound.
    bool actionSet;
    // The enabled state both buttons of the pair must report.
    bool expectEnabled;
};

std::ostream& operator<< (std::ostream& os, const PairCase& c)
{
    return os << c.name;
}

// An unset case gives an empty std::function, so the control sees no predicate; a set case
// captures its answer by value.
std::function<bool()> canFunction (const PairCase& c)
{
    if (! c.canSet)
        return nullptr;
    return [answer = c.canAnswer] { return answer; };
}
} // namespace

//==============================================================================
class CopyPasteEnabledRule : public ::testing::TestWithParam<PairCase>
{
};

// Copy and paste are enabled when their action is bound and their can-function is missing or
// answers true; a true can-function with no action stays disabled. Releases at x 10 and 34 hit
// copy and paste, and each fires once only when enabled.
TEST_P (CopyPasteEnabledRule, ActionSetAndCanMissingOrTrue)
{
    const auto& c = GetParam();
    int copies = 0, pastes = 0;

    CopyPasteControl control;
    CopyPasteControl::Bindings b;
    b.canCopy = canFunction (c);
    b.canPaste = canFunction (c);
    if (c.actionSet)
    {
        b.copy = [&copies] { ++copies; };
        b.paste = [&pastes] { ++pastes; };
    }
    control.setBindings (std::move (b));

    EXPECT_EQ (control.isCopyEnabled(), c.expectEnabled);
    EXPECT_EQ (control.isPasteEnabled(), c.expectEnabled);

    releaseAt (control, 10, 16);
    releaseAt (control, 34, 16);
    EXPECT_EQ (copies, c.expectEnabled ? 1 : 0);
    EXPECT_EQ (pastes, c.expectEnabled ? 1 : 0);
}

// The last argument names each instance after its case, so a failure shows which mix of bindings
// broke.
INSTANTIATE_TEST_SUITE_P (HeaderButtons, CopyPasteEnabledRule,
                          ::testing::Values (PairCase { "nothing_bound", false, false, false, false },
                                             PairCase { "action_only", false, false, true, true },
                                             PairCase { "action_can_true", true, true, true, true },
                                             PairCase { "action_can_false", true, false, true, false },
                                             PairCase { "can_true_no_action", true, true, false, false }),
                          [] (const auto& testParam) { return std::string (testParam.param.name); });

class UndoRedoEnabledRule : public ::testing::TestWithParam<PairCase>
{
};

// Undo and redo differ from copy and paste. A missing can-function disables the button even with
// an action bound, and a true one enables it with no action, so the fired count needs both enabled
// and an action.
TEST_P (UndoRedoEnabledRule, OnlyABoundCanThatAnswersTrue)
{
    const auto& c = GetParam();
    int undos = 0, redos = 0;

    UndoRedoControl control;
    UndoRedoControl::Bindings b;
    b.canUndo = canFunction (c);
    b.canRedo = canFunction (c);
    if (c.actionSet)
    {
        b.undo = [&undos] { ++undos; };
        b.redo = [&redos] { ++redos; };
    }
    control.setBindings (std::move (b));

    EXPECT_EQ (control.isUndoEnabled(), c.expectEnabled);
    EXPECT_EQ (control.isRedoEnabled(), c.expectEnabled);

    // x 18 falls in the undo button and x 60 in the redo button.
    releaseAt (control, 18, 16);
    releaseAt (control, 60, 16);
    const auto fired = c.expectEnabled && c.actionSet ? 1 : 0;
    EXPECT_EQ (undos, fired);
    EXPECT_EQ (redos, fired);
}

INSTANTIATE_TEST_SUITE_P (HeaderButtons, UndoRedoEnabledRule,
                          ::testing::Values (PairCase { "nothing_bound", false, false, false, false },
                                             PairCase { "action_without_can", false, false, true, false },
                                             PairCase { "action_can_true", true, true, true, true },
                                             PairCase { "action_can_false", true, false, true, false },
                                             PairCase { "can_true_no_action", true, true, false, true }),
                          [] (const auto& testParam) { return std::string (testParam.param.name); });

struct AbCase
{
    const char* name;
    bool enabledSet;
    bool enabledAnswer;
    bool expectEnabled;
};

std::ostream& operator<< (std::ostream& os, const AbCase& c)
{
    return os << c.name;
}

class AbEnabledRule : public ::testing::TestWithParam<AbCase>
{
};

// The A/B control has one isEnabled predicate, and a missing one counts as enabled. A release at x
// 50 hits part B: when enabled it shows B and makes one request, when disabled it stays on A with
// none.
TEST_P (AbEnabledRule, MissingPredicateCountsAsEnabled)
{
    const auto& c = GetParam();
    std::vector<ABSlot> requested;

    ABControl control;
    ABControl::Bindings b;
    b.setActiveSlot = [&requested] (ABSlot s) { requested.push_back (s); };
    if (c.enabledSet)
        b.isEnabled = [answer = c.enabledAnswer] { return answer; };
    control.setBindings (std::move (b));

    EXPECT_EQ (control.isSwitchEnabled(), c.expectEnabled);
    releaseAt (control, 50, 10);
    EXPECT_EQ (control.getActiveSlot(), c.expectEnabled ? ABSlot::B : ABSlot::A);
    EXPECT_EQ (requested.size(), c.expectEnabled ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P (HeaderButtons, AbEnabledRule,
                          ::testing::Values (AbCase { "no_predicate", false, false, true },
                                             AbCase { "predicate_true", true, true, true },
                                             AbCase { "predicate_false", true, false, false }),
                          [] (const auto& testParam) { return std::string (testParam.param.name); });

//==============================================================================
TEST (ABControl, WithoutBindingsAClickOnlyChangesTheShownSlot)
{
    ABControl control;
    // Defaults: 70 by 32, slot A shown, enabled.
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (0, 0, 70, 32));
    EXPECT_EQ (control.getActiveSlot(), ABSlot::A);
    EXPECT_TRUE (control.isSwitchEnabled());

    // Unlike the copy/paste control, a right-button release switches the slot.
    releaseAt (control, 60, 20, rightButton);
    EXPECT_EQ (control.getActiveSlot(), ABSlot::B);
    // With no getter bound, refresh keeps the clicked slot.
    control.refresh();
    EXPECT_EQ (control.getActiveSlot(), ABSlot::B);
}

TEST (ABControl, AGetterThatRefusesPutsTheShownSlotBack)
{
    std::vector<ABSlot> requested;
    ABControl control;
    ABControl::Bindings b;
    b.getActiveSlot = [] { return ABSlot::A; };
    b.setActiveSlot = [&] (ABSlot s)
    {
        requested.push_back (s);
        // While the handler runs, the control already shows the clicked slot.
        EXPECT_EQ (control.getActiveSlot(), ABSlot::B);
    };
    control.setBindings (std::move (b));

    // After the setter returns the control reads the getter again, which answers A, so the shown
    // slot goes back although B was requested.
    releaseAt (control, 56, 16);
    ASSERT_EQ (requested.size(), 1u);
    EXPECT_EQ (requested[0], ABSlot::B);
    EXPECT_EQ (control.getActiveSlot(), ABSlot::A);
}

TEST (ABControl, FollowsTheGetterOnRefreshAndClearsBackToEnabled)
{
    auto slot = ABSlot::B;
    auto enabled = false;
    ABControl control;
    // The brace order is getter, setter, enabled predicate. setBindings reads the getter and
    // predicate at once, so B and disabled show before any refresh.
    control.setBindings ({ [&] { return slot; }, nullptr, [&] { return enabled; } });
    EXPECT_EQ (control.getActiveSlot(), ABSlot::B);
    EXPECT_FALSE (control.isSwitchEnabled());

    slot = ABSlot::A;
    control.refresh();
    EXPECT_EQ (control.getActiveSlot(), ABSlot::A);

    // Clearing the bindings drops the predicate back to enabled but leaves the last shown slot.
    control.clearBindings();
    EXPECT_TRUE (control.isSwitchEnabled());
    EXPECT_EQ (control.getActiveSlot(), ABSlot::A) << "without a getter the shown slot stays";
}

TEST (ABControl, HitTestingAndTheGapBetweenTheParts)
{
    struct Probe
    {
        int x, y, part;
    };
    // Part A covers x 0 to 27 and part B x 42 to 69, each over y 0 to 31. x 28 to 41 is the gap,
    // and x 70, y 32 or a negative x hit nothing.
    for (const auto& p :
         { Probe { 0, 0, ABControl::partA }, Probe { 27, 31, ABControl::partA }, Probe { 28, 10, ABControl::noPart },
           Probe { 41, 10, ABControl::noPart }, Probe { 42, 0, ABControl::partB }, Probe { 69, 31, ABControl::partB },
           Probe { 70, 10, ABControl::noPart }, Probe { 10, 32, ABControl::noPart },
           Probe { -1, 10, ABControl::noPart } })
        EXPECT_EQ (ABControl::partAt ({ p.x, p.y }), p.part) << p.x << ", " << p.y;

    int calls = 0;
    ABControl control;
    control.setBindings ({ nullptr, [&calls] (ABSlot) { ++calls; }, nullptr });
    // A release in the gap neither calls the setter nor changes the slot.
    releaseAt (control, 35, 16);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (control.getActiveSlot(), ABSlot::A);

    moveTo (control, 50, 10);
    EXPECT_EQ (control.getHoveredPart(), ABControl::partB);
    // Leaving the control clears the hovered part.
    control.mouseExit (ts::mouseEventAt (control, { 80.0f, 10.0f }));
    EXPECT_EQ (control.getHoveredPart(), ABControl::noPart);
}

TEST (ABControl, SelectingByIndexActsLikeAClick)
{
    std::vector<ABSlot> requested;
    ABControl control;
    control.setBindings ({ nullptr, [&] (ABSlot s) { requested.push_back (s); }, nullptr });
    // selectB and selectA request a slot the way clicks do; selectSlot with 2 or -1 requests
    // nothing, so the requests are exactly B then A.
    control.selectB();
    control.selectSlot (2);
    control.selectSlot (-1);
    control.selectA();
    EXPECT_EQ (requested, (std::vector<ABSlot> { ABSlot::B, ABSlot::A }));

    // setShownSlot changes only what is displayed.
    control.setShownSlot (ABSlot::B);
    EXPECT_EQ (control.getActiveSlot(), ABSlot::B);
    EXPECT_EQ (requested.size(), 2u) << "showing a slot does not ask the bindings";
}

TEST (ABControl, AHandlerMayDestroyTheControl)
{
    auto control = std::make_unique<ABControl>();
    // The setter destroys the control during the release, so the release must return without using
    // the deleted object; the null pointer shows the setter ran.
    control->setBindings ({ [] { return ABSlot::A; }, [&control] (ABSlot) { control.reset(); }, nullptr });
    releaseAt (*control, 50, 10);
    EXPECT_EQ (control, nullptr);
}

//==============================================================================
TEST (CopyPasteControl, OnlyALeftReleaseOnAButtonCounts)
{
    int copies = 0, pastes = 0;
    CopyPasteControl control;
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (0, 0, 44, 32));
    EXPECT_FALSE (control.getWantsKeyboardFocus());
    // Only the two actions are bound, so both buttons are enabled.
    control.setBindings ({ nullptr, nullptr, [&] { ++copies; }, [&] { ++pastes; }, nullptr, nullptr });

    releaseAt (control, 10, 16, rightButton);
    EXPECT_EQ (copies, 0) << "a right-button release does nothing";

    // x 20 to 23 is the gap between the buttons and x 44 is past the right edge; y 32 is below
    // both.
    for (const auto x : { 20, 21, 23, 44 })
        releaseAt (control, x, 16);
    releaseAt (control, 10, 32);
    EXPECT_EQ (copies + pastes, 0) << "the gap, the right edge and below the buttons";

    // The corners of each button count: copy spans x 0 to 19 and paste x 24 to 43, over y 0 to 31.
    releaseAt (control, 0, 0);
    releaseAt (control, 19, 31);
    releaseAt (control, 24, 0);
    releaseAt (control, 43, 31);
    EXPECT_EQ (copies, 2);
    EXPECT_EQ (pastes, 2);
}

TEST (CopyPasteControl, RefreshesAroundTheActionAndReadsTooltips)
{
    bool haveCopy = false;
    CopyPasteControl control;
    CopyPasteControl::Bindings b;
    // Paste is enabled only after the copy action has set haveCopy.
    b.canPaste = [&haveCopy] { return haveCopy; };
    b.copy = [&haveCopy] { haveCopy = true; };
    b.paste = [] {};
    b.pasteTooltip = [] { return juce::String ("Paste the copied setting"); };
    control.setBindings (std::move (b));

    EXPECT_TRUE (control.isCopyEnabled());
    EXPECT_FALSE (control.isPasteEnabled());
    // A release at (5, 5) lands inside the copy button.
    releaseAt (control, 5, 5);
    EXPECT_TRUE (control.isPasteEnabled()) << "the control refreshes after its action";

    // With no copy tooltip function the tooltip is the plain word Copy; a bound function's text
    // replaces the default.
    EXPECT_EQ (control.getCopyTooltip(), "Copy");
    EXPECT_EQ (control.getPasteTooltip(), "Paste the copied setting");
    // Clearing the bindings disables both buttons and returns the paste tooltip to its default.
    control.clearBindings();
    EXPECT_FALSE (control.isCopyEnabled());
    EXPECT_FALSE (control.isPasteEnabled());
    EXPECT_EQ (control.getPasteTooltip(), "Paste");
}

TEST (UndoRedoControl, AnyButtonCountsAndTheGapDoesNothing)
{
    int undos = 0, redos = 0;
    UndoRedoControl control;
    // 78 by 32: undo spans x 0 to 35 and redo x 42 to 77, with x 36 to 41 as the gap.
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (0, 0, 78, 32));
    control.setBindings (
        { [] { return true; }, [] { return true; }, [&] { ++undos; }, [&] { ++redos; }, nullptr, nullptr });

    // Unlike the copy/paste control, the button is not checked.
    releaseAt (control, 10, 16, rightButton);
    EXPECT_EQ (undos, 1) << "a right-button release undoes";

    // Three gap positions and x 78, just past the right edge, fire nothing.
    for (const auto x : { 36, 39, 41, 78 })
        releaseAt (control, x, 16);
    EXPECT_EQ (undos + redos, 1);

    releaseAt (control, 42, 0);
    releaseAt (control, 77, 31);
    EXPECT_EQ (redos, 2);

    // Without tooltip functions the undo tooltip is empty, whereas copy/paste falls back to a
    // word.
    EXPECT_EQ (control.getUndoTooltip(), juce::String());
    // Only the last two members, the tooltip functions, are bound; their text is used as it is.
    control.setBindings ({ nullptr, nullptr, nullptr, nullptr, [] { return juce::String ("Adjust Ratio"); },
                           [] { return juce::String ("Adjust Mix"); } });
    EXPECT_EQ (control.getUndoTooltip(), "Adjust Ratio");
    EXPECT_EQ (control.getRedoTooltip(), "Adjust Mix");
}

TEST (UndoRedoControl, AnActionMayDestroyTheControl)
{
    auto control = std::make_unique<UndoRedoControl>();
    // The undo action destroys the control during its own release.
    control->setBindings ({ [] { return true; }, nullptr, [&control] { control.reset(); }, nullptr, nullptr, nullptr });
    releaseAt (*control, 10, 10);
    EXPECT_EQ (control, nullptr);
}

//==============================================================================
namespace
{
// Counts pixels in the area within tolerance of the colour using ts::coloursNear; the default
// tolerance is 24.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    return ts::countPixels (image, area, [=] (juce::Colour p) { return ts::coloursNear (p, colour, tolerance); });
}
} // namespace

TEST (HeaderButtonsSnapshot, AbControlActiveHoveredAndDisabled)
{
    const auto& m = quenfold::vantel::abControlMetrics();

    ABControl control;
    // Shows B as active while hovering part A at (10, 10), so one image covers the active,
    // inactive and hovered states.
    control.setShownSlot (ABSlot::B);
    moveTo (control, 10, 10);
    const auto enabledImage = ts::snapshot (control, 70, 32, "ab_control_b_active_a_hovered", background);

    // The active letter (B) in its bright colour and bold, the inactive one (A) dimmer.
    EXPECT_GT (countNear (enabledImage, ABControl::partBBounds(), m.activeLetter, 12), 5);
    EXPECT_GT (countNear (enabledImage, ABControl::partABounds(), m.inactiveLetter, 12), 5);
    // With a tight tolerance of 6, no pixel in part A may match the active letter colour.
    EXPECT_EQ (countNear (enabledImage, ABControl::partABounds(), m.activeLetter, 6), 0);
    // The underline: 14 px wide, 2 px high, its bottom 4 px above the part's bottom.
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (enabledImage, 42 + 7 + 7, 32 - 4 - 1), m.underline, 12));
    // Part B starts at x 42 and its 14-pixel underline starts 7 in, so x 56 is its middle. The
    // line above checks row 27, the underline's bottom row, and this one checks row 25, just above
    // the 2-pixel line, which must not match.
    EXPECT_FALSE (ts::coloursNear (ts::pixelAt (enabledImage, 42 + 7 + 7, 32 - 4 - 3), m.underline, 40));
    // The hovered part is filled.
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (enabledImage, 4, 6), m.hoverFill, 6));
    // The slash between the parts.
    EXPECT_GT (countNear (enabledImage, ABControl::slashBounds(), m.slash, 12), 3);

    // Only the enabled predicate is bound, and it answers false.
    control.setBindings ({ nullptr, nullptr, [] { return false; } });
    const auto disabledImage = ts::snapshot (control, 70, 32, "ab_control_disabled", background);
    // Disabled: B in the disabled text colour, with no active letter colour or underline anywhere
    // and no hover fill although the pointer was last over A.
    EXPECT_GT (countNear (disabledImage, ABControl::partBBounds(), m.disabledText, 6), 5);
    EXPECT_EQ (countNear (disabledImage, { 0, 0, 70, 32 }, m.activeLetter, 30), 0);
    EXPECT_FALSE (ts::coloursNear (ts::pixelAt (disabledImage, 4, 6), m.hoverFill, 3))
        << "no hover fill while disabled";
    EXPECT_EQ (countNear (disabledImage, { 0, 0, 70, 32 }, m.underline, 40), 0);
}

TEST (HeaderButtonsSnapshot, IconButtonsNormalHoveredAndDisabled)
{
    const auto& m = quenfold::vantel::iconButtonPairMetrics();

    CopyPasteControl copyPaste;
    copyPaste.setBindings ({ nullptr, nullptr, [] {}, [] {}, nullptr, nullptr });
    // Hovers over the paste button at (30, 10).
    moveTo (copyPaste, 30, 10);
    const auto cp = ts::snapshot (copyPaste, 44, 32, "copy_paste_paste_hovered", background);
    EXPECT_GT (countNear (cp, CopyPasteControl::copyBounds(), m.icon, 16), 10);
    EXPECT_GT (countNear (cp, CopyPasteControl::pasteBounds(), m.hoveredIcon, 16), 10);
    // Columns 21 and 22, rows 8 to 23, between the two buttons.
    EXPECT_TRUE (ts::areaIsUniform (cp, { 21, 8, 2, 16 }, background)) << "nothing drawn in the gap";

    // An unbound copy/paste control draws only disabled icons.
    CopyPasteControl unbound;
    const auto off = ts::snapshot (unbound, 44, 32, "copy_paste_disabled", background);
    EXPECT_GT (countNear (off, { 0, 0, 44, 32 }, m.disabledIcon, 10), 20);
    EXPECT_EQ (countNear (off, { 0, 0, 44, 32 }, m.icon, 10), 0);

    UndoRedoControl undoRedo;
    // Undo's can-function answers true and redo's false, so one image shows an enabled and a
    // disabled icon.
    undoRedo.setBindings ({ [] { return true; }, [] { return false; }, nullptr, nullptr, nullptr, nullptr });
    const auto ur = ts::snapshot (undoRedo, 78, 32, "undo_enabled_redo_disabled", background);
    EXPECT_GT (countNear (ur, UndoRedoControl::undoBounds(), m.icon, 16), 10);
    EXPECT_GT (countNear (ur, UndoRedoControl::redoBounds(), m.disabledIcon, 10), 10);
    EXPECT_EQ (countNear (ur, UndoRedoControl::redoBounds(), m.icon, 10), 0);
    // The undo/redo gap, x 37 to 40 over rows 8 to 23, must be plain background.
    EXPECT_TRUE (ts::areaIsUniform (ur, { 37, 8, 4, 16 }, background));

    // The undo arrow's head points left, the redo arrow's head right.
    const auto inkLeftOfCentre = [&ur] (juce::Rectangle<int> r, juce::Colour c)
    { return countNear (ur, r.withWidth (r.getWidth() / 2).withTrimmedTop (12), c, 16); };
    // Both helpers count icon-coloured ink below the top 12 rows of a button, in its left half or
    // its right half.
    const auto inkRightOfCentre = [&ur] (juce::Rectangle<int> r, juce::Colour c)
    { return countNear (ur, r.withTrimmedLeft (r.getWidth() / 2).withTrimmedTop (12), c, 16); };
    // The lower-left half of the undo button must hold more icon ink than its lower-right half.
    EXPECT_GT (inkLeftOfCentre (UndoRedoControl::undoBounds(), m.icon),
               inkRightOfCentre (UndoRedoControl::undoBounds(), m.icon));
}
