/*
 * Draws a compressor's transfer chart with a level history, threshold handles and optional side
 * meters, and turns mouse drags on the handles into threshold changes. Setters sanitise input,
 * skip near-equal values and repaint; pushLevels writes one frame into three rings indexed by
 * frame count modulo historySize. paint stacks a cached background layer, the history, a cached
 * curve layer and the meters. Once the ring is full, the history comes from a strip image that is
 * extended a few frames at a time and slid left. In multiband mode, curves and handles move into
 * three columns split at the overlay's crossover frequencies.
 */
#include "vantel/charts/CompressorChartComponent.h"

#include "vantel/Theme.h"
#include "vantel/controls/MeterPainters.h"
#include "vantel/primitives/Primitives.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace quenfold::vantel::controls
{
namespace
{
// Fixed chart colours, taken from neither theme() nor the palette.
const juce::Colour chartBackground { 0xff0d1115 };
const juce::Colour gridMajor = juce::Colour (0xff27313a).withAlpha (0.52f);
const juce::Colour gridMinor = juce::Colour (0xff202832).withAlpha (0.34f);
const juce::Colour outlineColour = juce::Colour (0xff3a434d).withAlpha (0.72f);
const juce::Colour labelColour = juce::Colours::white.withAlpha (0.88f);
const juce::Colour unityColour = juce::Colour (0xff6b7278).withAlpha (0.34f);
const juce::Colour inputHistoryColour { 0xff7d858d };
const juce::Colour outputHistoryColour { 0xffa6adb3 };
const juce::Colour curveHighlight { 0xffd9d857 };
const juce::Colour thresholdLineColour { 0xffd6dce2 };
const juce::Colour thresholdPointFill { 0xff12181e };

// Differences up to this count as no change in the setters, which then skip the repaint.
constexpr float tolerance = 1.0e-4f;
constexpr float cornerRadius = 4.0f;
constexpr float tintCornerRadius = 4.0f;
// Largest range setGainReductionRange accepts.
constexpr float maxGainReductionRangeDb = 48.0f;
// Columns or curve rectangles narrower than this get no curve, handle or target line.
constexpr int minimumColumnWidth = 8;

bool near (float a, float b) noexcept
{
    return std::abs (a - b) <= tolerance;
}

// lower wins over upper when the span is inverted (tiny areas), never asserting.
float clampTo (float value, float lower, float upper) noexcept
{
    // clampTo(5, 10, 3) gives jmax(10, 3) = 10.
    return juce::jmax (lower, juce::jmin (value, upper));
}

// 0..1; a fraction that is not a number counts as 0.
float unit (float fraction) noexcept
{
    // 1.3 gives 1, -0.2 gives 0.
    return fraction >= 0.0f ? juce::jmin (fraction, 1.0f) : 0.0f;
}

juce::Font chartFont (float designHeight, bool bold = false)
{
    // Heights passed in are design sizes and are scaled here, so chartFont(10) asks for 12.
    return juce::Font (juce::FontOptions (designHeight * textScale(), bold ? juce::Font::bold : juce::Font::plain));
}

// The mean of the finite ones of two readings; fallback when neither is finite.
float meanOfFinite (float a, float b, float fallback) noexcept
{
    const auto finiteA = std::isfinite (a);
    const auto finiteB = std::isfinite (b);
    // -10 and NaN give -10; -10 and -20 give -15.
    if (finiteA && finiteB)
        return a * 0.5f + b * 0.5f;
    if (finiteA)
        return a;
    if (finiteB)
        return b;
    return fallback;
}

// Minus infinity and NaN land on the floor instead of off the chart.
float historyLevel (float db) noexcept
{
    return std::isfinite (db)
               ? juce::jlimit (CompressorChartComponent::levelFloorDb, CompressorChartComponent::levelCeilingDb, db)
               : CompressorChartComponent::levelFloorDb;
}

// Reduction is kept between 0 and maxGainReductionDb; non-finite values become 0.
float historyReduction (float db) noexcept
{
    return std::isfinite (db) ? juce::jlimit (0.0f, CompressorChartComponent::maxGainReductionDb, db) : 0.0f;
}

// Lets setAxisRanges ignore repeats within tolerance.
bool rangesNear (const CompressorChartComponent::AxisRanges& a, const CompressorChartComponent::AxisRanges& b) noexcept
{
    return near (a.thresholdMinDb, b.thresholdMinDb) && near (a.thresholdMaxDb, b.thresholdMaxDb)
           && near (a.levelMinDb, b.levelMinDb) && near (a.levelMaxDb, b.levelMaxDb);
}

// enabled must match exactly; the three numbers need only match within tolerance.
bool curvesNear (const CompressorChartComponent::Curve& a, const CompressorChartComponent::Curve& b) noexcept
{
    return near (a.thresholdDb, b.thresholdDb) && near (a.ratio, b.ratio) && near (a.makeupDb, b.makeupDb)
           && a.enabled == b.enabled;
}

// Side meter positions lie in 0..1; NaN, zero and negatives give 0, and values above 1 give 1.
float meterPosition (float value) noexcept
{
    return std::isfinite (value) && value > 0.0f ? juce::jmin (value, 1.0f) : 0.0f;
}

// Input meters span -48 to +12 dB; paintSideMeters reads a position p back as p * 60 - 48 over the
// same span.
float inputPosition (float db) noexcept
{
    return normalisedInRange (db, -48.0f, 12.0f);
}

float reductionPosition (float db) noexcept
{
    // Zero, negative and NaN reductions stay at 0 without reaching the mapping; the 0 to 24 dB
    // span matches the p * 24 read back in paintSideMeters.
    return db > 0.0f ? normalisedInRange (db, 0.0f, 24.0f) : 0.0f;
}

bool sideLevelsNear (const CompressorChartComponent::SideMeterLevels& a,
                     const CompressorChartComponent::SideMeterLevels& b) noexcept
{
    return near (a.inputLevel1, b.inputLevel1) && near (a.inputLevel2, b.inputLevel2)
           && near (a.inputPeak1, b.inputPeak1) && near (a.inputPeak2, b.inputPeak2)
           && near (a.gainReduction1, b.gainReduction1) && near (a.gainReduction2, b.gainReduction2)
           && near (a.gainReductionPeak1, b.gainReductionPeak1) && near (a.gainReductionPeak2, b.gainReductionPeak2);
}

juce::String levelLabel (float value)
{
    const auto whole = std::round (value);
    if (std::abs (value - whole) <= 0.01f)
        return juce::String (static_cast<int> (whole));
    return juce::String (value, 1);
}

void strokeRounded (juce::Graphics& g, const juce::Path& path, float width)
{
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}

void drawRing (juce::Graphics& g, juce::Point<float> centre, float diameter, float thickness)
{
    g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre), thickness);
}
} // namespace

// captionColour starts as bandColour(0), which is the accent colour since band 0 is out of range.
// The overlay is added without being made visible; resized shows it once overlayVisible is set.
// clearHistory puts the rings and counters in their empty state.
CompressorChartComponent::CompressorChartComponent()
    : captionColour (bandColour (0))
{
    setInterceptsMouseClicks (true, true);
    addChildComponent (overlay);
    clearHistory();
}

CompressorChartComponent::~CompressorChartComponent() = default;

