/*
 * Lays out the editor's bottom control area: a top strip with the lane controls, a padded frame
 * holding the FILTERS, EQ, COMP and GATE panels, and a second frame for the GLOBAL panel. The
 * constructor configures each child through the setUp helpers, which also add it to this
 * component. The setters store state and re-lay out or repaint only when a value changes. resized
 * sizes the strip and the frames first, then places the section panels in the order set by
 * dynamicsFirst, and only then runs the per-section layOut methods. Those read each panel's title
 * and content areas, so they must run after the panel bounds are set. Lengths are handed out
 * through Budget, so nothing turns negative when the component is smaller than its design size.
 */
#include "plugin/TrellBottomControls.h"

#include "vantel/Theme.h"

namespace quenfold::trell::plugin
{
namespace
{
using Rect = juce::Rectangle<int>;

// Passed to colourForId for the accent the constructor gives each control, and to every knob's
// setAccentColourId.
constexpr int kAccentPaletteId = 16;
constexpr int kStripHeight = 30;
// The four section widths plus three gaps: 196 + 348 + 200 + 200 + 3 × 10 = 974.
constexpr int kSectionsWidth = 974;
constexpr int kSectionGap = 10;
constexpr int kColumnGap = 6;
constexpr int kTitleButtonHeight = 22;
// Room below the knobs in FILTERS, COMP and GATE; FILTERS uses 6 + 16 + 2 + 24 = 48 of it, COMP
// and GATE use 24 + 24 = 48.
constexpr int kBottomBlockHeight = 56;

juce::Colour themeAccent()
{
    return vantel::colourForId (kAccentPaletteId);
}

// Hands out lengths from a budget: every piece is limited to what is left and never negative.
struct Budget
{
    // May go negative only if it starts negative; take treats a negative remainder as 0.
    int left;

