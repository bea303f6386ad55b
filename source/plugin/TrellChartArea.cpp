/*
 * Lays out and paints the chart slot: one row of spectrum, compressor and gate charts per lane, a
 * pair of lane output meters at the right edge, and a "NO ATTENUATION" notice over a gate chart
 * flagged by setGateNoAttenuation. The setters store what the editor sends and repaint or re-lay
 * out only when a value changes. resized reads the lane mode and signal order and places each row
 * through layoutLaneRow. The lane mode drives lane B's visibility, the captions, the accent
 * colours and the selection tint, so setLaneMode reruns all of them. A mouse listener on the area
 * and every nested chart turns presses on a row into onLaneClicked calls.
 */
#include "plugin/TrellChartArea.h"

#include "vantel/Theme.h"
#include "vantel/controls/MeterPainters.h"

#include <cmath>

namespace quenfold::trell::plugin
{
namespace
{
// Width of the lane meter strip at the right. resized caps it at the component's width, so a
// narrower area gives all of its width to the meters and none to the charts.
constexpr int kMeterStripWidth = 44;
constexpr int kChartGap = 10;
constexpr int kRowGap = 10;
// Below this height, lane B's row gets empty bounds even in "L/R" or "M/S", and lane A takes the
// full height.
constexpr int kTwoRowMinimumHeight = 80;

float clampedMeter (float value) noexcept
{
    if (! std::isfinite (value) || value < 0.0f)
        return 0.0f;
    return juce::jmin (value, 1.0f);
}

// Built once on first use and shared by both lane bars.
const vantel::controls::MeterBarStyle& laneMeterStyle()
{
    static const vantel::controls::MeterBarStyle style { vantel::controls::MeterBarStyle::levelColours,
                                                         juce::Colour (0xff151b21),
                                                         juce::Colour (0xff070b0f),
                                                         juce::Colour (0xff1e252c),
                                                         juce::Colour (0xffd9e0e6),
                                                         0.9f,
                                                         0.1f,
                                                         true,
                                                         true };
    return style;
}
} // namespace

TrellChartArea::TrellChartArea()
{
    for (auto* spectrum : { &spectrumA, &spectrumB })
    {
        spectrum->setWaitingForAudio (true);
        spectrum->setLiveCorrectionVisible (false);
        spectrum->setEqRangeDb (24.0f);
        spectrum->setGridMode (1);
        // The area draws its own lane meters: no side strip inside the charts.
        auto layout = spectrum->getLayoutMetrics();
        layout.showGainReductionMeters = false;
        layout.showInputMeters = false;
        spectrum->setLayoutMetrics (layout);
        spectrum->setMultibandOverlayVisible (false);
        addAndMakeVisible (*spectrum);
    }

    // The area's own meter strip replaces the charts' meters here too, as for the spectra.
    for (auto* chart : { &compA, &gateA, &compB, &gateB })
    {
        auto layout = chart->getLayout();
        layout.showMeters = false;
        chart->setLayoutMetrics (layout);
        addAndMakeVisible (*chart);
    }

    for (auto* comp : { &compA, &compB })
        comp->setAxisRanges ({ -20.0f, 10.0f, -30.0f, 0.0f });
    for (auto* gate : { &gateA, &gateB })
    {
        gate->setAxisRanges ({ -60.0f, 10.0f, -30.0f, 0.0f });
        gate->setGainReductionRange (20.0f);
    }

    updateLaneCaptions();
    // Starts in linked mode with lane B's charts hidden and lane A's captions without a suffix.
    laneMode = 0;
    setLaneBVisible (false);
    updateLaneCaptions();
    // Lays out once now; JUCE calls resized again whenever the area's bounds are set.
    resized();
    repaint();

    // Sees presses on every chart too; the charts still get them.
    addMouseListener (&laneClickListener, true);
}

TrellChartArea::~TrellChartArea()
{
    // Detached here before the member listener is destroyed, so no press reaches it afterwards.
    removeMouseListener (&laneClickListener);
}

// Any mode other than 0 or 2 colours as "L/R", and any lane other than 1 colours as lane A; for
// example, mode 2 gives 3 for lane A and 4 for lane B.
int TrellChartArea::laneColourIndex (int mode, int lane) noexcept
{
    if (lane == 1)
        return mode == 2 ? 4 : 2;
    return mode == 0 ? 0 : (mode == 2 ? 3 : 1);
}

void TrellChartArea::setLaneBVisible (bool shouldBeVisible)
{
    spectrumB.setVisible (shouldBeVisible);
    compB.setVisible (shouldBeVisible);
    gateB.setVisible (shouldBeVisible);
}

//==============================================================================
void TrellChartArea::setLaneMeters (float laneA, float laneB)
{
    // Clamping before the comparison stops a repeated out-of-range level, such as 1.3 followed by
    // 1.4, from causing a repaint.
    laneA = clampedMeter (laneA);
    laneB = clampedMeter (laneB);
    if (juce::exactlyEqual (laneA, laneMeter[0]) && juce::exactlyEqual (laneB, laneMeter[1]))
        return;

    laneMeter = { laneA, laneB };
    // Only the meter strip is repainted; the charts keep their pixels.
    repaint (meterArea);
}

void TrellChartArea::setGateNoAttenuation (int lane, bool noAttenuationNow)
{
    // Any lane other than 1 means lane A.
    const auto laneB = lane == 1;
    auto& flag = noAttenuation[laneB ? 1 : 0];
    if (flag == noAttenuationNow)
        return;

    flag = noAttenuationNow;
    // The notice is drawn over the children within the gate chart's bounds, so that rectangle is
    // all that needs repainting.
    repaint (gateChart (laneB).getBounds());
}

void TrellChartArea::setSignalOrder (bool laneADynamicsFirst, bool laneBDynamicsFirst)
{
    if (dynamicsFirst[0] == laneADynamicsFirst && dynamicsFirst[1] == laneBDynamicsFirst)
        return;

    dynamicsFirst = { laneADynamicsFirst, laneBDynamicsFirst };
    // Signal order changes the charts' positions, so the rows are laid out again.
    resized();
    repaint();
}

void TrellChartArea::setLaneMode (int mode)
{
    // Any nonzero mode shows lane B. The order matters because resized reads laneMode and lays out
    // lane B only when it is nonzero.
    laneMode = mode;
    setLaneBVisible (laneMode != 0);
    updateLaneCaptions();
    updateTints();
    resized();
    repaint();
}

void TrellChartArea::setSelectedLane (int lane)
{
    // Out-of-range values are clamped: 5 becomes lane B and -3 becomes no selection.
    lane = juce::jlimit (-1, 1, lane);
    if (lane == selectedLane)
        return;

    selectedLane = lane;
    updateTints();
    repaint();
}

void TrellChartArea::updateTints()
{
    // The selected lane's charts are tinted in its colour.
    const auto tinted = laneMode != 0 && (selectedLane == 0 || selectedLane == 1);
    // No lane is tinted while linked or with no selection, and an unselected lane gets the default
    // colour, which is fully transparent.
    for (const auto laneB : { false, true })
    {
        const auto lane = laneB ? 1 : 0;
        const auto tint = tinted && lane == selectedLane
                              ? vantel::bandColour (laneColourIndex (laneMode, lane)).withAlpha (0.05f)
                              : juce::Colour();
        spectrumChart (laneB).setTint (tint);
        compressorChart (laneB).setTint (tint);
        gateChart (laneB).setTint (tint);
    }
}

void TrellChartArea::updateLaneCaptions()
{
    const auto m = laneMode;
    // Mode 0 leaves lane A without a suffix, and lane B's " R" then only labels hidden charts;
    // mode 2 gives, for example, "COMP M" and "COMP S".
    const juce::String suffixA = m == 0 ? "" : (m == 2 ? " M" : " L");
    const juce::String suffixB = m == 2 ? " S" : " R";
    const auto colourA = vantel::bandColour (laneColourIndex (m, 0));
    const auto colourB = vantel::bandColour (laneColourIndex (m, 1));

    compA.setCaptions ({}, "COMP" + suffixA, colourA);
    gateA.setCaptions ({}, "GATE" + suffixA, colourA);
    compB.setCaptions ({}, "COMP" + suffixB, colourB);
    gateB.setCaptions ({}, "GATE" + suffixB, colourB);
    compA.setAccentColour (colourA);
    gateA.setAccentColour (colourA);
    compB.setAccentColour (colourB);
    gateB.setAccentColour (colourB);

    // The spectra take the bare suffix, such as "M", or an empty caption for lane A while linked.
    spectrumA.setLaneCaption (suffixA.trimStart());
    spectrumB.setLaneCaption (suffixB.trimStart());
    spectrumA.setAccentColour (colourA);
    spectrumB.setAccentColour (colourB);
}

//==============================================================================
void TrellChartArea::resized()
{
    const auto b = getLocalBounds();
    // Worked example at 1000 x 300 in mode 1: s = 44, the meters start at x 956, cw = 956, sw =
    // 478 and dw = (956 - 478 - 30) / 2 = 224.
    const auto s = juce::jmin (b.getWidth(), kMeterStripWidth);
    meterArea = { b.getRight() - s, b.getY(), s, b.getHeight() };

    const auto cw = b.getWidth() - s;
    const auto sw = static_cast<int> (std::nearbyint (cw * 0.5));
    // In EQ-first order a row uses 478 + 10 + 224 + 10 + 224 = 946 of its 956 pixels; in
    // dynamics-first order the spectrum takes the 488 left after both dynamics charts and gaps.
    const auto dw = (cw - sw - 30) / 2;
    const auto h = b.getHeight();

    if (laneMode != 0 && h >= kTwoRowMinimumHeight)
    {
        // Lane A gets half of the height left after the gap, for example (300 - 10) / 2 = 145, and
        // lane B starts at 155 with the remaining 145.
        const auto ha = juce::jmin (h, (h - kRowGap) / 2);
        const auto gap = juce::jmin (h - ha, kRowGap);
        layoutLaneRow ({ b.getX(), b.getY(), cw, ha }, sw, dw, dynamicsFirst[0], spectrumA, compA, gateA);
        layoutLaneRow ({ b.getX(), b.getY() + ha + gap, cw, h - ha - gap }, sw, dw, dynamicsFirst[1], spectrumB, compB,
                       gateB);
        return;
    }

    layoutLaneRow ({ b.getX(), b.getY(), cw, h }, sw, dw, dynamicsFirst[0], spectrumA, compA, gateA);
    // Lane B's charts get empty bounds in the single-row layout, so nothing of them shows even
    // while they are visible.
    spectrumB.setBounds ({});
    compB.setBounds ({});
    gateB.setBounds ({});
}

void TrellChartArea::layoutLaneRow (juce::Rectangle<int> row, int spectrumWidth, int dynamicsWidth,
                                    bool laneDynamicsFirst, SpectrumChart& spectrum, CompressorChartComponent& comp,
                                    CompressorChartComponent& gate)
{
    // Every width and gap is limited to what is left of the row.
    auto left = juce::jmax (0, row.getWidth());
    auto x = row.getX();
    // take hands out at most what is left and never less than 0, so when the row is too narrow the
    // later charts shrink to zero width instead of overflowing it.
    const auto take = [&left] (int wanted)
    {
        const auto n = juce::jlimit (0, left, wanted);
        left -= n;
        return n;
    };
    const auto place = [&] (juce::Component& chart, int wanted)
    {
        const auto w = take (wanted);
        chart.setBounds (x, row.getY(), w, row.getHeight());
        x += w;
    };

    if (laneDynamicsFirst)
    {
        place (comp, dynamicsWidth);
        x += take (kChartGap);
        place (gate, dynamicsWidth);
        x += take (kChartGap);
        // The spectrum fills whatever remains, so this order leaves no row width unused.
        place (spectrum, left);
    }
    else
    {
        // Here the spectrum has a fixed share, and any slack is left at the row's right end.
        place (spectrum, spectrumWidth);
        x += take (kChartGap);
        place (comp, dynamicsWidth);
        x += take (kChartGap);
        place (gate, dynamicsWidth);
    }
}

//==============================================================================
void TrellChartArea::paint (juce::Graphics& g)
{
    paintLaneMeters (g);
}

void TrellChartArea::paintLaneMeters (juce::Graphics& g)
{
    // The bars start up to 25 pixels below the top. Two 12-pixel bars placed 16 apart span 28, so
    // (width - 28) / 2 centres the pair, which is 8 at the usual width of 44.
    const auto t = juce::jmin (meterArea.getHeight(), 25);
    const juce::Rectangle<int> meterA { meterArea.getX() + (meterArea.getWidth() - 28) / 2, meterArea.getY() + t, 12,
                                        meterArea.getHeight() - t };
    // Lane B's meter shows its polled level also while lane B's row is hidden.
    vantel::controls::paintVerticalMeterBar (g, meterA, laneMeter[0], 32, 0.0f, false, laneMeterStyle());
    // Lane B's bar sits 16 pixels to the right, leaving 4 pixels clear of lane A's bar.
    vantel::controls::paintVerticalMeterBar (g, meterA.translated (16, 0), laneMeter[1], 32, 0.0f, false,
                                             laneMeterStyle());
}

void TrellChartArea::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children so the notice covers the gate chart it belongs to.
    paintGateRangeNotice (g, 0);
    paintGateRangeNotice (g, 1);
}

