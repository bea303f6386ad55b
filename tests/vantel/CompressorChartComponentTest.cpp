/*
 * Tests CompressorChartComponent, a transfer-curve chart with a ring buffer of input, output and
 * gain-reduction frames, a draggable threshold handle for each curve, an optional side meter strip
 * and a multiband overlay that splits the chart area into band columns. Some tests drive the
 * public setters and read back the sanitised state. Others render the chart and count pixels by
 * colour in regions taken from chartArea, pointFor and thresholdHandleBounds, so the checks follow
 * the layout rather than fixed coordinates. Mouse input is built with mouseEventAt and passed
 * straight to mouseDown, mouseDrag and mouseUp. The last tests compare a chart painted before a
 * change with one built afresh, and count real repaints in a desktop window.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/charts/CompressorChartComponent.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace quenfold::vantel::controls;
namespace ts = quenfold::testsupport;

namespace
{
using Chart = CompressorChartComponent;

// Non-finite and extreme values, used throughout to check that setters and pushLevels sanitise
// their input.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();

// Fields are threshold min and max, then level min and max, as the first test reads them back. The
// threshold axis here spans -20 to 10 and the level axis -30 to 0.
const Chart::AxisRanges compressorAxes { -20.0f, 10.0f, -30.0f, 0.0f };
// The gate's threshold axis reaches down to -60, with the same level axis.
const Chart::AxisRanges gateAxes { -60.0f, 10.0f, -30.0f, 0.0f };
// Its blue is far more than 60 above its red, so curve pixels drawn in the accent pass isBluish.
const juce::Colour probeAccent { 0xff3aa0ff };
const juce::Colour background { 0xff0d1115 };

// Without the side meter strip the chart area reaches all the way to the label column.
Chart::Layout withoutMeters()
{
    Chart::Layout layout;
    layout.showMeters = false;
    return layout;
}

// A chart set up the way the editor's chart area sets its compressor charts.
void configure (Chart& chart, const Chart::AxisRanges& axes, int width = 520, int height = 260)
{
    // The layout goes first so the size set last lays out without meters.
    chart.setLayoutMetrics (withoutMeters());
    chart.setAxisRanges (axes);
    chart.setAccentColour (probeAccent);
    chart.setSize (width, height);
}

bool isBluish (juce::Colour c)
{
    // Coarse colour classes used to count pixels: the accent curve, red gain reduction and white
    // captions.
    return c.getBlue() > c.getRed() + 60;
}

bool isReddish (juce::Colour c)
{
    return c.getRed() > c.getGreen() + 80;
}

bool isBright (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

juce::Rectangle<int> around (juce::Point<float> p, int radius)
{
    // A square of side 2 * radius + 1 centred on the rounded point; a radius of 1 gives 3 by 3.
    return juce::Rectangle<int> (2 * radius + 1, 2 * radius + 1).withCentre (p.roundToInt());
}

float thresholdAfterSetCurve (const Chart::AxisRanges& axes, float threshold)
{
    // A fresh chart with the given axes, so the threshold is clamped to those axes rather than to
    // the defaults.
    Chart chart;
    chart.setAxisRanges (axes);
    chart.setCurve ({ threshold, 4.0f, 0.0f, true });
    return chart.getCurve().thresholdDb;
}

// A gate/expander transfer function as the editor hands it over: 1:3 below the threshold.
std::function<float (float)> expanderBelow (float thresholdDb)
{
    // Unity at and above the threshold; below it each decibel in gives three out, so -15 in with a
    // threshold of -10 gives -10 + (-5) * 3 = -25.
    return [thresholdDb] (float x) { return x >= thresholdDb ? x : thresholdDb + (x - thresholdDb) * 3.0f; };
}
} // namespace

//==============================================================================
TEST (CompressorChartComponent, StartsEmptyWithItsInitialCurveAndAxes)
{
    Chart chart;
    // The initial curve is a threshold of -18 dB, ratio 4, no makeup, enabled; the initial axes
    // are -60..0 and -30..0.
    EXPECT_FLOAT_EQ (chart.getCurve().thresholdDb, -18.0f);
    EXPECT_FLOAT_EQ (chart.getCurve().ratio, 4.0f);
    EXPECT_FLOAT_EQ (chart.getCurve().makeupDb, 0.0f);
    EXPECT_TRUE (chart.getCurve().enabled);
    EXPECT_FLOAT_EQ (chart.getAxisRanges().thresholdMinDb, -60.0f);
    EXPECT_FLOAT_EQ (chart.getAxisRanges().thresholdMaxDb, 0.0f);
    EXPECT_FLOAT_EQ (chart.getAxisRanges().levelMinDb, -30.0f);
    EXPECT_FLOAT_EQ (chart.getAxisRanges().levelMaxDb, 0.0f);
    EXPECT_FLOAT_EQ (chart.getGainReductionRange(), 30.0f);
    EXPECT_EQ (chart.getDragHandle(), -1);
    EXPECT_FALSE (chart.isHistoryFull());
    EXPECT_EQ (chart.getWriteIndex(), 0);
    // Every history slot starts at the -96 dB floor for levels and at 0 for reduction.
    for (int i = 0; i < Chart::historySize; ++i)
    {
        ASSERT_FLOAT_EQ (chart.getInputHistory()[(size_t) i], -96.0f);
        ASSERT_FLOAT_EQ (chart.getOutputHistory()[(size_t) i], -96.0f);
        ASSERT_FLOAT_EQ (chart.getGainReductionHistory()[(size_t) i], 0.0f);
    }
    bool clicks = false, childClicks = false;
    chart.getInterceptsMouseClicks (clicks, childClicks);
    // Both flags are on, so the chart takes clicks itself and lets its children take them too.
    EXPECT_TRUE (clicks && childClicks);
}

//==============================================================================
TEST (CompressorChartComponent, PushLevelsAveragesTheFiniteChannelsAndClampsTheFrame)
{
    // Each value is the mean of the finite channels and is clamped after averaging: levels to
    // -96..24 and reduction to 0..48. With no finite channel the floor is used (-96, or 0 for
    // reduction). From the cases: -10 and NaN give -10; -12 and -14 give -13; 60 clamps to 48;
    // -200 and -300 clamp to -96; output -96.5 and -95 average to -95.75, which would not happen
    // if each channel were clamped first.
    const struct
    {
        float inA, inB, outA, outB, grA, grB;
        float input, output, reduction;
    } cases[] = {
        { -10, kNaN, -12, -14, 60, kNaN, -10, -13, 48 },  { kNaN, kNaN, kNaN, -kInf, kNaN, kInf, -96, -96, 0 },
        { -10, -20, -11, -21, 3, 5, -15, -16, 4 },        { -200, -300, 40, 30, -5, -1, -96, 24, 0 },
        { kInf, -6, kMax, kMax, kMax, kMax, -6, 24, 48 }, { kNaN, -30, -96.5f, -95, 0.5f, kNaN, -30, -95.75f, 0.5f },
    };
    for (const auto& c : cases)
    {
        Chart chart;
        chart.pushLevels (c.inA, c.inB, c.outA, c.outB, c.grA, c.grB);
        SCOPED_TRACE (testing::Message() << c.inA << "/" << c.inB << " " << c.outA << "/" << c.outB << " " << c.grA
                                         << "/" << c.grB);
        EXPECT_FLOAT_EQ (chart.getCurrentInputDb(), c.input);
        EXPECT_FLOAT_EQ (chart.getCurrentOutputDb(), c.output);
        EXPECT_FLOAT_EQ (chart.getCurrentGainReductionDb(), c.reduction);
        EXPECT_FLOAT_EQ (chart.getInputHistory()[0], c.input);
        EXPECT_FLOAT_EQ (chart.getOutputHistory()[0], c.output);
        EXPECT_FLOAT_EQ (chart.getGainReductionHistory()[0], c.reduction);
        // One push writes slot 0 and moves the write index to 1.
        EXPECT_EQ (chart.getWriteIndex(), 1);
    }
}

TEST (CompressorChartComponent, HistoryRingWrapsAfter240FramesAndClearStartsOver)
{
    Chart chart;
    // historySize - 1 pushes leave the index one slot short of wrapping.
    for (int i = 0; i < Chart::historySize - 1; ++i)
        chart.pushLevels ((float) -i, (float) -i, -50, -50, 1, 1);
    EXPECT_EQ (chart.getWriteIndex(), Chart::historySize - 1);
    EXPECT_FALSE (chart.isHistoryFull());

    // The last slot fills, the index wraps to 0 and the ring now counts as full.
    chart.pushLevels (-239, -239, -50, -50, 1, 1);
    EXPECT_EQ (chart.getWriteIndex(), 0);
    EXPECT_TRUE (chart.isHistoryFull());

    // The next frame overwrites the oldest one.
    chart.pushLevels (-3, -3, -4, -4, 7, 7);
    EXPECT_EQ (chart.getWriteIndex(), 1);
    EXPECT_FLOAT_EQ (chart.getInputHistory()[0], -3.0f);
    // Slot 1 still holds the second frame pushed, whose input was -1.
    EXPECT_FLOAT_EQ (chart.getInputHistory()[1], -1.0f);
    EXPECT_TRUE (chart.isHistoryFull());

    // clearHistory also resets the current values to the floor, not just the ring.
    chart.clearHistory();
    EXPECT_EQ (chart.getWriteIndex(), 0);
    EXPECT_FALSE (chart.isHistoryFull());
    EXPECT_FLOAT_EQ (chart.getCurrentInputDb(), -96.0f);
    EXPECT_FLOAT_EQ (chart.getCurrentOutputDb(), -96.0f);
    EXPECT_FLOAT_EQ (chart.getCurrentGainReductionDb(), 0.0f);
    EXPECT_FLOAT_EQ (chart.getInputHistory()[0], -96.0f);
    EXPECT_FLOAT_EQ (chart.getGainReductionHistory()[0], 0.0f);
}

TEST (CompressorChartComponent, HistoryIsDrawnOldestAtTheLeftOnceTwoFramesArePushed)
{
    // Compared with a chart whose whole history is silent: where the one loud frame shows.
    Chart quiet, chart;
    // Both charts have the same size, axes and disabled unity curve, so their images differ only
    // where the history differs.
    for (auto* c : { &quiet, &chart })
    {
        configure (*c, compressorAxes, 400, 200);
        c->setCurve ({ -5.0f, 1.0f, 0.0f, false });
    }
    // The reference chart is full of silent frames, so any loud frame in chart shows as a
    // difference.
    for (int i = 0; i < Chart::historySize; ++i)
        quiet.pushLevels (-96, -96, -96, -96, 0, 0);
    const auto reference = ts::renderComponent (quiet, 400, 200);

    // -7.5 dB lies a quarter down the level axis, between two grid lines.
    const auto area = chart.chartArea();
    const auto y = juce::roundToInt (chart.pointFor (0.0f, -7.5f, area.toFloat()).y);
    // Three-pixel-wide, seven-pixel-high probes just inside the chart area's left and right edges,
    // centred on the -7.5 dB row.
    const auto leftEdge = juce::Rectangle<int> (area.getX() + 1, y - 3, 3, 7);
    const auto rightEdge = juce::Rectangle<int> (area.getRight() - 4, y - 3, 3, 7);
    // Renders chart again on each call and reports whether any pixel in r is not near the
    // reference, within a tolerance of 6.
    const auto shows = [&] (juce::Rectangle<int> r)
    {
        const auto image = ts::renderComponent (chart, 400, 200);
        for (int py = r.getY(); py < r.getBottom(); ++py)
            for (int px = r.getX(); px < r.getRight(); ++px)
                if (! ts::coloursNear (ts::pixelAt (image, px, py), ts::pixelAt (reference, px, py), 6))
                    return true;
        return false;
    };

    // One frame draws no history; the second one starts it at the left edge.
    chart.pushLevels (-7.5f, -7.5f, -96, -96, 0, 0);
    // One frame is not enough to draw a line, so nothing shows yet.
    EXPECT_FALSE (shows (leftEdge));
    chart.pushLevels (-7.5f, -7.5f, -96, -96, 0, 0);
    EXPECT_TRUE (shows (leftEdge));

    // The four oldest frames are loud once the ring is full.
    chart.pushLevels (-7.5f, -7.5f, -96, -96, 0, 0);
    chart.pushLevels (-7.5f, -7.5f, -96, -96, 0, 0);
    // Frames 4 onwards are silent until the ring is full, which makes the four loud frames the
    // oldest.
    for (int i = 4; i < Chart::historySize; ++i)
        chart.pushLevels (-96, -96, -96, -96, 0, 0);
    ASSERT_TRUE (chart.isHistoryFull());
    EXPECT_TRUE (shows (leftEdge)) << "the oldest frames are at the left edge";
    EXPECT_FALSE (shows (rightEdge));

    // Four more loud frames overwrite the four oldest slots and become the newest.
    for (int i = 0; i < 4; ++i)
        chart.pushLevels (-7.5f, -7.5f, -96, -96, 0, 0);
    EXPECT_FALSE (shows (leftEdge)) << "the oldest frames were overwritten";
    EXPECT_TRUE (shows (rightEdge)) << "the newest frames are at the right edge";
}

//==============================================================================
TEST (CompressorChartComponent, LevelsMapOntoTheAxesAndClampAtTheirEnds)
{
    Chart chart;
    chart.setAxisRanges (compressorAxes);
    // r spans x 10..310 and y 20..170. Input -20..10 maps to x, and output -30..0 maps to y,
    // upwards.
    const juce::Rectangle<float> r { 10.0f, 20.0f, 300.0f, 150.0f };
    const struct
    {
        float input, output, x, y;
    } cases[] = {
        { -20, -30, 10, 170 },
        { 10, 0, 310, 20 },
        { -5, -15, 160, 95 },
        { -40, -50, 10, 170 },
        { 40, 30, 310, 20 },
        { kNaN, kNaN, 10, 170 },
        { kInf, -kInf, 310, 170 },
        // The unity line's ends on these axes: one third of the height up at the left, top right.
        { -20, -20, 10, 120 },
        { 10, 10, 310, 20 },
    };
    for (const auto& c : cases)
    {
        const auto p = chart.pointFor (c.input, c.output, r);
        EXPECT_NEAR (p.x, c.x, 1.0e-3f) << c.input << " -> " << c.output;
        EXPECT_NEAR (p.y, c.y, 1.0e-3f) << c.input << " -> " << c.output;
    }
}

TEST (CompressorChartComponent, GeometryOfStripChartAreaAndLabelColumn)
{
    Chart chart;
    chart.setSize (400, 200);
    // With the side strip: 72 wide, one pixel from the right, 25 from the top.
    EXPECT_EQ (chart.sideMeterBounds(), juce::Rectangle<int> (327, 25, 72, 175));
    // At width 400 the 72-wide strip ends one pixel short of the right edge, at 400 - 1 - 72 =
    // 327. The 54-wide label column sits just left of it (273..327), and the chart area takes the
    // rest.
    EXPECT_EQ (chart.chartArea(), juce::Rectangle<int> (0, 0, 273, 200));
    EXPECT_EQ (chart.labelColumnBounds(), juce::Rectangle<int> (273, 0, 54, 200));

    chart.setLayoutMetrics (withoutMeters());
    EXPECT_TRUE (chart.sideMeterBounds().isEmpty());
    // Without meters the label column moves to the right edge, at 400 - 54 = 346.
    EXPECT_EQ (chart.chartArea(), juce::Rectangle<int> (0, 0, 346, 200));
    EXPECT_EQ (chart.labelColumnBounds(), juce::Rectangle<int> (346, 0, 54, 200));

    chart.setSize (40, 30);
    // At width 40 the label column alone is wider than the chart, and the area's width stops at 0
    // instead of going negative.
    EXPECT_EQ (chart.chartArea().getWidth(), 0);

    chart.setSize (0, 0);
    EXPECT_TRUE (chart.chartArea().isEmpty());
    EXPECT_TRUE (chart.labelColumnBounds().isEmpty());
    // With no area there is nothing to drag, so there are no handles.
    EXPECT_TRUE (chart.thresholdHandleBounds().empty());
}

TEST (CompressorChartComponent, LayoutMetricsAreSanitised)
{
    Chart chart;
    Chart::Layout layout;
    layout.labelColumnWidth = -4;
    layout.meterTop = -1;
    layout.meterBarWidth = -3;
    layout.meterGroupGap = 9;
    // Negative widths and offsets clamp to 0, except the bar width, whose minimum is 1; in-range
    // values such as a gap of 9 or a width of 2 pass unchanged.
    chart.setLayoutMetrics (layout);
    EXPECT_EQ (chart.getLayout().labelColumnWidth, 0);
    EXPECT_EQ (chart.getLayout().meterTop, 0);
    EXPECT_EQ (chart.getLayout().meterBarWidth, 1);
    EXPECT_EQ (chart.getLayout().meterGroupGap, 9);

    layout.meterBarWidth = 2;
    chart.setLayoutMetrics (layout);
    EXPECT_EQ (chart.getLayout().meterBarWidth, 2);
}

//==============================================================================
TEST (CompressorChartComponent, SetCurveSanitisesItsNumbers)
{
    // Ratio clamps to 1..500. A non-finite threshold, ratio or makeup falls back to -18, 4 or 0.
    // The threshold clamps to the threshold axis (by default -60..0) and makeup to -40..40. The
    // enabled flag passes through.
    const struct
    {
        Chart::Curve in;
        Chart::Curve expected;
    } cases[] = {
        { { -18, 0.5f, 0, true }, { -18, 1, 0, true } },     { { -18, 1000, 0, false }, { -18, 500, 0, false } },
        { { kNaN, kInf, kNaN, true }, { -18, 4, 0, true } }, { { -90, 4, 55, true }, { -60, 4, 40, true } },
        { { 5, 2, -41, true }, { 0, 2, -40, true } },
    };
    for (const auto& c : cases)
    {
        Chart chart;
        chart.setCurve (c.in);
        EXPECT_FLOAT_EQ (chart.getCurve().thresholdDb, c.expected.thresholdDb);
        EXPECT_FLOAT_EQ (chart.getCurve().ratio, c.expected.ratio);
        EXPECT_FLOAT_EQ (chart.getCurve().makeupDb, c.expected.makeupDb);
        EXPECT_EQ (chart.getCurve().enabled, c.expected.enabled);
    }

    // A threshold of 5 lies inside the compressor axes' -20..10 and is kept; with AxisRanges{}
    // passed, the test expects it clamped to 0.
    EXPECT_FLOAT_EQ (thresholdAfterSetCurve (compressorAxes, 5.0f), 5.0f);
    EXPECT_FLOAT_EQ (thresholdAfterSetCurve ({}, 5.0f), 0.0f);
}

TEST (CompressorChartComponent, AxisRangesRejectInvalidSpansAndPullTheThresholdIn)
{
    Chart chart;
    chart.setCurve ({ -30.0f, 4.0f, 0.0f, true });
    // Narrower axes pull the existing threshold of -30 up to the new minimum, -20.
    chart.setAxisRanges (compressorAxes);
    EXPECT_FLOAT_EQ (chart.getCurve().thresholdDb, -20.0f);

    // Each entry is refused: a NaN or infinite bound, an empty or reversed threshold span, or an
    // empty or reversed level span. After every one the ranges set before are unchanged.
    const Chart::AxisRanges invalid[] = {
        { kNaN, 10, -30, 0 }, { -20, kInf, -30, 0 }, { 10, 10, -30, 0 },
        { 20, 10, -30, 0 },   { -20, 10, 0, 0 },     { -20, 10, 5, 0 },
    };
    for (const auto& ranges : invalid)
    {
        chart.setAxisRanges (ranges);
        EXPECT_FLOAT_EQ (chart.getAxisRanges().thresholdMinDb, -20.0f);
        EXPECT_FLOAT_EQ (chart.getAxisRanges().thresholdMaxDb, 10.0f);
        EXPECT_FLOAT_EQ (chart.getAxisRanges().levelMinDb, -30.0f);
        EXPECT_FLOAT_EQ (chart.getAxisRanges().levelMaxDb, 0.0f);
    }
}

TEST (CompressorChartComponent, RatioCurveHasAHardKneeAndMakeupAlwaysApplies)
{
    Chart chart;
    // Below the threshold the output equals the input. Above it the output is threshold + (input -
    // threshold) / ratio, and makeup is added after. With -18 and 4: -10 gives -18 + 8 / 4 = -16,
    // and 0 gives -18 + 18 / 4 = -13.5, or -10.5 with makeup 3. A disabled curve is input plus
    // makeup (0 + 3). Curves are sanitised as in setCurve: ratio 0.2 becomes 1, a NaN threshold
    // -18 (so -10 at ratio 2 gives -14), and with NaN makeup taken as 0, 32 in gives -18 + 50 /
    // 500 = -17.9.
    const struct
    {
        Chart::Curve curve;
        float input, output;
    } cases[] = {
        { { -18, 4, 0, true }, -30, -30 },        { { -18, 4, 0, true }, -18, -18 },
        { { -18, 4, 0, true }, -10, -16 },        { { -18, 4, 0, true }, 0, -13.5f },
        { { -18, 4, 3, true }, 0, -10.5f },       { { -18, 4, 3, false }, 0, 3 },
        { { -18, 0.2f, 0, true }, -6, -6 },       { { kNaN, 2, 0, true }, -10, -14 },
        { { -18, 500, kNaN, true }, 32, -17.9f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (chart.outputLevelFor (c.input, c.curve), c.output, 1.0e-4f)
            << c.curve.thresholdDb << " " << c.curve.ratio << " " << c.curve.makeupDb << " in " << c.input;
}

TEST (CompressorChartComponent, CurveFunctionReplacesTheRatioCurveWhenSet)
{
    Chart chart;
    configure (chart, gateAxes);
    // Ratio 1 makes the built-in curve the unity line, so it and the expander differ only below
    // -10.
    chart.setCurve ({ -10.0f, 1.0f, 0.0f, true });
    const auto area = chart.chartArea().toFloat();
    const auto expander = expanderBelow (-10.0f);

    // Where the expander's curve and the unity ratio curve part: -15 dB in goes out at -25 dB.
    const auto onExpander = chart.pointFor (-15.0f, expander (-15.0f), area);
    const auto onRatio = chart.pointFor (-15.0f, chart.outputLevelFor (-15.0f, chart.getCurve()), area);
    // Renders the chart afresh and counts accent-coloured pixels in the 3 by 3 square around p.
    const auto curveAt = [&chart] (juce::Point<float> p)
    { return ts::countPixels (ts::renderComponent (chart, 520, 260), around (p, 1), isBluish); };

    // Before a function is set, only the ratio curve is drawn.
    EXPECT_EQ (curveAt (onExpander), 0);
    EXPECT_GT (curveAt (onRatio), 0);

    chart.setCurveFunction (expander);
    EXPECT_GT (curveAt (onExpander), 0);
    EXPECT_EQ (curveAt (onRatio), 0);

    // The handle sits on the function's output at the threshold.
    chart.setCurveFunction ([] (float x) { return x - 12.0f; });
    // The function x - 12 is set; its output at the -10 threshold is -22, and the handle moves
    // there.
    const auto handle = chart.thresholdHandleBounds();
    ASSERT_EQ (handle.size(), 1u);
    EXPECT_TRUE (handle[0].contains (chart.pointFor (-10.0f, -22.0f, area).roundToInt()));

    // An empty function switches back to the ratio curve.
    chart.setCurveFunction ({});
    EXPECT_FALSE (chart.hasCurveFunction());
    EXPECT_GT (curveAt (onRatio), 0);
}

//==============================================================================
TEST (CompressorChartComponent, DraggingTheKneeHandleReportsClampedThresholds)
{
    Chart chart;
    configure (chart, compressorAxes, 400, 200);
    const auto area = chart.chartArea().toFloat();
    std::vector<juce::String> calls;
    chart.onThresholdDragStarted = [&calls] (int i) { calls.push_back ("start " + juce::String (i)); };
    chart.onThresholdDragged = [&calls] (int i, float db)
    { calls.push_back ("drag " + juce::String (i) + " " + juce::String (db, 2)); };
    chart.onThresholdDragEnded = [&calls] (int i) { calls.push_back ("end " + juce::String (i)); };

    // The default curve's knee: -18 in, -18 out.
    const auto knee = chart.pointFor (-18.0f, -18.0f, area);
    const auto handles = chart.thresholdHandleBounds();
    ASSERT_EQ (handles.size(), 1u);
    EXPECT_TRUE (handles[0].contains (knee.roundToInt()));

    // A press outside the handle does nothing, nor do drags and releases after it.
    chart.mouseDown (ts::mouseEventAt (chart, { area.getX() + 5.0f, area.getBottom() - 5.0f }));
    // The press at the bottom-left corner is far from the knee, so this drag and the release after
    // it report nothing.
    chart.mouseDrag (ts::mouseEventAt (chart, { area.getCentreX(), 50.0f }));
    chart.mouseUp (ts::mouseEventAt (chart, { area.getCentreX(), 50.0f }));
    EXPECT_TRUE (calls.empty());

    // x is a fraction of the chart area's width; the y coordinate plays no part in the threshold.
    const auto atFraction = [&] (float fraction, float y) {
        return ts::mouseEventAt (chart, { area.getX() + area.getWidth() * fraction, y });
    };
    chart.mouseDown (ts::mouseEventAt (chart, knee));
    EXPECT_EQ (chart.getDragHandle(), 0);
    // Half the width of the -20..10 axis is -5. Only the horizontal position sets the threshold,
    // so a purely vertical move reports -5 again.
    chart.mouseDrag (atFraction (0.5f, 40.0f));
    chart.mouseDrag (atFraction (0.5f, 140.0f)); // only vertical: the same threshold again
    EXPECT_FLOAT_EQ (chart.getCurve().thresholdDb, -5.0f);
    // Fractions 1.4 and -0.3 lie outside the area, and the threshold clamps to 10 and -20.
    chart.mouseDrag (atFraction (1.4f, 10.0f));
    chart.mouseDrag (atFraction (-0.3f, 10.0f));
    chart.mouseUp (atFraction (-0.3f, 10.0f));
    EXPECT_EQ (chart.getDragHandle(), -1);
    EXPECT_FLOAT_EQ (chart.getCurve().thresholdDb, -20.0f);

    // Every drag is reported, even one that repeats the previous value; start and end carry handle
    // index 0.
    EXPECT_EQ (calls, (std::vector<juce::String> { "start 0", "drag 0 -5.00", "drag 0 -5.00", "drag 0 10.00",
                                                   "drag 0 -20.00", "end 0" }));
}

TEST (CompressorChartComponent, APressOnTheKneeCaptionStartsADragButNotWhileDisabled)
{
    Chart chart;
    configure (chart, compressorAxes, 400, 200);
    const auto area = chart.chartArea().toFloat();
    int starts = 0;
    chart.onThresholdDragStarted = [&starts] (int) { ++starts; };

    // The caption lies up and to the left of the knee (the knee is right of the centre).
    chart.setCurve ({ 4.0f, 4.0f, 0.0f, true });
    const auto knee = chart.pointFor (4.0f, 4.0f, area);
    // Output 4 is above the 0 dB top of the level axis, so the knee sits on the area's top edge,
    // and the caption point comes out 30 left of it and 14 down, about 33 away.
    const auto caption = juce::Point<float> (knee.x - 30.0f, juce::jmax (area.getY() + 14.0f, knee.y - 14.0f));
    ASSERT_GT (knee.getDistanceFrom (caption), 20.0f);

    // A disabled chart ignores the press on the caption.
    chart.setEnabled (false);
    chart.mouseDown (ts::mouseEventAt (chart, caption));
    EXPECT_EQ (starts, 0);
    EXPECT_EQ (chart.getDragHandle(), -1);

    chart.setEnabled (true);
    chart.mouseDown (ts::mouseEventAt (chart, caption));
    EXPECT_EQ (starts, 1);
    EXPECT_EQ (chart.getDragHandle(), 0);
}

TEST (CompressorChartComponent, DestroyingTheChartDuringADragCallsNothing)
{
    auto chart = std::make_unique<Chart>();
    configure (*chart, compressorAxes, 400, 200);
    int ends = 0;
    chart->onThresholdDragEnded = [&ends] (int) { ++ends; };
    const auto knee = chart->pointFor (-18.0f, -18.0f, chart->chartArea().toFloat());
    chart->mouseDown (ts::mouseEventAt (*chart, knee));
    ASSERT_EQ (chart->getDragHandle(), 0);
    // Deleting the chart in the middle of a drag does not call onThresholdDragEnded.
    chart.reset();
    EXPECT_EQ (ends, 0);
}

//==============================================================================
TEST (CompressorChartComponent, GainReductionRangeAcceptsOnlyUpTo48)
{
    const struct
    {
        float value, stored;
    } cases[] = {
        { 60, 30 }, { 48, 48 }, { 20, 20 }, { 0, 30 }, { -5, 30 }, { kNaN, 30 }, { kInf, 30 }, { 0.5f, 0.5f }
    };
    for (const auto& c : cases)
    {
        Chart chart;
        chart.setGainReductionRange (c.value);
        EXPECT_FLOAT_EQ (chart.getGainReductionRange(), c.stored) << c.value;
    }
}

TEST (CompressorChartComponent, ZeroSizeDrawsNothingAndIgnoresTheMouse)
{
    Chart chart;
    chart.setSize (0, 0);
    // Two pushes would draw history at any real size.
    chart.pushLevels (-6, -6, -8, -8, 4, 4);
    chart.pushLevels (-6, -6, -8, -8, 4, 4);
    int calls = 0;
    chart.onThresholdDragStarted = [&calls] (int) { ++calls; };
    chart.onThresholdDragged = [&calls] (int, float) { ++calls; };

    // paint is called straight into an 8 by 8 image; at zero size it draws nothing.
    const auto image = ts::renderPainting (8, 8, [&chart] (juce::Graphics& g) { chart.paint (g); });
    EXPECT_TRUE (ts::areaIsUniform (image, image.getBounds(), juce::Colours::transparentBlack));

    // With no area there is no handle, so neither the press nor the drag fires a callback.
    chart.mouseDown (ts::mouseEventAt (chart, { 0.0f, 0.0f }));
    chart.mouseDrag (ts::mouseEventAt (chart, { 3.0f, 0.0f }));
    EXPECT_EQ (calls, 0);

    // Sizes too small for a chart area still paint the frame without failing.
    for (const auto size : { juce::Point<int> (1, 1), juce::Point<int> (20, 12), juce::Point<int> (60, 9) })
        ts::renderComponent (chart, size.x, size.y);
}

//==============================================================================
namespace
{
// A lane's compressor fed with a drum-like level: fast attack, slow release, so the operating point
// leaves the static curve while the gain reduction recovers.
void feedCompressor (Chart& chart, const Chart::Curve& curve, int frames)
{
    // The reduction jumps up to a higher target at once and otherwise moves 12% of the way towards
    // it each frame, so from 10 towards 0 it goes to 8.8. While it recovers, the output (input
    // minus reduction plus makeup) lies below the static curve.
    float reduction = 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        // phase runs from 0 towards 1 over 24 frames, so the input starts each cycle at -28 + 26 =
        // -2 and decays towards -28, with a 1.5 dB ripple on top.
        const auto phase = std::fmod ((float) i, 24.0f) / 24.0f;
        const auto input = -28.0f + 26.0f * std::exp (-5.0f * phase) + 1.5f * std::sin ((float) i * 0.7f);
        // The target is what the static curve, without makeup, takes off the input.
        const auto target = input - chart.outputLevelFor (input, { curve.thresholdDb, curve.ratio, 0.0f, true });
        reduction = target > reduction ? target : reduction + (target - reduction) * 0.12f;
        const auto output = input - reduction + curve.makeupDb;
        // The second channels are 0.8 dB lower and reduce by 90%, so what the chart shows is an
        // average of two different channels.
        chart.pushLevels (input, input - 0.8f, output, output - 0.8f, reduction, reduction * 0.9f);
    }
}

// The expander's transfer: 1 dB down per dB below the opening point, down to the range.
float expanderOutput (float x, float thresholdDb, float rangeDb)
{
    // With a threshold of -40 and a range of 19.7 the opening is at -38.51, so -48 in gives -48 +
    // max(-19.7, -9.49) = -57.49; further down the drop stops at 19.7 dB.
    const auto opening = thresholdDb + 1.49f;
    return x >= opening ? x : x + juce::jmax (-rangeDb, x - opening);
}

void feedExpander (Chart& chart, float thresholdDb, float rangeDb, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        const auto phase = std::fmod ((float) i, 40.0f) / 40.0f;
        // Each 40-frame cycle starts at -52 + 44 = -8 and decays to about -51.
        const auto input = -52.0f + 44.0f * std::exp (-4.0f * phase);
        const auto output = expanderOutput (input, thresholdDb, rangeDb);
        // The reduction is exactly input minus output, the same on both channels.
        chart.pushLevels (input, input, output, output, input - output, input - output);
    }
}
} // namespace

TEST (CompressorChartComponent, SnapshotsOfACompressorAndAGateChart)
{
    // With makeup 2 the knee lies at -14 in and -12 out.
    const Chart::Curve compCurve { -14.0f, 4.0f, 2.0f, true };
    Chart comp;
    configure (comp, compressorAxes);
    comp.setCaptions ({}, "COMP A", probeAccent);
    comp.setCurve (compCurve);
    feedCompressor (comp, compCurve, 290);
    // ts::snapshot renders the chart at 520 by 260 on the dark background and returns the image.
    const auto compImage = ts::snapshot (comp, 520, 260, "compressor-chart", background);
    const auto area = comp.chartArea();

    // Gain reduction hangs from the top in red; none reaches the bottom strip.
    const auto topStrip = area.withHeight (area.getHeight() / 6);
    // The top and bottom sixths of the chart area; reduction drawn from the top must stay out of
    // the bottom one.
    const auto bottomStrip = area.withTrimmedTop (area.getHeight() * 5 / 6);
    EXPECT_GT (ts::countPixels (compImage, topStrip, isReddish), 200);
    EXPECT_EQ (ts::countPixels (compImage, bottomStrip, isReddish), 0);

    // The curve in the accent at its knee, the KNEE caption in white beside it.
    const auto knee = comp.pointFor (-14.0f, -12.0f, area.toFloat());
    // The knee in accent colour, and the caption's white pixels inside the handle's bounds.
    EXPECT_GT (ts::countPixels (compImage, around (knee, 5), isBluish), 10);
    const auto handles = comp.thresholdHandleBounds();
    ASSERT_EQ (handles.size(), 1u);
    EXPECT_GT (ts::countPixels (compImage, handles[0], isBright), 10);

    // The operating point: a dark disc inside an accent ring.
    const auto operating = comp.pointFor (comp.getCurrentInputDb(), comp.getCurrentOutputDb(), area.toFloat());
    // The operating point is drawn at the chart's current input and output: an accent ring around
    // a centre pixel with brightness below 0.12.
    EXPECT_GT (ts::countPixels (compImage, around (operating, 5), isBluish), 6);
    EXPECT_LT (ts::pixelAt (compImage, operating.roundToInt().x, operating.roundToInt().y).getBrightness(), 0.12f);

    // Level labels 0 at the top to -30 at the bottom, in white in the label column.
    const auto isLabelText = [] (juce::Colour c)
    { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150; };
    // The top 20 rows and the rows from 230 down in the label column both hold light label text.
    EXPECT_GT (ts::countPixels (compImage, comp.labelColumnBounds().withHeight (20), isLabelText), 3);
    EXPECT_GT (ts::countPixels (compImage, comp.labelColumnBounds().withTrimmedTop (230), isLabelText), 3);

    Chart gate;
    configure (gate, gateAxes);
    // Range 20 instead of 30, reduction rising from the bottom (orientation 1), in amber.
    gate.setGainReductionRange (20.0f);
    gate.setCaptions ({}, "GATE A", probeAccent);
    gate.setCurve ({ -40.0f, 1.0f, 0.0f, true });
    // Ratio 1 makes the ratio curve the unity line, so below the opening only the function bends
    // away from it.
    gate.setCurveFunction ([] (float x) { return expanderOutput (x, -40.0f, 19.7f); });
    gate.setGainReductionOrientation (1);
    gate.setGainReductionColour (juce::Colour (0xffffb84d));
    feedExpander (gate, -40.0f, 19.7f, 163);
    const auto gateImage = ts::snapshot (gate, 520, 260, "gate-chart", background);

    // Expander reduction rises from the bottom in amber.
    const auto isAmber = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 90 && c.getBlue() < 90; };
    // Amber fills the bottom strip; the left half of the top strip has none.
    EXPECT_GT (ts::countPixels (gateImage, bottomStrip, isAmber), 200);
    EXPECT_EQ (ts::countPixels (gateImage, topStrip.withTrimmedRight (area.getWidth() / 2), isAmber), 0);
    // Below the opening point the curve follows the function, not the unity ratio curve.
    const auto onFunction = gate.pointFor (-48.0f, expanderOutput (-48.0f, -40.0f, 19.7f), area.toFloat());
    // -48 in lies on the function at -57.49, well below the unity line.
    EXPECT_GT (ts::countPixels (gateImage, around (onFunction, 1), isBluish), 0);
}

TEST (CompressorChartComponent, ADisabledCurveDrawsNoGainReductionAndAPaleKnee)
{
    const Chart::Curve curve { -14.0f, 4.0f, 0.0f, true };
    Chart chart;
    configure (chart, compressorAxes);
    // The history is fed while the curve is enabled, then the curve is switched off.
    feedCompressor (chart, curve, 240);
    chart.setCurve ({ -14.0f, 4.0f, 0.0f, false });
    const auto image = ts::snapshot (chart, 520, 260, "compressor-chart-disabled", background);

    // A disabled curve draws no reduction anywhere in the area, even with reduction in its
    // history.
    EXPECT_EQ (ts::countPixels (image, chart.chartArea(), isReddish), 0);
    const auto handles = chart.thresholdHandleBounds();
    ASSERT_EQ (handles.size(), 1u);
    // The caption is not drawn in white.
    EXPECT_EQ (ts::countPixels (image, handles[0], isBright), 0);
    // The thin pale curve: no pixel of it reaches the accent's full strength (only the operating
    // point's ring does).
    const auto fullAccent = [] (juce::Colour c) { return ts::coloursNear (c, probeAccent, 40); };
    const auto operating =
        around (chart.pointFor (chart.getCurrentInputDb(), chart.getCurrentOutputDb(), chart.chartArea().toFloat()), 6);
    // Every full-accent pixel in the area lies inside the 13 by 13 square around the operating
    // point, while fainter accent pixels still draw the curve.
    EXPECT_EQ (ts::countPixels (image, chart.chartArea(), fullAccent), ts::countPixels (image, operating, fullAccent));
    EXPECT_GT (ts::countPixels (image, chart.chartArea(), isBluish), 20);
}

//==============================================================================
namespace
{
// Counts paint calls and collects the union of their clip rectangles, so a full repaint can be
// told from a partial one.
struct PaintRecordingChart : public Chart
{
    int paints = 0;
    juce::Rectangle<int> painted;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        // The first clip starts the union; an empty painted means no paint since the last reset.
        painted = painted.isEmpty() ? g.getClipBounds() : painted.getUnion (g.getClipBounds());
        Chart::paint (g);
    }
};

// Lets the message loop run until no paint has come for a while.
void settle (PaintRecordingChart& chart)
{
    // Runs the message loop in slices of runMessageLoopFor (120), stopping at the first slice
    // without a paint, or after 20 slices.
    for (int i = 0; i < 20; ++i)
    {
        const auto before = chart.paints;
        ts::runMessageLoopFor (120);
        if (chart.paints == before)
            return;
    }
}
} // namespace

TEST (CompressorChartComponent, SettersRepaintOnlyOnAChangeInAWindow)
{
    // nothing: no paint at all. wholeChart: the painted union equals the local bounds.
    // chartAreaOnly: at least one paint, all of it inside the chart area.
    enum Expect
    {
        nothing,
        wholeChart,
        chartAreaOnly
    };
    const struct
    {
        const char* what;
        std::function<void (Chart&)> set;
        Expect expect;
    } steps[] = {
        { "curve",
          [] (Chart& c) {
              // The steps run in order on one chart, and each expectation depends on the state the
              // steps before it left; for instance, "same curve" compares against the curve set
              // just before.
              c.setCurve ({ -12, 3, 1, true });
          },
          wholeChart },
        { "same curve",
          [] (Chart& c) {
              c.setCurve ({ -12, 3, 1, true });
          },
          nothing },
        { "curve within 1e-4",
          [] (Chart& c) {
              // Differences below 1e-4 count as no change.
              c.setCurve ({ -12.00005f, 3.00005f, 1.00005f, true });
          },
          nothing },
        { "curve that sanitises to the same",
          [] (Chart& c) {
              // Ratio 0.5 sanitises to 1, which differs from the 3 set before, so it repaints; 0.2
              // then also sanitises to 1 and matches.
              c.setCurve ({ -12, 0.5f, 1, true });
          },
          wholeChart },
        { "same sanitised curve",
          [] (Chart& c) {
              c.setCurve ({ -12, 0.2f, 1, true });
          },
          nothing },
        { "curve disabled",
          [] (Chart& c) {
              c.setCurve ({ -12, 1, 1, false });
          },
          wholeChart },
        { "axes", [] (Chart& c) { c.setAxisRanges (compressorAxes); }, wholeChart },
        { "axes within 1e-4",
          [] (Chart& c) {
              c.setAxisRanges ({ -20.00005f, 10, -30, 0.00005f });
          },
          nothing },
        { "invalid axes",
          [] (Chart& c) {
              // Reversed threshold bounds are refused, the state is unchanged, and nothing
              // repaints.
              c.setAxisRanges ({ 5, -5, -30, 0 });
          },
          nothing },
        { "accent", [] (Chart& c) { c.setAccentColour (probeAccent); }, wholeChart },
        { "same accent", [] (Chart& c) { c.setAccentColour (probeAccent); }, nothing },
        { "captions", [] (Chart& c) { c.setCaptions ({}, "COMP A", probeAccent); }, wholeChart },
        { "same captions", [] (Chart& c) { c.setCaptions ({}, "COMP A", probeAccent); }, nothing },
        { "caption colour", [] (Chart& c) { c.setCaptions ({}, "COMP A", juce::Colours::red); }, wholeChart },
        { "clear captions", [] (Chart& c) { c.clearCaptions(); }, wholeChart },
        { "clear captions again", [] (Chart& c) { c.clearCaptions(); }, nothing },
        { "orientation", [] (Chart& c) { c.setGainReductionOrientation (0); }, nothing },
        { "new orientation", [] (Chart& c) { c.setGainReductionOrientation (1); }, chartAreaOnly },
        { "reduction colour", [] (Chart& c) { c.setGainReductionColour (juce::Colour (0xffff5451)); }, nothing },
        { "new reduction colour", [] (Chart& c) { c.setGainReductionColour (juce::Colour (0xffffb84d)); },
          chartAreaOnly },
        { "reduction range", [] (Chart& c) { c.setGainReductionRange (30); }, nothing },
        { "too large a range", [] (Chart& c) { c.setGainReductionRange (60); }, nothing },
        { "new range", [] (Chart& c) { c.setGainReductionRange (20); }, chartAreaOnly },
        { "overlay already hidden", [] (Chart& c) { c.setMultibandOverlayVisible (false); }, nothing },
        { "no band curves to clear", [] (Chart& c) { c.clearBandCurves(); }, nothing },
        { "curve function", [] (Chart& c) { c.setCurveFunction ([] (float x) { return x; }); }, wholeChart },
        { "levels", [] (Chart& c) { c.pushLevels (-10, -10, -12, -12, 2, 2); }, wholeChart },
        { "side meters", [] (Chart& c) { c.setSideMeterLevels (-6, -6, 3, 3); }, wholeChart },
        { "side meters within 1e-4", [] (Chart& c) { c.setSideMeterLevels (-6.003f, -6, 3.002f, 3); }, nothing },
        { "side meters clamped alike", [] (Chart& c) { c.setSideMeterLevels (-60, 20, 30, 0); }, wholeChart },
        { "side meters clamped alike again", [] (Chart& c) { c.setSideMeterLevels (-70, 30, 40, -2); }, nothing },
    };

    // The window system now and then paints a whole window of its own accord, which no setter can
    // be told apart from: the steps run afresh up to five times, and a setter's own fault fails
    // every run alike.
    const auto runSteps = [&steps]
    {
        // Each run uses a fresh chart shown in a real desktop window, so repaints go through the
        // message loop.
        PaintRecordingChart chart;
        chart.setLayoutMetrics (withoutMeters());
        ts::ScopedDesktopWindow window (chart, 400, 200);
        // Waits out the paints from showing the window, so only the steps' paints are counted.
        settle (chart);

        std::vector<std::string> failures;
        for (const auto& step : steps)
        {
            chart.paints = 0;
            chart.painted = {};
            step.set (chart);
            settle (chart);
            const auto painted =
                " (" + std::to_string (chart.paints) + " paints, " + chart.painted.toString().toStdString() + ")";
            switch (step.expect)
            {
                case nothing:
                    if (chart.paints != 0)
                        failures.push_back (std::string (step.what) + ": painted" + painted);
                    break;
                case wholeChart:
                    // The union must be exactly the local bounds, so a larger or a partial region
                    // fails.
                    if (chart.paints == 0 || chart.painted != chart.getLocalBounds())
                        failures.push_back (std::string (step.what) + ": not the whole chart" + painted);
                    break;
                case chartAreaOnly:
                    if (chart.paints == 0 || ! chart.chartArea().contains (chart.painted))
                        failures.push_back (std::string (step.what) + ": not the chart area alone" + painted);
                    break;
            }
        }
        return failures;
    };

    std::vector<std::string> failures;
    // Stops at the first clean run; otherwise only the last run's failures are reported.
    for (int run = 0; run < 5; ++run)
        if ((failures = runSteps()).empty())
            break;
    for (const auto& failure : failures)
        ADD_FAILURE() << failure;
}

//==============================================================================
TEST (CompressorChartComponent, OwnsAHiddenOverlayOverTheChartArea)
{
    Chart chart;
    chart.setLayoutMetrics (withoutMeters());
    chart.setSize (400, 200);
    auto& overlay = chart.getMultibandOverlay();
    EXPECT_EQ (overlay.getParentComponent(), &chart);
    EXPECT_FALSE (overlay.isVisible());
    // The overlay covers the chart area plus 9 pixels above and below it.
    EXPECT_EQ (overlay.getBounds(), chart.chartArea().expanded (0, 9));
    // The crossovers start at 20 Hz and 20 kHz, the ends of the band axis.
    EXPECT_FLOAT_EQ (overlay.getLowCrossoverHz(), 20.0f);
    EXPECT_FLOAT_EQ (overlay.getHighCrossoverHz(), 20000.0f);

    chart.setMultibandOverlayVisible (true);
    EXPECT_TRUE (overlay.isVisible());
    chart.setMultibandOverlayVisible (false);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (CompressorChartComponent, BandCurvesGetAHandlePerWideEnoughVisibleBand)
{
    Chart chart;
    configure (chart, compressorAxes, 400, 200);
    const auto area = chart.chartArea().toFloat();

    Chart::BandCurves bands;
    bands[0].curve = { -10.0f, 2.0f, 0.0f, true };
    // Band 1's NaN ratio becomes 4, and its -40 threshold clamps to -20 on the compressor axes;
    // band 1 is not visible.
    bands[1].curve = { -40.0f, kNaN, 0.0f, true };
    bands[2].curve = { 0.0f, 8.0f, 0.0f, true };
    bands[0].visible = true;
    bands[2].visible = true;
    chart.setBandCurves (bands);
    // setBandCurves alone marks multiband as active, even before the overlay is shown.
    EXPECT_TRUE (chart.isMultibandActive());
    EXPECT_FLOAT_EQ (chart.getBandCurves()[1].curve.thresholdDb, -20.0f);
    EXPECT_FLOAT_EQ (chart.getBandCurves()[1].curve.ratio, 4.0f);

    // Without the overlay shown the chart stays in single mode: one handle, on the main curve.
    EXPECT_EQ (chart.thresholdHandleBounds().size(), 1u);

    // At their start values (20 Hz and 20 kHz) the crossovers leave the outer bands no room.
    chart.setMultibandOverlayVisible (true);
    // With the crossovers at their ends, the outer bands get no column, and no handle is given.
    EXPECT_TRUE (chart.thresholdHandleBounds().empty());

    // Crossovers a decade from each end split the area in thirds; bands 0 and 2 get handles 0 and 1.
    chart.getMultibandOverlay().setCrossovers (200.0f, 2000.0f);
    // The columns are whole thirds inset by one pixel on each side, and each band's curve maps
    // into its own column.
    const auto third = area.getWidth() / 3.0f;
    const auto handles = chart.thresholdHandleBounds();
    ASSERT_EQ (handles.size(), 2u);
    const juce::Rectangle<float> column0 { area.getX() + 1.0f, area.getY(), third - 2.0f, area.getHeight() };
    const juce::Rectangle<float> column2 { area.getX() + 2.0f * third + 1.0f, area.getY(), third - 2.0f,
                                           area.getHeight() };
    EXPECT_TRUE (handles[0].contains (chart.pointFor (-10.0f, -10.0f, column0).roundToInt()));
    EXPECT_TRUE (handles[1].contains (chart.pointFor (0.0f, -1.25f, column2).roundToInt()));

    // Dragging handle 1 moves band 2's threshold across band 2's column only.
    std::vector<std::pair<int, float>> dragged;
    chart.onThresholdDragged = [&dragged] (int i, float db) { dragged.emplace_back (i, db); };
    // A press on band 2's handle selects handle 1, since handles are numbered over the bands that
    // get one.
    chart.mouseDown (ts::mouseEventAt (chart, chart.pointFor (0.0f, -1.25f, column2)));
    ASSERT_EQ (chart.getDragHandle(), 1);
    // x is measured within band 2's column, not the whole area: half of it is -5 on the -20..10
    // axis.
    chart.mouseDrag (ts::mouseEventAt (chart, { column2.getX() + column2.getWidth() * 0.5f, 20.0f }));
    // The area's left edge lies outside band 2's column, so the threshold clamps to the axis
    // minimum, -20.
    chart.mouseDrag (ts::mouseEventAt (chart, { area.getX(), 20.0f }));
    chart.mouseUp (ts::mouseEventAt (chart, { area.getX(), 20.0f }));
    ASSERT_EQ (dragged.size(), 2u);
    EXPECT_EQ (dragged[0].first, 1);
    EXPECT_NEAR (dragged[0].second, -5.0f, 1.0e-3f);
    EXPECT_NEAR (dragged[1].second, -20.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (chart.getBandCurves()[2].curve.thresholdDb, -20.0f);
    // Only band 2's curve moved; the main curve keeps -18.
    EXPECT_FLOAT_EQ (chart.getCurve().thresholdDb, -18.0f);

    // clearBandCurves hides every band, leaves multiband mode and resets the curves to the
    // defaults, so the single main handle returns.
    chart.clearBandCurves();
    EXPECT_FALSE (chart.isMultibandActive());
    EXPECT_FALSE (chart.getBandCurves()[0].visible);
    EXPECT_FLOAT_EQ (chart.getBandCurves()[2].curve.thresholdDb, -18.0f);
    EXPECT_EQ (chart.thresholdHandleBounds().size(), 1u);
}

//==============================================================================
TEST (CompressorChartComponent, SideMeterLevelsAreMadeFiniteAndClampedToPositions)
{
    Chart chart;
    // The record holds positions: each is clamped to 0..1, and non-finite values become 0.
    Chart::SideMeterLevels record;
    record.inputLevel1 = kNaN;
    record.inputLevel2 = 0.25f;
    record.inputPeak1 = -0.5f;
    record.inputPeak2 = 2.0f;
    record.gainReduction1 = kInf;
    record.gainReduction2 = 0.5f;
    record.gainReductionPeak1 = -kInf;
    record.gainReductionPeak2 = 1.0f;
    chart.setSideMeterLevels (record);
    const auto& stored = chart.getSideMeterLevels();
    EXPECT_FLOAT_EQ (stored.inputLevel1, 0.0f);
    EXPECT_FLOAT_EQ (stored.inputLevel2, 0.25f);
    EXPECT_FLOAT_EQ (stored.inputPeak1, 0.0f);
    EXPECT_FLOAT_EQ (stored.inputPeak2, 1.0f);
    EXPECT_FLOAT_EQ (stored.gainReduction1, 0.0f);
    EXPECT_FLOAT_EQ (stored.gainReduction2, 0.5f);
    EXPECT_FLOAT_EQ (stored.gainReductionPeak1, 0.0f);
    EXPECT_FLOAT_EQ (stored.gainReductionPeak2, 1.0f);

    // Decibels: inputs over -48..+12, reductions over 0..24; the short form copies levels to peaks.
    chart.setSideMeterLevels (-18.0f, kNaN, 12.0f, -3.0f);
    // -18 on the -48..12 span is 30 / 60 = 0.5, and 12 dB of reduction on 0..24 is 0.5. A NaN
    // input gives 0, and a reduction of -3 clamps to 0.
    EXPECT_FLOAT_EQ (stored.inputLevel1, 0.5f);
    EXPECT_FLOAT_EQ (stored.inputPeak1, 0.5f);
    EXPECT_FLOAT_EQ (stored.inputLevel2, 0.0f);
    EXPECT_FLOAT_EQ (stored.inputPeak2, 0.0f);
    EXPECT_FLOAT_EQ (stored.gainReduction1, 0.5f);
    EXPECT_FLOAT_EQ (stored.gainReductionPeak1, 0.5f);
    EXPECT_FLOAT_EQ (stored.gainReduction2, 0.0f);

    // The long form's order is the stored order: -6 gives 42 / 60 = 0.7, 0 gives 48 / 60 = 0.8, 6
    // dB of reduction gives 6 / 24 = 0.25, and 30 clamps to 1.
    chart.setSideMeterLevels (-48.0f, 12.0f, -6.0f, 0.0f, 6.0f, kNaN, 24.0f, 30.0f);
    EXPECT_FLOAT_EQ (stored.inputLevel1, 0.0f);
    EXPECT_FLOAT_EQ (stored.inputLevel2, 1.0f);
    EXPECT_FLOAT_EQ (stored.inputPeak1, 0.7f);
    EXPECT_FLOAT_EQ (stored.inputPeak2, 0.8f);
    EXPECT_FLOAT_EQ (stored.gainReduction1, 0.25f);
    EXPECT_FLOAT_EQ (stored.gainReduction2, 0.0f);
    EXPECT_FLOAT_EQ (stored.gainReductionPeak1, 1.0f);
    EXPECT_FLOAT_EQ (stored.gainReductionPeak2, 1.0f);
}

TEST (CompressorChartComponent, SnapshotWithTheSideMeterStrip)
{
    const Chart::Curve curve { -14.0f, 4.0f, 0.0f, true };
    Chart chart;
    // No withoutMeters here, so the side strip is part of the layout.
    chart.setAxisRanges (compressorAxes);
    chart.setAccentColour (probeAccent);
    chart.setSize (520, 260);
    chart.setCurve (curve);
    feedCompressor (chart, curve, 120);
    chart.setSideMeterLevels (-6.0f, -9.0f, 12.0f, 9.0f);
    const auto image = ts::snapshot (chart, 520, 260, "compressor-chart-side-meters", background);

    const auto strip = chart.sideMeterBounds();
    // 520 - 1 - 72 = 447 from the left; the strip starts 25 down and runs to the bottom, 260 - 25
    // = 235 high.
    ASSERT_EQ (strip, juce::Rectangle<int> (447, 25, 72, 235));
    // Input bars lit from the bottom in level colours, reduction bars from the top in red.
    const auto input1 = juce::Rectangle<int> (strip.getX() + 1, strip.getY(), 12, strip.getHeight());
    // The first input bar is 12 wide and 1 in from the strip's left. The first reduction bar lies
    // past two input bars, a gap of 4 and 14 more: 1 + 24 + 4 + 14 = 43 in.
    const auto reduction1 =
        juce::Rectangle<int> (strip.getX() + 1 + 2 * 12 + 4 + 14, strip.getY(), 12, strip.getHeight());
    const auto isGreen = [] (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 150; };
    // -6 dB is 0.7 up the input span, so the bottom 30 rows are lit green and the top 20 are not;
    // 12 dB of reduction is 0.5, lit downwards from the top.
    EXPECT_GT (ts::countPixels (image, input1.withTrimmedTop (strip.getHeight() - 30), isGreen), 20);
    EXPECT_EQ (ts::countPixels (image, input1.withHeight (20), isGreen), 0);
    EXPECT_GT (ts::countPixels (image, reduction1.withHeight (30), isReddish), 20);
    EXPECT_EQ (ts::countPixels (image, reduction1.withTrimmedTop (strip.getHeight() - 30), isReddish), 0);
    // The captions above the bars.
    EXPECT_GT (ts::countPixels (image, { input1.getX(), 0, 40, strip.getY() }, isGreen), 3);
    // The captions are drawn above the strip, over the bar columns, in the bars' colours.
    EXPECT_GT (ts::countPixels (image, { reduction1.getX(), 0, 40, strip.getY() }, isReddish), 3);
}

TEST (CompressorChartComponent, MultibandModeDrawsEachBandInItsColumnWithItsTarget)
{
    Chart chart;
    configure (chart, compressorAxes, 520, 260);
    chart.getMultibandOverlay().setCrossovers (200.0f, 2000.0f);
    chart.setMultibandOverlayVisible (true);
    Chart::BandCurves bands;
    // Three colours far apart, so a band's pixels cannot be mistaken for another's within the
    // tolerance of 30.
    const juce::Colour colours[] = { juce::Colour (0xff20ff40), juce::Colour (0xffff30ff), juce::Colour (0xffffff20) };
    for (size_t i = 0; i < 3; ++i)
    {
        bands[i].curve = { -10.0f, 3.0f, 0.0f, true };
        bands[i].colour = colours[i];
        bands[i].visible = true;
    }
    bands[1].showGainReductionTarget = true;
    bands[1].gainReductionTargetDb = 6.0f;
    chart.setBandCurves (bands);
    const auto image = ts::snapshot (chart, 520, 260, "compressor-chart-multiband", background);

    const auto area = chart.chartArea();
    const auto third = area.getWidth() / 3;
    for (int band = 0; band < 3; ++band)
    {
        const auto column = area.withX (area.getX() + band * third).withWidth (third);
        const auto colour = colours[band];
        const auto isBand = [colour] (juce::Colour c) { return ts::coloursNear (c, colour, 30); };
        // Each band's colour appears in its own column with 2 pixels shaved from each side; the
        // other bands' colours are absent 4 pixels in.
        EXPECT_GT (ts::countPixels (image, column.reduced (2, 0), isBand), 40) << band;
        for (int other = 0; other < 3; ++other)
        {
            const auto isOther = [c = colours[other]] (juce::Colour p) { return ts::coloursNear (p, c, 30); };
            if (other != band)
            {
                EXPECT_EQ (ts::countPixels (image, column.reduced (4, 0), isOther), 0) << band << " shows " << other;
            }
        }
    }
    // Band 1's target line at 6 dB of the 30 dB span, across its column.
    const auto targetY = area.getY() + juce::roundToInt ((float) area.getHeight() * 6.0f / 30.0f);
    // Reduction hangs from the top, so 6 dB of the default 30 dB range is a fifth of the area's
    // height down; the line must be magenta for at least half a column's width.
    const auto line = juce::Rectangle<int> (area.getX() + third + 10, targetY - 1, third - 20, 3);
    EXPECT_GT (ts::countPixels (image, line,
                                [] (juce::Colour c)
                                { return c.getRed() > 120 && c.getBlue() > 120 && c.getGreen() < 100; }),
               third / 2);
}

//==============================================================================
namespace
{
// The chart's look after a first paint and a change must be the look of a chart that never painted
// before the change: whatever the chart keeps from one paint to the next follows every change.
struct ChartChange
{
    const char* name;
    std::function<void (Chart&)> apply;
};

// Gives the chart captions, a curve with makeup and a part-filled history, so every layer is
// present before a change.
void setUpBusyChart (Chart& chart)
{
    configure (chart, compressorAxes);
    chart.setCaptions ({}, "COMP A", probeAccent);
    chart.setCurve ({ -14.0f, 4.0f, 2.0f, true });
    feedCompressor (chart, { -14.0f, 4.0f, 2.0f, true }, 120);
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    // Pixel-exact comparison; images of different sizes never match.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

juce::Image renderAt (Chart& chart, float scale)
{
    // Paints the whole component through a scale transform into an image of the scaled size on the
    // dark background; 1.5 and 2 stand for other device scales.
    const auto w = chart.getWidth(), h = chart.getHeight();
    return ts::renderPainting (
        juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale),
        [&chart, scale] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            chart.paintEntireComponent (g, true);
        },
        background);
}
} // namespace

TEST (CompressorChartComponent, EveryChangeAfterAPaintReachesTheScreen)
{
    const ChartChange changes[] = {
        { "captions", [] (Chart& c) { c.setCaptions ({}, "GATE B", juce::Colour (0xff4ee06a)); } },
        { "captions cleared", [] (Chart& c) { c.clearCaptions(); } },
        { "axis ranges", [] (Chart& c) { c.setAxisRanges (gateAxes); } },
        { "layout", [] (Chart& c) { c.setLayoutMetrics ({}); } },
        { "size", [] (Chart& c) { c.setSize (430, 200); } },
        { "curve",
          [] (Chart& c) {
              c.setCurve ({ -8.0f, 2.0f, 0.0f, true });
          } },
        { "curve switched off",
          [] (Chart& c) {
              c.setCurve ({ -14.0f, 4.0f, 2.0f, false });
          } },
        { "curve function", [] (Chart& c) { c.setCurveFunction (expanderBelow (-6.0f)); } },
        { "accent", [] (Chart& c) { c.setAccentColour (juce::Colour (0xffff5451)); } },
        { "history",
          [] (Chart& c) {
              feedCompressor (c, { -14.0f, 4.0f, 2.0f, true }, 7);
          } },
        { "gain reduction look",
          [] (Chart& c)
          {
              c.setGainReductionOrientation (1);
              c.setGainReductionColour (juce::Colour (0xffffb84d));
              c.setGainReductionRange (12.0f);
          } },
        { "band curves in columns",
          [] (Chart& c)
          {
              Chart::BandCurves bands;
              for (int i = 0; i < 3; ++i)
              {
                  bands[(size_t) i].curve = { -10.0f - 4.0f * (float) i, 3.0f, 0.0f, true };
                  bands[(size_t) i].colour = quenfold::vantel::bandShadeColour (i, 1);
                  bands[(size_t) i].visible = true;
              }
              c.setBandCurves (bands);
              c.setMultibandOverlayVisible (true);
          } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        // painted is rendered once before the change, so anything it keeps between paints is
        // already built; fresh never paints before the change.
        Chart painted;
        setUpBusyChart (painted);
        renderAt (painted, 1.0f);
        change.apply (painted);

        Chart fresh;
        setUpBusyChart (fresh);
        change.apply (fresh);
        EXPECT_TRUE (sameImages (renderAt (painted, 1.0f), renderAt (fresh, 1.0f)));
    }

    // A band column follows its crossover, which the overlay moves on its own.
    {
        Chart painted, fresh;
        for (auto* chart : { &painted, &fresh })
        {
            setUpBusyChart (*chart);
            // Both charts get the band columns from the last change listed.
            changes[std::size (changes) - 1].apply (*chart);
        }
        renderAt (painted, 1.0f);
        for (auto* chart : { &painted, &fresh })
            chart->getMultibandOverlay().setCrossovers (400.0f, 5000.0f);
        EXPECT_TRUE (sameImages (renderAt (painted, 1.0f), renderAt (fresh, 1.0f)));
    }

    // A curve function handed over again in place of the one drawn.
    {
        Chart painted, fresh;
        for (auto* chart : { &painted, &fresh })
        {
            setUpBusyChart (*chart);
            // A function of the same kind, later replaced by another, so the drawn curve must
            // follow the new one.
            chart->setCurveFunction (expanderBelow (-14.0f));
        }
        renderAt (painted, 1.0f);
        for (auto* chart : { &painted, &fresh })
            chart->setCurveFunction (expanderBelow (-4.0f));
        EXPECT_TRUE (sameImages (renderAt (painted, 1.0f), renderAt (fresh, 1.0f)));
    }

    // Another device scale, and back.
    Chart painted, fresh;
    setUpBusyChart (painted);
    setUpBusyChart (fresh);
    renderAt (painted, 1.0f);
    // A 1.5 render after a 1.0 one must match a first render at 1.5, and going back to 1.0 must
    // match as well.
    EXPECT_TRUE (sameImages (renderAt (painted, 1.5f), renderAt (fresh, 1.5f)));
    EXPECT_TRUE (sameImages (renderAt (painted, 1.0f), renderAt (fresh, 1.0f)));
}

namespace
{
// The largest difference in any channel of any pixel outside the columns left out; -1 for images of
// different sizes.
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Range<int> columnsLeftOut)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    auto largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // juce::Range is half-open, so { edge - 1, edge + 2 } leaves out the three columns
            // edge - 1, edge and edge + 1.
            if (columnsLeftOut.contains (x))
                continue;
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (const auto d : { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(), p.getGreen() - q.getGreen(),
                                  p.getBlue() - q.getBlue() })
                largest = juce::jmax (largest, std::abs (d));
        }
    return largest;
}

// Frame i of a drum-like level with its gain reduction, the same whichever chart it goes to.
void pushDrumFrame (Chart& chart, int i)
{
    // Unlike feedCompressor, this keeps no state between frames, so frame i is the same wherever
    // it is replayed, and a fresh chart can rebuild the kept chart's history.
    const auto phase = std::fmod ((float) i, 24.0f) / 24.0f;
    const auto input = -28.0f + 26.0f * std::exp (-5.0f * phase) + 1.5f * std::sin ((float) i * 0.7f);
    const auto reduction = 14.0f * std::exp (-3.0f * phase);
    chart.pushLevels (input, input - 0.8f, input - reduction, input - reduction - 0.8f, reduction, reduction * 0.9f);
}
} // namespace

TEST (CompressorChartComponent, AFullHistoryKeptFromPaintToPaintFollowsEveryChange)
{
    // A chart painted after every frame keeps its full history drawn and draws only the newest frames
    // each time; a chart that gets the same settings and frames and paints once must look the same.
    // Only at the left edge may the kept one show a sliver of the frame before the oldest.
    const Chart::Curve busyCurve { -14.0f, 4.0f, 2.0f, true };
    const struct
    {
        const char* name;
        std::function<void (Chart&)> apply;
        int frames;
        bool clears = false;
    } steps[] = {
        { "one new frame", {}, 1 },
        { "no new frame", {}, 0 },
        { "a few new frames at once", {}, 5 },
        { "frames enough to fill the history again", {}, 300 },
        { "size", [] (Chart& c) { c.setSize (470, 230); }, 1 },
        { "level axis",
          [] (Chart& c) {
              c.setAxisRanges ({ -20.0f, 10.0f, -48.0f, 6.0f });
          },
          1 },
        { "gain reduction range", [] (Chart& c) { c.setGainReductionRange (12.0f); }, 1 },
        { "gain reduction rising", [] (Chart& c) { c.setGainReductionOrientation (1); }, 1 },
        { "gain reduction colour", [] (Chart& c) { c.setGainReductionColour (juce::Colour (0xffffb84d)); }, 1 },
        { "tint", [] (Chart& c) { c.setTint (juce::Colour (0xff4ee06a).withAlpha (0.05f)); }, 1 },
        { "tint changed without a new frame",
          [] (Chart& c) { c.setTint (juce::Colour (0xff3aa0ff).withAlpha (0.05f)); }, 0 },
        { "curve switched off",
          [] (Chart& c) {
              c.setCurve ({ -14.0f, 4.0f, 2.0f, false });
          },
          1 },
        { "curve switched on", [busyCurve] (Chart& c) { c.setCurve (busyCurve); }, 2 },
        { "painted at another scale in between", [] (Chart& c) { renderAt (c, 2.0f); }, 3 },
        { "history cleared and refilled", [] (Chart& c) { c.clearHistory(); }, Chart::historySize + 20, true },
        // Unpainted in between, the frames count up to where they stood at the last paint.
        { "history cleared and refilled as far as before", [] (Chart& c) { c.clearHistory(); }, -1, true },
    };

    Chart kept;
    configure (kept, compressorAxes);
    kept.setCurve (busyCurve);
    std::vector<std::function<void (Chart&)>> settings;
    // framesSinceClear counts kept's frames since its last clear. Every clear shifts the frame
    // numbers by 7, so a refilled history differs from the one drawn before the clear, and any
    // stale pixels would show.
    auto framesSinceClear = 0, clears = 0;
    // Each filling after a clear sends other levels.
    const auto frameNumber = [&clears] (int i) { return i + 7 * clears; };
    const auto feed = [&] (int frames, bool painted)
    {
        for (int i = 0; i < frames; ++i)
        {
            // One frame at a time, as the editor's feed pushes them.
            pushDrumFrame (kept, frameNumber (framesSinceClear++));
            if (painted)
                renderAt (kept, 1.0f);
        }
    };
    // More than a full ring, each frame rendered, so kept starts from a full history drawn frame
    // by frame.
    feed (Chart::historySize + 30, true);
    ASSERT_TRUE (kept.isHistoryFull());

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto framesBefore = framesSinceClear;
        if (step.apply)
        {
            step.apply (kept);
            // A clear restarts the count and is not recorded as a setting, since fresh starts with
            // an empty history anyway.
            if (step.clears)
            {
                framesSinceClear = 0;
                ++clears;
            }
            else
                settings.push_back (step.apply);
        }
        if (step.frames >= 0)
            feed (step.frames, true);
        else
            feed (framesBefore, false);

        Chart fresh;
        configure (fresh, compressorAxes);
        fresh.setCurve (busyCurve);
        // fresh gets every recorded setting in order, then the same frame numbers pushed since the
        // last clear, and paints only once.
        for (const auto& apply : settings)
            apply (fresh);
        for (int i = 0; i < framesSinceClear; ++i)
            pushDrumFrame (fresh, frameNumber (i));
        const auto edge = kept.chartArea().getX();
        const auto difference =
            largestDifference (renderAt (kept, 1.0f), renderAt (fresh, 1.0f), { edge - 1, edge + 2 });
        // Outside the three columns at the area's left edge, the two images must match exactly.
        EXPECT_EQ (difference, 0);
    }
}

TEST (CompressorChartComponent, LooksTheSameOnAnyBackdrop)
{
    // The rounded corners show what lies below the chart, also when that changes between paints.
    Chart chart;
    setUpBusyChart (chart);
    const auto light = juce::Colour (0xffc0c8d0);
    // The same chart, rendered first on the dark backdrop and then on a light one.
    const auto onDark = ts::renderComponent (chart, 520, 260, background);
    const auto image = ts::renderComponent (chart, 520, 260, light);
    auto shown = 0;
    for (const auto corner :
         { juce::Point<int> (0, 0), juce::Point<int> (515, 0), juce::Point<int> (0, 255), juce::Point<int> (515, 255) })
        shown += ts::countPixels (image, { corner.x, corner.y, 5, 5 },
                                  [] (juce::Colour c) { return c.getBrightness() > 0.6f; });
    // The 5 by 5 squares at the corners (515 = 520 - 5) must show bright pixels from the light
    // backdrop.
    EXPECT_GT (shown, 4);
    EXPECT_FALSE (sameImages (image, onDark));

    Chart fresh;
    setUpBusyChart (fresh);
    // A chart rendered only on the light backdrop matches the one rendered on dark first, so
    // nothing from the dark render carries over.
    EXPECT_TRUE (sameImages (image, ts::renderComponent (fresh, 520, 260, light)));
}
