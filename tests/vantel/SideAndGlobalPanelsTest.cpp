/*
 * Checks the effect editor's side and global panels, the chart active bar, the placeholder panel,
 * the target readout and the input/output panel. Most tests construct a component, set its size
 * and flags through its setters, then compare child bounds and visibility against rectangles
 * worked out by hand from the margins noted above each test. Snapshot tests render the component
 * over a background colour and count accent or text pixels in the regions where titles, knobs,
 * dots or grooves should appear. Each table case builds a fresh component so no state carries over
 * between cases.
 */
#include <gtest/gtest.h>

#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/controls/EffectGlobalPanel.h"
#include "vantel/controls/InputOutputPanel.h"
#include "vantel/effect_editor_master/ChartActiveBar.h"
#include "vantel/effect_editor_master/EffectSideIoPanel.h"

using namespace quenfold::vantel::controls;
using namespace quenfold::vantel::effect_editor_master;
namespace ts = quenfold::testsupport;

namespace
{
// Passed to every panel constructor; the accent pixels found in snapshots come from this colour.
const juce::Colour accent { 0xfff67f2d };
// Background for snapshots, dark enough that accent and text pixels stand out from it.
const juce::Colour panelBackground { 0xff181c21 };

// Reports only whether the component itself takes clicks; the flag for its children is read but
// ignored.
bool interceptsClicks (const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks (self, children);
    return self;
}

// Treats a pixel as accent when it is fairly opaque, strongly red, and has at least 70 more red
// than blue.
bool isAccent (juce::Colour c)
{
    return c.getAlpha() > 120 && c.getRed() > 150 && c.getRed() - c.getBlue() > 70;
}
} // namespace

// Side panel 260 x 400: inset (10, 10, 240, 380), title area (33, 15, 194, 30), inset centre x 130.
TEST (EffectSideIoPanel, Layout)
{
    // One row per layout variant. The rectangles are the expected child bounds; the phase ones are
    // empty and checked only when the phase row is shown.
    const struct
    {
        const char* name;
        bool twoKnobs, phase, autoVisible, atTop;
        juce::Rectangle<int> first, second, link, autoButton, phaseLabel, phaseButton;
    } cases[] = {
        { "one knob",
          false,
          false,
          true,
          false,
          { 71, 154, 118, 130 },
          { 71, 154, 118, 130 },
          { 135, 19, 34, 22 },
          { 175, 19, 52, 22 },
          {},
          {} },
        { "two knobs",
          true,
          false,
          true,
          false,
          { 14, 154, 114, 130 },
          { 132, 154, 114, 130 },
          { 135, 19, 34, 22 },
          { 175, 19, 52, 22 },
          {},
          {} },
        { "polarity shown",
          false,
          true,
          true,
          false,
          { 71, 126, 118, 130 },
          { 71, 126, 118, 130 },
          { 135, 19, 34, 22 },
          { 175, 19, 52, 22 },
          { 71, 268, 118, 16 },
          { 103, 288, 54, 24 } },
        { "no AUTO button",
          false,
          false,
          false,
          false,
          { 71, 154, 118, 130 },
          { 71, 154, 118, 130 },
          { 193, 19, 34, 22 },
          { 175, 19, 52, 22 },
          {},
          {} },
        { "knob row at top",
          false,
          false,
          true,
          true,
          { 71, 69, 118, 130 },
          { 71, 69, 118, 130 },
          { 135, 19, 34, 22 },
          { 175, 19, 52, 22 },
          {},
          {} },
    };

    // The setters run after setSize, so the layout must update on each setter call and not only on
    // resize.
    for (const auto& c : cases)
    {
        EffectSideIoPanel panel ("INPUT", accent);
        panel.setSize (260, 400);
        panel.setLaneKnobTitles ("LANE A", c.twoKnobs ? "LANE B" : "");
        panel.setPhaseVisible (c.phase);
        panel.setAutoGainVisible (c.autoVisible);
        panel.setKnobRowAtTop (c.atTop);

        // The section fills the panel, and the inset keeps a 10 px margin on every side in all
        // cases.
        EXPECT_EQ (panel.getSection().getBounds(), juce::Rectangle<int> (0, 0, 260, 400)) << c.name;
        EXPECT_EQ (panel.getInset().getBounds(), juce::Rectangle<int> (10, 10, 240, 380)) << c.name;
        // One knob is 118 wide at x = 71, centred on x 130 (71 + 59). Two knobs are 114 wide at 14
        // and 132, leaving a 4 px gap around that centre. Showing the phase row lifts the knobs
        // from y 154 to 126; the top layout puts them at 69.
        EXPECT_EQ (panel.firstGainKnob.getBounds(), c.first) << c.name;
        if (c.twoKnobs)
        {
            // secondGainKnob is compared only with two lanes, since a single-lane case has no
            // bounds for it.
            EXPECT_EQ (panel.secondGainKnob.getBounds(), c.second) << c.name;
        }
        // Without AUTO, the link button moves from x 135 to 193. Its right edge at 227 then
        // matches where the AUTO button's right edge would be (175 + 52).
        EXPECT_EQ (panel.linkButton.getBounds(), c.link) << c.name;
        // The AUTO button keeps its bounds even when hidden.
        EXPECT_EQ (panel.autoButton.getBounds(), c.autoButton) << c.name;
        if (c.phase)
        {
            EXPECT_EQ (panel.getPhaseLabel().getBounds(), c.phaseLabel) << c.name;
            // The 54 px phase button at x 103 is centred on 130, below the 16 px label at y 268.
            EXPECT_EQ (panel.phaseButton.getBounds(), c.phaseButton) << c.name;
        }
    }
}