//==============================================================================
void CompressorChartComponent::setLayoutMetrics (Layout newLayout)
{
    // Negative metrics become 0, then a bar width of 0 or 1 becomes 1, so every meter bar is at
    // least a pixel wide.
    for (auto* value :
         { &newLayout.labelColumnWidth, &newLayout.meterTop, &newLayout.meterRightMargin, &newLayout.meterBottomMargin,
           &newLayout.meterPadding, &newLayout.meterBarWidth, &newLayout.meterBarGap, &newLayout.meterGroupGap })
        *value = juce::jmax (0, *value);
    if (newLayout.meterBarWidth < 2)
        newLayout.meterBarWidth = 1;

    // resized runs so the overlay follows the new chart area.
    layout = newLayout;
    resized();
    repaint();
}

// Takes positions, not dB; each is clamped to 0..1 before the comparison, so a change too small to
// move a bar causes no repaint.
void CompressorChartComponent::setSideMeterLevels (const SideMeterLevels& levels)
{
    SideMeterLevels clamped;
    clamped.inputLevel1 = meterPosition (levels.inputLevel1);
    clamped.inputLevel2 = meterPosition (levels.inputLevel2);
    clamped.inputPeak1 = meterPosition (levels.inputPeak1);
    clamped.inputPeak2 = meterPosition (levels.inputPeak2);
    clamped.gainReduction1 = meterPosition (levels.gainReduction1);
    clamped.gainReduction2 = meterPosition (levels.gainReduction2);
    clamped.gainReductionPeak1 = meterPosition (levels.gainReductionPeak1);
    clamped.gainReductionPeak2 = meterPosition (levels.gainReductionPeak2);
    if (sideLevelsNear (clamped, sideMeterLevels))
        return;
    sideMeterLevels = clamped;
    repaint();
}

// Peaks take the same values as the levels.
void CompressorChartComponent::setSideMeterLevels (float input1Db, float input2Db, float reduction1Db,
                                                   float reduction2Db)
{
    setSideMeterLevels (input1Db, input2Db, input1Db, input2Db, reduction1Db, reduction2Db, reduction1Db, reduction2Db);
}

// dB readings become positions here and are clamped again in the overload this calls.
void CompressorChartComponent::setSideMeterLevels (float input1Db, float input2Db, float inputPeak1Db,
                                                   float inputPeak2Db, float reduction1Db, float reduction2Db,
                                                   float reductionPeak1Db, float reductionPeak2Db)
{
    SideMeterLevels levels;
    levels.inputLevel1 = inputPosition (input1Db);
    levels.inputLevel2 = inputPosition (input2Db);
    levels.inputPeak1 = inputPosition (inputPeak1Db);
    levels.inputPeak2 = inputPosition (inputPeak2Db);
    levels.gainReduction1 = reductionPosition (reduction1Db);
    levels.gainReduction2 = reductionPosition (reduction2Db);
    levels.gainReductionPeak1 = reductionPosition (reductionPeak1Db);
    levels.gainReductionPeak2 = reductionPosition (reductionPeak2Db);
    setSideMeterLevels (levels);
}

void CompressorChartComponent::setAxisRanges (AxisRanges newRanges)
{
    // Any non-finite value or non-increasing span leaves the current ranges untouched.
    for (auto value :
         { newRanges.thresholdMinDb, newRanges.thresholdMaxDb, newRanges.levelMinDb, newRanges.levelMaxDb })
        if (! std::isfinite (value))
            return;
    if (! (newRanges.thresholdMinDb < newRanges.thresholdMaxDb) || ! (newRanges.levelMinDb < newRanges.levelMaxDb))
        return;
    if (rangesNear (newRanges, axisRanges))
        return;

    // Ranges are stored before the curves are re-sanitised, because sanitiseCurve clamps
    // thresholds to axisRanges: a threshold of -50 under a new range of -40 to 0 becomes -40.
    axisRanges = newRanges;
    curve = sanitiseCurve (curve);
    for (auto& band : bandCurves)
        band.curve = sanitiseCurve (band.curve);
    repaint();
}

void CompressorChartComponent::setCurve (Curve newCurve)
{
    newCurve = sanitiseCurve (newCurve);
    if (curvesNear (newCurve, curve))
        return;
    curve = newCurve;
    repaint();
}

// A std::function cannot be compared, so each call bumps a generation that the curve layer's key
// includes; setting the same function again still redraws.
void CompressorChartComponent::setCurveFunction (std::function<float (float)> function)
{
    curveFunction = std::move (function);
    ++curveFunctionGeneration;
    repaint();
}

// setAccentFromBand and setAccentFromLaneBand both end here, so an unchanged colour causes no
// repaint.
void CompressorChartComponent::setAccentColour (juce::Colour colour)
{
    if (colour == accent)
        return;
    accent = colour;
    repaint();
}

void CompressorChartComponent::setAccentFromBand (int band, int shade)
{
    setAccentColour (bandShadeColour (band, shade));
}

void CompressorChartComponent::setAccentFromLaneBand (int band, int lane)
{
    setAccentColour (laneBandColour (band, lane));
}

void CompressorChartComponent::setTint (juce::Colour colour)
{
    if (colour == tint)
        return;
    tint = colour;
    repaint();
}

// captionsSet lets the first call take effect even when the strings and colour equal the empty
// defaults.
void CompressorChartComponent::setCaptions (const juce::String& top, const juce::String& main, juce::Colour colour)
{
    if (captionsSet && top == captionTop && main == captionMain && colour == captionColour)
        return;
    captionsSet = true;
    captionTop = top;
    captionMain = main;
    captionColour = colour;
    repaint();
}

void CompressorChartComponent::setCaptions (const juce::String& top, const juce::String& main)
{
    setCaptions (top, main, bandColour (0));
}

// Resets to the state the constructor leaves.
void CompressorChartComponent::clearCaptions()
{
    if (! captionsSet)
        return;
    captionsSet = false;
    captionTop = {};
    captionMain = {};
    captionColour = bandColour (0);
    repaint();
}

//==============================================================================
void CompressorChartComponent::pushLevels (float inputA, float inputB, float outputA, float outputB, float reductionA,
                                           float reductionB)
{
    // Each side averages its two channels, falling back to the floor, or to 0 for reduction, when
    // both are non-finite.
    const auto input = meanOfFinite (inputA, inputB, levelFloorDb);
    const auto output = meanOfFinite (outputA, outputB, levelFloorDb);
    const auto reduction = meanOfFinite (reductionA, reductionB, 0.0f);

    currentInputDb = historyLevel (input);
    currentOutputDb = historyLevel (output);
    currentGainReductionDb = historyReduction (reduction);

    // framesPushed counts frames since the last clear without wrapping. The frame numbered
    // framesPushed - 1 goes to writeIndex, which always equals that number modulo historySize, so
    // paintTraces finds frame k at ring index k % historySize.
    ++framesPushed;
    const auto position = static_cast<size_t> (writeIndex);
    inputHistory[position] = currentInputDb;
    outputHistory[position] = currentOutputDb;
    gainReductionHistory[position] = currentGainReductionDb;

    // historyFull stays set until clearHistory; from then on every slot holds a real frame.
    if (++writeIndex >= historySize)
    {
        writeIndex = 0;
        historyFull = true;
    }
    repaint();
}