    int take (int wanted) noexcept
    {
        // With left = 10: take (16) gives 10 and leaves 0, then take (6) gives 0. A negative
        // wanted also gives 0.
        const auto n = juce::jlimit (0, juce::jmax (0, left), wanted);
        left -= n;
        return n;
    }
};

// A rectangle of a child panel in this component's coordinates.
Rect inParent (const juce::Component& child, Rect local)
{
    // The panel's title and content areas are in the panel's own coordinates, so the panel's
    // position is added to place siblings beside it in this component.
    return local + child.getPosition();
}

// Two side-by-side columns of width min(left, (w - 6) / 2) with a gap of min(left, 6).
std::pair<Rect, Rect> twoColumns (Rect row)
{
    // w = 100 gives columns of 47 and 47 with a gap of 6; w = 4 gives a column width of 0, a gap
    // of 4 and a second column of 0.
    const auto w = row.getWidth();
    Budget budget { w };
    const auto column = juce::jmax (0, (w - kColumnGap) / 2);
    const auto firstWidth = budget.take (column);
    const auto gap = budget.take (kColumnGap);
    const auto secondWidth = budget.take (column);
    return { { row.getX(), row.getY(), firstWidth, row.getHeight() },
             { row.getX() + firstWidth + gap, row.getY(), secondWidth, row.getHeight() } };
}

// The 2 x 2 knob grid of the dynamics sections.
void layOutKnobGrid (Rect grid, juce::Component& topLeft, juce::Component& topRight, juce::Component& bottomLeft,
                     juce::Component& bottomRight)
{
    // An odd height gives the extra pixel to the lower row: 101 splits into 50 and 51.
    const auto upperHeight = grid.getHeight() / 2;
    const auto upper = grid.withHeight (upperHeight);
    const auto lower = grid.withTrimmedTop (upperHeight);

    const auto place = [] (Rect row, juce::Component& first, juce::Component& second)
    {
        Budget budget { row.getWidth() };
        // The second knob takes whatever is left after the first and the gap: a width of 101 gives
        // 47, 6 and 48.
        const auto firstWidth = budget.take ((row.getWidth() - kColumnGap) / 2);
        const auto gap = budget.take (kColumnGap);
        first.setBounds (row.withWidth (firstWidth));
        second.setBounds (row.withTrimmedLeft (firstWidth + gap));
    };
    place (upper, topLeft, topRight);
    place (lower, bottomLeft, bottomRight);
}

// A title-bar button: 22 px high, centred on the title area, its left edge `fromRight` px before
// the title area's right end.
void placeTitleButton (juce::Component& button, Rect title, int fromRight, int width)
{
    // With fromRight and width both 48, the button's right edge lies on the title area's right
    // edge.
    button.setBounds (title.getRight() - fromRight, title.getCentreY() - kTitleButtonHeight / 2, width,
                      kTitleButtonHeight);
}

// The part of a section panel below its title: the content top is the title bottom + 8.
struct SectionGeometry
{
    Rect title;
    // available is clamped at 0 when the title and the 8 px gap reach past the content's bottom.
    int contentX, contentTop, contentWidth, available;
};

SectionGeometry sectionGeometry (const vantel::controls::EffectInsetModulePanel& panel)
{
    const auto title = inParent (panel, panel.getTitleArea());
    const auto content = inParent (panel, panel.getContentArea());
    const auto top = title.getBottom() + 8;
    return { title, content.getX(), top, content.getWidth(), juce::jmax (content.getBottom() - top, 0) };
}
} // namespace

// Every control starts with the palette accent; setLaneAccent later overrides it for most of them.
TrellBottomControls::TrellBottomControls()
    : linkButton (themeAccent())
    , midSideButton (themeAccent())
    , signalOrderButton (themeAccent())
    , globalPanel ("GLOBAL", themeAccent())
    , extScButton (themeAccent())
    , listenButton (themeAccent())
    , filtersPanel ("FILTERS", themeAccent())
    , filtersInputButton (themeAccent())
    , filtersScButton (themeAccent())
    , eqPanel ("EQ", themeAccent())
    , eqInButton (themeAccent())
    , eqStyleButton (themeAccent())
    , lowBellButton (themeAccent())
    , highBellButton (themeAccent())
    , eqScButton (themeAccent())
    , compPanel ("COMP", themeAccent())
    , compInButton (themeAccent())
    , compFastAttackButton (themeAccent())
    , compPeakButton (themeAccent())
    , gatePanel ("GATE", themeAccent())
    , gateInButton (themeAccent())
    , gateModeButton (themeAccent())
    , gateFastAttackButton (themeAccent())
{
    // Lane strip.
    linkButton.setClickingTogglesState (true);
    // The link button is set up by hand rather than through setUpButton, so it gets no text and no
    // box style here.
    linkButton.setTooltip ("Link lanes (Stereo processing)");
    addAndMakeVisible (linkButton);
    setUpButton (midSideButton, "M/S", "Mid/Side lanes instead of Left/Right");
    // Stays hidden until setLinked changes the state to unlinked.
    midSideButton.setVisible (false);

    // The lane indicator only shows the edited lane.
    laneSelector.setBandVisible (false);
    laneSelector.setCaptionVisible (false);
    laneSelector.setReadOnly (true);
    // A read-only indicator that lets clicks pass through to whatever lies beneath it.
    laneSelector.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (laneSelector);
    addAndMakeVisible (channelListen);

    setUpButton (signalOrderButton, "EQ > DYN", "Signal order: place the dynamics section before the EQ");

    // resized reads this padding back to work out the frame width and the inset of the panels
    // inside.
    for (auto* frame : { &sectionsFrame, &globalFrame })
    {
        frame->setPadding (10);
        addAndMakeVisible (*frame);
    }

    // GLOBAL.
    setUpSectionPanel (globalPanel, "GLOBAL");
    setUpCaption (sidechainCaption, "SIDECHAIN", juce::Justification::centredLeft);
    setUpButton (extScButton, "EXT SC", "Key the dynamics from the external sidechain input");
    setUpButton (listenButton, "LISTEN", "Audition the sidechain signal the detectors hear");

    // FILTERS.
    setUpSectionPanel (filtersPanel, "FILTERS");
    setUpKnob (loCutKnob, "LO CUT", 64);
    loCutKnob.setTooltip ("Low-cut frequency (fully anticlockwise = off)");
    setUpKnob (hiCutKnob, "HI CUT", 64);
    hiCutKnob.setTooltip ("High-cut frequency (fully clockwise = off)");
    setUpCaption (filtersToCaption, "FILTERS TO", juce::Justification::centredLeft);
    setUpButton (filtersInputButton, "INPUT", "Apply filters to the input signal");
    setUpButton (filtersScButton, "SC", "Apply filters to the sidechain");

    // EQ.
    setUpSectionPanel (eqPanel, "EQ");
    setUpButton (eqInButton, "ON", "EQ section on/off");
    setUpButton (eqStyleButton, "BROAD", "EQ character: TIGHT or BROAD");
    setUpCaption (lowCaption, "LOW", juce::Justification::centred);
    setUpCaption (loMidCaption, "LO MID", juce::Justification::centred);
    setUpCaption (hiMidCaption, "HI MID", juce::Justification::centred);
    setUpCaption (highCaption, "HIGH", juce::Justification::centred);
    setUpKnob (lowGainKnob, "GAIN", 52);
    setUpKnob (lowFreqKnob, "FREQ", 52);
    setUpButton (lowBellButton, "BELL", "Low band: bell instead of shelf");
    setUpKnob (loMidGainKnob, "GAIN", 52);
    setUpKnob (loMidFreqKnob, "FREQ", 52);
    setUpKnob (loMidQKnob, "Q", 52);
    setUpKnob (hiMidGainKnob, "GAIN", 52);
    setUpKnob (hiMidFreqKnob, "FREQ", 52);
    setUpKnob (hiMidQKnob, "Q", 52);
    setUpKnob (highGainKnob, "GAIN", 52);
    setUpKnob (highFreqKnob, "FREQ", 52);
    setUpButton (highBellButton, "BELL", "High band: bell instead of shelf");
    setUpButton (eqScButton, "SC", "Apply the EQ to the sidechain");

    // COMP.
    setUpSectionPanel (compPanel, "COMP");
    setUpButton (compInButton, "ON", "Compressor on/off (gate/expander is independent)");
    setUpKnob (compThresholdKnob, "THRESHOLD", 52);
    setUpKnob (compRatioKnob, "RATIO", 52);
    setUpKnob (compReleaseKnob, "RELEASE", 52);
    setUpKnob (compMakeupKnob, "MAKEUP", 52);
    // Ratio and release are stepped parameters drawn without tick steps.
    compRatioKnob.setNumSteps (0);
    compReleaseKnob.setNumSteps (0);
    setUpButton (compFastAttackButton, "FAST ATK", "Compressor fast attack");
    setUpButton (compPeakButton, "PEAK", "Peak detection instead of RMS");

    // GATE.
    setUpSectionPanel (gatePanel, "GATE");
    setUpButton (gateInButton, "ON", "Gate/expander on/off (independent of compressor)");
    setUpButton (gateModeButton, "EXP", "Toggle expander / gate mode");
    setUpKnob (gateThresholdKnob, "THRESHOLD", 52);
    setUpKnob (gateRangeKnob, "RANGE", 52);
    gateRangeKnob.setTooltip ("Maximum attenuation (0 dB means no attenuation)");
    setUpKnob (gateReleaseKnob, "RELEASE", 52);
    setUpKnob (gateHoldKnob, "HOLD", 52);
    setUpButton (gateFastAttackButton, "FAST ATK", "Gate fast attack");
}

TrellBottomControls::~TrellBottomControls() = default;

void TrellBottomControls::setUpSectionPanel (vantel::controls::EffectInsetModulePanel& panel, const juce::String& title)
{
    panel.setTitle (title);
    panel.setHorizontalPadding (23);
    panel.setTopPadding (5);
    panel.setTitleHeight (30);
    panel.setTitleFontHeight (12.0f);
    panel.setTitleSeparatorVisible (true);
    panel.setContentPadding (18);
    addAndMakeVisible (panel);
}

void TrellBottomControls::setUpCaption (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    // Captions take the knobs' title colour and font height, so they match the knob titles beside
    // them.
    const auto& knobLook = vantel::knobMetrics();
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, knobLook.titleColour);
    label.setFont (juce::Font (juce::FontOptions (knobLook.titleFontHeight)));
    label.setInterceptsMouseClicks (false, false);
    label.setBorderSize ({});
    addAndMakeVisible (label);
}