// Each row sets auto gain, AUTO visibility, lane count, link visibility and phase, and lists which
// children must be visible.
TEST (EffectSideIoPanel, Visibility)
{
    const struct
    {
        bool autoGain, autoVisible, twoKnobs, linkVisible, phase;
        bool first, second, link, autoButton, phaseShown;
    } cases[] = {
        { false, true, false, false, false, true, false, false, true, false },
        { false, true, true, true, true, true, true, true, true, true },
        { true, true, true, false, false, false, false, false, true, false },
        { true, false, true, false, false, true, true, false, false, false }, // AUTO hidden keeps the knobs
    };
    for (const auto& c : cases)
    {
        EffectSideIoPanel panel ("OUTPUT", accent);
        panel.setSize (260, 400);
        panel.setLaneKnobTitles ("GAIN A", c.twoKnobs ? "GAIN B" : "");
        panel.setAutoGain (c.autoGain);
        panel.setAutoGainVisible (c.autoVisible);
        panel.setLinkVisible (c.linkVisible);
        panel.setPhaseVisible (c.phase);
        EXPECT_EQ (panel.firstGainKnob.isVisible(), c.first);
        EXPECT_EQ (panel.secondGainKnob.isVisible(), c.second);
        EXPECT_EQ (panel.linkButton.isVisible(), c.link);
        EXPECT_EQ (panel.autoButton.isVisible(), c.autoButton);
        EXPECT_EQ (panel.phaseButton.isVisible(), c.phaseShown);
        EXPECT_EQ (panel.getPhaseLabel().isVisible(), c.phaseShown);
        // The AUTO toggle follows setAutoGain in every row, whether or not the button is visible.
        EXPECT_EQ (panel.autoButton.getToggleState(), c.autoGain);
    }
}

