// The chart area: lane rows by processing mode and signal order, captions and colours, the lane
// meters, the gate-range notice and the press that picks a lane.
#include <gtest/gtest.h>

#include "plugin/TrellChartArea.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/Theme.h"

#include <cmath>
#include <limits>
#include <vector>

using quenfold::trell::plugin::TrellChartArea;
namespace ts = quenfold::testsupport;
namespace vantel = quenfold::vantel;

namespace
{
using Rect = juce::Rectangle<int>;

// Sends a mouse-down, at a point given in the target's own coordinates, straight to the area's
// lane-click listener, as if the press had landed on that child.
void press (TrellChartArea& area, juce::Component& target, juce::Point<int> positionInTarget)
{
    area.getLaneClickListener().mouseDown (ts::mouseEventAt (target, positionInTarget.toFloat()));
}
} // namespace

// At the start the area is in linked mode 0, with no lane selected (-1) and only lane A's row
// visible.
TEST (TrellChartArea, StartsLinkedWithLaneAOnly)
{
    TrellChartArea area;
    EXPECT_EQ (area.getLaneMode(), 0);
    EXPECT_EQ (area.getSelectedLane(), -1);
    EXPECT_TRUE (area.spectrumA.isVisible());
    EXPECT_TRUE (area.gateA.isVisible());
    EXPECT_FALSE (area.spectrumB.isVisible());
    EXPECT_FALSE (area.compB.isVisible());
    EXPECT_FALSE (area.gateB.isVisible());

    // No lane letter; plain dynamics captions; no side meters inside the charts.
    EXPECT_EQ (area.spectrumA.getLaneCaption(), "");
    EXPECT_EQ (area.compA.getCaptionMain(), "COMP");
    EXPECT_EQ (area.gateA.getCaptionMain(), "GATE");
    EXPECT_EQ (area.compA.getCaptionTop(), "");
    EXPECT_EQ (area.compA.getAccentColour(), vantel::bandColour (0));
    EXPECT_FALSE (area.spectrumA.getLayoutMetrics().showInputMeters);
    EXPECT_FALSE (area.spectrumA.getLayoutMetrics().showGainReductionMeters);
    EXPECT_FALSE (area.compA.getLayout().showMeters);

    // Axis ranges of the two chart kinds.
    EXPECT_FLOAT_EQ (area.compA.getAxisRanges().thresholdMinDb, -20.0f);
    EXPECT_FLOAT_EQ (area.compA.getAxisRanges().thresholdMaxDb, 10.0f);
    EXPECT_FLOAT_EQ (area.gateB.getAxisRanges().thresholdMinDb, -60.0f);
    EXPECT_FLOAT_EQ (area.gateB.getAxisRanges().levelMinDb, -30.0f);
    EXPECT_FLOAT_EQ (area.gateB.getGainReductionRange(), 20.0f);
}

TEST (TrellChartArea, CaptionsAndColoursFollowTheLaneMode)
{
    TrellChartArea area;
    struct Case
    {
        int mode;
        const char* laneA;
        const char* laneB;
        int colourA, colourB;
    };
    // Modes run 2, 1, 0, so each switch away from a split mode is checked too. In mode 0, lane B
    // keeps its R caption and colour 2 even though its row is hidden.
    for (const auto& c : { Case { 2, "M", "S", 3, 4 }, Case { 1, "L", "R", 1, 2 }, Case { 0, "", "R", 0, 2 } })
    {
        SCOPED_TRACE (c.mode);
        area.setLaneMode (c.mode);
        // Lane A's captions get a space and a letter only when it has one, so linked mode leaves
        // plain COMP and GATE.
        const auto suffixA = juce::String (c.laneA).isEmpty() ? juce::String() : " " + juce::String (c.laneA);
        EXPECT_EQ (area.compA.getCaptionMain(), "COMP" + suffixA);
        EXPECT_EQ (area.gateA.getCaptionMain(), "GATE" + suffixA);
        EXPECT_EQ (area.compB.getCaptionMain(), "COMP " + juce::String (c.laneB));
        EXPECT_EQ (area.gateB.getCaptionMain(), "GATE " + juce::String (c.laneB));
        EXPECT_EQ (area.spectrumA.getLaneCaption(), c.laneA);
        EXPECT_EQ (area.spectrumB.getLaneCaption(), c.laneB);
        EXPECT_EQ (area.spectrumA.getAccentColour(), vantel::bandColour (c.colourA));
        EXPECT_EQ (area.gateA.getAccentColour(), vantel::bandColour (c.colourA));
        EXPECT_EQ (area.compB.getAccentColour(), vantel::bandColour (c.colourB));
        EXPECT_EQ (area.compB.getCaptionColour(), vantel::bandColour (c.colourB));
        EXPECT_EQ (area.spectrumB.isVisible(), c.mode != 0);
    }
}