void TrellBottomControls::setUpKnob (vantel::controls::KnobControl& knob, const juce::String& title, int diameter)
{
    knob.setTitle (title);
    knob.setTitleVisible (true);
    knob.setLayoutMode (vantel::controls::KnobControl::stackedLayout);
    knob.setAccentColourId (kAccentPaletteId);
    knob.setKnobDiameter (diameter);
    addAndMakeVisible (knob);
}

void TrellBottomControls::setUpButton (vantel::controls::OnOffButton& button, const juce::String& text,
                                       const juce::String& tooltip)
{
    button.setText (text);
    button.setClickingTogglesState (true);
    button.setStyle (vantel::controls::OnOffButton::boxStyle);
    button.setTooltip (tooltip);
    addAndMakeVisible (button);
}

//==============================================================================
void TrellBottomControls::setDynamicsFirst (bool shouldBeFirst)
{
    // The early return skips the relayout when the order does not change.
    if (shouldBeFirst == dynamicsFirst)
        return;

    dynamicsFirst = shouldBeFirst;
    // The button's text names the current order, so it is updated with the state.
    signalOrderButton.setText (dynamicsFirst ? "DYN > EQ" : "EQ > DYN");
    // The panel order depends on dynamicsFirst, so the panels must be placed again.
    resized();
    repaint();
}

