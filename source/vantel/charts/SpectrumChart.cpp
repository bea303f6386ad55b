/*
 * Draws a frequency chart on a logarithmic axis three decades wide. A cached background holds the
 * grid, scale labels and captions. Over it go the live spectrum and correction curves and optional
 * side meters. Above the child overlay sit a cached equaliser layer, made of ghost curves, a
 * response curve and draggable nodes, and a hover readout. Every mapping recomputes plotBounds
 * from the current size and layout. Node drags, wheel steps and selections go out through
 * callbacks; a callback may delete the chart, so each caller re-checks a WeakReference to itself
 * before touching members again. A tint is either folded into each drawn colour through ink or
 * laid over the whole chart at the end.
 */
#include "vantel/charts/SpectrumChart.h"

#include "vantel/Theme.h"
#include "vantel/controls/MeterPainters.h"
#include "vantel/primitives/Primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quenfold::vantel::controls
{
namespace
{
// The background layer draws these colours untinted and then tints the whole layer in one fill;
// the spectrum, readout and node colours go through ink instead.
const juce::Colour chartBackground { 0xff0d1115 };
const juce::Colour majorGrid = juce::Colour (0xff27313a).withAlpha (0.52f);
const juce::Colour minorGrid = juce::Colour (0xff202832).withAlpha (0.34f);
const juce::Colour outlineColour = juce::Colour (0xff3a434d).withAlpha (0.72f);
const juce::Colour labelColour = juce::Colours::white.withAlpha (0.88f);
const juce::Colour spectrumColour = juce::Colour (0xff8b949e).withAlpha (0.32f);
const juce::Colour inputCaptionColour { 0xff4ee06a };
const juce::Colour gainReductionCaptionColour { 0xffff5451 };
const juce::Colour readoutFill = juce::Colour (0xff12181e).withAlpha (0.94f);
const juce::Colour nodeBacking { 0xff10161c };
constexpr float cornerRadius = 3.0f;
constexpr float tintCornerRadius = 4.0f;

struct GridLine
{
    float frequencyHz;
    bool major;
};

// Vertical grid lines, each 1 pixel wide at its frequency; the major lines at 20, 100, 1k, 10k and
// 20k Hz are the ones paintScale later labels.
constexpr GridLine frequencyGrid[] = { { 20.0f, true },    { 50.0f, false },  { 100.0f, true },   { 200.0f, false },
                                       { 500.0f, false },  { 1000.0f, true }, { 2000.0f, false }, { 5000.0f, false },
                                       { 10000.0f, true }, { 20000.0f, true } };

// Indexed by MIDI note number modulo 12, so index 0 is C.
const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Every chart font goes through textScale(), so a design height of 9 grows or shrinks with the
// global text scale.
juce::Font chartFont (float designHeight, bool bold)
{
    return juce::Font (juce::FontOptions (designHeight * textScale(), bold ? juce::Font::bold : juce::Font::plain));
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}

// NaN maps to the lowest frequency, and infinities clamp to whichever end they point at, so
// callers always get an on-axis value.
float clampedFrequency (double frequencyHz) noexcept
{
    const auto f = static_cast<float> (frequencyHz);
    if (std::isnan (f))
        return SpectrumChart::minFrequencyHz;
    return juce::jlimit (SpectrumChart::minFrequencyHz, SpectrumChart::maxFrequencyHz, f);
}

// Compares raw bits rather than values, so identical NaN patterns count as equal while 0.0 and
// -0.0 differ; a size mismatch fails before memcmp runs.
bool sameBits (const std::vector<float>& stored, const float* values, int count) noexcept
{
    return stored.size() == static_cast<size_t> (count)
           && std::memcmp (stored.data(), values, sizeof (float) * static_cast<size_t> (count)) == 0;
}

// Inclusive range check; NaN fails the comparisons and infinities fail isfinite.
bool validFrequency (float frequencyHz) noexcept
{
    return std::isfinite (frequencyHz) && frequencyHz >= SpectrumChart::minFrequencyHz
           && frequencyHz <= SpectrumChart::maxFrequencyHz;
}
} // namespace

//==============================================================================
bool SpectrumChart::EqNode::operator== (const EqNode& other) const noexcept
{
    // Compares every field with exact float equality; setEqNodes relies on it to skip unchanged
    // lists. A node whose frequency is NaN never equals itself, so a list holding one always
    // counts as changed.
    return juce::exactlyEqual (frequencyHz, other.frequencyHz) && juce::exactlyEqual (gainDb, other.gainDb)
           && juce::exactlyEqual (minHz, other.minHz) && juce::exactlyEqual (maxHz, other.maxHz)
           && gainless == other.gainless && colour == other.colour && calloutText == other.calloutText
           && kind == other.kind && displayType == other.displayType && name == other.name
           && hoverText == other.hoverText && juce::exactlyEqual (minGainDb, other.minGainDb)
           && juce::exactlyEqual (maxGainDb, other.maxGainDb) && hasQ == other.hasQ
           && canSwitchOff == other.canSwitchOff;
}

//==============================================================================
SpectrumChart::SpectrumChart()
    : accent (colourForId (16))
    , captionColour (colourForId (16))
{
    // The chart ignores clicks on itself while its children still get them. Node editing then
    // comes through the overlay's events, which the listener added below forwards to this chart's
    // mouse handlers.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (overlay);
    overlay.addMouseListener (this, false);
}

SpectrumChart::~SpectrumChart()
{
    // Ends any open drag first so the owner still receives onNodeDragEnded, then clears the
    // weak-reference master so later WeakReference checks see null.
    finishDrag();
    overlay.removeMouseListener (this);
    masterReference.clear();
}

//==============================================================================
void SpectrumChart::placeOverlay()
{
    const auto plot = plotBounds();
    // The overlay spans the plot's width and reaches 9 pixels above and below it; a plot at y 8
    // with height 160 gives an overlay starting at y -1, 178 tall.
    overlay.setBounds (plot.getX(), plot.getY() - 9, juce::jmax (0, plot.getWidth()), plot.getHeight() + 18);
}

void SpectrumChart::setLayoutMetrics (const Layout& newLayout)
{
    layout = newLayout;
    placeOverlay();
    repaint();
}

void SpectrumChart::setAccentColour (juce::Colour colour)
{
    accent = colour;
    overlay.setBandColours (colour, colour, colour);
    repaint();
}

void SpectrumChart::setLaneCaption (const juce::String& caption)
{
    laneCaption = caption;
    repaint();
}

void SpectrumChart::setCorrectionRangeDb (float rangeDb)
{
    // Anything not above 1, including NaN and infinities, becomes 1, which keeps the division in
    // yForCorrectionDb away from zero.
    correctionRangeDb = rangeDb > 1.0f && std::isfinite (rangeDb) ? rangeDb : 1.0f;
    repaint();
}

void SpectrumChart::setCaptions (const juce::String& top, const juce::String& main, juce::Colour colour)
{
    captionTop = top;
    captionMain = main;
    captionColour = colour;
    repaint();
}

void SpectrumChart::setTint (juce::Colour colour)
{
    if (colour == tint)
        return;
    tint = colour;
    repaint();
}

void SpectrumChart::setSideMeterLevels (const SideMeterLevels& levels)
{
    sideMeterLevels = levels;
    repaint();
}

void SpectrumChart::setSideMeterLevels (float input1Db, float input2Db, float gainReduction1Db, float gainReduction2Db)
{
    // Without separate peaks, the gain-reduction values double as their own peaks.
    setSideMeterLevels (input1Db, input2Db, gainReduction1Db, gainReduction2Db, gainReduction1Db, gainReduction2Db);
}

void SpectrumChart::setSideMeterLevels (float input1Db, float input2Db, float gainReduction1Db, float gainReduction2Db,
                                        float gainReductionPeak1Db, float gainReductionPeak2Db)
{
    SideMeterLevels levels;
    // Inputs are normalised over -48..12 dB, a 60 dB span, and reductions over 0..24 dB;
    // paintSideMeters inverts exactly these spans for its numeric captions. Input peaks simply
    // copy the levels.
    levels.inputLevel1 = normalisedInRange (input1Db, -48.0f, 12.0f);
    levels.inputLevel2 = normalisedInRange (input2Db, -48.0f, 12.0f);
    levels.inputPeak1 = levels.inputLevel1;
    levels.inputPeak2 = levels.inputLevel2;
    levels.gainReduction1 = normalisedInRange (gainReduction1Db, 0.0f, 24.0f);
    levels.gainReduction2 = normalisedInRange (gainReduction2Db, 0.0f, 24.0f);
    levels.gainReductionPeak1 = normalisedInRange (gainReductionPeak1Db, 0.0f, 24.0f);
    levels.gainReductionPeak2 = normalisedInRange (gainReductionPeak2Db, 0.0f, 24.0f);
    setSideMeterLevels (levels);
}

void SpectrumChart::setSpectrumPoints (const SpectrumPoint* points, int count)
{
    // A null or empty list clears the spectrum but leaves waitingForAudio alone; only real points
    // clear that flag.
    if (points == nullptr || count < 1)
        spectrum.clear();
    else
    {
        spectrum.assign (points, points + count);
        waitingForAudio = false;
    }
    repaint();
}

void SpectrumChart::clearSpectrum()
{
    spectrum.clear();
    repaint();
}

void SpectrumChart::setWaitingForAudio (bool waiting)
{
    waitingForAudio = waiting;
    repaint();
}

void SpectrumChart::setLiveCorrectionVisible (bool visible)
{
    if (visible == liveCorrectionVisible)
        return;
    liveCorrectionVisible = visible;
    repaint();
}

void SpectrumChart::setGridMode (int mode)
{
    if (mode == gridMode)
        return;
    gridMode = mode;
    repaint();
}

void SpectrumChart::setFrequencyMarkers (std::vector<FrequencyMarker> newMarkers)
{
    markers = std::move (newMarkers);
    // Only a snapping readout shows them.
    if (hoverInside && hoverSnapping)
        repaint();
}

void SpectrumChart::setHoverReadoutVisible (bool visible)
{
    hoverReadoutVisible = visible;
    repaint();
}

void SpectrumChart::setHoverSnapping (bool snapping)
{
    hoverSnapping = snapping;
    repaint();
}

void SpectrumChart::setEqRangeDb (float rangeDb)
{
    // Only the first call has any effect: it latches the range, and every later call returns here.
    // Values not above 1, or not finite, become 1.
    if (rangeLatched)
        return;
    rangeLatched = true;
    const auto value = std::isfinite (rangeDb) && rangeDb > 1.0f ? rangeDb : 1.0f;
    if (juce::exactlyEqual (value, eqRangeDb))
        return;
    eqRangeDb = value;
    repaint();
}

void SpectrumChart::setMultibandOverlayVisible (bool visible)
{
    overlay.setVisible (visible);
    // With the overlay shown, the chart stops intercepting its own clicks and receives node events
    // only through the overlay listener; with it hidden, the chart takes clicks directly.
    setInterceptsMouseClicks (! visible, true);
    repaint();
}

//==============================================================================
SpectrumChart::SideMeterBounds SpectrumChart::sideMeterBounds() const noexcept
{
    const auto bounds = getLocalBounds();
    if (bounds.isEmpty())
        return {};

    // A group is two bars with one gap between them, and the gain-reduction group follows the
    // input group after meterGroupGap. With bar width 4, gap 2 and group gap 6, both groups give
    // content 10 + 6 + 10 = 26, and the bars sit 0, 6, 16 and 22 pixels from the left padding.
    const auto group = layout.meterBarGap + 2 * layout.meterBarWidth;
    const auto inputs = layout.showInputMeters;
    const auto reductions = layout.showGainReductionMeters;
    const auto content = (inputs ? group : 0) + (reductions ? group + (inputs ? layout.meterGroupGap : 0) : 0);
    // With neither meter shown, the strip is empty and plotBounds extends to the right edge.
    if (content <= 0)
        return {};

    SideMeterBounds result;
    // The strip hangs from the right edge, inset by meterRightMargin, and is never wider than the
    // component.
    const auto width = juce::jmin (bounds.getWidth(), content + 2 * layout.meterPadding);
    result.strip = { bounds.getRight() - layout.meterRightMargin - width, bounds.getY() + layout.meterTop, width,
                     juce::jmax (0, bounds.getHeight() - layout.meterBottomMargin - layout.meterTop) };
    const auto bar = [&result, this] (int x)
    { return juce::Rectangle<int> (x, result.strip.getY(), layout.meterBarWidth, result.strip.getHeight()); };
    const auto step = layout.meterBarWidth + layout.meterBarGap;
    const auto left = result.strip.getX() + layout.meterPadding;
    if (inputs)
    {
        result.input1 = bar (left);
        result.input2 = bar (left + step);
    }
    if (reductions)
    {
        const auto x = left + (inputs ? layout.meterGroupGap + layout.meterBarGap + 2 * layout.meterBarWidth : 0);
        result.gainReduction1 = bar (x);
        result.gainReduction2 = bar (x + step);
    }
    return result;
}

juce::Rectangle<int> SpectrumChart::plotBounds() const noexcept
{
    const auto bounds = getLocalBounds();
    if (bounds.isEmpty())
        return {};
    const auto strip = sideMeterBounds().strip;
    // The right limit is the meter strip's left edge, or the component's right edge without
    // meters, minus the label column. The plot keeps 10 pixels on each side of the remaining width
    // and 8 above. For example, 400×200 bounds with no meters, labelColumnWidth 40 and
    // bottomBandHeight 24 give a 340×160 plot at 10,8.
    const auto edge = strip.isEmpty() ? bounds.getRight() : strip.getX();
    const auto rightLimit = juce::jlimit (bounds.getX(), bounds.getRight(), edge - layout.labelColumnWidth);
    const auto height = bounds.getHeight() - juce::jmin (bounds.getHeight(), layout.bottomBandHeight) - 16;
    return { bounds.getX() + 10, bounds.getY() + 8, juce::jmax (0, rightLimit - bounds.getX() - 20),
             juce::jmax (0, height) };
}

float SpectrumChart::xForFrequency (double frequencyHz) const noexcept
{
    const auto plot = plotBounds().toFloat();
    const auto f = clampedFrequency (frequencyHz);
    // The position is ln(f/min)/ln(1000), so the plot spans a factor of 1000 upward from
    // minFrequencyHz: ten times the minimum lands one third across, and a hundred times lands two
    // thirds across.
    return plot.getX() + plot.getWidth() * std::log (f / minFrequencyHz) / std::log (1000.0f);
}

float SpectrumChart::frequencyForX (float x) const noexcept
{
    const auto plot = plotBounds().toFloat();
    // A zero-width plot or a NaN x gives t = 0, and so minFrequencyHz; an x outside the plot
    // clamps to the nearer end.
    const auto t = plot.getWidth() > 0.0f && ! std::isnan (x)
                       ? juce::jlimit (0.0f, 1.0f, (x - plot.getX()) / plot.getWidth())
                       : 0.0f;
    return minFrequencyHz * std::pow (1000.0f, t);
}

float SpectrumChart::yForDb (float db) const noexcept
{
    const auto plot = plotBounds().toFloat();
    const auto half = plot.getHeight() / 2.0f;
    const auto ratio = std::isnan (db) ? 0.0f : juce::jlimit (-1.0f, 1.0f, db / eqRangeDb);
    // 0 dB sits at the vertical centre, and ±eqRangeDb reach 6 pixels inside the top and bottom;
    // larger values clamp. With a plot at y 8, height 160 and range 12, +12 dB gives y 14 and +6
    // dB gives y 51.
    return plot.getY() + half - (half - 6.0f) * ratio;
}

float SpectrumChart::dbForY (float y) const noexcept
{
    const auto plot = plotBounds().toFloat();
    const auto half = plot.getHeight() / 2.0f;
    // The inverse of yForDb; a plot no taller than 12 pixels, or a NaN y, gives 0 dB instead of
    // dividing by a non-positive span.
    if (! (half - 6.0f > 0.0f) || std::isnan (y))
        return 0.0f;
    return juce::jlimit (-eqRangeDb, eqRangeDb, (plot.getY() + half - y) / (half - 6.0f) * eqRangeDb);
}

float SpectrumChart::yForCorrectionDb (float db) const noexcept
{
    const auto plot = plotBounds().toFloat();
    const auto ratio = std::isnan (db) ? 0.0f : juce::jlimit (0.0f, 1.0f, db / correctionRangeDb);
    // Correction depth grows downward, from 7 pixels below the top to 7 pixels above the bottom,
    // where correctionRangeDb lands; negative depths clamp to the top.
    return plot.getY() + 7.0f + (plot.getHeight() - 14.0f) * ratio;
}

float SpectrumChart::yForSpectrumLevel (float level) const noexcept
{
    const auto plot = plotBounds().toFloat();
    const auto position = std::isnan (level) ? 0.0f : juce::jlimit (0.0f, 1.0f, level);
    // Level 0 sits 9 pixels above the bottom and level 1 sits 9 pixels below the top; the level is
    // clamped, and NaN is treated as 0.
    return plot.getY() + plot.getHeight() - 9.0f - (plot.getHeight() - 18.0f) * position;
}

bool SpectrumChart::plotIsPaintable() const noexcept
{
    const auto plot = plotBounds();
    // Below 17 pixels in either direction, all plot-dependent drawing is skipped.
    return plot.getWidth() > 16 && plot.getHeight() > 16;
}

//==============================================================================
juce::String SpectrumChart::noteNameForFrequency (float frequencyHz)
{
    // Returns empty under 16 Hz or for non-finite input; the floor also keeps the rounded note at
    // 12 or more, so the modulo and division below never see a negative note.
    if (! (frequencyHz >= 16.0f) || ! std::isfinite (frequencyHz))
        return {};
    // The position is the MIDI note number, with A4 = 440 Hz at 69. For 450 Hz, 12·log2(450/440) ≈
    // 0.39, so note 69 with +39 cents gives A4+39; the cents always fall within ±50 of the rounded
    // note.
    const auto position = 12.0 * std::log2 (static_cast<double> (frequencyHz) / 440.0) + 69.0;
    const auto note = static_cast<int> (std::lround (position));
    const auto cents = static_cast<int> (std::lround ((position - note) * 100.0));
    auto text = juce::String (noteNames[note % 12]) + juce::String (note / 12 - 1);
    if (cents > 0)
        text << "+" << cents;
    else if (cents < 0)
        text << cents;
    return text;
}

juce::String SpectrumChart::readoutFrequencyText (float frequencyHz)
{
    // From 10 kHz the text has one decimal, from 1 kHz two, and below that whole hertz: 12345
    // gives 12.3 kHz, 1234.5 gives 1.23 kHz, and 999.6 rounds to 1000 Hz.
    if (frequencyHz >= 1000.0f)
        return juce::String (frequencyHz / 1000.0f, frequencyHz >= 10000.0f ? 1 : 2) + " kHz";
    return juce::String (std::lround (frequencyHz)) + " Hz";
}

std::vector<std::pair<float, juce::String>> SpectrumChart::scaleLabels() const
{
    std::vector<std::pair<float, juce::String>> labels;
    // Grid mode 1 labels the dB scale at +range, +range/2, 0, -range/2 and -range, rounded and
    // with an explicit plus, so range 12 gives +12, +6, 0, -6, -12. Any other mode labels the
    // correction scale at zero, half and full depth as negative numbers, so range 9 gives 0, -5
    // (4.5 rounds away from zero) and -9.
    if (gridMode == 1)
    {
        for (int n = 2; n >= -2; --n)
        {
            const auto value = static_cast<float> (n) * eqRangeDb / 2.0f;
            const auto rounded = static_cast<int> (std::lround (value));
            labels.emplace_back (yForDb (value), (rounded > 0 ? "+" : "") + juce::String (rounded));
        }
    }
    else
    {
        for (const auto value : { 0.0f, correctionRangeDb / 2.0f, correctionRangeDb })
            labels.emplace_back (yForCorrectionDb (value),
                                 value <= 0.01f ? juce::String ("0") : "-" + juce::String (std::lround (value)));
    }
    return labels;
}

SpectrumChart::SpectrumPaths SpectrumChart::buildSpectrumPaths() const
{
    SpectrumPaths paths;
    const auto plot = plotBounds().toFloat();
    const auto correctionTop = plot.getY() + 7.0f;
    const auto logLow = std::log10 (minFrequencyHz);
    auto lastX = 0.0f;

    for (const auto& point : spectrum)
    {
        // Points with off-axis or non-finite frequencies are skipped entirely.
        if (! validFrequency (point.frequencyHz))
            continue;
        // The same log mapping as xForFrequency, computed directly from log10 over three decades.
        const auto t = juce::jlimit (0.0f, 1.0f, (std::log10 (point.frequencyHz) - logLow) / 3.0f);
        const auto x = juce::jlimit (plot.getX(), plot.getRight(), plot.getX() + plot.getWidth() * t);
        // A point must land more than 0.2 pixels right of the last kept one; this thins dense
        // spectra and also drops points that go backwards in frequency.
        if (! paths.points.empty() && ! (x > lastX + 0.2f))
            continue;

        const auto y = yForSpectrumLevel (point.level);
        // The reserved field carries the correction depth; negative values draw at zero depth, and
        // deeper ones stop at correctionRangeDb.
        const auto depth = point.reserved >= 0.0f ? juce::jmin (point.reserved, correctionRangeDb) : 0.0f;
        const auto correctionY = yForCorrectionDb (depth);
        if (paths.points.empty())
        {
            paths.line.startNewSubPath (x, y);
            paths.correctionLine.startNewSubPath (x, correctionY);
            // The fill starts on the correction top line, runs down to the curve and along it,
            // then closes back along the top at the last x.
            paths.correctionFill.startNewSubPath (x, correctionTop);
            paths.correctionFill.lineTo (x, correctionY);
        }
        else
        {
            paths.line.lineTo (x, y);
            paths.correctionLine.lineTo (x, correctionY);
            paths.correctionFill.lineTo (x, correctionY);
        }
        paths.points.emplace_back (x, y);
        lastX = x;
    }

    if (! paths.points.empty())
    {
        paths.correctionFill.lineTo (lastX, correctionTop);
        paths.correctionFill.closeSubPath();
    }
    return paths;
}

std::vector<juce::Point<float>> SpectrumChart::spectrumLinePoints() const
{
    // Rebuilds the paths only to return the thinned points.
    return buildSpectrumPaths().points;
}

SpectrumChart::HoverReadout SpectrumChart::computeHoverReadout() const
{
    HoverReadout readout;
    // Hidden while the readout is off, while the pointer is outside the plot, or while the plot is
    // too small to paint.
    if (! hoverReadoutVisible || ! hoverInside || ! plotIsPaintable())
        return readout;

    const auto plot = plotBounds().toFloat();
    auto x = static_cast<float> (hoverPoint.x);
    auto frequency = frequencyForX (x);
    // Unsnapped, the value comes from the pointer's height on the correction scale, from 0 at the
    // top to correctionRangeDb at the bottom.
    auto value =
        correctionRangeDb
        * juce::jlimit (0.0f, 1.0f, ((float) hoverPoint.y - (plot.getY() + 7.0f)) / (plot.getHeight() - 14.0f));
    juce::String markerName;
    auto snappedY = 0.0f;

    if (hoverSnapping)
    {
        if (! markers.empty())
        {
            // With markers present, snapping picks the valid marker nearest the pointer in screen
            // x; ties keep the earlier marker.
            const FrequencyMarker* nearest = nullptr;
            auto nearestDistance = 0.0f;
            for (const auto& marker : markers)
            {
                if (! validFrequency (marker.frequencyHz))
                    continue;
                const auto distance = std::abs (xForFrequency (marker.frequencyHz) - x);
                if (nearest == nullptr || distance < nearestDistance)
                {
                    nearest = &marker;
                    nearestDistance = distance;
                }
            }
            // If every marker is off the axis, nothing snaps and the unsnapped readout stands.
            if (nearest != nullptr)
            {
                frequency = nearest->frequencyHz;
                x = xForFrequency (frequency);
                markerName = nearest->name;
                const SpectrumPoint* closest = nullptr;
                auto closestDistance = 0.0f;
                // The spectrum point nearest the marker in hertz, not pixels, supplies the value
                // and height: for a marker at 1000 Hz, a point at 900 Hz beats one at 1150 Hz.
                // Only NaN distances are skipped in this search.
                for (const auto& point : spectrum)
                {
                    const auto distance = std::abs (point.frequencyHz - frequency);
                    if (std::isnan (distance))
                        continue;
                    if (closest == nullptr || distance < closestDistance)
                    {
                        closest = &point;
                        closestDistance = distance;
                    }
                }
                if (closest != nullptr)
                {
                    value = closest->reserved;
                    snappedY = yForSpectrumLevel (closest->level);
                    readout.snapped = true;
                }
            }
        }
        else
        {
            // Without markers, the nearest valid spectrum point in screen x is used.
            const SpectrumPoint* closest = nullptr;
            auto closestDistance = 0.0f;
            for (const auto& point : spectrum)
            {
                if (! validFrequency (point.frequencyHz))
                    continue;
                const auto distance = std::abs (xForFrequency (point.frequencyHz) - x);
                if (closest == nullptr || distance < closestDistance)
                {
                    closest = &point;
                    closestDistance = distance;
                }
            }
            if (closest != nullptr)
            {
                frequency = closest->frequencyHz;
                x = xForFrequency (frequency);
                value = closest->reserved;
                snappedY = yForSpectrumLevel (closest->level);
                readout.snapped = true;
            }
        }
    }

    readout.visible = true;
    readout.x = x;
    readout.y = readout.snapped ? snappedY : (float) hoverPoint.y;

    // A hovered node that has its own callout keeps the crosshair but gets no readout text, so
    // paintHoverReadout draws only the crosshair.
    if (juce::isPositiveAndBelow (hoverNode, (int) nodes.size()) && nodeCalloutText (hoverNode).isNotEmpty())
        return readout;

    const auto note = noteNameForFrequency (frequency);
    // Negative or non-finite values show as 0.0. The text gives the marker name, the frequency and
    // the note, then the value as a negative dB figure.
    const auto shownValue = std::isfinite (value) ? juce::jmax (0.0f, value) : 0.0f;
    juce::String text;
    if (markerName.isNotEmpty())
        text << markerName << "  ";
    text << readoutFrequencyText (frequency);
    if (note.isNotEmpty())
        text << "  " << note;
    text << "   -" << juce::String (shownValue, 1) << " dB";
    readout.text = text;
    return readout;
}

juce::String SpectrumChart::hoverReadoutText() const
{
    return computeHoverReadout().text;
}

//==============================================================================
void SpectrumChart::resized()
{
    placeOverlay();
}

juce::String SpectrumChart::getTooltip()
{
    // Only a hovered node has a tooltip, taken from its full hoverText.
    return juce::isPositiveAndBelow (hoverNode, (int) nodes.size()) ? nodes[(size_t) hoverNode].hoverText
                                                                    : juce::String();
}

void SpectrumChart::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    // Too small to lay out, so nothing is painted.
    if (bounds.getWidth() < 80 || bounds.getHeight() < 60)
        return;

    // inkTint is set only for this pass and reset afterwards, so ink outside a paint pass returns
    // colours untinted.
    inkTint = tintFoldsIn (g) ? tint : juce::Colour();
    paintBelowSpectrum (g);
    if (plotIsPaintable())
        paintSpectrum (g);
    inkTint = {};
}