// Checks the defaults the constructor sets, then how lane titles, linking and a new accent reach
// the children.
TEST (EffectSideIoPanel, SetUpTitlesTooltipsAndAccent)
{
    EffectSideIoPanel panel ("OUTPUT", accent);
    EXPECT_EQ (panel.getInset().getTitle(), "OUTPUT");
    EXPECT_EQ (panel.firstGainKnob.getTitle(), "GAIN");
    EXPECT_EQ (panel.firstGainKnob.getTooltip(), "OUTPUT gain");
    EXPECT_EQ (panel.linkButton.getTooltip(), "Link output gain lanes");
    EXPECT_EQ (panel.autoButton.getTooltip(), "Automatic output gain");
    EXPECT_EQ (panel.phaseButton.getTooltip(), "Invert output polarity");
    EXPECT_EQ (panel.autoButton.getText(), "AUTO");
    EXPECT_EQ (panel.autoButton.getStyle(), OnOffButton::boxStyle);
    // Linked is the default, and one knob is shown until a second lane title is given.
    EXPECT_TRUE (panel.linkButton.getToggleState());
    EXPECT_FALSE (panel.isSecondKnobVisible());

    panel.setLaneKnobTitles ("LEFT", "RIGHT");
    EXPECT_TRUE (panel.isSecondKnobVisible());
    EXPECT_EQ (panel.secondGainKnob.getTitle(), "RIGHT");
    // The tooltip joins the panel title with the lane title in lower case, so "RIGHT" gives
    // "OUTPUT right".
    EXPECT_EQ (panel.secondGainKnob.getTooltip(), "OUTPUT right");

    panel.setLinked (false);
    EXPECT_FALSE (panel.linkButton.getToggleState());

    const juce::Colour cyan { 0xff20c7d8 };
    // One call must push the new accent to the inset, all three buttons and the knob.
    panel.setAccentColour (cyan);
    EXPECT_EQ (panel.getInset().getAccentColour(), cyan);
    EXPECT_EQ (panel.linkButton.getAccentColour(), cyan);
    EXPECT_EQ (panel.autoButton.getAccentColour(), cyan);
    EXPECT_EQ (panel.phaseButton.getAccentColour(), cyan);
    EXPECT_EQ (panel.firstGainKnob.getEffectiveAccentColour(), cyan);
}

TEST (EffectSideIoPanel, Snapshot)
{
    EffectSideIoPanel panel ("INPUT", accent);
    panel.setLaneKnobTitles ("LANE A", "LANE B");
    panel.setLinkVisible (true);
    panel.setPhaseVisible (true);
    const auto image = ts::snapshot (panel, 260, 420, "side-io-panel", panelBackground);
    // The inset's title area is relative to the inset, so its position is added to get image
    // coordinates.
    EXPECT_GT (ts::countPixels (image, panel.getInset().getTitleArea() + panel.getInset().getPosition(), isAccent), 20);
    EXPECT_GT (ts::countPixels (image, panel.firstGainKnob.getBounds(), isAccent), 20);
}