// There is one row when linked and two rows in the split modes, and each lane has its own order of
// spectrum and dynamics.
TEST (TrellChartArea, RowsAndWidths)
{
    TrellChartArea area;

    // 1000 wide: a 44 px meter strip, the spectrum 478, the dynamics charts 224 each, 10 px gaps.
    area.setBounds (0, 0, 1000, 300);
    EXPECT_EQ (area.getMeterArea(), Rect (956, 0, 44, 300));
    // The charts and the meter strip are separated by 10 px: 0 to 478, 488 to 712, 722 to 946,
    // then the strip at 956 = 1000 - 44.
    EXPECT_EQ (area.spectrumA.getBounds(), Rect (0, 0, 478, 300));
    EXPECT_EQ (area.compA.getBounds(), Rect (488, 0, 224, 300));
    EXPECT_EQ (area.gateA.getBounds(), Rect (722, 0, 224, 300));
    EXPECT_EQ (area.spectrumB.getBounds(), Rect());

    // Two rows from 80 px on.
    area.setLaneMode (1);
    // Below 80 px the second row is not laid out: lane A keeps the full 79 px height and lane B's
    // charts get empty bounds.
    area.setSize (1000, 79);
    EXPECT_EQ (area.spectrumA.getBounds(), Rect (0, 0, 478, 79));
    EXPECT_EQ (area.gateB.getBounds(), Rect());
    area.setSize (1000, 80);
    // At 80 px each row gets (80 - 10) / 2 = 35, and lane B starts at 35 + 10 = 45.
    EXPECT_EQ (area.spectrumA.getBounds(), Rect (0, 0, 478, 35));
    EXPECT_EQ (area.spectrumB.getBounds(), Rect (0, 45, 478, 35));
    EXPECT_EQ (area.gateB.getBounds(), Rect (722, 45, 224, 35));

    // Lane B's dynamics first: compressor, gate, then the spectrum takes the rest of the row.
    area.setSize (1000, 300);
    // The first flag is for lane A and the second for lane B. Only row B reorders, while row A
    // keeps its spectrum at 478 px and its compressor at 488.
    area.setSignalOrder (false, true);
    EXPECT_TRUE (area.isDynamicsFirst (1));
    EXPECT_EQ (area.spectrumA.getBounds(), Rect (0, 0, 478, 145));
    EXPECT_EQ (area.compA.getX(), 488);
    // Rows are (300 - 10) / 2 = 145 tall, so row B starts at 155. The compressor runs from 0 to
    // 224, the gate from 234 to 458, and the spectrum from 468 up to the meter strip at 956, 488
    // wide.
    EXPECT_EQ (area.compB.getBounds(), Rect (0, 155, 224, 145));
    EXPECT_EQ (area.gateB.getBounds(), Rect (234, 155, 224, 145));
    EXPECT_EQ (area.spectrumB.getBounds(), Rect (468, 155, 488, 145));

    // Back to linked: lane B's row goes.
    area.setLaneMode (0);
    EXPECT_EQ (area.spectrumB.getBounds(), Rect());
    EXPECT_EQ (area.spectrumA.getHeight(), 300);

    // No room: nothing negative.
    area.setSize (30, 10);
    // Even at 30 by 10, every child must get a non-negative width.
    for (auto* chart : area.getChildren())
        EXPECT_GE (chart->getWidth(), 0);
}

// Meter levels are clamped to the range 0 to 1, with NaN read as 0. The selected lane is clamped
// to the range -1 to 1.
TEST (TrellChartArea, MetersAndSelectionAreClamped)
{
    TrellChartArea area;
    area.setLaneMeters (std::numeric_limits<float>::quiet_NaN(), 2.0f);
    EXPECT_FLOAT_EQ (area.getLaneMeter (0), 0.0f);
    EXPECT_FLOAT_EQ (area.getLaneMeter (1), 1.0f);
    area.setLaneMeters (-1.0f, 0.25f);
    EXPECT_FLOAT_EQ (area.getLaneMeter (0), 0.0f);
    EXPECT_FLOAT_EQ (area.getLaneMeter (1), 0.25f);

    area.setSelectedLane (5);
    EXPECT_EQ (area.getSelectedLane(), 1);
    area.setSelectedLane (-7);
    EXPECT_EQ (area.getSelectedLane(), -1);
}