void CompressorChartComponent::clearHistory()
{
    inputHistory.fill (levelFloorDb);
    outputHistory.fill (levelFloorDb);
    gainReductionHistory.fill (0.0f);
    writeIndex = 0;
    historyFull = false;
    framesPushed = 0;
    // Bumping historyClears forces the scrolling strip to be drawn anew.
    ++historyClears;
    currentInputDb = levelFloorDb;
    currentOutputDb = levelFloorDb;
    currentGainReductionDb = 0.0f;
    repaint();
}

// Only 1 draws the reduction rising from the chart bottom; any other value hangs it from the top.
void CompressorChartComponent::setGainReductionOrientation (int orientation)
{
    if (orientation == gainReductionOrientation)
        return;
    gainReductionOrientation = orientation;
    // Only the chart area shows the reduction trace, so only it is repainted.
    repaint (chartArea());
}

void CompressorChartComponent::setGainReductionColour (juce::Colour colour)
{
    if (colour == gainReductionColour)
        return;
    gainReductionColour = colour;
    repaint (chartArea());
}

void CompressorChartComponent::setGainReductionRange (float rangeDb)
{
    // Accepts (0, 48] dB; other values are ignored and the current range stays.
    if (! std::isfinite (rangeDb) || rangeDb <= 0.0f || rangeDb > maxGainReductionRangeDb)
        return;
    if (juce::exactlyEqual (rangeDb, gainReductionRangeDb))
        return;
    gainReductionRangeDb = rangeDb;
    repaint (chartArea());
}

//==============================================================================
void CompressorChartComponent::setBandCurves (const BandCurves& curves)
{
    // multibandActive ends true when at least one band is visible; a set of all-hidden bands is
    // stored, but single-curve mode stays on.
    bandCurves = curves;
    multibandActive = false;
    for (auto& band : bandCurves)
    {
        band.curve = sanitiseCurve (band.curve);
        multibandActive = multibandActive || band.visible;
    }
    repaint();
}

void CompressorChartComponent::clearBandCurves()
{
    // With no visible band this returns early, leaving the stored band curves as they were.
    if (! multibandActive)
        return;
    multibandActive = false;
    bandCurves = {};
    repaint();
}

void CompressorChartComponent::setMultibandOverlayVisible (bool visible)
{
    if (visible == overlayVisible)
        return;
    overlayVisible = visible;
    // resized applies the new visibility to the overlay.
    resized();
    repaint();
}

//==============================================================================
CompressorChartComponent::Curve CompressorChartComponent::sanitiseCurve (Curve c) const noexcept
{
    // Non-finite fields take defaults (-18 dB threshold, ratio 4, makeup 0) before clamping; the
    // threshold is clamped to the current threshold axis range and the ratio to 1..500.
    if (! std::isfinite (c.thresholdDb))
        c.thresholdDb = -18.0f;
    c.thresholdDb = clampTo (c.thresholdDb, axisRanges.thresholdMinDb, axisRanges.thresholdMaxDb);

    if (! std::isfinite (c.ratio))
        c.ratio = 4.0f;
    c.ratio = juce::jlimit (1.0f, 500.0f, c.ratio);

    // Makeup is limited to plus or minus 40 dB.
    c.makeupDb = std::isfinite (c.makeupDb) ? juce::jlimit (-40.0f, 40.0f, c.makeupDb) : 0.0f;
    return c;
}

// Hard-knee transfer: above the threshold the excess is divided by the ratio, and makeup is added
// everywhere, even when disabled. Threshold -18, ratio 4, makeup 2, input -6: -18 + 12 / 4 = -15,
// then -13.
float CompressorChartComponent::outputLevelFor (float inputDb, const Curve& c) const noexcept
{
    const auto s = sanitiseCurve (c);
    auto x = inputDb;
    if (s.enabled && x > s.thresholdDb)
        x = s.thresholdDb + (x - s.thresholdDb) / juce::jmax (s.ratio, 1.0f);
    return x + s.makeupDb;
}

juce::Point<float> CompressorChartComponent::pointFor (float inputDb, float outputDb,
                                                       juce::Rectangle<float> r) const noexcept
{
    // Input runs along the threshold range and output up the level range, each clamped to the
    // rectangle by unit. With thresholds -60..0, input -30 is halfway across.
    const auto across =
        unit ((inputDb - axisRanges.thresholdMinDb) / (axisRanges.thresholdMaxDb - axisRanges.thresholdMinDb));
    const auto up = unit ((outputDb - axisRanges.levelMinDb) / (axisRanges.levelMaxDb - axisRanges.levelMinDb));
    return { r.getX() + r.getWidth() * across, r.getY() + r.getHeight() - r.getHeight() * up };
}

//==============================================================================
juce::Rectangle<int> CompressorChartComponent::sideMeterBounds() const noexcept
{
    const auto bounds = getLocalBounds();
    if (bounds.isEmpty() || ! layout.showMeters)
        return {};

    // Four bars, two gaps, padding on both sides and the group gap. Bar width 4, gap 2, padding 3
    // and group gap 6 give 2 * (2 + 8 + 3) + 6 = 32, matching the bar offsets in paintSideMeters.
    const auto content =
        2 * (layout.meterBarGap + 2 * layout.meterBarWidth + layout.meterPadding) + layout.meterGroupGap;
    // Never wider than the component; the strip is right-aligned against the right margin.
    const auto width = juce::jmin (bounds.getWidth(), content);
    const auto right = bounds.getRight() - layout.meterRightMargin;
    const auto height = juce::jmax (0, bounds.getHeight() - layout.meterBottomMargin - layout.meterTop);
    return { right - width, bounds.getY() + layout.meterTop, width, height };
}

juce::Rectangle<int> CompressorChartComponent::chartArea() const noexcept
{
    const auto bounds = getLocalBounds();
    if (bounds.isEmpty())
        return {};

    const auto strip = sideMeterBounds();
    // The label column sits between the chart and the meter strip, or at the right edge without
    // meters; the chart width is clamped to 0 when the column does not fit.
    const auto right =
        strip.isEmpty() ? bounds.getRight() - layout.labelColumnWidth : strip.getX() - layout.labelColumnWidth;
    return bounds.withWidth (juce::jmax (0, right - bounds.getX()));
}

juce::Rectangle<int> CompressorChartComponent::labelColumnBounds() const noexcept
{
    const auto area = chartArea();
    const auto strip = sideMeterBounds();
    // Empty when there is no room to the right of the chart.
    const auto right = strip.isEmpty() ? area.getRight() + layout.labelColumnWidth : strip.getX();
    if (right - area.getRight() <= 0)
        return {};
    return { area.getRight(), area.getY(), right - area.getRight(), area.getHeight() };
}

// With meters, the real gap is used, which is narrower than labelColumnWidth when the chart width
// was clamped to 0.
float CompressorChartComponent::labelColumnWidthForLabels() const noexcept
{
    const auto strip = sideMeterBounds();
    if (strip.isEmpty())
        return static_cast<float> (layout.labelColumnWidth);
    return static_cast<float> (strip.getX() - chartArea().getRight());
}

//==============================================================================
bool CompressorChartComponent::bandColumnsShown() const noexcept
{
    // Band columns need both a visible band and the overlay shown.
    return multibandActive && overlayVisible;
}