void SpectrumChart::paintSpectrum (juce::Graphics& g)
{
    const auto plotF = plotBounds().toFloat();

    // With no points yet, or while waiting, a caption replaces the curves.
    if (waitingForAudio || spectrum.empty())
    {
        g.setFont (chartFont (9.0f, true));
        g.setColour (ink (theme().textSecondary.withAlpha (0.7f)));
        // In the top band of the scale, clear of the flat curve and the nodes at their defaults.
        const auto top = yForDb (eqRangeDb);
        const auto band = juce::Rectangle<float> (plotF.getX(), top, plotF.getWidth(), yForDb (eqRangeDb * 0.5f) - top);
        g.drawText ("WAITING FOR AUDIO", band, juce::Justification::centred, false);
    }
    else
    {
        const auto paths = buildSpectrumPaths();
        g.setColour (ink (spectrumColour));
        g.strokePath (paths.line, juce::PathStrokeType (1.1f));
        // The correction fill and line appear only with live correction on.
        if (liveCorrectionVisible)
        {
            g.setGradientFill (juce::ColourGradient (ink (accent.withAlpha (0.26f)), 0.0f, plotF.getY() + 7.0f,
                                                     ink (accent.withAlpha (0.03f)), 0.0f, plotF.getBottom(), false));
            g.fillPath (paths.correctionFill);
            g.setColour (ink (accent.withAlpha (0.95f)));
            g.strokePath (paths.correctionLine, juce::PathStrokeType (2.0f));
        }
    }

    // Side meters paint here, after the spectrum, and never through ink.
    paintSideMeters (g);
}