void TrellChartArea::paintGateRangeNotice (juce::Graphics& g, int lane)
{
    const auto laneB = lane == 1;
    const auto& gate = gateChart (laneB);
    // Nothing shows for a hidden gate chart or for one not flagged by setGateNoAttenuation.
    if (! gate.isVisible() || ! noAttenuation[laneB ? 1 : 0])
        return;

    const auto r = gate.getBounds();
    const auto iw = juce::jmax (r.getWidth() - 14, 0);
    const auto ih = juce::jmax (r.getHeight() - 14, 0);
    // The box is inset 7 pixels inside the chart, sits at its bottom and is at most 36 pixels
    // tall; for example, a 224 x 145 chart gives a 210 x 36 box at a y offset of 102.
    const auto bh = juce::jmin (36, ih);
    if (iw <= 0 || bh <= 0)
        return;

    // The notice lies under the gate chart's tint.
    const auto ink = [tint = gate.getTint()] (juce::Colour c) { return SpectrumChart::tintedColour (c, tint); };
    const juce::Rectangle<int> box { r.getX() + 7, r.getY() + 7 + ih - bh, iw, bh };
    g.setColour (ink (juce::Colour (0xe60d1115)));
    g.fillRoundedRectangle (box.toFloat(), 4.0f);

    const auto accent = gate.getAccentColour();
    g.setColour (ink (accent.withAlpha (0.92f)));
    // The outline is offset by half a pixel and is one pixel smaller, so the 1-pixel stroke falls
    // on whole pixels inside the box.
    g.drawRoundedRectangle (static_cast<float> (box.getX()) + 0.5f, static_cast<float> (box.getY()) + 0.5f,
                            static_cast<float> (juce::jmax (iw - 1, 0)), static_cast<float> (juce::jmax (bh - 1, 0)),
                            4.0f, 1.0f);

    const juce::Rectangle<int> text { box.getX() + 5, box.getY() + 2, juce::jmax (iw - 10, 0), juce::jmax (bh - 4, 0) };
    // The text rectangle is split into two halves: the range line goes above and the notice, in
    // the accent colour, goes below.
    const auto upper = text.withHeight (text.getHeight() / 2);
    const auto lower = text.withTrimmedTop (text.getHeight() / 2);
    g.setFont (juce::Font (juce::FontOptions (10.0f, juce::Font::bold)));
    g.setColour (ink (juce::Colours::white.withAlpha (0.96f)));
    g.drawFittedText ("RANGE 0 dB", upper, juce::Justification::centred, 1);
    g.setColour (ink (accent.withAlpha (0.96f)));
    g.drawFittedText ("NO ATTENUATION", lower, juce::Justification::centred, 1);
}

//==============================================================================
juce::MouseListener& TrellChartArea::getLaneClickListener() noexcept
{
    return laneClickListener;
}

void TrellChartArea::LaneClickListener::mouseDown (const juce::MouseEvent& e)
{
    auto& area = *owner;
    if (! area.onLaneClicked)
        return;

    const auto p = e.getEventRelativeTo (&area).getPosition();
    // Linked mode has only one lane, so there is nothing to select; presses on the meter strip are
    // ignored too.
    if (area.laneMode == 0 || p.x >= area.meterArea.getX())
        return;

    // A press on an equaliser node belongs to the node.
    for (auto* spectrum : { &area.spectrumA, &area.spectrumB })
        if (spectrum->isVisible() && spectrum->nodeIndexAt (p - spectrum->getPosition()) >= 0)
            return;

    // Only the vertical position is tested, so a press on a row's compressor or gate chart selects
    // that lane, just as a press on its spectrum does.
    const auto within = [&p] (const juce::Component& chart) { return p.y >= chart.getY() && p.y < chart.getBottom(); };

    if (within (area.spectrumA))
        area.onLaneClicked (0);
    else if (within (area.spectrumB))
        area.onLaneClicked (1);
}
} // namespace quenfold::trell::plugin