std::array<juce::Rectangle<float>, 3>
    CompressorChartComponent::bandInnerColumns (juce::Rectangle<float> area) const noexcept
{
    // Maps 20 Hz to 0 and 20 kHz to 1 on a log scale over three decades: 200 Hz gives 1/3, 2 kHz
    // gives 2/3. Non-finite frequencies count as 20 Hz.
    const auto position = [] (float hz)
    {
        const auto f = std::isfinite (hz) ? juce::jlimit (20.0f, 20000.0f, hz) : 20.0f;
        return std::log (f / 20.0f) / std::log (1000.0f);
    };
    const auto edge1 = area.getX() + position (overlay.getLowCrossoverHz()) * area.getWidth();
    // The high edge never falls left of the low one, so the middle column can shrink to zero but
    // never inverts.
    const auto edge2 = juce::jmax (edge1, area.getX() + position (overlay.getHighCrossoverHz()) * area.getWidth());

    const auto column = [&area] (float left, float right)
    {
        const auto inner =
            juce::Rectangle<float> (left, area.getY(), juce::jmax (0.0f, right - left), area.getHeight());
        // Each column loses a pixel on both sides, and its width is kept non-negative.
        return inner.withX (inner.getX() + 1.0f).withWidth (juce::jmax (0.0f, inner.getWidth() - 2.0f));
    };
    return { column (area.getX(), edge1), column (edge1, edge2), column (edge2, area.getRight()) };
}

float CompressorChartComponent::outputAt (float inputDb, const Curve& c, bool useFunction) const
{
    // Only the single-curve paths pass useFunction; band curves always use the built-in transfer.
    if (useFunction && curveFunction)
        return curveFunction (inputDb);
    return outputLevelFor (inputDb, c);
}

// Handle points, in the order mouseDown indexes them. In band mode, only visible bands with
// columns at least minimumColumnWidth wide get one, so a handle index need not equal its band:
// with band 0 hidden, handle 0 is band 1. Without bands there is one handle, band -1, whose height
// follows curveFunction when it is set.
std::vector<CompressorChartComponent::Handle> CompressorChartComponent::handles() const
{
    std::vector<Handle> result;
    const auto area = chartArea().toFloat();
    if (area.isEmpty())
        return result;

    if (bandColumnsShown())
    {
        const auto columns = bandInnerColumns (area);
        for (int band = 0; band < 3; ++band)
        {
            const auto& entry = bandCurves[(size_t) band];
            const auto& column = columns[(size_t) band];
            if (! entry.visible || column.getWidth() < (float) minimumColumnWidth)
                continue;
            const auto c = sanitiseCurve (entry.curve);
            result.push_back ({ band, pointFor (c.thresholdDb, outputLevelFor (c.thresholdDb, c), column), column });
        }
        return result;
    }

    const auto c = sanitiseCurve (curve);
    result.push_back ({ -1, pointFor (c.thresholdDb, outputAt (c.thresholdDb, c, true), area), area });
    return result;
}

juce::Rectangle<float> CompressorChartComponent::kneeLabelBounds (juce::Point<float> point,
                                                                  juce::Rectangle<float> labelRange) const noexcept
{
    const auto area = chartArea().toFloat();
    // The 44 by 16 label goes 8 px right of the point in the left half of its range and 48 px left
    // of it otherwise, then is clamped inside the range and the chart height.
    const auto left = point.x < labelRange.getCentreX() ? point.x + 8.0f : point.x - 48.0f;
    return { clampTo (left, labelRange.getX() + 4.0f, labelRange.getRight() - 44.0f),
             clampTo (point.y - 22.0f, area.getY() + 8.0f, area.getBottom() - 24.0f), 44.0f, 16.0f };
}

std::vector<juce::Rectangle<int>> CompressorChartComponent::thresholdHandleBounds() const
{
    std::vector<juce::Rectangle<int>> result;
    const auto area = chartArea();
    for (const auto& handle : handles())
    {
        const auto label = kneeLabelBounds (handle.point, handle.labelRange);
        const auto x = handle.point.x;
        const auto y = handle.point.y;
        // Hit area: the label padded by 6 px across and 5 px down, a 22 px square round the point
        // and the 10 by 23 stem below it, joined, then rounded and cut to the chart area.
        const auto hit = juce::Rectangle<float> (label.getX() - 6.0f, label.getY() - 5.0f, 56.0f, 26.0f)
                             .getUnion ({ x - 11.0f, y - 11.0f, 22.0f, 22.0f })
                             .getUnion ({ x - 5.0f, y, 10.0f, 23.0f });
        const auto rounded = hit.toNearestInt().getIntersection (area);
        // Handles whose hit area falls wholly outside the chart are left out.
        if (! rounded.isEmpty())
            result.push_back (rounded);
    }
    return result;
}

//==============================================================================
void CompressorChartComponent::mouseDown (const juce::MouseEvent& event)
{
    // A disabled chart starts no drag.
    if (! isEnabled())
        return;

    const auto position = event.getEventRelativeTo (this).getPosition();
    const auto bounds = thresholdHandleBounds();
    // Where hit areas overlap, the first rectangle containing the point wins.
    for (size_t i = 0; i < bounds.size(); ++i)
    {
        if (bounds[i].contains (position))
        {
            dragHandle = static_cast<juce::int32> (i);
            if (onThresholdDragStarted)
                onThresholdDragStarted (dragHandle);
            return;
        }
    }
}

void CompressorChartComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (dragHandle < 0)
        return;
    const auto area = chartArea().toFloat();
    if (area.isEmpty())
        return;

    // Without bands, the drag maps across the whole chart and writes to curve.
    auto column = area;
    Curve* target = &curve;
    if (bandColumnsShown())
    {
        // The dragged index counts the bands that have a handle.
        const auto all = handles();
        if ((size_t) dragHandle >= all.size())
            return;
        const auto band = all[(size_t) dragHandle].band;
        column = all[(size_t) dragHandle].labelRange;
        target = &bandCurves[(size_t) band].curve;
    }

    const auto x = event.getEventRelativeTo (this).position.x;
    // Pointer x as a 0..1 fraction across the column, clamped, with the width taken as at least 1
    // so it never divides by zero. With thresholds -60..0, a pointer three quarters across gives
    // -60 + 60 * 0.75 = -15 dB.
    const auto fraction = juce::jlimit (0.0f, 1.0f, (x - column.getX()) / juce::jmax (column.getWidth(), 1.0f));
    const auto threshold =
        axisRanges.thresholdMinDb + (axisRanges.thresholdMaxDb - axisRanges.thresholdMinDb) * fraction;
    // Written straight into the curve, bypassing setCurve's comparison; the value stays inside the
    // threshold range because the fraction is clamped.
    target->thresholdDb = threshold;
    repaint();

    if (onThresholdDragged)
        onThresholdDragged (dragHandle, threshold);
}

void CompressorChartComponent::mouseUp (const juce::MouseEvent&)
{
    if (dragHandle < 0)
        return;
    const auto index = dragHandle;
    // Cleared before the callback, so that handler sees no drag in progress.
    dragHandle = -1;
    if (onThresholdDragEnded)
        onThresholdDragEnded (index);
}