// Bar 800 x 48: usable width 792, row 42, centre line 21.
TEST (ChartActiveBar, Layout)
{
    ChartActiveBar bar;
    // Read before setSize; the test assumes the preferred size does not depend on the bar's size.
    const auto preferred = bar.laneBandSelector.getPreferredBounds();

    bar.setSize (800, 48);
    // With lane controls hidden, only the selector shows, centred on the full 800 x 48 bar.
    EXPECT_FALSE (bar.linkButton.isVisible());
    EXPECT_EQ (bar.laneBandSelector.getBounds(),
               juce::Rectangle<int> ((800 - preferred.getWidth()) / 2, 24 - preferred.getHeight() / 2,
                                     preferred.getWidth(), preferred.getHeight()));

    const struct
    {
        bool midSideHidden, listen;
    } cases[] = { { false, false }, { true, false }, { false, true }, { true, true } };
    for (const auto& c : cases)
    {
        ChartActiveBar shown;
        shown.setSize (800, 48);
        shown.setLaneControlsVisible (true);
        shown.setMidSideHidden (c.midSideHidden);
        shown.setListenVisible (c.listen);

        // Each button takes 54 px plus an 8 px gap (62), and listen takes 142 plus 8 (150). Link
        // is always counted; mid/side only when shown.
        const int fixed = 62 + (c.midSideHidden ? 0 : 62) + (c.listen ? 150 : 0);
        // The selector keeps its preferred width unless the fixed parts leave less of the 792 px
        // usable width.
        const int selectorWidth = juce::jmin (preferred.getWidth(), 792 - fixed);
        const int selectorHeight = juce::jmin (42, preferred.getHeight());
        // The row is centred on x 400 (4 + 396). For example, with mid/side shown, no listen and a
        // preferred width of 300, fixed is 124 and x = 400 - 212 = 188.
        int x = 4 + 396 - (fixed + selectorWidth) / 2;

        // y 9 with height 24 centres the buttons on the centre line at 21.
        EXPECT_EQ (shown.linkButton.getBounds(), juce::Rectangle<int> (x, 9, 54, 24));
        x += 62;
        EXPECT_EQ (shown.midSideButton.isVisible(), ! c.midSideHidden);
        if (! c.midSideHidden)
        {
            EXPECT_EQ (shown.midSideButton.getBounds(), juce::Rectangle<int> (x, 9, 54, 24));
            x += 62;
        }
        else
        {
            // A hidden mid/side button is also given empty bounds, so it takes no space in the
            // row.
            EXPECT_TRUE (shown.midSideButton.getBounds().isEmpty());
        }
        EXPECT_EQ (shown.laneBandSelector.getBounds(),
                   juce::Rectangle<int> (x, 21 - selectorHeight / 2, selectorWidth, selectorHeight));
        EXPECT_EQ (shown.listenControl.isVisible(), c.listen);
        if (c.listen)
        {
            // Listen sits 8 px right of the selector, on the same centre line as the buttons.
            EXPECT_EQ (shown.listenControl.getBounds(), juce::Rectangle<int> (x + selectorWidth + 8, 9, 142, 24));
        }
    }
}

// Edge cases where the bar is too narrow, too short or zero-sized.
TEST (ChartActiveBar, NarrowShortAndEmptyBars)
{
    ChartActiveBar bar;
    bar.setLaneControlsVisible (true);
    // A bar narrower than its fixed parts squeezes the selector to nothing.
    bar.setSize (100, 20);
    // At width 100, the fixed parts (124) exceed the usable width (92). The selector width is
    // clamped to 0, not negative.
    EXPECT_EQ (bar.laneBandSelector.getWidth(), 0);
    // Row height is at least 24; the centre line stays inside the bar (they cross: height / 2).
    EXPECT_EQ (bar.linkButton.getBounds().getCentreY(), 10);

    bar.setSize (0, 0);
    // At zero size, every child must get empty bounds, whatever its visibility.
    for (auto* child : bar.getChildren())
        EXPECT_TRUE (child->getBounds().isEmpty());

    // Listen only shows with the lane controls.
    ChartActiveBar hidden;
    // Listen stays hidden while the lane controls are hidden, and appears once they are shown.
    hidden.setListenVisible (true);
    EXPECT_FALSE (hidden.listenControl.isVisible());
    hidden.setLaneControlsVisible (true);
    EXPECT_TRUE (hidden.listenControl.isVisible());
}