void TrellBottomControls::setLinked (bool shouldBeLinked)
{
    if (shouldBeLinked == linked)
        return;

    linked = shouldBeLinked;
    // layOutTopStrip gives M/S empty bounds when linked and a 48 px slot when unlinked, so resized
    // must follow the change.
    midSideButton.setVisible (! linked);
    resized();
}

void TrellBottomControls::setLaneAccent (int laneColourIndex)
{
    // accentSet makes the first call apply even when its index equals the stored default.
    if (accentSet && laneColourIndex == accentIndex)
        return;

    accentSet = true;
    accentIndex = laneColourIndex;

    // c0 goes to the panels and most controls; the low and lo-mid band controls get shade 0 and
    // the high band gets shade 2, while the hi-mid knobs keep c0.
    const auto c0 = vantel::bandColour (laneColourIndex);
    const auto c1 = vantel::bandShadeColour (laneColourIndex, 0);
    const auto c2 = vantel::bandShadeColour (laneColourIndex, 2);

    for (auto* panel : { &filtersPanel, &eqPanel, &compPanel, &gatePanel })
        panel->setAccentColour (c0);

    for (auto* knob : { &loCutKnob, &hiCutKnob, &compThresholdKnob, &compRatioKnob, &compReleaseKnob, &compMakeupKnob,
                        &gateThresholdKnob, &gateRangeKnob, &gateReleaseKnob, &gateHoldKnob, &hiMidGainKnob,
                        &hiMidFreqKnob, &hiMidQKnob })
        knob->setAccentColour (c0);

    for (auto* button : { &filtersInputButton, &filtersScButton, &eqInButton, &eqStyleButton, &eqScButton,
                          &compInButton, &compFastAttackButton, &compPeakButton, &gateInButton, &gateModeButton,
                          &gateFastAttackButton, &midSideButton, &signalOrderButton })
        button->setAccentColour (c0);

    linkButton.setAccentColour (c0);
    laneSelector.setLaneAccentColour (c0);

    for (auto* knob : { &lowGainKnob, &lowFreqKnob, &loMidGainKnob, &loMidFreqKnob, &loMidQKnob })
        knob->setAccentColour (c1);
    lowBellButton.setAccentColour (c1);

    for (auto* knob : { &highGainKnob, &highFreqKnob })
        knob->setAccentColour (c2);
    highBellButton.setAccentColour (c2);

    repaint();
}

//==============================================================================
void TrellBottomControls::resized()
{
    const auto b = getLocalBounds();
    // The strip is at most 30 px high; a shorter component gives all of its height to the strip
    // and none to the sections.
    const auto t = juce::jmin (b.getHeight(), kStripHeight);
    layOutTopStrip (b.withHeight (t));

    const auto sectionArea = b.withTrimmedTop (t);
    Budget width { sectionArea.getWidth() };
    // With a padding of 10 the sections frame wants 974 + 20 = 994. At a width of 1200 the global
    // frame gets 196 px after a 10 px gap; at 900 the sections frame takes all 900 and the global
    // frame gets 0.
    const auto framesWidth = width.take (kSectionsWidth + 2 * sectionsFrame.getPadding());
    const auto gap = width.take (kSectionGap);
    sectionsFrame.setBounds (sectionArea.withWidth (framesWidth));
    globalFrame.setBounds (sectionArea.withTrimmedLeft (framesWidth + gap));

    // Reads globalFrame's bounds, so it runs after the frames are set.
    layOutGlobal();

    auto sections = sectionsFrame.getBounds().reduced (sectionsFrame.getPadding());
    Budget left { sections.getWidth() };
    auto x = sections.getX();
    // Each call takes the gap and then the width from one budget and moves x past both. In the
    // default order the four panels span 0–196, 206–554, 564–764 and 774–974 from the sections'
    // left edge.
    const auto next = [&] (int gapWanted, int widthWanted)
    {
        x += left.take (gapWanted);
        const auto w = left.take (widthWanted);
        const Rect r { x, sections.getY(), w, sections.getHeight() };
        x += w;
        return r;
    };

    filtersPanel.setBounds (next (0, 196));
    if (dynamicsFirst)
    {
        compPanel.setBounds (next (kSectionGap, 200));
        gatePanel.setBounds (next (kSectionGap, 200));
        eqPanel.setBounds (next (kSectionGap, 348));
    }
    else
    {
        eqPanel.setBounds (next (kSectionGap, 348));
        compPanel.setBounds (next (kSectionGap, 200));
        gatePanel.setBounds (next (kSectionGap, 200));
    }

    // Each of these reads its panel's current bounds, so they run after every panel is placed.
    layOutFilters();
    layOutEq();
    layOutComp();
    layOutGate();
}