// Folding needs every later colour to pass through ink. Side meters and a visible overlay paint
// their own colours, so either one forces the tint to be laid over at the end instead.
bool SpectrumChart::tintFoldsIn (juce::Graphics& g) const
{
    // Laid over a stack of colours, the tint gives what the stack gives with each colour tinted on
    // its own: the chart draws its own colours tinted where nothing else of it comes later.
    return ! tint.isTransparent() && getWidth() >= 80 && getHeight() >= 60 && primitives::LayerCache::copiesExactly (g)
           && sideMeterBounds().strip.isEmpty() && ! overlay.isVisible();
}

juce::Colour SpectrumChart::ink (juce::Colour colour) const noexcept
{
    return tintedColour (colour, inkTint);
}

primitives::LayerKey SpectrumChart::layoutKey() const
{
    // Collects everything that moves geometry: the size, each layout metric and eqRangeDb. Both
    // cached layers start from this key and add the state that only they draw.
    primitives::LayerKey key;
    key.add (getLocalBounds())
        .add (layout.labelColumnWidth)
        .add (layout.bottomBandHeight)
        .add (layout.meterTop)
        .add (layout.meterRightMargin)
        .add (layout.meterBottomMargin)
        .add (layout.meterPadding)
        .add (layout.meterBarWidth)
        .add (layout.meterBarGap)
        .add (layout.meterGroupGap)
        .add (layout.showGainReductionMeters)
        .add (layout.showInputMeters)
        .add (eqRangeDb);
    return key;
}