//==============================================================================
void CompressorChartComponent::resized()
{
    const auto area = chartArea();
    if (! area.isEmpty())
        overlay.setBounds (area.expanded (0, 9));
    overlay.setVisible (overlayVisible);
    // Kept above the other children without taking focus.
    overlay.toFront (false);
}

void CompressorChartComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    if (bounds.isEmpty())
        return;

    // inkTint holds the tint only during a paint that folds it in and is cleared afterwards; when
    // the tint is not folded in, paintOverChildren lays it over everything instead.
    inkTint = tintFoldsIn (g) ? tint : juce::Colour();
    const auto area = chartArea().toFloat();
    // Layer order: background and grid, history, curves, then meters.
    paintBelowHistory (g, area);
    paintHistory (g, area);
    paintCurvesLayer (g, area);
    if (layout.showMeters)
        paintSideMeters (g);
    inkTint = {};
}

void CompressorChartComponent::paintOverChildren (juce::Graphics& g)
{
    // When paint has already folded the tint into the colours, drawing it here again would apply
    // it twice.
    if (tint.isTransparent() || tintFoldsIn (g))
        return;
    g.setColour (tint);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), tintCornerRadius);
}

// Meters and a visible overlay are drawn after the chart's own colours, so either one forces the
// tint to be laid over the whole component instead.
bool CompressorChartComponent::tintFoldsIn (juce::Graphics& g) const
{
    // Laid over a stack of colours, the tint gives what the stack gives with each colour tinted on
    // its own: the chart draws its own colours tinted where nothing else of it comes later.
    return ! tint.isTransparent() && primitives::LayerCache::copiesExactly (g) && ! layout.showMeters
           && ! overlay.isVisible();
}

juce::Colour CompressorChartComponent::ink (juce::Colour colour) const noexcept
{
    return SpectrumChart::tintedColour (colour, inkTint);
}

// Everything that moves pixels in any cached layer; each layer adds its own fields on top.
primitives::LayerKey CompressorChartComponent::layoutKey() const
{
    primitives::LayerKey key;
    key.add (getLocalBounds())
        .add (layout.labelColumnWidth)
        .add (layout.meterTop)
        .add (layout.meterRightMargin)
        .add (layout.meterBottomMargin)
        .add (layout.meterPadding)
        .add (layout.meterBarWidth)
        .add (layout.meterBarGap)
        .add (layout.meterGroupGap)
        .add (layout.showMeters)
        .add (axisRanges.thresholdMinDb)
        .add (axisRanges.thresholdMaxDb)
        .add (axisRanges.levelMinDb)
        .add (axisRanges.levelMaxDb);
    return key;
}

void CompressorChartComponent::paintBelowHistory (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto bounds = getLocalBounds();
    // Runs only when the cache key changes. These colours do not go through ink(), so a folded
    // tint is laid over this layer here.
    const auto paintLayer = [this, bounds, area] (juce::Graphics& target)
    {
        target.setColour (chartBackground);
        target.fillRoundedRectangle (bounds.toFloat(), cornerRadius);
        primitives::drawRaisedFrame (target, bounds.toFloat(), cornerRadius);
        paintGrid (target, area);
        paintCaptions (target, area);
        if (! inkTint.isTransparent())
        {
            target.setColour (inkTint);
            target.fillRoundedRectangle (bounds.toFloat(), tintCornerRadius);
        }
    };

    auto key = layoutKey();
    // Captions and inkTint appear only in this layer, so they join only its key.
    key.add (captionsSet).add (captionTop).add (captionMain).add (captionColour).add (inkTint);
    belowHistory.drawRoundedPanel (g, bounds, cornerRadius, std::move (key), paintLayer);
}

void CompressorChartComponent::paintCurvesLayer (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Targets that cannot copy a cached image exactly get the curves drawn directly.
    if (! primitives::LayerCache::copiesExactly (g))
    {
        paintCurves (g, area);
        return;
    }

    auto key = layoutKey();
    key.add (curve.thresholdDb)
        .add (curve.ratio)
        .add (curve.makeupDb)
        .add (curve.enabled)
        .add (static_cast<bool> (curveFunction))
        .add (curveFunctionGeneration)
        .add (accent)
        .add (inkTint)
        .add (multibandActive)
        .add (overlayVisible);
    // Crossovers and band fields matter only while band columns are shown, so they join the key
    // only then.
    if (bandColumnsShown())
    {
        key.add (overlay.getLowCrossoverHz()).add (overlay.getHighCrossoverHz());
        for (const auto& band : bandCurves)
            key.add (band.curve.thresholdDb)
                .add (band.curve.ratio)
                .add (band.curve.makeupDb)
                .add (band.curve.enabled)
                .add (band.colour)
                .add (band.gainReductionTargetDb)
                .add (band.showGainReductionTarget)
                .add (band.visible);
    }
    curvesLayer.draw (g, getLocalBounds(), false, std::move (key),
                      [this, area] (juce::Graphics& layer) { paintCurves (layer, area); });
}

void CompressorChartComponent::paintGrid (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (area.isEmpty())
        return;

    // Refills the chart area over the panel background before the grid.
    g.setColour (chartBackground);
    g.fillRect (area);

    // Eleven lines each way at tenths; even ones use the major colour, so the edges and the centre
    // are major.
    for (int i = 0; i <= 10; ++i)
    {
        g.setColour (i % 2 == 0 ? gridMajor : gridMinor);
        const auto x = std::round (area.getX() + area.getWidth() * (float) i / 10.0f);
        g.fillRect (juce::Rectangle<float> (x, area.getY(), 1.0f, area.getHeight()));
        const auto y = std::round (area.getBottom() - area.getHeight() * (float) i / 10.0f);
        g.fillRect (juce::Rectangle<float> (area.getX(), y, area.getWidth(), 1.0f));
    }

    g.setColour (outlineColour);
    g.drawRect (area, 1.0f);
    // One more pixel column just past the right edge, beside the label ticks.
    g.fillRect (juce::Rectangle<float> (area.getRight(), area.getY(), 1.0f, area.getHeight()));

    // Label width is the column width less 12 px, never negative.
    const auto labelWidth = juce::jmax (0.0f, juce::jmax (0.0f, labelColumnWidthForLabels() - 6.0f) - 6.0f);
    auto fontSet = false;
    // Six labels at n = 10, 8, ..., 0: with levels -60..0 they read 0, -12, -24, -36, -48, -60.
    for (int n = 10; n >= 0; n -= 2)
    {
        const auto value = axisRanges.levelMinDb + (float) n * (axisRanges.levelMaxDb - axisRanges.levelMinDb) / 10.0f;
        const auto y = pointFor (axisRanges.thresholdMinDb, value, area).y;

        g.setColour (outlineColour);
        g.fillRect (juce::Rectangle<float> (area.getRight() - 8.0f, std::round (y), 16.0f, 1.0f));

        // The 14 px label is centred on its tick but kept 6 px below the top and 20 px above the
        // bottom.
        const auto top = clampTo (y - 7.0f, area.getY() + 6.0f, area.getBottom() - 20.0f);
        const juce::Rectangle<float> label (area.getRight() + 6.0f, top, labelWidth, 14.0f);
        // The corner rows, drawn on their own every frame, reach no label.
        if (! g.clipRegionIntersects (label.getSmallestIntegerContainer()))
            continue;
        // The font is set once, at the first label that lies in the clip region.
        if (! std::exchange (fontSet, true))
            g.setFont (chartFont (10.0f));
        g.setColour (labelColour);
        g.drawText (levelLabel (value), label, juce::Justification::centred, true);
    }
}