void TrellBottomControls::layOutTopStrip (Rect strip)
{
    const auto x = strip.getX();
    const auto t = strip.getHeight();
    const auto cy = strip.getY() + t / 2;
    // a is the strip width minus 8 px, clamped at 0.
    const auto a = juce::jmax (strip.getWidth() - 8, 0);
    const auto preferred = laneSelector.getPreferredBounds();
    // The selector never takes more than a - 112 px.
    const auto sw = juce::jmin (preferred.getWidth(), juce::jmax (a - 112, 0));
    const auto sh = juce::jmin (juce::jmax (t - 6, 0), preferred.getHeight());
    // g is the width of the centred group; the unlinked group is 56 px wider, the M/S button's 48
    // plus an 8 px gap. For example, a = 1000, sw = 200 and linked give g = 500 and s = x + 250.
    const auto g = sw + (linked ? 300 : 356);
    const auto s = x + a / 2 - g / 2;

    linkButton.setBounds (s + 4, cy - 11, 48, 22);
    auto nextX = s + 60;
    if (linked)
    {
        // Empty bounds keep the hidden M/S button from taking up any slot.
        midSideButton.setBounds ({});
    }
    else
    {
        midSideButton.setBounds (s + 60, cy - 11, 48, 22);
        nextX = s + 116;
    }

    // The selector is centred vertically at height sh, 6 px short of the strip height at most.
    laneSelector.setBounds (nextX, cy - sh / 2, sw, sh);
    const auto selectorRight = laneSelector.getRight();
    // The controls after the selector are positioned from its right edge, so they follow its
    // width.
    channelListen.setBounds (selectorRight + 8, cy - 11, 142, 22);
    signalOrderButton.setBounds (selectorRight + 158, cy - 11, 86, 22);
}

void TrellBottomControls::layOutGlobal()
{
    globalPanel.setBounds (globalFrame.getBounds().reduced (globalFrame.getPadding()));

    const auto geo = sectionGeometry (globalPanel);
    const auto cw = geo.contentWidth;
    Budget height { geo.available };
    auto y = geo.contentTop;

    // With 30 px available: the caption gets 16, the gap 2 and the button row 12.
    const auto captionHeight = height.take (16);
    sidechainCaption.setBounds (geo.contentX, y, cw, captionHeight);
    y += captionHeight + height.take (2);

    const auto rowHeight = height.take (24);
    const auto [ext, listen] = twoColumns ({ geo.contentX, y, cw, rowHeight });
    extScButton.setBounds (ext);
    listenButton.setBounds (listen);
}

void TrellBottomControls::layOutFilters()
{
    const auto geo = sectionGeometry (filtersPanel);
    const auto cw = geo.contentWidth;
    const auto av = geo.available;
    // b is the bottom block, at most 56 px; a shorter panel gives all its height to the block and
    // none to the knobs.
    const auto b = juce::jmin (av, kBottomBlockHeight);

    // The knobs above the bottom block.
    const auto knobsHeight = av - b;
    // The high-cut knob gets the odd pixel when knobsHeight is odd.
    const auto half = knobsHeight / 2;
    loCutKnob.setBounds (geo.contentX, geo.contentTop, cw, half);
    hiCutKnob.setBounds (geo.contentX, geo.contentTop + half, cw, knobsHeight - half);

    Budget block { b };
    // The block holds 6 + 16 + 2 + 24 = 48 px; a smaller b cuts the later pieces first.
    auto y = geo.contentTop + knobsHeight + block.take (6);
    const auto captionHeight = block.take (16);
    filtersToCaption.setBounds (geo.contentX, y, cw, captionHeight);
    y += captionHeight + block.take (2);
    const auto [input, sc] = twoColumns ({ geo.contentX, y, cw, block.take (24) });
    filtersInputButton.setBounds (input);
    filtersScButton.setBounds (sc);
}