void SpectrumChart::paintBelowSpectrum (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto paintLayer = [this, bounds] (juce::Graphics& target)
    {
        target.setColour (chartBackground);
        target.fillRoundedRectangle (bounds.toFloat(), cornerRadius);
        primitives::drawRaisedFrame (target, bounds.toFloat(), cornerRadius);
        if (plotIsPaintable())
            paintScale (target);
        // The tint goes over the whole panel inside the layer, so the cached image is already
        // tinted.
        if (! inkTint.isTransparent())
        {
            target.setColour (inkTint);
            target.fillRoundedRectangle (bounds.toFloat(), tintCornerRadius);
        }
    };

    // Adds the state that paintScale and the tint fill read, so a change of grid mode, captions,
    // correction range or tint gives a different key.
    auto key = layoutKey();
    key.add (liveCorrectionVisible)
        .add (gridMode)
        .add (correctionRangeDb)
        .add (captionTop)
        .add (captionMain)
        .add (captionColour)
        .add (inkTint);
    belowSpectrum.drawRoundedPanel (g, bounds, cornerRadius, std::move (key), paintLayer);
}

void SpectrumChart::paintScale (juce::Graphics& g) const
{
    const auto bounds = getLocalBounds();
    const auto plot = plotBounds();
    const auto plotF = plot.toFloat();

    if (liveCorrectionVisible)
    {
        g.setFont (chartFont (9.0f, true));
        g.setColour (theme().textMuted);
        g.drawText ("LIVE CORRECTION",
                    juce::Rectangle<int> (bounds.getX() + 12, bounds.getY(), bounds.getWidth() - 12, 18),
                    juce::Justification::centredLeft, false);
    }

    for (const auto& line : frequencyGrid)
    {
        g.setColour (line.major ? majorGrid : minorGrid);
        g.fillRect (juce::roundToInt (xForFrequency (line.frequencyHz)), plot.getY(), 1, plot.getHeight());
    }

    for (int i = 0; i < 5; ++i)
    {
        // Five rows. In grid mode 1 they run from -range to +range in half-range steps on the dB
        // scale; otherwise they sit at quarter steps of the correction span. Even rows use the
        // major colour.
        const auto y = gridMode == 1 ? yForDb (static_cast<float> (i - 2) * eqRangeDb / 2.0f)
                                     : plotF.getY() + 7.0f + (plotF.getHeight() - 14.0f) * (float) i / 4.0f;
        g.setColour (i % 2 == 0 ? majorGrid : minorGrid);
        g.fillRect (plot.getX(), juce::roundToInt (y), plot.getWidth(), 1);
    }

    g.setColour (outlineColour);
    g.drawRect (plot, 1);
    // Adds a second column beside the outline's right edge, making that edge 2 pixels thick.
    g.fillRect (plot.getRight(), plot.getY(), 1, plot.getHeight());

    g.setFont (chartFont (10.0f, false));
    const auto labelX = juce::roundToInt (plotF.getRight()) + 8;
    const auto labelWidth = juce::jmax (0, layout.labelColumnWidth - 12);
    // Each label row has a 10-pixel tick straddling the plot's right edge, with its text in the
    // column 8 pixels to the right.
    for (const auto& [y, text] : scaleLabels())
    {
        const auto rowY = juce::roundToInt (y);
        g.setColour (outlineColour);
        g.fillRect (plotF.getRight() - 5.0f, (float) rowY, 10.0f, 1.0f);
        g.setColour (labelColour);
        g.drawText (text, juce::Rectangle<int> (labelX, rowY - 7, labelWidth, 14), juce::Justification::centredLeft,
                    false);
    }
    // Grid mode 1 also brightens the 0 dB line.
    if (gridMode == 1)
    {
        g.setColour (outlineColour.withMultipliedAlpha (1.35f));
        g.fillRect (plot.getX(), juce::roundToInt (yForDb (0.0f)), plot.getWidth(), 1);
    }

    g.setColour (labelColour);
    const std::pair<float, const char*> frequencyLabels[] = {
        { 20.0f, "20" }, { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" }, { 20000.0f, "20k" }
    };
    for (const auto& [frequency, text] : frequencyLabels)
    {
        const auto centreX = juce::roundToInt (xForFrequency (frequency));
        g.drawText (text, juce::Rectangle<int> (centreX - 18, juce::roundToInt (plotF.getBottom()) + 5, 36, 14),
                    juce::Justification::centred, false);
    }

    if (captionMain.isNotEmpty())
    {
        // The caption box is a fixed 240×74 area, 104 pixels right of and 50 pixels below the
        // plot's corner, cut to the plot minus an 8-pixel margin; a plot too small to overlap it
        // shows no caption.
        const auto box = plot.reduced (8).getIntersection ({ plot.getX() + 104, plot.getY() + 50, 240, 74 });
        if (! box.isEmpty())
        {
            auto rest = box;
            const auto top = rest.removeFromTop (juce::jmin (box.getHeight(), 18));
            g.setFont (chartFont (12.0f, false));
            g.setColour (juce::Colours::white.withAlpha (0.34f));
            g.drawText (captionTop, top, juce::Justification::topLeft, true);
            g.setFont (chartFont (28.0f, true));
            g.setColour (captionColour.withAlpha (0.6f));
            g.drawText (captionMain, rest, juce::Justification::topLeft, true);
        }
    }
}

void SpectrumChart::paintSideMeters (juce::Graphics& g) const
{
    const auto meters = sideMeterBounds();
    const auto& levels = sideMeterLevels;

    if (! meters.input1.isEmpty())
    {
        // Converts the average normalised input level back over the 60 dB span from -48, so levels
        // 0.5 and 0.7 give -12.0. Anything at or below -47.5 dB, or NaN, reads -inf.
        const auto db = (levels.inputLevel1 + levels.inputLevel2) / 2.0f * 60.0f - 48.0f;
        const auto text = ! (db > -47.5f) ? juce::String ("-inf") : juce::String (db, 1);
        paintSideMeterCaption (g, meters.input1.getUnion (meters.input2), "IN", text, inputCaptionColour);
        paintSideMeterBar (g, meters.input1, levels.inputLevel1, levels.inputPeak1, false);
        paintSideMeterBar (g, meters.input2, levels.inputLevel2, levels.inputPeak2, false);
    }
    if (! meters.gainReduction1.isEmpty())
    {
        // The sum times 12 equals the average times the 24 dB span, so 0.25 on both channels reads
        // 6.0.
        const auto text = juce::String ((levels.gainReduction1 + levels.gainReduction2) * 12.0f, 1);
        paintSideMeterCaption (g, meters.gainReduction1.getUnion (meters.gainReduction2), "GR", text,
                               gainReductionCaptionColour);
        paintSideMeterBar (g, meters.gainReduction1, levels.gainReduction1, levels.gainReductionPeak1, true);
        paintSideMeterBar (g, meters.gainReduction2, levels.gainReduction2, levels.gainReductionPeak2, true);
    }
}

void SpectrumChart::paintSideMeterCaption (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption,
                                           const juce::String& valueText, juce::Colour colour)
{
    // The caption and value rows, 16 and 18 pixels tall, start 36 pixels above the bars but never
    // above y 2. They reach 10 pixels beyond the bars on each side.
    const juce::Rectangle<int> captionArea (area.getX() - 10, juce::jmax (2, area.getY() - 36), area.getWidth() + 20,
                                            16);
    g.setFont (chartFont (10.0f, true));
    g.setColour (colour.withAlpha (0.85f));
    g.drawText (caption, captionArea, juce::Justification::centred, false);
    g.setFont (chartFont (11.0f, false));
    g.setColour (juce::Colours::white.withAlpha (0.94f));
    g.drawText (valueText, captionArea.translated (0, 16).withHeight (18), juce::Justification::centred, false);
}

void SpectrumChart::paintSideMeterBar (juce::Graphics& g, juce::Rectangle<int> bar, float level, float peak,
                                       bool gainReduction)
{
    MeterBarStyle style;
    // Gain-reduction bars switch colour mode, peak colour and highlight; the rest of the style is
    // shared.
    style.colourMode = gainReduction ? MeterBarStyle::gainReductionColours : MeterBarStyle::levelColours;
    style.unlitColour = juce::Colour (0xff151b21);
    style.backgroundColour = juce::Colour (0xff070b0f);
    style.outlineColour = juce::Colour (0xff1e252c);
    style.peakColour = gainReduction ? juce::Colour (0xff8c0b18) : juce::Colours::white.withAlpha (0.9f);
    style.litAlpha = 0.9f;
    style.highlightAlpha = gainReduction ? 0.0f : 0.1f;
    style.drawBackground = true;
    style.drawOutline = true;
    paintVerticalMeterBar (g, bar, level, 32, peak, gainReduction, style);
}

juce::Colour SpectrumChart::tintedColour (juce::Colour colour, juce::Colour tint) noexcept
{
    if (tint.isTransparent())
        return colour;
    // The tint is laid over an opaque copy of the colour and the original alpha is restored, so a
    // translucent colour keeps its transparency with a tinted hue. A transparent tint returns the
    // colour unchanged.
    return colour.withAlpha ((juce::uint8) 0xff).overlaidWith (tint).withAlpha (colour.getAlpha());
}

void SpectrumChart::paintOverChildren (juce::Graphics& g)
{
    // The EQ layer and the readout paint over the overlay child, with the same size floor as
    // paint.
    if (getWidth() >= 80 && getHeight() >= 60)
    {
        inkTint = tintFoldsIn (g) ? tint : juce::Colour();
        paintEqLayer (g);
        paintHoverReadout (g);
        inkTint = {};
    }

    // When the tint could not be folded into the colours, it is laid over everything, children
    // included, as the last step.
    if (! tint.isTransparent() && ! tintFoldsIn (g))
    {
        g.setColour (tint);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), tintCornerRadius);
    }
}