// The row under a press decides the lane, wherever in the row it falls, except on the meter strip
// or an EQ node. Linked mode reports nothing.
TEST (TrellChartArea, APressPicksTheLaneOfItsRow)
{
    TrellChartArea area;
    area.setBounds (0, 0, 1000, 300);
    std::vector<int> lanes;
    area.onLaneClicked = [&lanes] (int lane) { lanes.push_back (lane); };

    // Linked: nothing.
    press (area, area.compA, { 50, 50 });
    EXPECT_TRUE (lanes.empty());

    area.setLaneMode (1);
    press (area, area.compB, { 50, 50 });
    press (area, area.gateA, { 20, 20 });
    // x 483 lies in the gap between spectrum B (ending at 478) and comp B (from 488), and y 200 is
    // in row B (155 to 300), so lane 1 is reported.
    press (area, area, { 483, 200 }); // between two charts of lane B's row
    press (area, area, { 970, 200 }); // the meter strip
    // The meter-strip press adds nothing, which leaves three entries for four presses.
    EXPECT_EQ (lanes, (std::vector<int> { 1, 0, 1 }));

    // A press on an equaliser node belongs to the node.
    vantel::controls::SpectrumChart::EqNode node;
    node.frequencyHz = 1000.0;
    area.spectrumA.setEqNodes ({ node });
    const auto at = area.spectrumA.nodePosition (0).roundToInt();
    // The assert guards the premise: if the rounded node position missed the node, the
    // empty-result check below would prove nothing.
    ASSERT_GE (area.spectrumA.nodeIndexAt (at), 0);
    lanes.clear();
    press (area, area.spectrumA, at);
    EXPECT_TRUE (lanes.empty());
    // 40 px below the node is off the node but still inside lane A's spectrum, so lane 0 is
    // reported.
    press (area, area.spectrumA, at + juce::Point<int> (0, 40));
    EXPECT_EQ (lanes, (std::vector<int> { 0 }));
}

// The no-attenuation notice draws only inside its box on the gate chart, and the selected lane's
// row is tinted while the other row is not.
TEST (TrellChartArea, GateRangeNoticeAndLaneTint)
{
    TrellChartArea area;
    area.setBounds (0, 0, 1000, 40);
    const auto background = juce::Colours::black;
    const auto before = ts::renderComponent (area, 1000, 40, background);

    area.setGateNoAttenuation (0, true);
    EXPECT_TRUE (area.isGateNoAttenuation (0));
    const auto after = ts::snapshot (area, 1000, 40, "chart_area_gate_notice", background);

    // A 40 px chart gets a 26 px box inside a 7 px margin: (729, 7, 210, 26).
    const auto gate = area.gateA.getBounds();
    // A 40 px tall chart leaves 7 + 26 + 7 vertically, and the box is inset 7 px from each side of
    // gate A.
    const Rect box { gate.getX() + 7, 7, gate.getWidth() - 14, 26 };
    const auto changed = [&] (Rect r)
    {
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (ts::pixelAt (before, x, y) != ts::pixelAt (after, x, y))
                    return true;
        return false;
    };
    // The box is shrunk by 2 px so its edge pixels are ignored. The gate's top 6 rows and the
    // whole compressor must stay unchanged.
    EXPECT_TRUE (changed (box.reduced (2)));
    EXPECT_FALSE (changed ({ gate.getX(), 0, gate.getWidth(), 6 }));
    EXPECT_FALSE (changed (area.compA.getBounds()));

    // The tint of the edited lane's row in "L/R".
    area.setGateNoAttenuation (0, false);
    area.setSize (1000, 300);
    area.setLaneMode (1);
    // In L/R, selecting lane 1 must change comp B's centre pixel and leave comp A's alone.
    const auto untinted = ts::renderComponent (area, 1000, 300, background);
    area.setSelectedLane (1);
    const auto tinted = ts::snapshot (area, 1000, 300, "chart_area_lane_b_selected", background);
    const auto p = area.compB.getBounds().getCentre();
    const auto q = area.compA.getBounds().getCentre();
    EXPECT_NE (ts::pixelAt (untinted, p.x, p.y), ts::pixelAt (tinted, p.x, p.y));
    EXPECT_EQ (ts::pixelAt (untinted, q.x, q.y), ts::pixelAt (tinted, q.x, q.y));
}

