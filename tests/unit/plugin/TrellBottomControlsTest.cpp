// The bottom control panels: the lane strip, the sections in signal order, the GLOBAL frame and the
// lane colours.
#include <gtest/gtest.h>

#include "plugin/TrellBottomControls.h"
#include "vantel/Theme.h"

using quenfold::trell::plugin::TrellBottomControls;

namespace
{
using Rect = juce::Rectangle<int>;

// The editor's control area at the design size.
constexpr int kWidth = 1232;
// Height of the control area: the 30 px lane strip above a 373 px row of frames, as the frame
// bounds below show.
constexpr int kHeight = 403;
} // namespace

// The strip is 30 px tall, so 22 px buttons sit at y 4 and the 24 px lane indicator at y 3, both
// centred vertically.
TEST (TrellBottomControls, LaneStripIsCentredAndWidensForTheMidSideButton)
{
    TrellBottomControls controls;
    controls.setBounds (0, 0, kWidth, kHeight);

    // Linked: link, lane indicator (104 x 24), listen choice, signal order; a group 404 wide from
    // x = (1232 - 8) / 2 - 404 / 2 = 410.
    EXPECT_FALSE (controls.midSideButton.isVisible());
    // The link button sits 4 px right of the group's start, and each item follows the one before
    // it after an 8 px gap: 414 + 48 + 8 = 470, 470 + 104 + 8 = 582, 582 + 142 + 8 = 732.
    EXPECT_EQ (controls.linkButton.getBounds(), Rect (414, 4, 48, 22));
    EXPECT_EQ (controls.midSideButton.getBounds(), Rect());
    EXPECT_EQ (controls.laneSelector.getBounds(), Rect (470, 3, 104, 24));
    EXPECT_EQ (controls.channelListen.getBounds(), Rect (582, 4, 142, 22));
    EXPECT_EQ (controls.signalOrderButton.getBounds(), Rect (732, 4, 86, 22));

    // "L/R": the group is 460 wide from x = 612 - 230 = 382.
    controls.setLinked (false);
    // Unlinking shows M/S, which adds 48 + 8 = 56 px to the group. Centring splits that, so the
    // link button moves 28 px left and everything after M/S moves 28 px right (732 to 760).
    EXPECT_TRUE (controls.midSideButton.isVisible());
    EXPECT_EQ (controls.linkButton.getBounds(), Rect (386, 4, 48, 22));
    EXPECT_EQ (controls.midSideButton.getBounds(), Rect (442, 4, 48, 22));
    EXPECT_EQ (controls.laneSelector.getBounds(), Rect (498, 3, 104, 24));
    EXPECT_EQ (controls.signalOrderButton.getBounds(), Rect (760, 4, 86, 22));

    controls.setLinked (true);
    EXPECT_FALSE (controls.midSideButton.isVisible());
    EXPECT_EQ (controls.linkButton.getBounds(), Rect (414, 4, 48, 22));
}