void SpectrumChart::paintEqLayer (juce::Graphics& g)
{
    const auto paintLayer = [this] (juce::Graphics& target)
    {
        paintEqGhosts (target);
        paintEqResponse (target);
        paintEqNodes (target);
    };
    // Without an exact copy from the layer cache, the layer paints straight into g.
    if (! primitives::LayerCache::copiesExactly (g))
    {
        paintLayer (g);
        return;
    }

    auto key = layoutKey();
    // The key takes every curve value and every node field the layer reads, plus the active node,
    // whose larger marker and callout change the picture. The hover readout is painted outside the
    // cache.
    key.add (accent).add (inkTint).add (responseEmphasised).add (getActiveNode());
    for (const auto* curve : { &responseCurve, &ghostCurve0, &ghostCurve1 })
    {
        key.add (curve->size());
        for (const auto value : *curve)
            key.add (value);
    }
    for (const auto& node : nodes)
        key.add (node.frequencyHz)
            .add (node.gainDb)
            .add (node.minHz)
            .add (node.maxHz)
            .add (node.gainless)
            .add (node.colour)
            .add (node.calloutText)
            .add (node.kind)
            .add (node.displayType)
            .add (node.name)
            .add (node.hoverText)
            .add (node.minGainDb)
            .add (node.maxGainDb)
            .add (node.hasQ)
            .add (node.canSwitchOff);
    eqLayer.draw (g, getLocalBounds(), false, std::move (key), paintLayer);
}

void SpectrumChart::paintHoverReadout (juce::Graphics& g) const
{
    const auto readout = computeHoverReadout();
    if (! readout.visible)
        return;

    const auto plot = plotBounds().toFloat();
    const auto crossX = juce::roundToInt (juce::jlimit (plot.getX(), plot.getRight(), readout.x));
    const auto crossY = juce::roundToInt (juce::jlimit (plot.getY(), plot.getBottom(), readout.y));
    g.setColour (ink (accent.withAlpha (0.55f)));
    g.fillRect ((float) crossX, plot.getY(), 1.0f, plot.getHeight());
    g.fillRect (plot.getX(), (float) crossY, plot.getWidth(), 1.0f);
    if (readout.snapped)
    {
        g.setColour (ink (accent));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ (float) crossX, readout.y }));
    }

    if (readout.text.isEmpty())
        return;

    const auto width = juce::jmax (72, 7 * readout.text.length() + 14);
    const auto x = juce::roundToInt (readout.x);
    const auto y = crossY;
    auto left = x + 10;
    if ((float) (x + width + 10) > plot.getRight())
        left = x - width - 10;
    auto top = y - 28;
    if ((float) top < plot.getY())
        top = y + 8;
    const auto box = juce::Rectangle<int> (left, top, width, 20).toFloat();
    g.setColour (ink (readoutFill));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (ink (accent.withAlpha (0.65f)));
    g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
    g.setFont (chartFont (10.0f, true));
    g.setColour (ink (juce::Colours::white.withAlpha (0.92f)));
    g.drawText (readout.text, box, juce::Justification::centred, true);
}

//==============================================================================
// Equaliser layer

void SpectrumChart::setEqNodes (std::vector<EqNode> newNodes)
{
    // Unchanged lists, as judged by EqNode::operator==, cost nothing.
    if (newNodes == nodes)
        return;

    if (wheelNode >= 0)
    {
        const auto index = static_cast<size_t> (wheelNode);
        // A partial wheel turn is dropped when its node disappears, or when that node gains or
        // loses its Q control.
        if (index >= newNodes.size() || index >= nodes.size() || newNodes[index].hasQ != nodes[index].hasQ)
            resetWheelAccumulator();
    }

    // A drag on an index the new list lacks is ended first. onNodeDragEnded may delete the chart,
    // so the weak reference is checked before nodes is touched.
    if (dragNode >= 0 && static_cast<size_t> (dragNode) >= newNodes.size())
    {
        const juce::WeakReference<SpectrumChart> self (this);
        finishDrag();
        if (self == nullptr)
            return;
    }

    nodes = std::move (newNodes);

    // A hovered node beyond the list is dropped. A surviving one pulls the hover x onto its new
    // frequency so the readout follows it, and hoverInside is re-derived from the stored y.
    if (hoverNode >= (int) nodes.size())
        hoverNode = -1;
    if (hoverNode >= 0)
    {
        const auto plot = plotBounds();
        hoverInside = ! plot.isEmpty() && hoverPoint.y >= plot.getY() && hoverPoint.y < plot.getBottom();
        if (hoverInside)
            hoverPoint.x = juce::jlimit (plot.getX(), plot.getRight() - 1,
                                         juce::roundToInt (xForFrequency (nodes[(size_t) hoverNode].frequencyHz)));
    }
    repaint();
}