TEST (ChartActiveBar, GroovesOnlyWhileTheLaneControlsAreHidden)
{
    // In a default bar the lane controls are hidden; the selector is hidden too so only the
    // grooves are drawn.
    ChartActiveBar bar;
    bar.laneBandSelector.setVisible (false);
    const auto image = ts::snapshot (bar, 400, 48, "chart-active-bar", juce::Colours::white);
    // At x 200, the dark line shows at row 4 and the light one at row 7. At x 50 the background
    // shows, so the grooves do not span the full width.
    EXPECT_TRUE (ts::coloursNear (image.getPixelAt (200, 4), juce::Colour (0xff0c0d0e)));
    EXPECT_TRUE (ts::coloursNear (image.getPixelAt (200, 7), juce::Colour (0xff333639)));
    EXPECT_TRUE (ts::coloursNear (image.getPixelAt (50, 4), juce::Colours::white));

    const auto narrow = ts::renderComponent (bar, 108, 48, juce::Colours::white);
    // At width 108 the top 10 rows stay plain white, so no groove is drawn on a bar that narrow.
    EXPECT_TRUE (ts::areaIsUniform (narrow, { 0, 0, 108, 10 }, juce::Colours::white));
}

TEST (ChartPlaceholderPanel, TextAndMouse)
{
    ChartPlaceholderPanel panel;
    // The placeholder lets clicks pass to whatever lies beneath it.
    EXPECT_FALSE (interceptsClicks (panel));
    panel.setSize (300, 120);
    EXPECT_EQ (panel.getChartArea(), juce::Rectangle<int> (0, 0, 300, 120));
    const auto image = ts::snapshot (panel, 300, 120, "chart-placeholder");
    // More than 30 bright pixels in the central 180 x 20 strip show the placeholder text was drawn
    // there.
    EXPECT_GT (ts::countPixels (image, { 60, 50, 180, 20 }, [] (juce::Colour c) { return c.getBrightness() > 0.25f; }),
               30);
}

// Global panel 300 x 400: inset (10, 10, 280, 380), title area (23, 5, 234, 30), content top 63,
// available height 315, content width 252, left column 155.
TEST (EffectGlobalPanel, Layout)
{
    // Right column: the captions are 97 wide at x 179, and the 70 px buttons at 192 sit in that
    // column. The groove at x 169 runs from the content top 63 for the available height 315.
    EffectGlobalPanel panel (accent);
    panel.setSize (300, 400);
    EXPECT_EQ (panel.sidechainButton.getBounds(), juce::Rectangle<int> (201, 19, 58, 22));
    EXPECT_EQ (panel.linkCaption.getBounds(), juce::Rectangle<int> (179, 104, 97, 14));
    EXPECT_EQ (panel.linkButton.getBounds(), juce::Rectangle<int> (192, 122, 70, 32));
    EXPECT_EQ (panel.midSideCaption.getBounds(), juce::Rectangle<int> (179, 178, 97, 14));
    EXPECT_EQ (panel.midSideButton.getBounds(), juce::Rectangle<int> (192, 196, 70, 32));
    EXPECT_EQ (panel.targetReadout.getBounds(), juce::Rectangle<int> (179, 252, 97, 84));
    EXPECT_EQ (panel.mixKnob.getBounds(), juce::Rectangle<int> (42, 151, 118, 138));
    EXPECT_EQ (panel.getGrooveArea(), juce::Rectangle<int> (169, 63, 4, 315));

    // Hiding the band halves the readout from 84 to 42 high. The column moves down by 21, half the
    // freed space: the caption goes from 104 to 125 and the readout from 252 to 273.
    panel.setBandVisible (false);
    EXPECT_FALSE (panel.targetReadout.isBandVisible());
    EXPECT_EQ (panel.linkCaption.getY(), 125);
    EXPECT_EQ (panel.targetReadout.getBounds(), juce::Rectangle<int> (179, 273, 97, 42));

    // Inset width 28: no groove.
    panel.setSize (48, 400);
    EXPECT_TRUE (panel.getGrooveArea().isEmpty());
}

