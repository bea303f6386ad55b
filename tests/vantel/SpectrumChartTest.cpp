/*
 * Tests SpectrumChart's geometry, its frequency and decibel mappings, its input sanitising, its
 * hover and tooltip texts, and its painting. Most tests size a chart, often with the meterless
 * layout from the helpers below, feed it points through setSpectrumPoints, and then read back
 * mapped coordinates, texts or state. Rendering checks paint the chart with the testsupport
 * helpers and count or sample pixels. Each test builds its own chart, so no state carries over
 * between them.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/charts/SpectrumChart.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace quenfold::vantel::controls;
namespace ts = quenfold::testsupport;

namespace
{
// NaN inputs check that every mapping falls back to a fixed edge or middle value instead of
// passing NaN on.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Plot background that the rendering checks compare against, always with a small colour tolerance.
const juce::Colour chartBackground { 0xff0d1115 };

// With both meter groups hidden, the plot widens from 153 px to 226 px on a 300 px chart (see the
// geometry test).
SpectrumChart::Layout layoutWithoutMeters()
{
    SpectrumChart::Layout layout;
    layout.showGainReductionMeters = false;
    layout.showInputMeters = false;
    return layout;
}

// A chart configured as the editor's chart area configures it.
void configureAsEqualiserDisplay (SpectrumChart& chart, int width = 300, int height = 200)
{
    chart.setSize (width, height);
    // Starting in the waiting state lets the waiting text show until a frame arrives.
    chart.setWaitingForAudio (true);
    chart.setLiveCorrectionVisible (false);
    // A 24 dB EQ range with grid mode 1 gives the symmetric +24 to -24 labels and the y mapping
    // the hover and waiting-text tests rely on.
    chart.setEqRangeDb (24.0f);
    chart.setGridMode (1);
    chart.setLayoutMetrics (layoutWithoutMeters());
    // Hiding the overlay makes the chart itself take mouse clicks, so the hover tests' events
    // reach it.
    chart.setMultibandOverlayVisible (false);
}

// A frame like the analyser's: 128 logarithmic points with a gentle slope and a bump at 1 kHz.
std::vector<SpectrumPoint> spectrumFrame (float correctionDb = 0.0f)
{
    // Always 128 points, whatever the correction.
    std::vector<SpectrumPoint> frame (128);
    for (size_t i = 0; i < frame.size(); ++i)
    {
        // t runs 0..1, so f = 20 * 1000^t spans 20 Hz at i = 0 to 20 kHz at i = 127.
        const auto t = static_cast<float> (i) / 127.0f;
        const auto f = 20.0f * std::pow (1000.0f, t);
        // Gaussian in octaves around 1 kHz: 1 at 1 kHz, exp(-2), about 0.135, one octave away.
        const auto bump = std::exp (-std::pow (std::log2 (f / 1000.0f), 2.0f) * 2.0f);
        // Level falls from 0.75 at 20 Hz to 0.40 at 20 kHz plus up to 0.2 at the bump, and the
        // correction peaks at correctionDb under the bump.
        frame[i] = { f, 0.75f - 0.35f * t + 0.2f * bump, correctionDb * bump };
    }
    return frame;
}

// The frequency whose x on the chart's axis is the given x.
float frequencyAtX (const SpectrumChart& chart, float x)
{
    // Lets the filtering test place points at exact pixel x positions.
    return chart.frequencyForX (x);
}
} // namespace

TEST (SpectrumChart, PlotAndSideMeterGeometry)
{
    SpectrumChart chart;
    // The default layout shows both meter groups.
    chart.setSize (300, 200);
    // Both meter groups: 2 x 28 + 14 = 70 wide, plus padding.
    const auto meters = chart.sideMeterBounds();
    // Each meter is 12 px wide and 175 px tall, from y 25 to the chart's bottom; the input meters
    // step by 16 px, and the gain-reduction pair starts 26 px after the second input meter.
    EXPECT_EQ (meters.strip, juce::Rectangle<int> (227, 25, 72, 175));
    EXPECT_EQ (meters.input1, juce::Rectangle<int> (228, 25, 12, 175));
    EXPECT_EQ (meters.input2, juce::Rectangle<int> (244, 25, 12, 175));
    EXPECT_EQ (meters.gainReduction1, juce::Rectangle<int> (270, 25, 12, 175));
    EXPECT_EQ (meters.gainReduction2, juce::Rectangle<int> (286, 25, 12, 175));
    // Plot height 162 runs from y 8 to 170 in every layout checked here.
    EXPECT_EQ (chart.plotBounds(), juce::Rectangle<int> (10, 8, 153, 162));

    auto layout = layoutWithoutMeters();
    layout.showGainReductionMeters = true;
    chart.setLayoutMetrics (layout);
    // Showing only the gain-reduction meters keeps them where they sit in the full layout, while
    // the input meter bounds become empty.
    EXPECT_EQ (chart.sideMeterBounds().gainReduction1, juce::Rectangle<int> (270, 25, 12, 175));
    EXPECT_TRUE (chart.sideMeterBounds().input1.isEmpty());

    chart.setLayoutMetrics (layoutWithoutMeters());
    EXPECT_TRUE (chart.sideMeterBounds().strip.isEmpty());
    EXPECT_EQ (chart.plotBounds(), juce::Rectangle<int> (10, 8, 226, 162));
    // The overlay covers the plot and 9 px above and below it.
    EXPECT_EQ (chart.getMultibandOverlay().getBounds(), juce::Rectangle<int> (10, -1, 226, 180));

    // A zero-sized chart yields empty plot, strip and overlay bounds instead of negative sizes.
    chart.setSize (0, 0);
    EXPECT_TRUE (chart.plotBounds().isEmpty());
    EXPECT_TRUE (chart.sideMeterBounds().strip.isEmpty());
    EXPECT_EQ (chart.getMultibandOverlay().getWidth(), 0);
    // At 30 x 10 the insets exceed the size, and the plot clamps to zero width and height.
    chart.setSize (30, 10);
    EXPECT_EQ (chart.plotBounds().getWidth(), 0);
    EXPECT_EQ (chart.plotBounds().getHeight(), 0);
}

TEST (SpectrumChart, LogarithmicFrequencyAxis)
{
    SpectrumChart chart;
    chart.setSize (300, 200);
    chart.setLayoutMetrics (layoutWithoutMeters());
    // Expected x is 10 + 226 * log10(f / 20) / 3, because 20 Hz to 20 kHz spans three decades over
    // the 226 px plot; out-of-range and NaN frequencies clamp to an edge.
    const struct
    {
        double hz;
        float x;
    } cases[] = {
        { 20.0, 10.0f },
        { 20000.0, 236.0f },
        { 1000.0, 10.0f + 226.0f * std::log10 (50.0f) / 3.0f },
        { 200.0, 10.0f + 226.0f / 3.0f },
        { 2000.0, 10.0f + 2.0f * 226.0f / 3.0f },
        { 5.0, 10.0f },
        { 1.0e6, 236.0f },
        { std::nan (""), 10.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (chart.xForFrequency (c.hz), c.x, 1.0e-3f) << c.hz;
    // log10(50) is about 1.699, so 1 kHz sits about 128 px into the plot, at 138.
    EXPECT_NEAR (chart.xForFrequency (1000.0), 138.0f, 0.1f);

    // The inverse must round-trip to within a relative error of 1e-4 over the whole range.
    for (const auto hz : { 20.0f, 63.0f, 1000.0f, 12345.0f, 20000.0f })
        EXPECT_NEAR (chart.frequencyForX (chart.xForFrequency (hz)) / hz, 1.0f, 1.0e-4f) << hz;
    // frequencyForX clamps to 20 Hz..20 kHz, and NaN gives the low end.
    EXPECT_FLOAT_EQ (chart.frequencyForX (-100.0f), 20.0f);
    EXPECT_FLOAT_EQ (chart.frequencyForX (1000.0f), 20000.0f);
    EXPECT_FLOAT_EQ (chart.frequencyForX (kNaN), 20.0f);

    // A 10 px chart has no plot width, so any x maps to 20 Hz.
    chart.setSize (10, 10);
    EXPECT_FLOAT_EQ (chart.frequencyForX (50.0f), 20.0f);
}

TEST (SpectrumChart, DecibelScales)
{
    SpectrumChart chart;
    chart.setSize (300, 200);
    chart.setLayoutMetrics (layoutWithoutMeters());
    chart.setEqRangeDb (24.0f);
    // Plot 8..170: the middle at 89, 75 px per 24 dB.
    const struct
    {
        // Expected y is 89 - db * 75 / 24, so +12 dB gives 89 - 37.5 = 51.5; levels beyond ±24
        // clamp to 14 or 164, and NaN maps to the 0 dB line.
        float db, y;
    } cases[] = { { 0.0f, 89.0f },  { 24.0f, 14.0f },   { -24.0f, 164.0f }, { 12.0f, 51.5f },
                  { 40.0f, 14.0f }, { -90.0f, 164.0f }, { kNaN, 89.0f } };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (chart.yForDb (c.db), c.y) << c.db;
        // Only in-range values round-trip, because clamped ones come back as the range limit.
        if (std::abs (c.db) <= 24.0f)
        {
            EXPECT_NEAR (chart.dbForY (c.y), c.db, 1.0e-4f) << c.db;
        }
    }
    // A y above the plot clamps to +24 dB, and a NaN y reads 0 dB.
    EXPECT_FLOAT_EQ (chart.dbForY (-500.0f), 24.0f);
    EXPECT_FLOAT_EQ (chart.dbForY (kNaN), 0.0f);

    // Correction scale: 0 dB on the top line, the range on the bottom line.
    EXPECT_FLOAT_EQ (chart.yForCorrectionDb (0.0f), 15.0f);
    EXPECT_FLOAT_EQ (chart.yForCorrectionDb (12.0f), 163.0f);
    EXPECT_FLOAT_EQ (chart.yForCorrectionDb (-3.0f), 15.0f);
    // Spectrum level 0..1 between 9 px inside the plot's bottom and top.
    EXPECT_FLOAT_EQ (chart.yForSpectrumLevel (0.0f), 161.0f);
    EXPECT_FLOAT_EQ (chart.yForSpectrumLevel (1.0f), 17.0f);
    EXPECT_FLOAT_EQ (chart.yForSpectrumLevel (kNaN), 161.0f);

    // No room for the scale: the inverse answers 0.
    chart.setSize (300, 40);
    EXPECT_FLOAT_EQ (chart.dbForY (3.0f), 0.0f);
}

TEST (SpectrumChart, ScaleLabelsFollowTheGridMode)
{
    // Collects the label texts and checks that every label lies strictly below the previous one,
    // so the order is top to bottom.
    const auto texts = [] (const SpectrumChart& chart)
    {
        std::vector<juce::String> result;
        auto lastY = -1.0e9f;
        for (const auto& [y, text] : chart.scaleLabels())
        {
            EXPECT_GT (y, lastY) << text;
            lastY = y;
            result.push_back (text);
        }
        return result;
    };
    SpectrumChart chart;
    chart.setSize (300, 200);
    // The default labels follow the correction scale: 0, half the 12 dB range, and the full range.
    EXPECT_EQ (texts (chart), (std::vector<juce::String> { "0", "-6", "-12" }));
    chart.setCorrectionRangeDb (9.0f);
    // With a 9 dB range the middle label shows 4.5 dB as -5.
    EXPECT_EQ (texts (chart), (std::vector<juce::String> { "0", "-5", "-9" }));
    chart.setGridMode (1);
    chart.setEqRangeDb (24.0f);
    // Grid mode 1 switches to the EQ scale: ±range, ±half and 0 from top to bottom.
    EXPECT_EQ (texts (chart), (std::vector<juce::String> { "+24", "+12", "0", "-12", "-24" }));
}

TEST (SpectrumChart, RangesAreSanitisedAndTheEqualiserRangeLatches)
{
    SpectrumChart chart;
    // The EQ range only grows: after 24 dB, a request for 12 dB keeps 24.
    chart.setEqRangeDb (24.0f);
    chart.setEqRangeDb (12.0f);
    EXPECT_FLOAT_EQ (chart.getEqRangeDb(), 24.0f);

    const struct
    {
        float requested, stored;
    } cases[] = { { 0.5f, 1.0f }, { kNaN, 1.0f }, { std::numeric_limits<float>::infinity(), 1.0f }, { 18.0f, 18.0f } };
    // A fresh chart per case, because the latch would keep an earlier, larger EQ range.
    for (const auto& c : cases)
    {
        SpectrumChart fresh;
        // Values below 1 dB, NaN and infinity are stored as 1 dB, and finite values from 1 up are
        // kept.
        fresh.setEqRangeDb (c.requested);
        EXPECT_FLOAT_EQ (fresh.getEqRangeDb(), c.stored) << c.requested;
        // The correction range gets the same sanitising.
        fresh.setCorrectionRangeDb (c.requested);
        EXPECT_FLOAT_EQ (fresh.getCorrectionRangeDb(), std::isinf (c.requested) ? 1.0f : c.stored) << c.requested;
    }
}

TEST (SpectrumChart, WaitingForAudioUntilTheFirstFrame)
{
    SpectrumChart chart;
    // A new chart waits for audio.
    EXPECT_TRUE (chart.isWaitingForAudio());
    const auto frame = spectrumFrame();

    // A zero count or a null pointer neither clears the waiting state nor stores points.
    chart.setSpectrumPoints (frame.data(), 0);
    EXPECT_TRUE (chart.isWaitingForAudio());
    chart.setSpectrumPoints (nullptr, 128);
    EXPECT_TRUE (chart.isWaitingForAudio());
    EXPECT_TRUE (chart.getSpectrum().empty());

    chart.setSpectrumPoints (frame.data(), (int) frame.size());
    EXPECT_FALSE (chart.isWaitingForAudio());
    EXPECT_EQ (chart.getSpectrum().size(), 128u);

    // A negative count clears the stored spectrum but leaves the flag clear; only
    // setWaitingForAudio(true) sets it again.
    chart.setSpectrumPoints (frame.data(), -3);
    EXPECT_TRUE (chart.getSpectrum().empty());
    EXPECT_FALSE (chart.isWaitingForAudio());
    chart.setWaitingForAudio (true);
    EXPECT_TRUE (chart.isWaitingForAudio());
}

TEST (SpectrumChart, WaitingTextShowsInTheTopBandWhileNoSpectrumIsThere)
{
    SpectrumChart chart;
    configureAsEqualiserDisplay (chart);
    const auto plot = chart.plotBounds();
    // Rectangle across the plot's width between the y rows of two dB levels.
    const auto rows = [&chart, &plot] (float upperDb, float lowerDb)
    {
        const auto top = juce::roundToInt (chart.yForDb (upperDb));
        return juce::Rectangle<int> (plot.getX(), top, plot.getWidth(),
                                     juce::roundToInt (chart.yForDb (lowerDb)) - top);
    };
    // The text sits between +12 and +24 dB, away from the flat 0 dB curve and the default nodes.
    const auto topBand = rows (24.0f, 12.0f);
    const auto middle = rows (9.0f, -9.0f);
    // Text pixels are told apart from grid and curves by brightness above 0.45.
    const auto isText = [] (juce::Colour c) { return c.getBrightness() > 0.45f; };
    // Each call renders the chart afresh, so it reflects the chart's state at that moment.
    const auto textPixels = [&chart, &isText] (juce::Rectangle<int> area)
    { return ts::countPixels (ts::renderComponent (chart, 300, 200), area, isText); };

    EXPECT_GT (textPixels (topBand), 20);
    // No text in the ±9 dB middle band.
    EXPECT_EQ (textPixels (middle), 0);
    const auto frame = spectrumFrame();
    chart.setSpectrumPoints (frame.data(), (int) frame.size());
    // A full frame hides the text.
    EXPECT_EQ (textPixels (topBand), 0);
    // An empty frame brings the text back although the flag stays clear.
    chart.setSpectrumPoints (frame.data(), 0);
    EXPECT_FALSE (chart.isWaitingForAudio());
    EXPECT_GT (textPixels (topBand), 20);
}

TEST (SpectrumChart, SpectrumPointsAreFilteredAndThinned)
{
    SpectrumChart chart;
    chart.setSize (300, 200);
    chart.setLayoutMetrics (layoutWithoutMeters());

    // x 100.1 is kept; 100.25 is too close to it; NaN, 19 Hz and 20001 Hz fall outside the axis;
    // the NaN-level point at x 150 is kept; 120 lies left of the last drawn point; and level 7 at
    // x 200 is kept.
    const std::vector<SpectrumPoint> points {
        { frequencyAtX (chart, 100.1f), 0.5f, 0.0f },
        { frequencyAtX (chart, 100.25f), 0.9f, 0.0f },
        { kNaN, 0.5f, 0.0f },
        { 19.0f, 0.5f, 0.0f },
        { 20001.0f, 0.5f, 0.0f },
        { frequencyAtX (chart, 150.0f), kNaN, kNaN },
        { frequencyAtX (chart, 120.0f), 0.5f, 0.0f },
        { frequencyAtX (chart, 200.0f), 7.0f, -4.0f },
    };
    chart.setSpectrumPoints (points.data(), (int) points.size());
    const auto drawn = chart.spectrumLinePoints();
    ASSERT_EQ (drawn.size(), 3u);
    EXPECT_NEAR (drawn[0].x, 100.1f, 0.01f);
    // The level maps straight to y through yForSpectrumLevel.
    EXPECT_FLOAT_EQ (drawn[0].y, chart.yForSpectrumLevel (0.5f));
    // 0.15 px right of the last drawn point is too close; a point left of it is skipped too.
    EXPECT_NEAR (drawn[1].x, 150.0f, 0.01f);
    // The NaN level is drawn at level 0.
    EXPECT_FLOAT_EQ (drawn[1].y, chart.yForSpectrumLevel (0.0f));
    EXPECT_NEAR (drawn[2].x, 200.0f, 0.01f);
    // A level above 1 clamps to 1.
    EXPECT_FLOAT_EQ (drawn[2].y, chart.yForSpectrumLevel (1.0f));
}

TEST (SpectrumChart, NoteNames)
{
    const struct
    {
        float hz;
        const char* name;
    } cases[] = { { 440.0f, "A4" },     { 450.0f, "A4+39" }, { 16.0f, "C0-38" },
                  { 1250.0f, "D#6+8" }, { 261.6256f, "C4" }, { 20000.0f, "D#10+8" },
                  { 15.9f, "" },        { kNaN, "" },        { -440.0f, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (SpectrumChart::noteNameForFrequency (c.hz), c.name) << c.hz;
}

TEST (SpectrumChart, HoverReadoutTexts)
{
    SpectrumChart chart;
    configureAsEqualiserDisplay (chart);
    const auto plot = chart.plotBounds();
    // Nothing shows before the mouse enters.
    EXPECT_EQ (chart.hoverReadoutText(), "");

    // Unsnapped: the frequency under the mouse and the correction scale's value at its height.
    const juce::Point<int> at (40, plot.getY() + 7 + (plot.getHeight() - 14) / 4);
    chart.mouseMove (ts::mouseEventAt (chart, at.toFloat()));
    ASSERT_TRUE (chart.isHoverInside());
    const auto hz = chart.frequencyForX (40.0f);
    // 12 * 37 / 148 = 3.0 dB, shown as "-3.0 dB".
    const auto value = 12.0f * (float) ((plot.getHeight() - 14) / 4) / (float) (plot.getHeight() - 14);
    // Format: rounded Hz, two spaces, note name, three spaces, then the value with one decimal
    // after a minus sign.
    EXPECT_EQ (chart.hoverReadoutText(), juce::String (juce::roundToInt (hz)) + " Hz  "
                                             + SpectrumChart::noteNameForFrequency (hz) + "   -"
                                             + juce::String (value, 1) + " dB");

    // Snapped to a marker, with the value of the spectrum point nearest to it.
    const std::vector<SpectrumPoint> points { { 400.0f, 0.5f, 1.0f },
                                              { 1240.0f, 0.6f, 3.2f },
                                              { 2000.0f, 0.7f, 5.0f } };
    chart.setSpectrumPoints (points.data(), (int) points.size());
    chart.setHoverSnapping (true);
    // The 50 kHz marker lies beyond the 20 kHz axis end.
    chart.setFrequencyMarkers ({ { 440.0f, "A" }, { 1250.0f, "Kick" }, { 50000.0f, "Far" } });
    chart.mouseMove (ts::mouseEventAt (chart, { chart.xForFrequency (1300.0), 60.0f }));
    // At 1300 Hz the nearest marker is 1250 Hz: its label comes first, its frequency is shown in
    // kHz with two decimals, and its value comes from the nearest spectrum point, 1240 Hz with
    // correction 3.2.
    EXPECT_EQ (chart.hoverReadoutText(), "Kick  1.25 kHz  D#6+8   -3.2 dB");
    chart.mouseMove (ts::mouseEventAt (chart, { chart.xForFrequency (430.0), 60.0f }));
    // 430 Hz snaps to the 440 Hz marker, and the nearest spectrum point, 400 Hz, supplies the 1.0
    // dB.
    EXPECT_EQ (chart.hoverReadoutText(), "A  440 Hz  A4   -1.0 dB");

    // Without markers the nearest spectrum point sets frequency and value; negative values read 0.
    const std::vector<SpectrumPoint> deep { { 12000.0f, 0.5f, -2.0f }, { kNaN, 0.5f, 9.0f } };
    // The NaN-frequency point is ignored, so 12 kHz is the only candidate even for a mouse far
    // left at x 50.
    chart.setSpectrumPoints (deep.data(), (int) deep.size());
    chart.setFrequencyMarkers ({});
    chart.mouseMove (ts::mouseEventAt (chart, { 50.0f, 60.0f }));
    // kHz values without a marker show one decimal, and the correction of -2 reads 0.
    EXPECT_EQ (chart.hoverReadoutText(), "12.0 kHz  " + SpectrumChart::noteNameForFrequency (12000.0f) + "   -0.0 dB");

    // Leaving the plot or switching the readout off removes it.
    chart.mouseMove (ts::mouseEventAt (chart, { 5.0f, 60.0f }));
    EXPECT_EQ (chart.hoverReadoutText(), "");
    chart.mouseMove (ts::mouseEventAt (chart, { 50.0f, 60.0f }));
    // Turning the readout off clears the text while the mouse is still inside.
    chart.setHoverReadoutVisible (false);
    EXPECT_EQ (chart.hoverReadoutText(), "");
}

TEST (SpectrumChart, HoverOverANodeShowsItsTextAsTooltipInsteadOfTheReadout)
{
    SpectrumChart chart;
    configureAsEqualiserDisplay (chart);
    SpectrumChart::EqNode node;
    node.frequencyHz = 1000.0;
    node.gainDb = 6.0f;
    node.hoverText = "MID 1.00 kHz +6.0 dB\nDrag to move";
    chart.setEqNodes ({ node });
    EXPECT_EQ (chart.getTooltip(), "");

    // A point 2 px right of and 1 px below the node still hits it.
    chart.mouseMove (ts::mouseEventAt (chart, chart.nodePosition (0) + juce::Point<float> (2.0f, 1.0f)));
    EXPECT_EQ (chart.getHoverNode(), 0);
    EXPECT_TRUE (chart.isHoverInside());
    // The tooltip takes the whole hover text, both lines.
    EXPECT_EQ (chart.getTooltip(), node.hoverText);
    // Hovering a node suppresses the frequency readout.
    EXPECT_EQ (chart.hoverReadoutText(), "");
    // The callout keeps only the hover text's first line.
    EXPECT_EQ (chart.nodeCalloutText (0), "MID 1.00 kHz +6.0 dB");

    // Leaving resets the hover node to -1 and clears the tooltip.
    chart.mouseExit (ts::mouseEventAt (chart, { 0.0f, 0.0f }));
    EXPECT_EQ (chart.getHoverNode(), -1);
    EXPECT_FALSE (chart.isHoverInside());
    EXPECT_EQ (chart.getTooltip(), "");
}

TEST (SpectrumChart, TheLaneCaptionIsKeptButNotDrawn)
{
    SpectrumChart a, b;
    configureAsEqualiserDisplay (a);
    configureAsEqualiserDisplay (b);
    b.setLaneCaption ("LANE B WITH A LONG CAPTION");
    // A chart's default caption is "STEREO".
    EXPECT_EQ (a.getLaneCaption(), "STEREO");
    EXPECT_EQ (b.getLaneCaption(), "LANE B WITH A LONG CAPTION");
    const auto imageA = ts::renderComponent (a, 300, 200);
    const auto imageB = ts::renderComponent (b, 300, 200);
    // The predicate accepts every pixel, so this confirms the rendered image is the full 300 x
    // 200.
    EXPECT_EQ (ts::countPixels (imageA, imageA.getBounds(), [] (juce::Colour) { return true; }), 300 * 200);
    // Every third pixel in each direction is compared, and any difference would mean the caption
    // was painted.
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 300; x += 3)
            ASSERT_EQ (ts::pixelAt (imageA, x, y), ts::pixelAt (imageB, x, y)) << x << ", " << y;
}

TEST (SpectrumChart, ClicksGoToTheChartOnlyWhileTheOverlayIsHidden)
{
    SpectrumChart chart;
    bool self = true, children = false;
    // While the overlay is visible, only the children take clicks, so the overlay handles them.
    chart.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    EXPECT_TRUE (chart.getMultibandOverlay().isVisible());

    chart.setMultibandOverlayVisible (false);
    chart.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
    EXPECT_FALSE (chart.getMultibandOverlay().isVisible());
    // The hidden overlay's crossovers sit at the axis ends, 20 Hz and 20 kHz.
    EXPECT_FLOAT_EQ (chart.getMultibandOverlay().getLowCrossoverHz(), 20.0f);
    EXPECT_FLOAT_EQ (chart.getMultibandOverlay().getHighCrossoverHz(), 20000.0f);

    chart.setAccentColour (juce::Colours::aqua);
    // The accent colour reaches the overlay's band 2.
    EXPECT_EQ (chart.getMultibandOverlay().getBandColour (2), juce::Colours::aqua);
}

TEST (SpectrumChart, SideMeterLevelsInDecibels)
{
    SpectrumChart chart;
    // Input levels in dB map to 0..1 with -18 dB at half and 12 dB clamped to full; gain reduction
    // reads 6 dB as 0.25 and clamps 30 dB to 1.
    chart.setSideMeterLevels (-18.0f, 12.0f, 6.0f, 30.0f);
    const auto& levels = chart.getSideMeterLevels();
    EXPECT_FLOAT_EQ (levels.inputLevel1, 0.5f);
    EXPECT_FLOAT_EQ (levels.inputLevel2, 1.0f);
    // With four arguments, the peaks take the same values as the levels.
    EXPECT_FLOAT_EQ (levels.inputPeak1, 0.5f);
    EXPECT_FLOAT_EQ (levels.gainReduction1, 0.25f);
    EXPECT_FLOAT_EQ (levels.gainReduction2, 1.0f);
    EXPECT_FLOAT_EQ (levels.gainReductionPeak2, 1.0f);
    // NaN reads 0; here the fifth and sixth arguments set the gain-reduction peaks, with 12 dB
    // giving 0.5.
    chart.setSideMeterLevels (kNaN, -100.0f, 0.0f, 0.0f, 12.0f, kNaN);
    EXPECT_FLOAT_EQ (chart.getSideMeterLevels().inputLevel1, 0.0f);
    EXPECT_FLOAT_EQ (chart.getSideMeterLevels().gainReductionPeak1, 0.5f);
    EXPECT_FLOAT_EQ (chart.getSideMeterLevels().gainReductionPeak2, 0.0f);
}

TEST (SpectrumChart, TooSmallChartsPaintNothing)
{
    SpectrumChart chart;
    chart.setMultibandOverlayVisible (false);
    const auto frame = spectrumFrame (4.0f);
    chart.setSpectrumPoints (frame.data(), (int) frame.size());
    // Charts of 0 x 0 and 1 x 1 px render fully transparent.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1) })
    {
        const auto tiny = ts::renderComponent (chart, size.x, size.y);
        EXPECT_TRUE (ts::areaIsUniform (tiny, tiny.getBounds(), juce::Colours::transparentBlack));
    }
    // With the default meter layout, 79 px width or 59 px height is still too small to paint
    // anything.
    const auto small = ts::renderComponent (chart, 79, 120);
    EXPECT_TRUE (ts::areaIsUniform (small, small.getBounds(), juce::Colours::transparentBlack));
    const auto low = ts::renderComponent (chart, 200, 59);
    EXPECT_TRUE (ts::areaIsUniform (low, low.getBounds(), juce::Colours::transparentBlack));
    // Big enough for the frame but not for a plot: background only, no grid.
    chart.setLayoutMetrics (layoutWithoutMeters());
    // The centre pixel matches the background within a tolerance of 2.
    const auto framed = ts::renderComponent (chart, 90, 60);
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (framed, 45, 30), chartBackground, 2));
    // No readout without a plot.
    EXPECT_EQ (chart.hoverReadoutText(), "");
}

TEST (SpectrumChart, CorrectionDisplaySnapshot)
{
    SpectrumChart chart;
    chart.setAccentColour (juce::Colour (0xff4fc3f7));
    const auto frame = spectrumFrame (6.0f);
    chart.setSpectrumPoints (frame.data(), (int) frame.size());
    chart.setSideMeterLevels (-12.0f, -9.0f, 4.0f, 6.0f);
    chart.setCaptions ("LANE A", "VOCAL", juce::Colour (0xff4fc3f7));
    // The 640 x 300 snapshot goes through ts::snapshot under the given name, over the editor
    // background colour.
    const auto image = ts::snapshot (chart, 640, 300, "spectrum-chart-correction", juce::Colour (0xff0a0d0f));

    const auto plot = chart.plotBounds();
    // The correction area under the 1 kHz bump is tinted with the accent; far from it only the background shows.
    const auto bumpX = juce::roundToInt (chart.xForFrequency (1000.0));
    // At 1 kHz a 3 dB row lies inside the 6 dB correction bump, so it must show the accent's blue
    // at least 20 above the background.
    const auto tint = ts::pixelAt (image, bumpX, juce::roundToInt (chart.yForCorrectionDb (3.0f)));
    EXPECT_GT (tint.getBlue(), chartBackground.getBlue() + 20);
    const auto gapX = juce::roundToInt (chart.xForFrequency (30.0));
    // At 30 Hz the correction is near zero, so a pixel 40 px below the plot top must match the
    // background within 3.
    EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, gapX + 3, plot.getY() + 40), chartBackground, 3));
    // Both meter groups show lit segments.
    const auto meters = chart.sideMeterBounds();
    // Lit segments are both saturated and bright, unlike the grey meter background.
    const auto lit = [] (juce::Colour c) { return c.getSaturation() > 0.4f && c.getBrightness() > 0.4f; };
    EXPECT_GT (ts::countPixels (image, meters.input1, lit), 50);
    EXPECT_GT (ts::countPixels (image, meters.gainReduction1, lit), 20);
}