void SpectrumChart::setEqResponseCurve (const float* values, int count)
{
    // The curve must have exactly curvePointCount values; anything else, null included, clears it.
    if (values == nullptr || count != curvePointCount)
    {
        clearEqResponseCurve();
        return;
    }
    // This form always marks the curve emphasised, and skips work only when it already is
    // emphasised and the bits match.
    if (responseEmphasised && sameBits (responseCurve, values, count))
        return;
    responseCurve.assign (values, values + count);
    responseEmphasised = true;
    repaint();
}

void SpectrumChart::setEqResponseCurveEmphasised (const float* values, int count, bool emphasised)
{
    if (values == nullptr || count != curvePointCount)
    {
        clearEqResponseCurve();
        return;
    }
    if (responseEmphasised == emphasised && sameBits (responseCurve, values, count))
        return;
    responseCurve.assign (values, values + count);
    responseEmphasised = emphasised;
    repaint();
}

void SpectrumChart::clearEqResponseCurve()
{
    if (responseCurve.empty())
        return;
    responseCurve.clear();
    repaint();
}

void SpectrumChart::setEqGhostCurve (int index, const float* values, int count)
{
    // Index 0 selects the first ghost curve; every other index selects the second.
    auto& curve = index == 0 ? ghostCurve0 : ghostCurve1;
    if (values == nullptr || count != curvePointCount)
    {
        clearEqGhostCurve (index);
        return;
    }
    if (sameBits (curve, values, count))
        return;
    curve.assign (values, values + count);
    repaint();
}

void SpectrumChart::clearEqGhostCurve (int index)
{
    auto& curve = index == 0 ? ghostCurve0 : ghostCurve1;
    if (curve.empty())
        return;
    curve.clear();
    repaint();
}

const std::vector<float>& SpectrumChart::eqGhostCurve (int index) const noexcept
{
    return index == 0 ? ghostCurve0 : ghostCurve1;
}

bool SpectrumChart::hasEqGhostCurve (int index) const noexcept
{
    return ! eqGhostCurve (index).empty();
}

juce::Path SpectrumChart::buildSampledPath (const std::vector<float>& values, juce::Rectangle<float> area,
                                            const std::function<float (float)>& mapping)
{
    juce::Path path;
    const auto n = values.size();
    // A single value is drawn as a point at the area's left edge.
    const auto span = static_cast<float> (n > 1 ? n - 1 : 1);
    for (size_t i = 0; i < n; ++i)
    {
        // Samples are spread evenly across the area, first at the left edge and last at the right.
        // With the plot as the area, as both callers pass, sample i falls at minFrequencyHz ×
        // 1000^(i/(n−1)). An empty vector gives an empty path.
        const auto x = area.getX() + area.getWidth() * static_cast<float> (i) / span;
        const auto y = mapping (values[i]);
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

//==============================================================================
bool SpectrumChart::nodeHasGain (int index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, (int) nodes.size()))
        return false;
    const auto& node = nodes[(size_t) index];
    // Only kind 0 nodes that are not gainless have a gain. These alone move vertically in a drag,
    // and nodeY pins all others to 0 dB.
    return node.kind == 0 && ! node.gainless;
}

bool SpectrumChart::nodeIsFilled (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) nodes.size()) && nodes[(size_t) index].displayType == 0;
}

bool SpectrumChart::nodeShowsKeyBadge (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) nodes.size()) && nodes[(size_t) index].displayType == 2;
}

float SpectrumChart::nodeAlpha (int index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, (int) nodes.size()))
        return 0.0f;
    // displayType 1 and 2 draw at 0.6, 3 and 4 at 0.35, and any other type at 0.85.
    switch (nodes[(size_t) index].displayType)
    {
        case 1:
        case 2:
            return 0.6f;
        case 3:
        case 4:
            return 0.35f;
        default:
            return 0.85f;
    }
}

float SpectrumChart::nodeMarkerRadius (int index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, (int) nodes.size()))
        return 0.0f;
    // The active node is drawn larger, matching paintNode's radii.
    return index == getActiveNode() ? 7.5f : 6.0f;
}

juce::String SpectrumChart::nodeLabelText (int index) const
{
    if (! juce::isPositiveAndBelow (index, (int) nodes.size()))
        return {};
    const auto& node = nodes[(size_t) index];
    // displayType 4 nodes are labelled with OFF after the name.
    return node.displayType == 4 ? node.name + " OFF" : node.name;
}

juce::String SpectrumChart::nodeCalloutText (int index) const
{
    if (! juce::isPositiveAndBelow (index, (int) nodes.size()))
        return {};
    const auto& node = nodes[(size_t) index];
    // The callout prefers the first line of hoverText, cut at the first CR or LF; calloutText is
    // used only when hoverText is empty.
    if (node.hoverText.isEmpty())
        return node.calloutText;
    const auto lineBreak = node.hoverText.indexOfAnyOf ("\r\n");
    return lineBreak < 0 ? node.hoverText : node.hoverText.substring (0, lineBreak);
}

float SpectrumChart::nodeY (const EqNode& node) const noexcept
{
    return node.kind == 0 && ! node.gainless ? yForDb (node.gainDb) : yForDb (0.0f);
}

juce::Point<float> SpectrumChart::nodePosition (int index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, (int) nodes.size()))
        return {};
    const auto& node = nodes[(size_t) index];
    return { xForFrequency (node.frequencyHz), nodeY (node) };
}

std::vector<int> SpectrumChart::nodeIndicesByKind() const
{
    std::vector<int> order;
    order.reserve (nodes.size());
    // Orders nodes by kind 1, then 2, then 0, each in list order. Nodes of any other kind are left
    // out, so they are neither painted, labelled nor hit.
    for (const auto kind : { 1, 2, 0 })
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].kind == kind)
                order.push_back ((int) i);
    return order;
}

std::vector<int> SpectrumChart::nodePaintOrder() const
{
    auto order = nodeIndicesByKind();
    const auto active = getActiveNode();
    // The active node moves to the end so it paints on top; if it is not in the list, the order is
    // unchanged.
    const auto found = std::find (order.begin(), order.end(), active);
    if (found != order.end())
    {
        order.erase (found);
        order.push_back (active);
    }
    return order;
}

int SpectrumChart::findNodeAt (juce::Point<float> position) const
{
    // Starts at nodeHitRadius, so only nodes within that distance count. The >= test hands ties to
    // the later node in kind order, which is the one painted on top.
    auto best = nodeHitRadius;
    auto result = -1;
    for (const auto index : nodeIndicesByKind())
    {
        const auto distance = position.getDistanceFrom (nodePosition (index));
        if (best >= distance)
        {
            result = index;
            best = distance;
        }
    }
    return result;
}

int SpectrumChart::nodeIndexAt (juce::Point<int> position) const
{
    return findNodeAt (position.toFloat());
}

std::vector<SpectrumChart::NodeLabel> SpectrumChart::layoutNodeLabels() const
{
    std::vector<NodeLabel> labels;
    const auto plot = plotBounds().toFloat();
    const auto font = chartFont (9.0f, false);
    const auto active = getActiveNode();
    std::vector<juce::Rectangle<float>> placed;

    for (const auto index : nodeIndicesByKind())
    {
        // The active node gets no label.
        if (index == active)
            continue;
        NodeLabel label;
        label.nodeIndex = index;
        label.text = nodeLabelText (index);
        if (label.text.isEmpty())
            continue;

        const auto centre = nodePosition (index);
        const auto radius = 6.0f;
        const auto w = std::ceil (textWidth (font, label.text)) + 2.0f;
        const auto h = std::ceil (font.getHeight());
        const juce::Rectangle<float> below (centre.x - w / 2.0f, centre.y + radius + 3.0f, w, h);
        const juce::Rectangle<float> above (centre.x - w / 2.0f, centre.y - radius - 3.0f - h, w, h);
        // A label must lie wholly inside the plot and clear of every label placed before it. Below
        // the marker is tried before above, and a label that fits neither is returned with placed
        // false.
        const auto usable = [&plot, &placed] (juce::Rectangle<float> candidate)
        {
            if (! plot.contains (candidate))
                return false;
            return std::none_of (placed.begin(), placed.end(),
                                 [&candidate] (const auto& other) { return other.intersects (candidate); });
        };
        if (usable (below))
            label.bounds = below;
        else if (usable (above))
            label.bounds = above;
        label.placed = ! label.bounds.isEmpty();
        if (label.placed)
            placed.push_back (label.bounds);
        labels.push_back (label);
    }
    return labels;
}