void TrellBottomControls::layOutEq()
{
    const auto geo = sectionGeometry (eqPanel);
    // ON sits flush with the right edge; SC spans R-94 to R-58 and the style button R-168 to
    // R-104, leaving 10 px between neighbours.
    placeTitleButton (eqInButton, geo.title, 48, 48);
    placeTitleButton (eqScButton, geo.title, 94, 36);
    placeTitleButton (eqStyleButton, geo.title, 168, 64);

    const auto cw = geo.contentWidth;
    const auto av = geo.available;

    // Rows: caption, gain, frequency, then the bottom row with what remains.
    Budget rows { av };
    const auto captionHeight = rows.take (16);
    // The gain and frequency rows each get a third of what is left after the caption, and the
    // bottom row takes the rest. For example, av = 200 gives 16, 61, 61 and 62.
    const auto r = av - captionHeight;
    const auto gainHeight = rows.take (r / 3);
    const auto freqHeight = rows.take (r / 3);
    const auto q = rows.left;
    const auto captionY = geo.contentTop;
    const auto gainY = captionY + captionHeight;
    const auto freqY = gainY + gainHeight;
    const auto bottomY = freqY + freqHeight;

    Budget columns { cw };
    auto x = geo.contentX;
    // 18 is the three 6 px gaps between four columns; cw = 300 gives columns of 70.
    const auto columnWidth = juce::jmax (0, (cw - 18) / 4);

    struct Column
    {
        juce::Label& caption;
        juce::Component& gain;
        juce::Component& freq;
        juce::Component& bottom;
        bool bottomIsButton;
    };

    const Column bands[] { { lowCaption, lowGainKnob, lowFreqKnob, lowBellButton, true },
                           { loMidCaption, loMidGainKnob, loMidFreqKnob, loMidQKnob, false },
                           { hiMidCaption, hiMidGainKnob, hiMidFreqKnob, hiMidQKnob, false },
                           { highCaption, highGainKnob, highFreqKnob, highBellButton, true } };

    for (size_t i = 0; i < std::size (bands); ++i)
    {
        if (i > 0)
            x += columns.take (kColumnGap);
        const auto w = columns.take (columnWidth);
        const auto& band = bands[i];
        band.caption.setBounds (x, captionY, w, captionHeight);
        band.gain.setBounds (x, gainY, w, gainHeight);
        band.freq.setBounds (x, freqY, w, freqHeight);
        // The bell buttons are a fixed 48 × 24, centred in their cell, while the Q knobs fill
        // their cell.
        if (band.bottomIsButton)
            band.bottom.setBounds (x + (w - 48) / 2, bottomY + (q - 24) / 2, 48, 24);
        else
            band.bottom.setBounds (x, bottomY, w, q);
        x += w;
    }
}

void TrellBottomControls::layOutComp()
{
    const auto geo = sectionGeometry (compPanel);
    placeTitleButton (compInButton, geo.title, 48, 48);

    const auto av = geo.available;
    const auto b = juce::jmin (av, kBottomBlockHeight);
    const Rect grid { geo.contentX, geo.contentTop, geo.contentWidth, av - b };
    layOutKnobGrid (grid, compThresholdKnob, compRatioKnob, compReleaseKnob, compMakeupKnob);

    Budget block { b };
    // A 24 px gap below the grid, then a 24 px row of buttons.
    const auto y = grid.getBottom() + block.take (24);
    const auto [fast, peak] = twoColumns ({ geo.contentX, y, geo.contentWidth, block.take (24) });
    compFastAttackButton.setBounds (fast);
    compPeakButton.setBounds (peak);
}

void TrellBottomControls::layOutGate()
{
    const auto geo = sectionGeometry (gatePanel);
    placeTitleButton (gateInButton, geo.title, 48, 48);
    // The mode button spans R-106 to R-58, leaving 10 px before ON.
    placeTitleButton (gateModeButton, geo.title, 106, 48);

    const auto av = geo.available;
    const auto b = juce::jmin (av, kBottomBlockHeight);
    const Rect grid { geo.contentX, geo.contentTop, geo.contentWidth, av - b };
    layOutKnobGrid (grid, gateThresholdKnob, gateRangeKnob, gateReleaseKnob, gateHoldKnob);

    Budget block { b };
    const auto y = grid.getBottom() + block.take (24);
    // The gate has one button in its bottom row, so it spans the full content width.
    gateFastAttackButton.setBounds (geo.contentX, y, geo.contentWidth, block.take (24));
}
} // namespace quenfold::trell::plugin