TEST (EffectGlobalPanel, SetUpAndSnapshot)
{
    EffectGlobalPanel panel (accent);
    EXPECT_EQ (panel.mixKnob.getTitle(), "MIX");
    EXPECT_EQ (panel.linkCaption.getText(), "LINK L/R");
    EXPECT_EQ (panel.midSideCaption.getText(), "M/S MODE");
    EXPECT_EQ (panel.midSideButton.getText(), "M/S");
    EXPECT_EQ (panel.sidechainButton.getText(), "SC");
    EXPECT_EQ (panel.sidechainButton.getStyle(), OnOffButton::boxStyle);

    // The panel's text setters forward to the readout, which reports them back unchanged.
    panel.setTargetChannelText ("Left");
    panel.setTargetBandText ("High Band");
    EXPECT_EQ (panel.targetReadout.getChannelText(), "Left");
    EXPECT_EQ (panel.targetReadout.getBandText(), "High Band");

    const auto image = ts::snapshot (panel, 300, 400, "global-panel", panelBackground);
    const auto groove = panel.getGrooveArea();
    // The groove's left columns are light and the columns 2 px further right are dark, the same
    // order the groove primitive draws.
    EXPECT_TRUE (ts::coloursNear (image.getPixelAt (groove.getX(), groove.getCentreY()), juce::Colour (0xff333639)));
    EXPECT_TRUE (
        ts::coloursNear (image.getPixelAt (groove.getX() + 2, groove.getCentreY()), juce::Colour (0xff0c0d0e)));
}

// Texts are trimmed of spaces, tabs and newlines. A text left blank falls back to "Stereo" for the
// channel and "Low Band" for the band.
TEST (ActiveTargetReadout, TextsFallBackWhenBlank)
{
    const struct
    {
        const char* channel;
        const char* band;
        const char* shownChannel;
        const char* shownBand;
    } cases[] = { { "Left", "Mid Band", "Left", "Mid Band" },
                  { "   ", "", "Stereo", "Low Band" },
                  { "  Side ", "\tHigh Band\n", "Side", "High Band" } };
    for (const auto& c : cases)
    {
        ActiveTargetReadout readout;
        readout.setChannelText (c.channel);
        readout.setBandText (c.band);
        EXPECT_EQ (readout.getChannelText(), c.shownChannel);
        EXPECT_EQ (readout.getBandText(), c.shownBand);
    }
}

TEST (ActiveTargetReadout, DotRowsAndTexts)
{
    ActiveTargetReadout readout;
    EXPECT_FALSE (interceptsClicks (readout));
    // At 100 x 84, each 42 px half has 18 rows of dots above 24 rows of text: the channel in the
    // upper half, the band in the lower.
    const auto both = ts::snapshot (readout, 100, 84, "target-readout", panelBackground);
    // Channel dots in the top 18 rows of the upper half, band dots in the top 18 rows of the lower half.
    EXPECT_GT (ts::countPixels (both, { 30, 0, 40, 18 }, isAccent), 20);
    EXPECT_GT (ts::countPixels (both, { 30, 42, 40, 18 }, isAccent), 5);
    // Text pixels are bright and nearly unsaturated, which keeps the accent dots out of the count.
    const auto isText = [] (juce::Colour c) { return c.getBrightness() > 0.6f && c.getSaturation() < 0.2f; };
    EXPECT_GT (ts::countPixels (both, { 0, 18, 100, 24 }, isText), 10);
    EXPECT_GT (ts::countPixels (both, { 0, 60, 100, 24 }, isText), 10);

    readout.setBandVisible (false);
    const auto channelOnly = ts::snapshot (readout, 100, 84, "target-readout-channel-only", panelBackground);
    // With the band hidden, the lower dot row must hold no accent pixel at all.
    EXPECT_EQ (ts::countPixels (channelOnly, { 30, 42, 40, 18 }, isAccent), 0);
}