void SpectrumChart::paintEqGhosts (juce::Graphics& g) const
{
    if ((ghostCurve0.empty() && ghostCurve1.empty()) || ! plotIsPaintable())
        return;

    const auto plot = plotBounds().toFloat();
    const auto mapping = [this] (float db) { return yForDb (db); };
    const auto keyColour = colourForId (16);
    const auto strokeGhost = [&] (const std::vector<float>& curve, juce::Colour colour, float dash)
    {
        if (curve.empty())
            return;
        // Ghost 0 uses 4-pixel dashes and ghost 1 uses 1.5-pixel dashes, both with 3-pixel gaps.
        const float dashes[] = { dash, 3.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, buildSampledPath (curve, plot, mapping), dashes, 2);
        g.setColour (ink (colour));
        g.fillPath (dashed);
    };
    strokeGhost (ghostCurve0, accent.withAlpha (0.4f), 4.0f);
    strokeGhost (ghostCurve1, keyColour.withAlpha (0.5f), 1.5f);

    const auto font = chartFont (9.0f, true);
    const auto rowHeight = std::ceil (font.getHeight()) + 3.0f;
    juce::Rectangle<float> row (plot.getX() + 6.0f, plot.getY() + 4.0f, juce::jmax (0.0f, plot.getWidth() - 12.0f),
                                rowHeight);
    g.setFont (font);
    // Legend rows stack from the top left; the second row moves down only when the first is shown.
    if (! ghostCurve0.empty())
    {
        g.setColour (ink (accent.withAlpha (0.85f)));
        g.drawText ("- - EQ OFF", row, juce::Justification::centredLeft, false);
        row.translate (0.0f, rowHeight);
    }
    if (! ghostCurve1.empty())
    {
        g.setColour (ink (keyColour.withAlpha (0.85f)));
        g.drawText ("... SC KEY", row, juce::Justification::centredLeft, false);
    }
}