// FILTERS stays first while EQ and the two dynamics panels swap places with the signal order, and
// the order button's text follows.
TEST (TrellBottomControls, SectionsFollowTheSignalOrder)
{
    TrellBottomControls controls;
    controls.setBounds (0, 0, kWidth, kHeight);

    // Sections frame 994 wide after the 30 px strip; sections inside its 10 px padding.
    EXPECT_EQ (controls.sectionsFrame.getBounds(), Rect (0, 30, 994, 373));
    // GLOBAL starts after a 10 px gap (994 + 10 = 1004) and takes the rest of the width, 1232 -
    // 1004 = 228. Its panel is inset 10 px on every side.
    EXPECT_EQ (controls.globalFrame.getBounds(), Rect (1004, 30, 228, 373));
    EXPECT_EQ (controls.globalPanel.getBounds(), Rect (1014, 40, 208, 353));
    // Panels run left to right with 10 px gaps: 10 + 196 + 10 = 216, 216 + 348 + 10 = 574, 574 +
    // 200 + 10 = 784, and 784 + 200 = 984 leaves the 10 px padding before 994.
    EXPECT_EQ (controls.filtersPanel.getBounds(), Rect (10, 40, 196, 353));
    EXPECT_EQ (controls.eqPanel.getBounds(), Rect (216, 40, 348, 353));
    EXPECT_EQ (controls.compPanel.getBounds(), Rect (574, 40, 200, 353));
    EXPECT_EQ (controls.gatePanel.getBounds(), Rect (784, 40, 200, 353));
    EXPECT_EQ (controls.signalOrderButton.getText(), "EQ > DYN");

    // With dynamics first, COMP and GATE move in right after FILTERS, and EQ ends at 636 + 348 =
    // 984, the right edge GATE had before.
    controls.setDynamicsFirst (true);
    EXPECT_EQ (controls.signalOrderButton.getText(), "DYN > EQ");
    EXPECT_EQ (controls.filtersPanel.getBounds(), Rect (10, 40, 196, 353));
    EXPECT_EQ (controls.compPanel.getBounds(), Rect (216, 40, 200, 353));
    EXPECT_EQ (controls.gatePanel.getBounds(), Rect (426, 40, 200, 353));
    EXPECT_EQ (controls.eqPanel.getBounds(), Rect (636, 40, 348, 353));

    // The controls move with their sections.
    EXPECT_TRUE (controls.eqPanel.getBounds().contains (controls.lowGainKnob.getBounds()));
    EXPECT_TRUE (controls.compPanel.getBounds().contains (controls.compThresholdKnob.getBounds()));
    EXPECT_LT (controls.gateThresholdKnob.getX(), controls.lowGainKnob.getX());
}