void CompressorChartComponent::paintCaptions (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (! captionsSet)
        return;

    // Caption box: 240 by 74 at 104, 50 from the chart corner, cut to the chart inset by 8;
    // nothing is drawn if that leaves it empty.
    auto box = area.reduced (8.0f).getIntersection ({ area.getX() + 104.0f, area.getY() + 50.0f, 240.0f, 74.0f });
    if (box.isEmpty())
        return;

    // The top 18 px hold the small line and the rest holds the large caption.
    const auto topStrip = box.removeFromTop (juce::jmin (box.getHeight(), 18.0f));
    g.setFont (chartFont (12.0f));
    g.setColour (juce::Colours::white.withAlpha (0.34f));
    g.drawText (captionTop, topStrip, juce::Justification::topLeft, true);

    g.setFont (chartFont (28.0f, true));
    g.setColour (captionColour.withAlpha (0.6f));
    g.drawText (captionMain, box, juce::Justification::topLeft, true);
}

void CompressorChartComponent::paintHistory (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (area.isEmpty())
        return;

    // Before the ring fills, only writeIndex frames exist, and fewer than two make no line.
    const auto count = historyFull ? historySize : writeIndex;
    if (! historyFull && count < 2)
        return;

    // A full ring on a target that copies exactly uses the cached strip; otherwise every frame is
    // drawn.
    if (historyFull && primitives::LayerCache::copiesExactly (g))
    {
        drawScrollingHistory (g, area);
    }
    else
    {
        // Until the ring is full the frames spread over the whole width, so every frame moves them all.
        const auto first = framesPushed - count;
        // Frame k goes at (k - first) / (count - 1) of the width: with three frames they sit at
        // the left edge, the centre and the right edge.
        paintTraces (
            g, area, first, framesPushed,
            [&area, first, count] (juce::int64 k)
            { return area.getX() + area.getWidth() * (float) (k - first) / (float) juce::jmax (count - 1, 1); },
            area.getX(), area.getRight());
    }

    // The live point is drawn only while input or output is above -90 dB.
    if (currentInputDb > -90.0f || currentOutputDb > -90.0f)
    {
        const auto point = pointFor (currentInputDb, currentOutputDb, area);
        g.setColour (ink (juce::Colours::black.withAlpha (0.7f)));
        fillCircle (g, point, 10.0f);
        g.setColour (ink (accent));
        drawRing (g, point, 8.0f, 1.5f);
    }
}

void CompressorChartComponent::paintTraces (juce::Graphics& g, juce::Rectangle<float> area, juce::int64 first,
                                            juce::int64 end, const std::function<float (juce::int64)>& xOf,
                                            float fillLeft, float fillRight) const
{
    // Levels are clamped as history levels, then placed up the level axis.
    const auto levelY = [this, &area] (float db)
    {
        const auto value = historyLevel (db);
        return area.getBottom()
               - area.getHeight()
                     * unit ((value - axisRanges.levelMinDb) / (axisRanges.levelMaxDb - axisRanges.levelMinDb));
    };
    const auto rising = gainReductionOrientation == 1;
    const auto reductionY = [this, &area, rising] (float db)
    {
        // Reduction depth as a fraction of gainReductionRangeDb: with a 24 dB range, 6 dB reaches
        // a quarter of the height.
        const auto depth = area.getHeight() * unit (historyReduction (db) / gainReductionRangeDb);
        return rising ? area.getBottom() - depth : area.getY() + depth;
    };

    struct Trace
    {
        juce::Path line, fill;
    };
    // Builds the trace line and a fill polygon that runs from (fillLeft, base) through every frame
    // to (fillRight, base).
    const auto trace = [&] (const std::array<float, historySize>& ring, auto&& yFor, float base)
    {
        Trace t;
        t.fill.startNewSubPath (fillLeft, base);
        for (auto k = first; k < end; ++k)
        {
            // Frame k is read at k % historySize, where pushLevels wrote it.
            const juce::Point<float> p { xOf (k), yFor (ring[(size_t) (k % historySize)]) };
            if (k == first)
                t.line.startNewSubPath (p);
            else
                t.line.lineTo (p);
            t.fill.lineTo (p);
        }
        t.fill.lineTo (fillRight, base);
        t.fill.closeSubPath();
        return t;
    };

    const auto draw = [this, &g, &area] (const Trace& t, juce::Colour c, float width, float alpha, bool hanging)
    {
        const auto faint = c.withAlpha (alpha * 0.18f);
        const auto strong = c.withAlpha (alpha * 0.4f);
        // The gradient is stronger next to each trace's base: at the bottom for rising traces, at
        // the top for the hanging reduction trace.
        g.setGradientFill (juce::ColourGradient (ink (hanging ? strong : faint), area.getCentreX(), area.getY(),
                                                 ink (hanging ? faint : strong), area.getCentreX(), area.getBottom(),
                                                 false));
        g.fillPath (t.fill);
        g.setColour (ink (c.withAlpha (alpha)));
        strokeRounded (g, t.line, width);
    };

    draw (trace (inputHistory, levelY, area.getBottom()), inputHistoryColour, 0.75f, 0.34f, false);
    draw (trace (outputHistory, levelY, area.getBottom()), outputHistoryColour, 0.8f, 0.42f, false);
    // The reduction trace appears only while the curve is enabled.
    if (curve.enabled)
        draw (trace (gainReductionHistory, reductionY, rising ? area.getBottom() : area.getY()), gainReductionColour,
              1.25f, 0.72f, ! rising);
}