void SpectrumChart::paintEqResponse (juce::Graphics& g) const
{
    if (responseCurve.empty() || ! plotIsPaintable())
        return;

    const auto plot = plotBounds().toFloat();
    const auto path = buildSampledPath (responseCurve, plot, [this] (float db) { return yForDb (db); });

    // A wide dark stroke under the coloured one outlines the curve; both are stronger when the
    // curve is emphasised.
    g.setColour (ink (juce::Colours::black.withAlpha (responseEmphasised ? 0.5f : 0.22f)));
    g.strokePath (path, juce::PathStrokeType (6.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto alpha = responseEmphasised ? 0.95f : 0.34f;
    if (nodes.empty())
        g.setColour (ink (accent.withAlpha (alpha)));
    else
    {
        std::vector<std::pair<float, juce::Colour>> stops;
        for (const auto& node : nodes)
        {
            // Each node becomes a gradient stop at its x as a fraction of the plot width, sorted
            // stably so that nodes at equal x keep their list order.
            const auto t = juce::jlimit (
                0.0f, 1.0f, (xForFrequency (node.frequencyHz) - plot.getX()) / juce::jmax (plot.getWidth(), 1.0f));
            stops.emplace_back (t, ink (node.colour.withAlpha (alpha)));
        }
        std::stable_sort (stops.begin(), stops.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        const auto middle = plot.getCentreY();
        // The gradient's ends take the leftmost and rightmost node colours, so the curve beyond
        // the outer nodes stays in their colours.
        juce::ColourGradient gradient (stops.front().second, plot.getX(), middle, stops.back().second, plot.getRight(),
                                       middle, false);
        auto lastAdded = stops.front().first;
        gradient.addColour (lastAdded, stops.front().second);
        for (size_t i = 1; i < stops.size(); ++i)
        {
            // Stops within 0.0025 of the last added stop are skipped, so nodes at 0.300 and 0.302
            // keep only the first.
            if (! (stops[i].first > lastAdded + 0.0025f))
                continue;
            gradient.addColour (stops[i].first, stops[i].second);
            lastAdded = stops[i].first;
        }
        g.setGradientFill (gradient);
    }
    g.strokePath (path, juce::PathStrokeType (3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void SpectrumChart::paintNode (juce::Graphics& g, int index, bool active) const
{
    const auto& node = nodes[(size_t) index];
    const auto centre = nodePosition (index);
    const auto x = centre.x;
    const auto y = centre.y;
    const auto r = active ? 7.5f : 6.0f;
    const auto colour = node.colour.withAlpha (nodeAlpha (index));
    const auto filled = nodeIsFilled (index);
    const auto outline = juce::Colours::white.withAlpha (active ? 0.95f : 0.65f);

    // Nodes whose kind is not 0 draw as rounded squares with a slope glyph, and kind 0 draws as a
    // circle. Each sits on a backing 1 pixel larger all round.
    if (node.kind != 0)
    {
        g.setColour (ink (nodeBacking));
        g.fillRoundedRectangle (x - r - 1.0f, y - r - 1.0f, 2.0f * r + 2.0f, 2.0f * r + 2.0f, 3.0f);
        const juce::Rectangle<float> square (x - r, y - r, 2.0f * r, 2.0f * r);
        if (filled)
        {
            g.setColour (ink (colour));
            g.fillRoundedRectangle (square, 2.0f);
            g.setColour (ink (outline));
            g.drawRoundedRectangle (square, 2.0f, 1.2f);
        }
        else
        {
            g.setColour (ink (colour));
            g.drawRoundedRectangle (square.reduced (0.75f), 2.0f, 1.5f);
        }

        // d mirrors the glyph horizontally: kind 1 draws it one way and any other kind the other
        // way.
        const auto d = node.kind == 1 ? 1.0f : -1.0f;
        const auto e = 0.45f * r;
        juce::Path slope;
        slope.startNewSubPath (x - 0.55f * d * r, y + e);
        slope.lineTo (x - 0.05f * d * r, y - e);
        slope.lineTo (x + 0.6f * d * r, y - e);
        // On a filled square the glyph is cut out in the backing colour; on an outline square it
        // takes the node colour.
        g.setColour (ink (filled ? nodeBacking : colour));
        g.strokePath (slope, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (ink (nodeBacking));
        g.fillEllipse (juce::Rectangle<float> (2.0f * r + 2.0f, 2.0f * r + 2.0f).withCentre (centre));
        if (filled)
        {
            const auto circle = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);
            g.setColour (ink (colour));
            g.fillEllipse (circle);
            g.setColour (ink (outline));
            g.drawEllipse (circle, 1.2f);
        }
        else
        {
            g.setColour (ink (colour));
            g.drawEllipse (juce::Rectangle<float> (2.0f * (r - 0.75f), 2.0f * (r - 0.75f)).withCentre (centre), 1.5f);
        }
    }

    // displayType 2 adds a small badge above the marker's top-right corner.
    if (nodeShowsKeyBadge (index))
    {
        const auto font = chartFont (7.0f, true);
        const auto w = std::ceil (textWidth (font, "SC")) + 2.0f;
        const auto h = std::ceil (font.getHeight());
        g.setFont (font);
        g.setColour (ink (colourForId (16)));
        g.drawText ("SC", juce::Rectangle<float> (x + r - 1.0f, y - r - h + 2.0f, w, h),
                    juce::Justification::centredLeft, false);
    }
}

void SpectrumChart::paintEqNodes (juce::Graphics& g) const
{
    if (nodes.empty() || ! plotIsPaintable())
        return;

    const auto active = getActiveNode();
    for (const auto index : nodePaintOrder())
        paintNode (g, index, index == active);

    g.setFont (chartFont (9.0f, false));
    g.setColour (ink (juce::Colours::white.withAlpha (0.7f)));
    // Labels follow the markers so they draw on top of them.
    for (const auto& label : layoutNodeLabels())
        if (label.placed)
            g.drawText (label.text, label.bounds, juce::Justification::centred, false);

    const auto callout = nodeCalloutText (active);
    if (callout.isEmpty())
        return;
    const auto plot = plotBounds().toFloat();
    const auto font = chartFont (10.0f, true);
    const auto width = std::ceil (textWidth (font, callout)) + 12.0f;
    const auto height = std::ceil (font.getHeight()) + 6.0f;
    const auto centre = nodePosition (active);
    // The callout sits 3 pixels above the active marker's 7.5-pixel radius and flips below when it
    // would cross the plot top. It is clamped horizontally into the plot, or pinned to the left
    // edge when wider than the plot.
    auto top = centre.y - 7.5f - 3.0f - height;
    if (top < plot.getY())
        top = centre.y + 7.5f + 3.0f;
    const auto left =
        juce::jlimit (plot.getX(), juce::jmax (plot.getX(), plot.getRight() - width), centre.x - width / 2.0f);
    const juce::Rectangle<float> box (left, top, width, height);
    g.setColour (ink (readoutFill));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (ink (nodes[(size_t) active].colour.withAlpha (0.65f)));
    g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
    g.setFont (font);
    g.setColour (ink (juce::Colours::white.withAlpha (0.92f)));
    g.drawText (callout, box, juce::Justification::centred, false);
}

//==============================================================================
// Mouse handling

void SpectrumChart::resetWheelAccumulator() noexcept
{
    wheelAccumulator = 0.0f;
    wheelNode = -1;
}

void SpectrumChart::clearWheelIfNotOn (int node) noexcept
{
    // Moving onto another node, or off all nodes, drops any partial wheel travel.
    if (node != wheelNode)
        resetWheelAccumulator();
}

void SpectrumChart::finishDrag()
{
    // State is cleared before the callback, so a re-entrant call finds no drag and returns. The
    // callback may delete the chart, which is why callers re-check their weak reference.
    if (dragNode < 0)
        return;
    const auto index = dragNode;
    dragNode = -1;
    dragMoved = false;
    if (onNodeDragEnded)
        onNodeDragEnded (index);
}

void SpectrumChart::endNodeDrag()
{
    finishDrag();
}

void SpectrumChart::updateHover (const juce::MouseEvent& e)
{
    // Positions are taken relative to the chart, even for events arriving from the overlay. The
    // inside test is half-open, and nodes are hit only inside the plot.
    const auto position = e.getEventRelativeTo (this).position;
    hoverPoint = position.roundToInt();
    const auto plot = plotBounds().toFloat();
    const auto inside = position.x >= plot.getX() && position.y >= plot.getY() && position.x < plot.getRight()
                        && position.y < plot.getBottom();
    hoverInside = inside;
    hoverNode = inside ? findNodeAt (position) : -1;
    clearWheelIfNotOn (hoverNode);
    repaint();
}

void SpectrumChart::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e);
}

void SpectrumChart::mouseEnter (const juce::MouseEvent& e)
{
    updateHover (e);
}

void SpectrumChart::mouseExit (const juce::MouseEvent&)
{
    // Leaving keeps the dragged node, or -1 when there is none, as the hover node, and hides the
    // readout.
    hoverNode = dragNode;
    hoverInside = false;
    resetWheelAccumulator();
    repaint();
}

void SpectrumChart::mouseDown (const juce::MouseEvent& e)
{
    const juce::WeakReference<SpectrumChart> self (this);
    // Any drag still open is ended before a new press is handled.
    finishDrag();
    if (self == nullptr)
        return;

    const auto position = e.getEventRelativeTo (this).position;
    const auto index = findNodeAt (position);
    hoverNode = index;
    repaint();
    // A press on empty space only clears the hover node.
    if (index < 0)
        return;

    const auto& node = nodes[(size_t) index];
    dragStartPoint = position;
    dragNode = index;
    dragMoved = false;
    // Drags multiply the start frequency, so a start of 0 Hz, which a drag below minHz gives a
    // canSwitchOff node, would never move. displayType 4 nodes therefore start from the clamped
    // on-axis value.
    dragStartFrequency = node.displayType == 4 ? (double) clampedFrequency (node.frequencyHz) : node.frequencyHz;
    dragStartGain = node.gainDb;
    // The last-sent values start at the node's own, so a drag that changes nothing sends nothing.
    lastSentFrequency = node.frequencyHz;
    lastSentGain = node.gainDb;

    if (onNodeSelected)
        onNodeSelected (index);
}

void SpectrumChart::mouseDrag (const juce::MouseEvent& e)
{
    // Without a valid drag, movement with a button held only updates the hover state.
    if (! juce::isPositiveAndBelow (dragNode, (int) nodes.size()))
    {
        updateHover (e);
        return;
    }

    const auto position = e.getEventRelativeTo (this).position;
    const auto plot = plotBounds().toFloat();
    const auto half = plot.getHeight() / 2.0f - 6.0f;
    if (! (plot.getWidth() > 0.0f) || ! (half > 0.0f))
        return;

    const auto index = dragNode;
    const auto& node = nodes[(size_t) index];
    // Horizontal travel scales the start frequency by 1000 per plot width, the axis's own span: on
    // a 300-pixel plot, 100 pixels to the right multiplies it by 10.
    auto frequency =
        dragStartFrequency * std::pow (1000.0, static_cast<double> (position.x - dragStartPoint.x) / plot.getWidth());
    // Below minHz, a canSwitchOff node snaps to 0 Hz and any other node to minHz; above maxHz, the
    // frequency stops at maxHz.
    if (node.canSwitchOff && frequency < node.minHz)
        frequency = 0.0;
    else if (frequency < node.minHz)
        frequency = node.minHz;
    else
        frequency = std::min (node.maxHz, frequency);

    auto gain = dragStartGain;
    if (nodeHasGain (index))
    {
        // Each pixel upward adds eqRangeDb / (half-height − 6) dB, the yForDb scale: with 74
        // pixels of half-span and a 12 dB range, 74 pixels up adds 12 dB. The result is clamped to
        // the node's gain limits.
        gain = dragStartGain - (position.y - dragStartPoint.y) * eqRangeDb / half;
        gain = gain < node.minGainDb ? node.minGainDb : std::min (node.maxGainDb, gain);
    }

    // A bitwise comparison against the last values sent skips events that would only repeat them.
    if (std::memcmp (&frequency, &lastSentFrequency, sizeof (double)) == 0
        && std::memcmp (&gain, &lastSentGain, sizeof (float)) == 0)
        return;

    const juce::WeakReference<SpectrumChart> self (this);
    // onNodeDragStarted fires once, on the first real change. It may end the drag or delete the
    // chart, so both are checked before going on.
    if (! dragMoved)
    {
        dragMoved = true;
        if (onNodeDragStarted)
            onNodeDragStarted (index);
        if (self == nullptr || dragNode != index)
            return;
    }

    lastSentFrequency = frequency;
    lastSentGain = gain;
    // The local node moves before onNodeDragged, so the chart shows the new position before the
    // owner sends new nodes. The callback may replace nodes or delete the chart, hence the checks
    // after it.
    nodes[(size_t) index].frequencyHz = frequency;
    nodes[(size_t) index].gainDb = gain;
    if (onNodeDragged)
        onNodeDragged (index, frequency, gain);
    if (self == nullptr || dragNode != index || ! juce::isPositiveAndBelow (index, (int) nodes.size()))
        return;

    const auto plotInt = plotBounds();
    hoverNode = index;
    // The hover point is pinned to the node's x and the pointer's y, both clamped into the plot,
    // so the readout tracks the dragged node.
    hoverPoint = { juce::jlimit (plotInt.getX(), plotInt.getRight() - 1,
                                 juce::roundToInt (xForFrequency (nodes[(size_t) index].frequencyHz))),
                   juce::jlimit (plotInt.getY(), plotInt.getBottom() - 1, juce::roundToInt (position.y)) };
    hoverInside = plotInt.getWidth() >= 1 && plotInt.getHeight() >= 1;
    repaint();
}

void SpectrumChart::mouseUp (const juce::MouseEvent&)
{
    finishDrag();
}

void SpectrumChart::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto index = findNodeAt (e.getEventRelativeTo (this).position);
    if (index >= 0 && onNodeDoubleClicked)
        onNodeDoubleClicked (index);
}

void SpectrumChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheel events over the overlay also reach here through the mouse listener; they are left to
    // the overlay.
    if (e.eventComponent == &overlay)
        return;

    const auto index = findNodeAt (e.getEventRelativeTo (this).position);
    // Off a node with Q, during a drag or with a button down, the event passes to
    // juce::Component's default handling.
    if (index < 0 || ! nodes[(size_t) index].hasQ || dragNode >= 0 || e.mods.isAnyMouseButtonDown())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    const juce::WeakReference<SpectrumChart> self (this);
    if (std::isfinite (wheel.deltaX) && std::isfinite (wheel.deltaY))
    {
        // Whichever axis moved more drives the step, with horizontal travel negated; reversed
        // wheels are flipped back.
        const auto raw = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
        const auto delta = (wheel.isReversed ? -1.0f : 1.0f) * raw;
        if (! juce::exactlyEqual (delta, 0.0f))
        {
            if (index != wheelNode)
            {
                wheelAccumulator = 0.0f;
                wheelNode = index;
            }
            const auto step = knobMetrics().wheelStep;
            // A change of direction discards travel gathered the other way. Whole steps of
            // knobMetrics().wheelStep are then taken off and sent, and the remainder is kept: with
            // step s, 0.4s held plus 1.8s gives two steps and keeps 0.2s. The step must be
            // positive for the loop to end.
            if (! juce::exactlyEqual (wheelAccumulator, 0.0f) && (wheelAccumulator > 0.0f) != (delta > 0.0f))
                wheelAccumulator = 0.0f;
            wheelAccumulator += delta;
            auto steps = 0;
            while (std::abs (wheelAccumulator) >= step)
            {
                if (wheelAccumulator > 0.0f)
                {
                    wheelAccumulator -= step;
                    ++steps;
                }
                else
                {
                    wheelAccumulator += step;
                    --steps;
                }
            }
            if (steps != 0 && onNodeWheel)
                onNodeWheel (index, steps);
            if (self == nullptr)
                return;
        }
    }
    // onWheelActivity fires for every wheel event over a Q node, including ones with no usable
    // delta.
    if (onWheelActivity)
        onWheelActivity();
}

void SpectrumChart::visibilityChanged()
{
    // Hiding ends any drag and drops wheel travel. The reset waits for the weak-reference check
    // because onNodeDragEnded may delete the chart.
    if (isVisible())
        return;
    const juce::WeakReference<SpectrumChart> self (this);
    finishDrag();
    if (self != nullptr)
        resetWheelAccumulator();
}
} // namespace quenfold::vantel::controls