// Every section insets its content 18 px from the panel sides and starts it at y 83, and titles
// are inset 23 px (216 + 23 = 239, 348 - 46 = 302).
TEST (TrellBottomControls, ControlsInsideTheSections)
{
    TrellBottomControls controls;
    controls.setBounds (0, 0, kWidth, kHeight);

    // EQ at (216, 40, 348, 353): title (239, 45, 302, 30), content x 234, width 312, top 83,
    // available 392 - 83 = 292; columns of (312 - 18) / 4 = 73 with 6 px gaps.
    EXPECT_EQ (controls.eqInButton.getBounds(), Rect (493, 49, 48, 22));
    // Header buttons are placed right to left from the title's right end (541) with 10 px gaps: IN
    // at 541 - 48 = 493, SC at 493 - 10 - 36 = 447, style at 447 - 10 - 64 = 373. Their y of 49
    // centres 22 px in the 30 px title.
    EXPECT_EQ (controls.eqScButton.getBounds(), Rect (447, 49, 36, 22));
    EXPECT_EQ (controls.eqStyleButton.getBounds(), Rect (373, 49, 64, 22));
    EXPECT_EQ (controls.lowCaption.getBounds(), Rect (234, 83, 73, 16));
    // Each EQ column stacks a 16 px caption and 92 px knob cells: 83 + 16 = 99, 99 + 92 = 191, 191
    // + 92 = 283.
    EXPECT_EQ (controls.lowGainKnob.getBounds(), Rect (234, 99, 73, 92));
    EXPECT_EQ (controls.lowFreqKnob.getBounds(), Rect (234, 191, 73, 92));
    EXPECT_EQ (controls.loMidQKnob.getBounds(), Rect (313, 283, 73, 92));
    // The bell button is centred in the LOW column's third cell, which has no Q knob: x 234 + (73
    // - 48) / 2 rounds to 246, and y is 283 + (92 - 24) / 2 = 317.
    EXPECT_EQ (controls.lowBellButton.getBounds(), Rect (246, 317, 48, 24));
    EXPECT_EQ (controls.highGainKnob.getX(), 234 + 3 * 79);
    EXPECT_EQ (controls.highBellButton.getBounds(), Rect (483, 317, 48, 24));

    // FILTERS at (10, 40, 196, 353): content x 28, width 160, top 83, available 292, bottom block
    // of 56 from y 319.
    EXPECT_EQ (controls.loCutKnob.getBounds(), Rect (28, 83, 160, 118));
    // The two filter knobs split the 236 px above the bottom block into 118 px each, from 83 to
    // 201 and from 201 to 319.
    EXPECT_EQ (controls.hiCutKnob.getBounds(), Rect (28, 201, 160, 118));
    // Inside the 56 px bottom block the caption sits 6 px down (325) and the buttons 2 px below it
    // (343), each (160 - 6) / 2 = 77 wide.
    EXPECT_EQ (controls.filtersToCaption.getBounds(), Rect (28, 325, 160, 16));
    EXPECT_EQ (controls.filtersInputButton.getBounds(), Rect (28, 343, 77, 24));
    EXPECT_EQ (controls.filtersScButton.getBounds(), Rect (111, 343, 77, 24));

    // COMP at (574, 40, 200, 353): content x 592, width 164; grid of 236 px, buttons 24 below it.
    EXPECT_EQ (controls.compInButton.getBounds(), Rect (703, 49, 48, 22));
    // COMP knobs form two columns, each (164 - 6) / 2 = 79 wide. IN at 703 is 48 px before the
    // title's right end, 574 + 200 - 23 = 751.
    EXPECT_EQ (controls.compThresholdKnob.getBounds(), Rect (592, 83, 79, 118));
    EXPECT_EQ (controls.compRatioKnob.getBounds(), Rect (677, 83, 79, 118));
    EXPECT_EQ (controls.compMakeupKnob.getBounds(), Rect (677, 201, 79, 118));
    EXPECT_EQ (controls.compFastAttackButton.getBounds(), Rect (592, 343, 79, 24));
    EXPECT_EQ (controls.compPeakButton.getBounds(), Rect (677, 343, 79, 24));

    // GATE: the mode button 106 px before the title's right end, fast attack across the width.
    EXPECT_EQ (controls.gateInButton.getBounds(), Rect (913, 49, 48, 22));
    // 106 px is IN's 48 plus a 10 px gap plus the mode button's 48, measured back from the title
    // end at 961.
    EXPECT_EQ (controls.gateModeButton.getBounds(), Rect (855, 49, 48, 22));
    // A lone button spans the full 164 px content width, starting at 784 + 18 = 802.
    EXPECT_EQ (controls.gateFastAttackButton.getBounds(), Rect (802, 343, 164, 24));

    // GLOBAL at (1014, 40, 208, 353): content x 1032, width 172.
    EXPECT_EQ (controls.sidechainCaption.getBounds(), Rect (1032, 83, 172, 16));
    // The two sidechain buttons sit 2 px under the 16 px caption (83 + 16 + 2 = 101) and split 172
    // - 6 into 83 px each.
    EXPECT_EQ (controls.extScButton.getBounds(), Rect (1032, 101, 83, 24));
    EXPECT_EQ (controls.listenButton.getBounds(), Rect (1121, 101, 83, 24));
}