void CompressorChartComponent::drawScrollingHistory (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Pixels left free before the oldest frame, and how far from a frame its strokes, joints and
    // fill edges can change a pixel (with room to spare).
    constexpr int margin = 8;
    constexpr float reach = 6.0f;

    auto& strip = historyStrip;
    const auto height = juce::jmax (1, getHeight());
    const auto areaWidth = static_cast<int> (std::ceil (area.getWidth()));
    // Distance between frames: historySize frames span the area width in historySize - 1 steps.
    const auto step = static_cast<double> (area.getWidth()) / static_cast<double> (historySize - 1);
    // Room for the frames of two turns of the ring: a strip is drawn anew once per turn.
    const auto stripWidth = static_cast<int> (std::ceil (step * (2 * historySize - 1))) + 3 * margin;
    // Frame numbers of the ring's current window.
    const auto oldest = framesPushed - historySize;
    const auto newest = framesPushed - 1;
    // Strip x of frame k: frames sit at multiples of step, offset by origin so the strip begins at
    // margin.
    const auto stripX = [&strip] (juce::int64 k)
    { return static_cast<float> (static_cast<double> (k) * strip.step - strip.origin + margin); };

    auto key = layoutKey();
    key.add (gainReductionRangeDb)
        .add (gainReductionOrientation)
        .add (curve.enabled)
        .add (gainReductionColour)
        .add (inkTint);

    // The strip starts at a whole turn of the ring, so a strip drawn anew places every frame where
    // one kept from paint to paint has it.
    const auto firstOfTurn = oldest - oldest % historySize;
    // Drawn anew when the key or clear count changed, a new turn began, drawnEnd lies ahead of
    // framesPushed, or more than an eighth of a ring's frames arrived since the last drawing. With
    // a ring of H frames and framesPushed at 2.5H, oldest is 1.5H and firstOfTurn is H; the strip
    // is drawn anew at 3H, when firstOfTurn becomes 2H.
    const auto drawAnew = ! strip.valid || key != strip.key || strip.clearsSeen != historyClears
                          || strip.firstOfTurn != firstOfTurn || strip.drawnEnd > framesPushed
                          || framesPushed - strip.drawnEnd > historySize / 8;
    if (drawAnew)
    {
        strip.key = std::move (key);
        strip.step = step;
        strip.firstOfTurn = firstOfTurn;
        // origin is the whole pixel at or left of firstOfTurn's x, so firstOfTurn lands within a
        // pixel past margin.
        strip.origin = std::floor (static_cast<double> (firstOfTurn) * step);
        strip.clearsSeen = historyClears;
        // The images are reallocated only when their size changes; otherwise the strip is cleared
        // in place.
        if (strip.image.getWidth() != stripWidth || strip.image.getHeight() != height)
        {
            strip.image = juce::Image (juce::Image::ARGB, stripWidth, height, true);
            strip.scratch = juce::Image (juce::Image::ARGB, stripWidth, height, true);
        }
        else
        {
            strip.image.clear (strip.image.getBounds());
        }
        juce::Graphics layer (strip.image);
        // The fill closes at the x of the oldest and newest frames.
        paintTraces (layer, area, oldest, framesPushed, stripX, stripX (oldest), stripX (newest));
        strip.drawnEnd = framesPushed;
        strip.valid = true;
    }
    else if (strip.drawnEnd < framesPushed)
    {
        // The columns from a little before the last frame drawn (its end cap and closing edge give way
        // to the new frames) are drawn again, from a path that starts far enough left that its own
        // start cannot reach them. Drawn at the same coordinates, they come out as a whole drawing would.
        const auto lastDrawn = strip.drawnEnd - 1;
        // left..right is the pixel range to replace: from reach before the last drawn frame to
        // reach past the newest, clipped to the strip.
        const auto left = juce::jmax (0, static_cast<int> (std::floor (stripX (lastDrawn) - reach)));
        const auto right = juce::jmin (stripWidth, static_cast<int> (std::ceil (stripX (newest) + reach)));
        auto first = lastDrawn;
        // Walks back until the path's start sits at least reach left of left, or reaches oldest.
        while (first > oldest && stripX (first) > static_cast<float> (left) - reach)
            --first;
        // The scratch drawing covers from margin before first to margin past right, and only that
        // area is cleared and painted.
        const auto scratchArea = juce::Rectangle<int>::leftTopRightBottom (
            juce::jmax (0, static_cast<int> (std::floor (stripX (first))) - margin), 0,
            juce::jmin (stripWidth, right + margin), height);

        strip.scratch.clear (scratchArea);
        {
            juce::Graphics layer (strip.scratch);
            layer.reduceClipRegion (scratchArea);
            paintTraces (layer, area, first, framesPushed, stripX, stripX (first), stripX (newest));
        }

        const juce::Image::BitmapData from (strip.scratch, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (strip.image, juce::Image::BitmapData::writeOnly);
        // Only columns left..right go back into the strip, row by row; everything left of them
        // keeps its earlier drawing.
        for (int y = 0; y < height; ++y)
            std::memcpy (to.getPixelPointer (left, y), from.getPixelPointer (left, y),
                         static_cast<size_t> ((right - left) * to.pixelStride));
        strip.drawnEnd = framesPushed;
    }

    // The oldest frame belongs at the area's left edge: the strip moves by the whole pixels nearest
    // to that, and shows from that edge to just past the right one, where the newest frame ends.
    const auto shift = static_cast<int> (std::lround (static_cast<double> (oldest) * strip.step - strip.origin + margin
                                                      - static_cast<double> (area.getX())));
    // shift is the oldest frame's strip x less area.x, rounded, so drawing the image at -shift
    // puts the oldest frame within half a pixel of the chart's left edge.
    const juce::Graphics::ScopedSaveState save (g);
    if (g.reduceClipRegion (juce::Rectangle<int> (static_cast<int> (area.getX()), 0, areaWidth + 2, height)))
    {
        // An opaque colour makes drawImageAt draw the strip at full opacity.
        g.setColour (juce::Colours::black);
        g.drawImageAt (strip.image, -shift, 0);
    }
}

void CompressorChartComponent::paintCurves (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (area.isEmpty())
        return;

    // Unity line from the lowest to the highest threshold at equal output; parts beyond the level
    // range are clamped to the chart edge by pointFor.
    g.setColour (ink (unityColour));
    g.drawLine ({ pointFor (axisRanges.thresholdMinDb, axisRanges.thresholdMinDb, area),
                  pointFor (axisRanges.thresholdMaxDb, axisRanges.thresholdMaxDb, area) },
                1.0f);

    // Band mode draws each visible, wide-enough band in its own column with its own knee label,
    // and returns before the single curve.
    if (bandColumnsShown())
    {
        const auto columns = bandInnerColumns (area);
        for (size_t band = 0; band < 3; ++band)
        {
            const auto& entry = bandCurves[band];
            if (! entry.visible || columns[band].getWidth() < (float) minimumColumnWidth)
                continue;
            if (entry.showGainReductionTarget)
                paintGainReductionTarget (g, columns[band], entry.gainReductionTargetDb, entry.colour);
            paintTransferCurve (g, columns[band], entry.curve, entry.colour, true, false);
        }
        return;
    }

    // Single mode follows curveFunction when it is set and draws the knee marker across the whole
    // chart, dimmed to 0.28 while disabled.
    paintTransferCurve (g, area, curve, accent, false, true);
    const auto c = sanitiseCurve (curve);
    paintKneeMarker (g, pointFor (c.thresholdDb, outputAt (c.thresholdDb, c, true), area), area, accent,
                     c.enabled ? 1.0f : 0.28f);
}

void CompressorChartComponent::paintTransferCurve (juce::Graphics& g, juce::Rectangle<float> r,
                                                   const Curve& curveToDraw, juce::Colour colour, bool withKneeMarker,
                                                   bool withFunction) const
{
    // Rectangles under minimumColumnWidth on either side are skipped.
    if (r.getWidth() < (float) minimumColumnWidth || r.getHeight() < (float) minimumColumnWidth)
        return;

    const auto c = sanitiseCurve (curveToDraw);
    juce::Path path;
    // 91 evenly spaced inputs from the lowest to the highest threshold.
    for (int i = 0; i <= 90; ++i)
    {
        const auto input =
            axisRanges.thresholdMinDb + (axisRanges.thresholdMaxDb - axisRanges.thresholdMinDb) * (float) i / 90.0f;
        const auto point = pointFor (input, outputAt (input, c, withFunction), r);
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    // Enabled curves get four strokes in this order: a 5 px dark shadow, a 7 px faint glow, a 3 px
    // highlight blend and a 1.45 px core. Disabled ones get one faint 0.75 px line.
    if (c.enabled)
    {
        g.setColour (ink (juce::Colours::black.withAlpha (0.55f)));
        strokeRounded (g, path, 5.0f);
        g.setColour (ink (colour.withAlpha (0.2f)));
        strokeRounded (g, path, 7.0f);
        g.setColour (ink (colour.interpolatedWith (curveHighlight, 0.35f).withAlpha (0.82f)));
        strokeRounded (g, path, 3.0f);
        g.setColour (ink (colour));
        strokeRounded (g, path, 1.45f);
    }
    else
    {
        g.setColour (ink (colour.withAlpha (0.34f)));
        strokeRounded (g, path, 0.75f);
    }

    // A dashed vertical through the threshold point, then the point as a filled dot and a ring,
    // all fainter while disabled.
    const auto point = pointFor (c.thresholdDb, outputAt (c.thresholdDb, c, withFunction), r);
    const float dashes[] = { 5.0f, 5.0f };
    g.setColour (ink (thresholdLineColour.withAlpha (c.enabled ? 0.28f : 0.07f)));
    g.drawDashedLine ({ point.x, r.getY(), point.x, r.getBottom() }, dashes, 2, c.enabled ? 1.0f : 0.5f);

    g.setColour (ink (c.enabled ? thresholdPointFill : thresholdPointFill.withAlpha (0.24f)));
    fillCircle (g, point, 10.0f);
    g.setColour (ink (c.enabled ? colour : colour.withAlpha (0.28f)));
    drawRing (g, point, 8.0f, c.enabled ? 1.5f : 0.75f);

    if (withKneeMarker)
        paintKneeMarker (g, point, r, colour, c.enabled ? 1.0f : 0.28f);
}

void CompressorChartComponent::paintKneeMarker (juce::Graphics& g, juce::Point<float> point,
                                                juce::Rectangle<float> labelRange, juce::Colour colour,
                                                float alpha) const
{
    const auto area = chartArea().toFloat();
    g.setFont (chartFont (10.0f, true));
    g.setColour (ink (juce::Colours::white.withAlpha (0.9f * alpha)));
    // Placed by kneeLabelBounds, as in thresholdHandleBounds, so the drawn label lies inside the
    // handle's hit area.
    g.drawText ("KNEE", kneeLabelBounds (point, labelRange), juce::Justification::centredLeft, true);

    g.setColour (ink (colour.withAlpha (0.95f * alpha)));
    // Stem from 7 px below the point down to at most 18 px below it, stopping 4 px above the chart
    // bottom; skipped when no length is left.
    const auto bottom = juce::jmin (point.y + 18.0f, area.getBottom() - 4.0f);
    if (bottom > point.y + 7.0f)
        g.fillRect (juce::Rectangle<float> (point.x - 0.5f, point.y + 7.0f, 1.0f, bottom - point.y - 7.0f));
}

void CompressorChartComponent::paintGainReductionTarget (juce::Graphics& g, juce::Rectangle<float> innerColumn,
                                                         float targetDb, juce::Colour colour) const
{
    if (innerColumn.getWidth() < (float) minimumColumnWidth || ! std::isfinite (targetDb))
        return;

    const auto area = chartArea().toFloat();
    // Target clamped to 0..30 dB and measured down from the chart top: 15 dB sits halfway.
    const auto t = juce::jlimit (0.0f, 30.0f, targetDb);
    const auto y = area.getY() + area.getHeight() * t / 30.0f;
    const auto left = innerColumn.getX() + 4.0f;
    const auto right = innerColumn.getRight() - 4.0f;
    if (right <= left)
        return;

    {
        // The lines are clipped to the column; the text below is not.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (innerColumn.getSmallestIntegerContainer());
        g.setColour (ink (juce::Colours::black.withAlpha (0.58f)));
        g.drawLine (left, y + 1.0f, right, y + 1.0f, 2.0f);
        g.setColour (ink (colour.withAlpha (0.72f)));
        g.drawLine (left, y, right, y, 1.5f);
    }

    // The text box is up to 92 px wide, right-aligned within the inset column, 3 px under the line
    // and kept inside the chart.
    const auto textLeft = juce::jmax (right - 92.0f, left);
    const auto top = clampTo (y + 3.0f, area.getY() + 2.0f, area.getBottom() - 16.0f);
    g.setFont (chartFont (9.5f, true));
    g.setColour (ink (colour.withAlpha (0.88f)));
    g.drawText ("GR target: " + juce::String (t, 1) + " dB",
                juce::Rectangle<float> (textLeft, top, right - textLeft, 14.0f), juce::Justification::centredRight,
                true);
}

void CompressorChartComponent::paintSideMeters (juce::Graphics& g) const
{
    const auto strip = sideMeterBounds();
    if (strip.isEmpty())
        return;

    // Bar rectangles at offsets from the strip's padding: two input bars, the group gap, then two
    // reduction bars.
    const auto bar = [this, &strip] (int offset)
    {
        return juce::Rectangle<int> (strip.getX() + layout.meterPadding + offset, strip.getY(), layout.meterBarWidth,
                                     strip.getHeight());
    };
    const auto width = layout.meterBarWidth;
    const auto gap = layout.meterBarGap;
    const auto input1 = bar (0);
    const auto input2 = bar (width + gap);
    const auto reduction1 = bar (2 * width + gap + layout.meterGroupGap);
    const auto reduction2 = bar (3 * width + 2 * gap + layout.meterGroupGap);

    const auto& levels = sideMeterLevels;
    // Shows "-" when both positions are at most 0.001; otherwise both values joined by a slash.
    const auto pairText = [] (float a, float b, const std::function<juce::String (float)>& text) -> juce::String
    {
        if (a <= 0.001f && b <= 0.001f)
            return "-";
        return text (juce::jlimit (0.0f, 1.0f, a)) + "/" + text (juce::jlimit (0.0f, 1.0f, b));
    };
    // Positions back to dB: 0.8 gives 0.8 * 60 - 48 = 0, shown as "0".
    const auto inputText = pairText (levels.inputLevel1, levels.inputLevel2,
                                     [] (float v) { return juce::String (juce::roundToInt (v * 60.0f - 48.0f)); });
    const auto reductionText =
        pairText (levels.gainReduction1, levels.gainReduction2, [] (float v) { return juce::String (v * 24.0f, 1); });

    SpectrumChart::paintSideMeterCaption (g, input1.getUnion (input2), "IN", inputText, juce::Colour (0xff4ee06a));
    SpectrumChart::paintSideMeterCaption (g, reduction1.getUnion (reduction2), "GR", reductionText,
                                          juce::Colour (0xffff5451));
    // The last argument is true only for the two reduction bars.
    SpectrumChart::paintSideMeterBar (g, input1, levels.inputLevel1, levels.inputPeak1, false);
    SpectrumChart::paintSideMeterBar (g, input2, levels.inputLevel2, levels.inputPeak2, false);
    SpectrumChart::paintSideMeterBar (g, reduction1, levels.gainReduction1, levels.gainReductionPeak1, true);
    SpectrumChart::paintSideMeterBar (g, reduction2, levels.gainReduction2, levels.gainReductionPeak2, true);
}
} // namespace quenfold::vantel::controls