// Input/output panel 260 x 348: inner (10, 10, 240, 328); insets 159 high with a gap of 10.
TEST (InputOutputPanel, Layout)
{
    // The constructor sets the 260 x 348 size itself; no setSize is called.
    InputOutputPanel panel (accent);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 260, 348));
    // Two 159 px insets plus the 10 px gap fill the 328 px inner height, so the output inset
    // starts at 10 + 159 + 10 = 179.
    EXPECT_EQ (panel.getInputInset().getBounds(), juce::Rectangle<int> (10, 10, 240, 159));
    EXPECT_EQ (panel.getOutputInset().getBounds(), juce::Rectangle<int> (10, 179, 240, 159));
    EXPECT_EQ (panel.input.autoButton.getBounds(), juce::Rectangle<int> (169, 19, 58, 22));
    EXPECT_EQ (panel.input.linkButton.getBounds(), juce::Rectangle<int> (129, 19, 34, 22));
    // The buttons sit 9 px below each inset's top: 19 for the input, 188 for the output.
    EXPECT_EQ (panel.output.autoButton.getBounds(), juce::Rectangle<int> (169, 188, 58, 22));

    // Unlinked: two knobs 104 wide; linked: one centred knob 90 wide.
    EXPECT_EQ (panel.input.firstKnob.getBounds(), juce::Rectangle<int> (24, 59, 104, 100));
    EXPECT_EQ (panel.input.secondKnob.getBounds(), juce::Rectangle<int> (132, 59, 104, 100));
    EXPECT_EQ (panel.output.firstKnob.getBounds(), juce::Rectangle<int> (24, 228, 104, 100));
    // setLinked changes both the input and output sides.
    panel.setLinked (true);
    EXPECT_EQ (panel.input.firstKnob.getBounds(), juce::Rectangle<int> (85, 59, 90, 100));
    EXPECT_EQ (panel.output.firstKnob.getBounds(), juce::Rectangle<int> (85, 228, 90, 100));
}

TEST (InputOutputPanel, Visibility)
{
    const struct
    {
        bool linked, automatic, first, second;
    } cases[] = { { false, false, true, true },
                  { true, false, true, false },
                  { false, true, false, false },
                  { true, true, false, false } };
    for (const auto& c : cases)
    {
        // Only the output side is changed; the link and AUTO buttons stay visible in every row.
        InputOutputPanel panel (accent);
        panel.setOutputLinked (c.linked);
        // Auto hides both output knobs whether linked or not. Linked without auto hides only the
        // second knob.
        panel.setOutputAuto (c.automatic);
        EXPECT_EQ (panel.output.firstKnob.isVisible(), c.first);
        EXPECT_EQ (panel.output.secondKnob.isVisible(), c.second);
        EXPECT_TRUE (panel.output.linkButton.isVisible());
        EXPECT_TRUE (panel.output.autoButton.isVisible());
        // The input side is untouched.
        EXPECT_TRUE (panel.input.secondKnob.isVisible());
    }
}

TEST (InputOutputPanel, NarrowPanelsGiveTheKnobsNoWidth)
{
    const struct
    {
        int width, knobWidth;
    } cases[] = { { 54, 1 }, { 53, 0 }, { 20, 0 } };
    for (const auto& c : cases)
    {
        InputOutputPanel panel (accent);
        panel.setSize (c.width, 348);
        EXPECT_EQ (panel.input.firstKnob.getWidth(), c.knobWidth) << c.width;
        EXPECT_EQ (panel.input.secondKnob.getWidth(), c.knobWidth) << c.width;
    }
}

TEST (InputOutputPanel, Snapshot)
{
    InputOutputPanel panel (accent);
    panel.setOutputLinked (true);
    // Output is linked here, so the snapshot shows the single centred knob in the output half.
    const auto image = ts::snapshot (panel, 260, 348, "input-output-panel", panelBackground);
    // The input title area begins at (33, 15); the output one is the same offset from the output
    // inset at y 169 + 15 = 184.
    EXPECT_GT (ts::countPixels (image, { 33, 15, 80, 30 }, isAccent), 20); // "INPUT"
    EXPECT_GT (ts::countPixels (image, { 33, 184, 80, 30 }, isAccent), 20); // "OUTPUT"
}