// Extra width goes to GLOBAL while the sections keep 994 px. A narrow area starves the rightmost
// panels first.
TEST (TrellBottomControls, WidthsShrinkToWhatIsLeft)
{
    TrellBottomControls controls;

    controls.setBounds (0, 0, 1400, kHeight);
    EXPECT_EQ (controls.sectionsFrame.getWidth(), 994);
    EXPECT_EQ (controls.globalFrame.getBounds(), Rect (1004, 30, 396, 373));

    // Narrower than the sections: GATE gets what remains, GLOBAL nothing.
    controls.setBounds (0, 0, 700, 100);
    EXPECT_EQ (controls.sectionsFrame.getWidth(), 700);
    EXPECT_EQ (controls.globalFrame.getWidth(), 0);
    EXPECT_EQ (controls.gatePanel.getWidth(), 0);
    // After the 20 px padding, 680 px remain. FILTERS and EQ keep their full widths, COMP gets the
    // 116 px left over, and GATE gets none.
    EXPECT_EQ (controls.compPanel.getWidth(), 680 - 196 - 10 - 348 - 10);

    // Nothing at all: no negative sizes anywhere.
    controls.setBounds (0, 0, 0, 0);
    // Every child is checked, so any layout step that subtracts padding or gaps from a zero size
    // must stop at zero.
    for (auto* child : controls.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
}

TEST (TrellBottomControls, TextsTooltipsAndStartingState)
{
    TrellBottomControls controls;
    EXPECT_TRUE (controls.isLinked());
    EXPECT_FALSE (controls.isDynamicsFirst());
    EXPECT_EQ (controls.linkButton.getTooltip(), "Link lanes (Stereo processing)");
    EXPECT_EQ (controls.midSideButton.getText(), "M/S");
    EXPECT_EQ (controls.eqStyleButton.getText(), "BROAD");
    EXPECT_EQ (controls.gateModeButton.getText(), "EXP");
    EXPECT_EQ (controls.gateRangeKnob.getTooltip(), "Maximum attenuation (0 dB means no attenuation)");
    EXPECT_EQ (controls.loCutKnob.getTitle(), "LO CUT");
    EXPECT_EQ (controls.loMidQKnob.getTitle(), "Q");
    EXPECT_EQ (controls.compRatioKnob.getNumSteps(), 0);
    EXPECT_EQ (controls.loMidCaption.getText(), "LO MID");
    EXPECT_TRUE (controls.filtersInputButton.getClickingTogglesState());
    EXPECT_EQ (controls.filtersInputButton.getStyle(), 1);
    // The strip's lane selector only shows which lane is being edited: it has no band or caption,
    // is read-only and ignores mouse clicks itself. The child-click flag is not checked.
    EXPECT_FALSE (controls.laneSelector.isBandVisible());
    EXPECT_FALSE (controls.laneSelector.isCaptionVisible());
    EXPECT_TRUE (controls.laneSelector.isReadOnly());
    bool clicks = true, childClicks = true;
    controls.laneSelector.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
}

TEST (TrellBottomControls, LaneColoursFollowTheEditedLane)
{
    namespace vantel = quenfold::vantel;
    TrellBottomControls controls;
    const auto theme = vantel::colourForId (16);
    // Before any lane accent is set, the EQ panel uses the theme accent from colourForId.
    EXPECT_EQ (controls.eqPanel.getAccentColour(), theme);

    // "M/S", lane B edited.
    controls.setLaneAccent (4);
    const auto lane = vantel::bandColour (4);
    const auto shade0 = vantel::bandShadeColour (4, 0);
    const auto shade2 = vantel::bandShadeColour (4, 2);
    // The lane colour and shade 0 must differ, or the shade checks below could not tell a shade
    // from the plain lane colour.
    EXPECT_NE (lane, shade0);

    // Every LOW and LO MID control, the Q knob included, takes shade 0. The title is streamed so
    // that a failure names the knob.
    for (auto* knob : { &controls.lowGainKnob, &controls.lowFreqKnob, &controls.loMidGainKnob, &controls.loMidFreqKnob,
                        &controls.loMidQKnob })
        EXPECT_EQ (knob->getEffectiveAccentColour(), shade0) << knob->getTitle();
    EXPECT_EQ (controls.lowBellButton.getAccentColour(), shade0);
    // HIGH controls take shade 2, while HI MID's Q and the gate take the plain lane colour.
    EXPECT_EQ (controls.highGainKnob.getEffectiveAccentColour(), shade2);
    EXPECT_EQ (controls.highBellButton.getAccentColour(), shade2);
    EXPECT_EQ (controls.hiMidQKnob.getEffectiveAccentColour(), lane);
    EXPECT_EQ (controls.gateHoldKnob.getEffectiveAccentColour(), lane);
    EXPECT_EQ (controls.eqPanel.getAccentColour(), lane);
    EXPECT_EQ (controls.signalOrderButton.getAccentColour(), lane);
    EXPECT_EQ (controls.linkButton.getAccentColour(), lane);
    EXPECT_EQ (controls.laneSelector.getAccentColour (0), lane);

    // The sidechain switches keep the theme accent.
    EXPECT_EQ (controls.globalPanel.getAccentColour(), theme);
    EXPECT_EQ (controls.extScButton.getAccentColour(), theme);
    EXPECT_EQ (controls.listenButton.getAccentColour(), theme);
}
