/*
 * Tests how SpectrumChart's EQ nodes are found, dragged, wheeled and replaced. It also covers how
 * the chart checks response and ghost curves, lays out labels and paints, when it repaints, and
 * that what it keeps between paints follows every change. ChartRig builds a 300 x 200 chart with
 * meters and the multiband overlay hidden and turns every node callback into a line of text, so a
 * test compares the whole sequence of reports. Most tests call the mouse handlers directly with
 * events placed at nodePosition, so hit testing and drags run without a window; the rendering
 * tests paint into images and compare pixels.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/charts/SpectrumChart.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace quenfold::vantel::controls;
namespace ts = quenfold::testsupport;
using EqNode = SpectrumChart::EqNode;

namespace
{
// Used where a value must never compare equal, and as a wheel delta that is not finite.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Backdrop for rendered charts, and the colour that marker pixels are expected to be blended over.
const juce::Colour chartBackground { 0xff0d1115 };

// Sets hasQ, which wheel stepping needs: a node without it gets no wheel reports.
EqNode bandNode (double hz, float gainDb, juce::Colour colour = juce::Colour (0xfff67f2d))
{
    EqNode node;
    node.frequencyHz = hz;
    node.gainDb = gainDb;
    node.colour = colour;
    node.hasQ = true;
    return node;
}

// minHz and maxHz bound a dragged frequency; the defaults span the chart's 20 Hz to 20 kHz.
EqNode cutNode (int kind, double hz, double minHz = 20.0, double maxHz = 20000.0)
{
    EqNode node;
    node.kind = kind;
    node.frequencyHz = hz;
    node.minHz = minHz;
    node.maxHz = maxHz;
    return node;
}

// 128 dB values on the chart's log axis: a bell of the given gain at the given frequency.
std::vector<float> bellCurve (float centreHz, float gainDb, float lowCutHz = 0.0f)
{
    std::vector<float> curve (SpectrumChart::curvePointCount);
    for (size_t i = 0; i < curve.size(); ++i)
    {
        // i runs log-spaced from 20 Hz at 0 to 20 kHz at 127. One octave from the centre keeps
        // exp(-1.5), about 0.22 of the gain. With a 60 Hz low cut, 30 Hz loses a further 12 dB,
        // and frequencies above the cut lose nothing.
        const auto f = 20.0f * std::pow (1000.0f, static_cast<float> (i) / 127.0f);
        const auto octaves = std::log2 (f / centreHz);
        auto db = gainDb * std::exp (-octaves * octaves * 1.5f);
        if (lowCutHz > 0.0f)
            db += 12.0f * juce::jmin (0.0f, std::log2 (f / lowCutHz));
        curve[i] = db;
    }
    return curve;
}

// A 300 x 200 chart as the editor configures it (plot 10, 8, 226 x 162; 75 px per 24 dB), its
// callbacks recorded as text.
struct ChartRig
{
    // The chart lives in a unique_ptr so a test or a callback can destroy it with owned.reset();
    // chart refers into it and cannot be used after that.
    std::unique_ptr<SpectrumChart> owned = std::make_unique<SpectrumChart>();
    SpectrumChart& chart = *owned;
    std::vector<juce::String> events;

    // From the plot in the comment above: 226 px across three decades is 226/3 px per decade, and
    // 0 dB sits at 8 + 162 / 2 = 89, with 37.5 px per 12 dB.
    ChartRig()
    {
        chart.setSize (300, 200);
        chart.setWaitingForAudio (true);
        chart.setLiveCorrectionVisible (false);
        chart.setEqRangeDb (24.0f);
        chart.setGridMode (1);
        SpectrumChart::Layout layout;
        layout.showGainReductionMeters = false;
        layout.showInputMeters = false;
        chart.setLayoutMetrics (layout);
        chart.setMultibandOverlayVisible (false);

        chart.onNodeSelected = [this] (int i) { events.push_back ("selected " + juce::String (i)); };
        chart.onNodeDragStarted = [this] (int i) { events.push_back ("started " + juce::String (i)); };
        // Frequency is printed with one decimal and gain with two, so expected texts such as
        // "1000.0 24.00" match exactly.
        chart.onNodeDragged = [this] (int i, double hz, float db)
        { events.push_back ("dragged " + juce::String (i) + " " + juce::String (hz, 1) + " " + juce::String (db, 2)); };
        chart.onNodeDragEnded = [this] (int i) { events.push_back ("ended " + juce::String (i)); };
        chart.onNodeWheel = [this] (int i, int steps)
        { events.push_back ("wheel " + juce::String (i) + " " + juce::String (steps)); };
        chart.onWheelActivity = [this] { events.push_back ("activity"); };
        chart.onNodeDoubleClicked = [this] (int i) { events.push_back ("double " + juce::String (i)); };
    }

    juce::MouseEvent at (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        return ts::mouseEventAt (chart, p, mods);
    }

    // Presses at the node's marker, drags by the offset and releases.
    void drag (int index, juce::Point<float> offset)
    {
        // The press always lands on the marker's centre; a zero offset gives a press and release
        // with no movement.
        const auto start = chart.nodePosition (index);
        chart.mouseDown (at (start));
        chart.mouseDrag (at (start + offset));
        chart.mouseUp (at (start + offset));
    }

    void wheelAt (juce::Point<float> p, float dx, float dy, bool reversed = false, juce::ModifierKeys mods = {})
    {
        // dx and dy become the wheel deltas; reversed sets the wheel's reversed flag.
        chart.mouseWheelMove (at (p, mods), ts::wheel (dx, dy, reversed));
    }

    using Events = std::vector<juce::String>;
};
} // namespace

TEST (SpectrumChartNodes, EqualityComparesEveryFieldAndNaNNeverMatches)
{
    const auto base = bandNode (1000.0, 3.0f);
    EXPECT_EQ (base, bandNode (1000.0, 3.0f));
    // Each lambda changes exactly one field of the base node, so "field i" names the change that
    // failed to make the nodes unequal.
    std::vector<std::function<void (EqNode&)>> changes {
        [] (EqNode& n) { n.frequencyHz = 1001.0; }, [] (EqNode& n) { n.gainDb = 3.5f; },
        [] (EqNode& n) { n.minHz = 30.0; },         [] (EqNode& n) { n.maxHz = 19000.0; },
        [] (EqNode& n) { n.gainless = true; },      [] (EqNode& n) { n.colour = juce::Colours::red; },
        [] (EqNode& n) { n.calloutText = "x"; },    [] (EqNode& n) { n.kind = 1; },
        [] (EqNode& n) { n.displayType = 2; },      [] (EqNode& n) { n.name = "LF"; },
        [] (EqNode& n) { n.hoverText = "h"; },      [] (EqNode& n) { n.minGainDb = -12.0f; },
        [] (EqNode& n) { n.maxGainDb = 12.0f; },    [] (EqNode& n) { n.hasQ = false; },
        [] (EqNode& n) { n.canSwitchOff = true; },
    };
    for (size_t i = 0; i < changes.size(); ++i)
    {
        auto changed = base;
        changes[i](changed);
        EXPECT_NE (changed, base) << "field " << i;
    }
    auto nan = base;
    // A NaN gain makes a node unequal even to itself.
    nan.gainDb = kNaN;
    EXPECT_NE (nan, nan);
}

TEST (SpectrumChartNodes, HitTestPrefersBandsAndReachesExactlyTenPixels)
{
    ChartRig rig;
    // The band and the kind-1 cut at 1000 Hz share one position at 0 dB, y 89. The kind-5 node is
    // left out of nodeIndicesByKind, which lists the cut before the band.
    rig.chart.setEqNodes ({ bandNode (1000.0, 0.0f), cutNode (1, 1000.0), cutNode (5, 1000.0) });
    const auto centre = rig.chart.nodePosition (0);
    EXPECT_EQ (centre, rig.chart.nodePosition (1));
    EXPECT_FLOAT_EQ (centre.y, 89.0f);
    EXPECT_EQ (rig.chart.nodeIndicesByKind(), (std::vector<int> { 1, 0 }));

    // Both at the same distance: the band comes last in kind order and wins.
    rig.chart.mouseMove (rig.at (centre + juce::Point<float> (0.0f, 10.0f)));
    EXPECT_EQ (rig.chart.getHoverNode(), 0);
    // 10.01 px below the centre misses every node, though the pointer is still inside the plot.
    rig.chart.mouseMove (rig.at (centre + juce::Point<float> (0.0f, 10.01f)));
    EXPECT_EQ (rig.chart.getHoverNode(), -1);
    EXPECT_TRUE (rig.chart.isHoverInside());

    // The cut node alone is found; the kind-5 node never is.
    rig.chart.setEqNodes ({ cutNode (1, 1000.0), cutNode (5, 100.0) });
    EXPECT_EQ (rig.chart.nodeIndexAt (centre.roundToInt()), 0);
    EXPECT_EQ (rig.chart.nodeIndexAt (rig.chart.nodePosition (1).roundToInt()), -1);
    // A point far from every node finds none.
    EXPECT_EQ (rig.chart.nodeIndexAt ({ 250, 150 }), -1);
}

TEST (SpectrumChartNodes, APressWithoutMovementSelectsAndEnds)
{
    ChartRig rig;
    rig.chart.setEqNodes ({ bandNode (1000.0, 0.0f) });
    // Without movement there is neither started nor dragged: selection comes at the press and
    // ended at the release.
    rig.drag (0, {});
    EXPECT_EQ (rig.events, (ChartRig::Events { "selected 0", "ended 0" }));
    rig.events.clear();

    // A press away from the nodes does nothing; a double click on a node reports it.
    rig.chart.mouseDown (rig.at ({ 40.0f, 40.0f }));
    // A press and release away from the nodes reports nothing, and so does a double click there.
    rig.chart.mouseUp (rig.at ({ 40.0f, 40.0f }));
    rig.chart.mouseDoubleClick (rig.at (rig.chart.nodePosition (0)));
    rig.chart.mouseDoubleClick (rig.at ({ 40.0f, 40.0f }));
    EXPECT_EQ (rig.events, (ChartRig::Events { "double 0" }));
}

TEST (SpectrumChartNodes, DraggingABandSetsFrequencyAndGainWithinItsLimits)
{
    // Offsets follow 75 px per 24 dB and 226/3 px per decade. 75 px up is +24 dB, capped at 18 by
    // maxGainDb in the second row, and 37.5 px up is +12. 300 px down stops at -24, the chart's
    // range. 226/3 px right moves 1000 Hz one decade to 10000, and ±500 px stop at the node's
    // minHz 200 and at 20000.
    const struct
    {
        juce::Point<float> offset;
        float maxGainDb;
        double minHz;
        const char* dragged;
    } cases[] = {
        { { 0.0f, -75.0f }, 24.0f, 20.0, "dragged 0 1000.0 24.00" },
        { { 0.0f, -75.0f }, 18.0f, 20.0, "dragged 0 1000.0 18.00" },
        { { 0.0f, -37.5f }, 24.0f, 20.0, "dragged 0 1000.0 12.00" },
        { { 0.0f, 300.0f }, 24.0f, 20.0, "dragged 0 1000.0 -24.00" },
        { { 226.0f / 3.0f, 0.0f }, 24.0f, 20.0, "dragged 0 10000.0 0.00" },
        { { -500.0f, 0.0f }, 24.0f, 200.0, "dragged 0 200.0 0.00" },
        { { 500.0f, 0.0f }, 24.0f, 20.0, "dragged 0 20000.0 0.00" },
    };
    for (const auto& c : cases)
    {
        // A fresh rig per row keeps each row's reports separate.
        ChartRig rig;
        auto node = bandNode (1000.0, 0.0f);
        node.maxGainDb = c.maxGainDb;
        node.minHz = c.minHz;
        rig.chart.setEqNodes ({ node });
        rig.drag (0, c.offset);
        EXPECT_EQ (rig.events, (ChartRig::Events { "selected 0", "started 0", c.dragged, "ended 0" }))
            << c.offset.toString();
    }
}

TEST (SpectrumChartNodes, TheChartMovesItsOwnNodeAndTheHoverFollows)
{
    ChartRig rig;
    rig.chart.setEqNodes ({ bandNode (1000.0, 0.0f) });
    const auto start = rig.chart.nodePosition (0);
    rig.chart.mouseDown (rig.at (start));
    // During the drag, the chart writes the new gain into its own node list and keeps the node
    // dragged, active and hovered.
    rig.chart.mouseDrag (rig.at (start + juce::Point<float> (0.0f, -37.5f)));
    EXPECT_FLOAT_EQ (rig.chart.getEqNodes()[0].gainDb, 12.0f);
    EXPECT_EQ (rig.chart.getDragNode(), 0);
    EXPECT_EQ (rig.chart.getActiveNode(), 0);
    EXPECT_EQ (rig.chart.getHoverNode(), 0);
    // x is 10 + 226 × log10(1000 / 20) / 3 ≈ 137.99, read as 138; y is 89 - 37.5 = 51.5, read as
    // 52.
    EXPECT_EQ (rig.chart.getHoverPoint(), juce::Point<int> (138, 52));
    EXPECT_FLOAT_EQ (rig.chart.nodeMarkerRadius (0), 7.5f);

    // The same position again changes nothing and reports nothing.
    rig.events.clear();
    rig.chart.mouseDrag (rig.at (start + juce::Point<float> (0.0f, -37.5f)));
    EXPECT_TRUE (rig.events.empty());
    // Releasing reports ended even though the pointer returned to the start, with no dragged
    // report for that move.
    rig.chart.mouseUp (rig.at (start));
    EXPECT_EQ (rig.events, (ChartRig::Events { "ended 0" }));
    EXPECT_EQ (rig.chart.getDragNode(), -1);
}

TEST (SpectrumChartNodes, CutNodesKeepTheirGainAndMaySwitchOff)
{
    ChartRig rig;
    // A switchable low cut carrying a gain, a high cut, and a gainless band. Both the cut and the
    // gainless band report no gain, and the gainless one is drawn at 0 dB rather than at its 2 dB.
    auto lowCut = cutNode (1, 100.0, 20.0, 1000.0);
    lowCut.canSwitchOff = true;
    lowCut.gainDb = 3.0f;
    auto highCut = cutNode (2, 8000.0, 1000.0, 20000.0);
    auto gainless = bandNode (500.0, 2.0f);
    gainless.gainless = true;
    rig.chart.setEqNodes ({ lowCut, highCut, gainless });
    EXPECT_FALSE (rig.chart.nodeHasGain (0));
    EXPECT_FALSE (rig.chart.nodeHasGain (2));
    EXPECT_FLOAT_EQ (rig.chart.nodePosition (2).y, rig.chart.yForDb (0.0f));

    // 200 px left passes the low cut's 20 Hz minimum and is reported as 0.0 Hz, switched off. The
    // gain stays 3.00 despite the 60 px rise. events[2] is the entry after selected and started.
    rig.drag (0, { -200.0f, -60.0f });
    EXPECT_EQ (rig.events[2], "dragged 0 0.0 3.00");
    // Switched off, the marker sits at the 20 Hz position.
    EXPECT_FLOAT_EQ (rig.chart.nodePosition (0).x, 10.0f);

    rig.events.clear();
    // The high cut stops at its minHz 1000, and moving it down leaves its gain at 0.
    rig.drag (1, { -300.0f, 50.0f });
    EXPECT_EQ (rig.events[2], "dragged 1 1000.0 0.00");

    rig.events.clear();
    // A purely vertical move of a node without gain reports neither started nor dragged.
    rig.drag (2, { 0.0f, -50.0f });
    EXPECT_EQ (rig.events, (ChartRig::Events { "selected 2", "ended 2" }));
}

TEST (SpectrumChartNodes, AnOffNodeStartsItsDragFromTheClampedFrequency)
{
    ChartRig rig;
    // A frequency of 0 marks the node off: its label gains "OFF" and it is drawn at alpha 0.35.
    auto off = cutNode (1, 0.0, 20.0, 1000.0);
    off.displayType = 4;
    off.canSwitchOff = true;
    off.name = "LC";
    rig.chart.setEqNodes ({ off });
    EXPECT_EQ (rig.chart.nodeLabelText (0), "LC OFF");
    EXPECT_FLOAT_EQ (rig.chart.nodeAlpha (0), 0.35f);

    // The drag starts from 20 Hz, the clamped frequency, so one decade right gives 200 Hz rather
    // than a value computed from 0.
    rig.drag (0, { 226.0f / 3.0f, 0.0f });
    EXPECT_EQ (rig.events[2], "dragged 0 200.0 0.00");
}

TEST (SpectrumChartNodes, CallbacksThatChangeTheChartStopTheDragStep)
{
    ChartRig rig;
    rig.chart.setEqNodes ({ bandNode (1000.0, 0.0f) });
    // Ending the drag inside onNodeDragStarted stops that drag step: no dragged follows, and ended
    // is reported once.
    rig.chart.onNodeDragStarted = [&rig] (int i)
    {
        rig.events.push_back ("started " + juce::String (i));
        rig.chart.endNodeDrag();
    };
    rig.drag (0, { 0.0f, -10.0f });
    EXPECT_EQ (rig.events, (ChartRig::Events { "selected 0", "started 0", "ended 0" }));

    // The feed replaces the list under the drag: the drag ends once, with the dragged index.
    ChartRig second;
    second.chart.setEqNodes ({ bandNode (100.0, 0.0f), bandNode (1000.0, 0.0f) });
    // The replacement list has no index 1 any more; the drag still ends once, reporting 1, and
    // leaves no dragged node.
    second.chart.onNodeDragged = [&second] (int i, double, float)
    {
        second.events.push_back ("dragged " + juce::String (i));
        second.chart.setEqNodes ({ bandNode (100.0, 0.0f) });
    };
    second.drag (1, { 0.0f, -10.0f });
    EXPECT_EQ (second.events, (ChartRig::Events { "selected 1", "started 1", "dragged 1", "ended 1" }));
    EXPECT_EQ (second.chart.getDragNode(), -1);

    // A chart destroyed by a callback is left alone.
    ChartRig third;
    third.chart.setEqNodes ({ bandNode (1000.0, 0.0f) });
    third.chart.onNodeDragEnded = nullptr;
    // Deleting the chart inside onNodeDragged means mouseDrag must return without touching it
    // again; the check is only that the chart is gone.
    third.chart.onNodeDragged = [&third] (int, double, float) { third.owned.reset(); };
    const auto start = third.chart.nodePosition (0);
    third.chart.mouseDown (third.at (start));
    // Both the reference and the event are made before mouseDrag runs, while the chart still
    // exists.
    auto& chart = third.chart;
    chart.mouseDrag (ts::mouseEventAt (chart, start + juce::Point<float> (0.0f, -10.0f)));
    EXPECT_EQ (third.owned, nullptr);
}

TEST (SpectrumChartNodes, ReplacingTheNodeList)
{
    ChartRig rig;
    const std::vector<EqNode> list { bandNode (100.0, 0.0f), bandNode (1000.0, 3.0f), bandNode (5000.0, -3.0f) };
    rig.chart.setEqNodes (list);

    // Equal list: nothing at all, not even for a running drag.
    rig.chart.mouseDown (rig.at (rig.chart.nodePosition (2)));
    // An equal list changes nothing: the drag held by the press survives and nothing new is
    // reported.
    rig.chart.setEqNodes (list);
    EXPECT_EQ (rig.chart.getDragNode(), 2);
    EXPECT_EQ (rig.events, (ChartRig::Events { "selected 2" }));

    // One node shorter while the last one is dragged.
    rig.chart.setEqNodes ({ list[0], list[1] });
    EXPECT_EQ (rig.events, (ChartRig::Events { "selected 2", "ended 2" }));
    EXPECT_EQ (rig.chart.getDragNode(), -1);
    // Removing the dragged node also clears the hover.
    EXPECT_EQ (rig.chart.getHoverNode(), -1);

    // The hovered node stays hovered and the hover x follows its new frequency.
    rig.chart.mouseMove (rig.at (rig.chart.nodePosition (1)));
    ASSERT_EQ (rig.chart.getHoverNode(), 1);
    // getEqNodes returns the chart's current list, edited here and fed back.
    auto moved = rig.chart.getEqNodes();
    moved[1].frequencyHz = 2000.0;
    rig.chart.setEqNodes (moved);
    EXPECT_EQ (rig.chart.getHoverNode(), 1);
    EXPECT_TRUE (rig.chart.isHoverInside());
    // The hover x follows the node to xForFrequency(2000) without the mouse moving.
    EXPECT_EQ (rig.chart.getHoverPoint().x, juce::roundToInt (rig.chart.xForFrequency (2000.0)));
}

TEST (SpectrumChartNodes, WheelStepsAccumulate)
{
    ChartRig rig;
    rig.chart.setEqNodes ({ bandNode (1000.0, 0.0f), bandNode (100.0, 0.0f) });
    const auto node = rig.chart.nodePosition (0);

    // 0.1 alone takes no step but still reports activity.
    rig.wheelAt (node, 0.0f, 0.1f);
    EXPECT_EQ (rig.events, (ChartRig::Events { "activity" }));
    // 0.2 in total makes one step, reported before its activity; 0.0046875 stays gathered for node
    // 0.
    rig.wheelAt (node, 0.0f, 0.1f);
    EXPECT_EQ (rig.events, (ChartRig::Events { "activity", "wheel 0 1", "activity" }));
    EXPECT_NEAR (rig.chart.getWheelAccumulator(), 0.0046875f, 1.0e-6f);
    EXPECT_EQ (rig.chart.getWheelNode(), 0);

    // A reversal first clears what was gathered.
    rig.events.clear();
    // The gathered amount is positive and the new delta negative, so it is cleared first and holds
    // exactly -0.1; adding -0.5 then gives -0.6, three steps down.
    rig.wheelAt (node, 0.0f, -0.1f);
    EXPECT_FLOAT_EQ (rig.chart.getWheelAccumulator(), -0.1f);
    rig.wheelAt (node, 0.0f, -0.5f);
    EXPECT_EQ (rig.events, (ChartRig::Events { "activity", "wheel 0 -3", "activity" }));

    // Sideways wheels count against their direction, reversed wheels the other way.
    const struct
    {
        float dx, dy;
        bool reversed;
        const char* wheel;
    } cases[] = { { 0.3f, 0.1f, false, "wheel 0 -1" },
                  { 0.0f, 0.3f, true, "wheel 0 -1" },
                  { -0.45f, 0.0f, false, "wheel 0 2" } };
    // The accumulator is reset for each row. A sideways 0.3 counts as negative, the reversed 0.3
    // as -0.3, and a sideways -0.45 as positive, enough for two steps.
    for (const auto& c : cases)
    {
        rig.chart.resetWheelAccumulator();
        rig.events.clear();
        rig.wheelAt (node, c.dx, c.dy, c.reversed);
        EXPECT_EQ (rig.events, (ChartRig::Events { c.wheel, "activity" })) << c.dx << " " << c.dy;
    }

    // Another node starts over; so does a hover that leaves the node.
    rig.wheelAt (rig.chart.nodePosition (1), 0.0f, 0.1f);
    // Moving to another node restarts the accumulator at this event's 0.1.
    EXPECT_EQ (rig.chart.getWheelNode(), 1);
    EXPECT_FLOAT_EQ (rig.chart.getWheelAccumulator(), 0.1f);
    // A hover off every node also drops the wheel node and its gathered amount.
    rig.chart.mouseMove (rig.at ({ 40.0f, 150.0f }));
    EXPECT_EQ (rig.chart.getWheelNode(), -1);
    EXPECT_FLOAT_EQ (rig.chart.getWheelAccumulator(), 0.0f);
}

TEST (SpectrumChartNodes, WheelEventsThatAreNotForANode)
{
    ChartRig rig;
    auto noQ = bandNode (100.0, 0.0f);
    noQ.hasQ = false;
    rig.chart.setEqNodes ({ bandNode (1000.0, 0.0f), noQ });
    const auto node = rig.chart.nodePosition (0);

    // With a mouse button held, over a node without Q, or over empty plot, the wheel reports
    // nothing, not even activity.
    rig.wheelAt (node, 0.0f, 0.5f, false, juce::ModifierKeys::leftButtonModifier);
    rig.wheelAt (rig.chart.nodePosition (1), 0.0f, 0.5f);
    rig.wheelAt ({ 40.0f, 150.0f }, 0.0f, 0.5f);
    EXPECT_TRUE (rig.events.empty());

    // Deltas that are not finite or zero still count as activity.
    rig.wheelAt (node, kNaN, 0.5f);
    // A NaN delta and a zero delta each report activity but pick no wheel node.
    rig.wheelAt (node, 0.0f, 0.0f);
    EXPECT_EQ (rig.events, (ChartRig::Events { "activity", "activity" }));
    EXPECT_EQ (rig.chart.getWheelNode(), -1);

    // During a drag the wheel is not the node's.
    rig.events.clear();
    rig.chart.mouseDown (rig.at (node));
    // While a drag runs, a wheel over the dragged node reports nothing beyond the press's
    // selection.
    rig.wheelAt (node, 0.0f, 0.5f);
    EXPECT_EQ (rig.events, (ChartRig::Events { "selected 0" }));

    // The overlay's own wheel events are ignored.
    rig.chart.mouseUp (rig.at (node));
    rig.events.clear();
    auto& overlay = rig.chart.getMultibandOverlay();
    // The event is placed at the node's chart position but comes from the overlay component, and
    // it is dropped entirely.
    rig.chart.mouseWheelMove (ts::mouseEventAt (overlay, node - overlay.getPosition().toFloat()),
                              ts::wheel (0.0f, 0.5f));
    EXPECT_TRUE (rig.events.empty());
}

TEST (SpectrumChartNodes, HidingOrDestroyingTheChartEndsADrag)
{
    ChartRig rig;
    rig.chart.setVisible (true);
    rig.chart.setEqNodes ({ bandNode (1000.0, 0.0f) });
    rig.chart.mouseDown (rig.at (rig.chart.nodePosition (0)));
    // A wheel off the nodes during a drag reports nothing either.
    rig.wheelAt ({ 40.0f, 150.0f }, 0.0f, 0.1f);
    // Hiding the chart ends the drag and reports ended once.
    rig.chart.setVisible (false);
    EXPECT_EQ (rig.events, (ChartRig::Events { "selected 0", "ended 0" }));

    rig.events.clear();
    // The drag is already over, so a further endNodeDrag is silent.
    rig.chart.endNodeDrag();
    EXPECT_TRUE (rig.events.empty());

    rig.chart.mouseDown (rig.at (rig.chart.nodePosition (0)));
    // Destroying the chart mid-drag still reports ended; the event list belongs to the rig and
    // outlives the chart.
    rig.owned.reset();
    EXPECT_EQ (rig.events, (ChartRig::Events { "selected 0", "ended 0" }));
}

TEST (SpectrumChartNodes, CurvesNeedExactly128Values)
{
    ChartRig rig;
    const auto curve = bellCurve (1000.0f, 6.0f);
    // Exactly 128 values are taken, and this setter leaves the curve emphasised.
    rig.chart.setEqResponseCurve (curve.data(), 128);
    EXPECT_EQ (rig.chart.getEqResponseCurve(), curve);
    EXPECT_TRUE (rig.chart.isEqResponseEmphasised());
    rig.chart.setEqResponseCurveEmphasised (curve.data(), 128, false);
    EXPECT_FALSE (rig.chart.isEqResponseEmphasised());
    rig.chart.setEqResponseCurve (curve.data(), 128);
    EXPECT_TRUE (rig.chart.isEqResponseEmphasised());
    // A length of 127 clears the curve and does not apply its false flag, so emphasis stays on.
    rig.chart.setEqResponseCurveEmphasised (curve.data(), 127, false);
    EXPECT_TRUE (rig.chart.getEqResponseCurve().empty());
    EXPECT_TRUE (rig.chart.isEqResponseEmphasised());
    rig.chart.setEqResponseCurve (curve.data(), 128);
    // A null pointer with a valid length also clears the curve.
    rig.chart.setEqResponseCurve (nullptr, 128);
    EXPECT_TRUE (rig.chart.getEqResponseCurve().empty());

    for (const auto index : { 0, 1, 7 })
    {
        // Each slot takes 128 values, is cleared by a call with 127, and is emptied by
        // clearEqGhostCurve.
        rig.chart.setEqGhostCurve (index, curve.data(), 128);
        EXPECT_TRUE (rig.chart.hasEqGhostCurve (index)) << index;
        rig.chart.setEqGhostCurve (index, curve.data(), 127);
        EXPECT_FALSE (rig.chart.hasEqGhostCurve (index)) << index;
        rig.chart.setEqGhostCurve (index, curve.data(), 128);
        rig.chart.clearEqGhostCurve (index);
        EXPECT_FALSE (rig.chart.hasEqGhostCurve (index)) << index;
    }
    // Index 3 fills slot 1, not slot 0, as 7 did above through hasEqGhostCurve(7).
    rig.chart.setEqGhostCurve (3, curve.data(), 128);
    EXPECT_TRUE (rig.chart.hasEqGhostCurve (1));
    EXPECT_FALSE (rig.chart.hasEqGhostCurve (0));

    // Whatever the value mapping, the path spans the rectangle's full width, from 10 to 10 + 254 =
    // 264.
    const auto path =
        SpectrumChart::buildSampledPath (curve, { 10.0f, 8.0f, 254.0f, 162.0f }, [] (float db) { return -db; });
    EXPECT_FLOAT_EQ (path.getBounds().getX(), 10.0f);
    EXPECT_FLOAT_EQ (path.getBounds().getRight(), 264.0f);
    // An empty curve yields an empty path.
    EXPECT_TRUE (
        SpectrumChart::buildSampledPath ({}, { 0.0f, 0.0f, 10.0f, 10.0f }, [] (float v) { return v; }).isEmpty());
}

TEST (SpectrumChartNodes, QueriesOutsideTheListAnswerNothing)
{
    ChartRig rig;
    // displayType 2 with callout text: a key badge, an outline rather than a fill, alpha 0.6 and
    // radius 6 when neither hovered nor dragged.
    auto keyed = bandNode (1000.0, 0.0f);
    keyed.displayType = 2;
    keyed.calloutText = "callout";
    rig.chart.setEqNodes ({ keyed });
    EXPECT_TRUE (rig.chart.nodeShowsKeyBadge (0));
    EXPECT_FALSE (rig.chart.nodeIsFilled (0));
    EXPECT_FLOAT_EQ (rig.chart.nodeAlpha (0), 0.6f);
    EXPECT_FLOAT_EQ (rig.chart.nodeMarkerRadius (0), 6.0f);
    EXPECT_EQ (rig.chart.nodeCalloutText (0), "callout");

    // Before the start, just past the end, and far past it, every query returns zero, false, an
    // empty string or the origin.
    for (const auto index : { -1, 1, 100 })
    {
        EXPECT_FALSE (rig.chart.nodeHasGain (index));
        EXPECT_FALSE (rig.chart.nodeIsFilled (index));
        EXPECT_FALSE (rig.chart.nodeShowsKeyBadge (index));
        EXPECT_FLOAT_EQ (rig.chart.nodeAlpha (index), 0.0f);
        EXPECT_FLOAT_EQ (rig.chart.nodeMarkerRadius (index), 0.0f);
        EXPECT_EQ (rig.chart.nodeLabelText (index), "");
        EXPECT_EQ (rig.chart.nodeCalloutText (index), "");
        EXPECT_EQ (rig.chart.nodePosition (index), juce::Point<float>());
    }
}

TEST (SpectrumChartNodes, LabelsGoBelowThenAboveAndNeverOverlap)
{
    ChartRig rig;
    // Three "MID" nodes 30 Hz apart crowd one spot. The unnamed node gets no label, hence four
    // labels for five nodes.
    auto a = bandNode (1000.0, 0.0f);
    a.name = "MID";
    auto b = bandNode (1030.0, 0.0f);
    b.name = "MID";
    auto c = bandNode (1060.0, 0.0f);
    c.name = "MID";
    auto unnamed = bandNode (100.0, 0.0f);
    auto top = bandNode (5000.0, 24.0f);
    top.name = "HI";
    rig.chart.setEqNodes ({ a, b, c, unnamed, top });

    const auto labels = rig.chart.layoutNodeLabels();
    ASSERT_EQ (labels.size(), 4u);
    const auto centre = rig.chart.nodePosition (0);
    EXPECT_TRUE (labels[0].placed);
    // The first label goes below, its top 9 px under the node centre; the second goes above, and
    // the third finds no room.
    EXPECT_FLOAT_EQ (labels[0].bounds.getY(), centre.y + 9.0f);
    EXPECT_TRUE (labels[1].placed);
    EXPECT_LT (labels[1].bounds.getBottom(), centre.y);
    EXPECT_FALSE (labels[2].placed);
    // A node at the top of the scale has room only below.
    EXPECT_EQ (labels[3].nodeIndex, 4);
    EXPECT_TRUE (labels[3].placed);
    // At +24 dB the node is at the top of the range, so its label is placed below.
    EXPECT_GT (labels[3].bounds.getY(), rig.chart.nodePosition (4).y);

    // The active node is drawn last and gets a callout instead of a label.
    rig.chart.mouseMove (rig.at (rig.chart.nodePosition (3)));
    // Hovering the unnamed node puts it last in the paint order.
    EXPECT_EQ (rig.chart.nodePaintOrder().back(), 3);
    rig.chart.mouseMove (rig.at (rig.chart.nodePosition (0)));
    // Hovering node 0 makes it active; its label gives way to a callout, so the list starts with
    // node 1.
    EXPECT_EQ (rig.chart.layoutNodeLabels().front().nodeIndex, 1);
}

TEST (SpectrumChartNodes, GhostLegendsStartInTheFirstRow)
{
    ChartRig rig;
    const auto curve = bellCurve (1000.0f, 4.0f);
    // Only ghost slot 1 is filled, so its legend has the first row to itself.
    rig.chart.setEqGhostCurve (1, curve.data(), 128);
    const auto plot = rig.chart.plotBounds();
    // The first legend row: 60 x 12 pixels, inset 6 across and 4 down from the plot's top-left
    // corner.
    const auto firstRow = juce::Rectangle<int> (plot.getX() + 6, plot.getY() + 4, 60, 12);
    const auto key = quenfold::vantel::colourForId (16);
    // A hue above 0 excludes greys, a saturation above 0.4 excludes pale pixels, and the hue must
    // lie within 0.05 of the key colour's hue.
    const auto isKey = [key] (juce::Colour c)
    { return c.getHue() > 0.0f && std::abs (c.getHue() - key.getHue()) < 0.05f && c.getSaturation() > 0.4f; };

    const auto keyOnly = ts::renderComponent (rig.chart, 300, 200);
    EXPECT_GT (ts::countPixels (keyOnly, firstRow, isKey), 10);

    // With both ghosts the key legend moves down a row and the first row reads "- - EQ OFF".
    rig.chart.setAccentColour (juce::Colour (0xff4fc3f7));
    rig.chart.setEqGhostCurve (0, curve.data(), 128);
    const auto both = ts::renderComponent (rig.chart, 300, 200);
    EXPECT_EQ (ts::countPixels (both, firstRow, isKey), 0);
    // With both ghosts, the key legend appears 14 px lower.
    EXPECT_GT (ts::countPixels (both, firstRow.translated (0, 14), isKey), 10);
}

TEST (SpectrumChartNodes, EqualiserDisplaySnapshot)
{
    ChartRig rig;
    rig.chart.setSize (640, 300);
    rig.chart.setAccentColour (juce::Colour (0xff4fc3f7));
    rig.chart.setLiveCorrectionVisible (true);

    // A synthetic 128-point frame, log-spaced from 20 Hz to 20 kHz: a level falling with t plus a
    // ripple, and a third value that peaks at 3 kHz.
    std::vector<SpectrumPoint> frame (128);
    for (size_t i = 0; i < frame.size(); ++i)
    {
        const auto t = static_cast<float> (i) / 127.0f;
        const auto f = 20.0f * std::pow (1000.0f, t);
        const auto bump = std::exp (-std::pow (std::log2 (f / 3000.0f), 2.0f) * 2.0f);
        frame[i] = { f, 0.8f - 0.4f * t + 0.15f * std::sin (t * 40.0f) * 0.3f, 5.0f * bump };
    }
    rig.chart.setSpectrumPoints (frame.data(), (int) frame.size());

    const auto response = bellCurve (1000.0f, 6.0f, 60.0f);
    const auto ghost = bellCurve (1000.0f, 0.0f, 60.0f);
    rig.chart.setEqResponseCurve (response.data(), 128);
    rig.chart.setEqGhostCurve (0, ghost.data(), 128);

    auto lowCut = cutNode (1, 60.0);
    lowCut.name = "LO CUT";
    lowCut.colour = juce::Colour (0xff8bc34a);
    auto mid = bandNode (1000.0, 6.0f, juce::Colour (0xfff67f2d));
    mid.name = "MID";
    mid.hoverText = "MID  1.00 kHz  +6.0 dB\nWheel: Q";
    auto keyed = bandNode (200.0, -4.0f, juce::Colour (0xffba68c8));
    keyed.name = "LMF";
    keyed.displayType = 2;
    auto highCut = cutNode (2, 20000.0);
    highCut.displayType = 4;
    highCut.name = "HI CUT";
    highCut.colour = juce::Colour (0xff4fc3f7);
    auto hidden = bandNode (5000.0, 10.0f, juce::Colours::red);
    // A kind-5 node that must never appear in the picture.
    hidden.kind = 5;
    rig.chart.setEqNodes ({ lowCut, mid, keyed, highCut, hidden });
    // Hovering the mid band gives it the callout measured below.
    rig.chart.mouseMove (rig.at (rig.chart.nodePosition (1)));

    const auto image = ts::snapshot (rig.chart, 640, 300, "spectrum-chart-equaliser", juce::Colour (0xff0a0d0f));

    // The filled band marker shows its colour at alpha 0.85 over the chart.
    const auto midCentre = rig.chart.nodePosition (1).roundToInt();
    // Sampled 3 px right of and below the centre, and compared to the band colour mixed 85% over
    // chartBackground within a tolerance of 6.
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, midCentre.x + 3, midCentre.y + 3),
                                  chartBackground.interpolatedWith (juce::Colour (0xfff67f2d), 0.85f), 6));
    // The outlined keyed node leaves its centre dark.
    const auto keyedCentre = rig.chart.nodePosition (2).roundToInt();
    // A dark centre shows that the keyed marker is outlined, not filled.
    EXPECT_LT (ts::pixelAt (image, keyedCentre.x, keyedCentre.y).getBrightness(), 0.2f);
    // The response curve passes through the plot at 10 kHz near 0 dB, brightly.
    const auto x10k = juce::roundToInt (rig.chart.xForFrequency (10000.0));
    // At 10 kHz the bell lies log2(10) ≈ 3.32 octaves from 1 kHz, which keeps about exp(-1.5 × 11)
    // ≈ 7e-8 of its 6 dB; the 60 Hz cut acts only below 60 Hz, so the curve sits at about 0 dB
    // there.
    const auto y0 = juce::roundToInt (rig.chart.yForDb (0.0f));
    const auto curveArea = juce::Rectangle<int> (x10k - 1, y0 - 3, 3, 7);
    // At least four bright pixels in a 3 x 7 box around that point.
    EXPECT_GT (ts::countPixels (image, curveArea, [] (juce::Colour c) { return c.getBrightness() > 0.45f; }), 3);
    // The callout of the hovered node sits above it.
    const auto calloutArea = juce::Rectangle<int> (midCentre.x - 20, midCentre.y - 30, 40, 14);
    // Bright text pixels in a 40 x 14 box above the hovered centre.
    EXPECT_GT (ts::countPixels (image, calloutArea, [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 10);
}

TEST (SpectrumChartNodes, NodesOfOtherKindsAreNotDrawn)
{
    ChartRig rig;
    // An empty chart and one with only a kind-5 node must render pixel for pixel the same; ASSERT
    // stops at the first difference.
    const auto empty = ts::renderComponent (rig.chart, 300, 200);
    auto other = bandNode (1000.0, 10.0f, juce::Colours::red);
    other.kind = 5;
    other.name = "X";
    rig.chart.setEqNodes ({ other });
    const auto withNode = ts::renderComponent (rig.chart, 300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ (ts::pixelAt (empty, x, y), ts::pixelAt (withNode, x, y)) << x << ", " << y;
}

TEST (SpectrumChartNodes, SettersRepaintOnlyOnChangeInAWindow)
{
    struct CountingChart : public SpectrumChart
    {
        // Counts every paint call so a setter's repaint request can be seen once the message loop
        // has run.
        int paints = 0;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            SpectrumChart::paint (g);
        }
    };

    CountingChart chart;
    // A real desktop window makes repaint requests turn into paints through the message loop.
    ts::ScopedDesktopWindow window (chart, 300, 200);
    // Runs the loop 120 ms at a time until a round passes with no new paint, for at most 20
    // rounds.
    const auto settle = [&chart]
    {
        for (int i = 0; i < 20; ++i)
        {
            const auto before = chart.paints;
            ts::runMessageLoopFor (120);
            if (chart.paints == before)
                return;
        }
    };
    // Absorbs the paints from first showing before any step is counted.
    settle();

    const auto curve = bellCurve (1000.0f, 6.0f);
    auto other = curve;
    // The second curve differs from the first in one value only.
    other[5] += 0.5f;
    const std::vector<EqNode> nodes { bandNode (1000.0, 3.0f) };
    const auto frame = std::vector<SpectrumPoint> { { 1000.0f, 0.5f, 0.0f } };

    // The steps run in order on one chart, so "unchanged" means equal to the value left by the
    // steps before or the chart's start. The range setter repaints neither when set to 24 nor when
    // set to 12. Markers do not repaint while nothing is hovered, and the spectrum and accent
    // setters repaint even with equal values.
    const struct
    {
        const char* name;
        std::function<void()> step;
        bool repaints;
    } steps[] = {
        { "live correction unchanged", [&] { chart.setLiveCorrectionVisible (true); }, false },
        { "live correction off", [&] { chart.setLiveCorrectionVisible (false); }, true },
        { "grid mode unchanged", [&] { chart.setGridMode (0); }, false },
        { "grid mode 1", [&] { chart.setGridMode (1); }, true },
        { "equaliser range equal to the start", [&] { chart.setEqRangeDb (24.0f); }, false },
        { "equaliser range after the first call", [&] { chart.setEqRangeDb (12.0f); }, false },
        { "nodes", [&] { chart.setEqNodes (nodes); }, true },
        { "same nodes", [&] { chart.setEqNodes (nodes); }, false },
        { "curve", [&] { chart.setEqResponseCurve (curve.data(), 128); }, true },
        { "same curve", [&] { chart.setEqResponseCurve (curve.data(), 128); }, false },
        { "another curve", [&] { chart.setEqResponseCurve (other.data(), 128); }, true },
        { "ghost", [&] { chart.setEqGhostCurve (1, curve.data(), 128); }, true },
        { "same ghost", [&] { chart.setEqGhostCurve (1, curve.data(), 128); }, false },
        { "clear ghost", [&] { chart.clearEqGhostCurve (1); }, true },
        { "clear empty ghost", [&] { chart.clearEqGhostCurve (1); }, false },
        { "invalid ghost while empty", [&] { chart.setEqGhostCurve (0, curve.data(), 12); }, false },
        { "markers while not hovering",
          [&] {
              chart.setFrequencyMarkers ({ { 100.0f, "x" } });
          },
          false },
        { "spectrum, always", [&] { chart.setSpectrumPoints (frame.data(), 1); }, true },
        { "same spectrum, always", [&] { chart.setSpectrumPoints (frame.data(), 1); }, true },
        { "accent, always", [&] { chart.setAccentColour (chart.getAccentColour()); }, true },
        { "end drag without a drag", [&] { chart.endNodeDrag(); }, false },
    };
    for (const auto& s : steps)
    {
        const auto before = chart.paints;
        s.step();
        settle();
        // Only whether a paint happened counts, not how many.
        EXPECT_EQ (chart.paints > before, s.repaints) << s.name;
    }
}

//==============================================================================
namespace
{
// What the chart keeps from one paint to the next must follow every change: a chart changed after
// a first paint looks like one that never painted before the change.
void setUpBusyChart (ChartRig& rig)
{
    // Captions, two cuts around two bands, a matching response curve and 64 spectrum points give
    // most painted layers something to draw.
    rig.chart.setCaptions ("EQ", "STEREO", juce::Colour (0xff4ee06a));
    rig.chart.setEqNodes ({ cutNode (1, 80.0), bandNode (250.0, 6.0f),
                            bandNode (3000.0, -4.0f, juce::Colour (0xff3aa0ff)), cutNode (2, 12000.0) });
    const auto curve = bellCurve (250.0f, 6.0f, 80.0f);
    rig.chart.setEqResponseCurve (curve.data(), (int) curve.size());
    std::vector<SpectrumPoint> points;
    for (int i = 0; i < 64; ++i)
        points.push_back (
            { 20.0f * std::pow (1000.0f, (float) i / 63.0f), 0.3f + 0.2f * std::sin ((float) i * 0.7f), 0.0f });
    rig.chart.setSpectrumPoints (points.data(), (int) points.size());
}

juce::Image renderChart (SpectrumChart& chart, float scale = 1.0f)
{
    // The image size is the chart size times scale, rounded, and the graphics use the same scale,
    // so 1.25 turns 300 x 200 into 375 x 250. The true argument makes paintEntireComponent ignore
    // the chart's own alpha.
    return ts::renderPainting (
        juce::roundToInt ((float) chart.getWidth() * scale), juce::roundToInt ((float) chart.getHeight() * scale),
        [&chart, scale] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            chart.paintEntireComponent (g, true);
        },
        chartBackground);
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    // Sizes are compared first, so images of different sizes count as different without reading
    // past the smaller one.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

struct SpectrumChange
{
    const char* name;
    std::function<void (ChartRig&)> apply;
};
} // namespace

// Each change goes to a chart that has painted once and to one that never painted; both renders
// must match. Fresh rigs for every change keep the changes apart.
TEST (SpectrumChartNodes, EveryChangeAfterAPaintReachesTheScreen)
{
    const auto ghost = bellCurve (1000.0f, -8.0f);
    const SpectrumChange changes[] = {
        { "nodes", [] (ChartRig& r) { r.chart.setEqNodes ({ bandNode (500.0, 9.0f) }); } },
        { "response curve",
          [] (ChartRig& r)
          {
              const auto curve = bellCurve (4000.0f, -10.0f);
              r.chart.setEqResponseCurve (curve.data(), (int) curve.size());
          } },
        { "response faded",
          [] (ChartRig& r)
          {
              const auto curve = bellCurve (250.0f, 6.0f, 80.0f);
              r.chart.setEqResponseCurveEmphasised (curve.data(), (int) curve.size(), false);
          } },
        { "ghost curves",
          [&ghost] (ChartRig& r)
          {
              r.chart.setEqGhostCurve (0, ghost.data(), (int) ghost.size());
              r.chart.setEqGhostCurve (1, ghost.data(), (int) ghost.size());
          } },
        { "accent", [] (ChartRig& r) { r.chart.setAccentColour (juce::Colour (0xffff5451)); } },
        { "captions", [] (ChartRig& r) { r.chart.setCaptions ("EQ", "LEFT", juce::Colour (0xff3aa0ff)); } },
        { "grid mode", [] (ChartRig& r) { r.chart.setGridMode (0); } },
        { "live correction", [] (ChartRig& r) { r.chart.setLiveCorrectionVisible (true); } },
        { "correction range",
          [] (ChartRig& r)
          {
              r.chart.setGridMode (0);
              r.chart.setCorrectionRangeDb (24.0f);
          } },
        { "size", [] (ChartRig& r) { r.chart.setSize (360, 180); } },
        { "layout",
          [] (ChartRig& r)
          {
              auto layout = r.chart.getLayoutMetrics();
              layout.labelColumnWidth = 70;
              layout.showInputMeters = true;
              r.chart.setLayoutMetrics (layout);
          } },
        { "spectrum", [] (ChartRig& r) { r.chart.clearSpectrum(); } },
        { "dragged node",
          [] (ChartRig& r) {
              // Drags node 1 and releases it.
              r.drag (1, { 30.0f, -20.0f });
          } },
        { "node held",
          [] (ChartRig& r)
          {
              // Presses node 2 and moves it without releasing, so the change is a drag still in
              // progress.
              const auto start = r.chart.nodePosition (2);
              r.chart.mouseDown (r.at (start));
              r.chart.mouseDrag (r.at (start + juce::Point<float> (-12.0f, 15.0f)));
          } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        ChartRig painted;
        setUpBusyChart (painted);
        // This first render lets the chart keep whatever it keeps from one paint to the next
        // before the change arrives.
        renderChart (painted.chart);
        change.apply (painted);

        ChartRig fresh;
        setUpBusyChart (fresh);
        change.apply (fresh);
        EXPECT_TRUE (sameImages (renderChart (painted.chart), renderChart (fresh.chart)));
    }

    // Another device scale, and back.
    ChartRig painted, fresh;
    setUpBusyChart (painted);
    setUpBusyChart (fresh);
    renderChart (painted.chart);
    // The painted chart is rendered at scale 1, then 1.25, then 1 again, and each time must match
    // the chart never painted at that scale before.
    EXPECT_TRUE (sameImages (renderChart (painted.chart, 1.25f), renderChart (fresh.chart, 1.25f)));
    EXPECT_TRUE (sameImages (renderChart (painted.chart), renderChart (fresh.chart)));
}

TEST (SpectrumChartNodes, LooksTheSameOnAnyBackdrop)
{
    ChartRig rig, fresh;
    setUpBusyChart (rig);
    setUpBusyChart (fresh);
    const auto light = juce::Colour (0xffc0c8d0);
    // The same chart rendered on a dark and then a light backdrop.
    const auto onDark = ts::renderComponent (rig.chart, 300, 200, chartBackground);
    const auto onLight = ts::renderComponent (rig.chart, 300, 200, light);
    // The pictures differ, so the backdrop shows through parts of the chart.
    EXPECT_FALSE (sameImages (onDark, onLight));
    // The chart already painted on the dark backdrop matches a never-painted one on the light
    // backdrop, so nothing of the earlier backdrop is kept between paints.
    EXPECT_TRUE (sameImages (onLight, ts::renderComponent (fresh.chart, 300, 200, light)));
}