namespace
{
// Both lanes' charts with something in every layer: histories, curves, nodes, a response, a spectrum.
void fillCharts (TrellChartArea& area)
{
    using SpectrumChart = TrellChartArea::SpectrumChart;
    // Both lanes are filled alike, so the tint test can compare either row.
    for (const auto laneB : { false, true })
    {
        for (auto* chart : { &area.compressorChart (laneB), &area.gateChart (laneB) })
        {
            chart->setCurve ({ -14.0f, 4.0f, 0.0f, true });
            for (int i = 0; i < 90; ++i)
            {
                // Ninety pushes switch between -8 and -26 every ten, and the fifth value cycles
                // from 3 to 9 through i % 7, so no history is flat.
                const auto level = i % 20 < 10 ? -8.0f : -26.0f;
                chart->pushLevels (level, level, level - 3.0f, level - 3.0f, 3.0f + (float) (i % 7), 3.0f);
            }
        }

        auto& spectrum = area.spectrumChart (laneB);
        SpectrumChart::EqNode node;
        node.frequencyHz = 800.0;
        node.gainDb = 6.0f;
        node.name = "LOW MID";
        node.colour = juce::Colour (0xff3aa0ff);
        spectrum.setEqNodes ({ node });
        std::vector<float> curve (SpectrumChart::curvePointCount);
        for (size_t i = 0; i < curve.size(); ++i)
            curve[i] = 6.0f * std::sin ((float) i * 0.05f);
        spectrum.setEqResponseCurve (curve.data(), (int) curve.size());
        std::vector<quenfold::vantel::controls::SpectrumPoint> points;
        // 64 points, spaced logarithmically from 20 Hz (i = 0) to 20 * 1000 = 20000 Hz (i = 63),
        // with values between 0.1 and 0.5.
        for (int i = 0; i < 64; ++i)
            points.push_back (
                { 20.0f * std::pow (1000.0f, (float) i / 63.0f), 0.3f + 0.2f * std::sin ((float) i), 0.0f });
        spectrum.setSpectrumPoints (points.data(), (int) points.size());
    }
    // Lane B's gate also shows the no-attenuation notice, so the tint must lie over it too.
    area.setGateNoAttenuation (1, true);
}

// Counts the pixels whose colours are not within the tolerance of each other. b is read at a's
// size.
int pixelsApart (const juce::Image& a, const juce::Image& b, int tolerance)
{
    auto count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += ts::coloursNear (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 0 : 1;
    return count;
}
} // namespace

// The tint must equal a 5 % overlay of the lane colour drawn last over each of the lane's three
// charts, and switching the selection must leave no trace of the old tint.
TEST (TrellChartArea, TheSelectedLanesTintLiesOverItsWholeRow)
{
    const auto background = juce::Colour (0xff11161c);
    for (const auto lane : { 0, 1 })
    {
        SCOPED_TRACE (lane);
        TrellChartArea area;
        area.setSize (1400, 340);
        area.setLaneMode (1);
        fillCharts (area);

        // As if the tint were laid over the finished charts of the lane.
        auto expected = ts::renderComponent (area, 1400, 340, background);
        {
            juce::Graphics g (expected);
            // laneColourIndex with mode 1 picks the lane's L/R colour. Rounded rectangles with 4
            // px corners are painted on top of the unselected render as the expected image.
            g.setColour (vantel::bandColour (TrellChartArea::laneColourIndex (1, lane)).withAlpha (0.05f));
            for (auto* chart : { static_cast<juce::Component*> (&area.spectrumChart (lane == 1)),
                                 static_cast<juce::Component*> (&area.compressorChart (lane == 1)),
                                 static_cast<juce::Component*> (&area.gateChart (lane == 1)) })
                g.fillRoundedRectangle (chart->getBounds().toFloat(), 4.0f);
        }

        area.setSelectedLane (lane);
        const auto tinted = ts::renderComponent (area, 1400, 340, background);
        // A tolerance of 4 allows for rounding differences between blending onto the finished
        // image and blending during the component's own paint.
        EXPECT_EQ (pixelsApart (tinted, expected, 4), 0);

        // The other lane takes the tint over after a paint; a fresh area agrees.
        area.setSelectedLane (1 - lane);
        // The switched render must match a fresh area with the other lane selected exactly, at
        // tolerance 0, so nothing of the earlier tint survives.
        const auto switched = ts::renderComponent (area, 1400, 340, background);
        TrellChartArea fresh;
        fresh.setSize (1400, 340);
        fresh.setLaneMode (1);
        fillCharts (fresh);
        fresh.setSelectedLane (1 - lane);
        EXPECT_EQ (pixelsApart (switched, ts::renderComponent (fresh, 1400, 340, background), 0), 0);

        // Back to "Stereo": no tint at all.
        area.setLaneMode (0);
        // Both linked areas with no selection must render identically, so leaving L/R clears the
        // tint.
        area.setSelectedLane (-1);
        fresh.setLaneMode (0);
        fresh.setSelectedLane (-1);
        EXPECT_EQ (pixelsApart (ts::renderComponent (area, 1400, 340, background),
                                ts::renderComponent (fresh, 1400, 340, background), 0),
                   0);
    }
}
