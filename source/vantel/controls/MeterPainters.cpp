/*
 * Paints segmented horizontal and vertical meter bars and picks the colour of each lit segment.
 * Each bar painter draws the optional frame first, then splits the area into equal segments and
 * lights the first round(n × level) of them through paintSegment. paintSegment asks levelColour
 * for the colour at that segment's upper edge. Last comes a two-pixel peak marker that runs past
 * the bar's sides. Levels and peaks pass through clampUnit, so non-finite input paints as zero and
 * out-of-range input saturates at the ends, while normalisedInRange lets callers map a raw value
 * onto the same 0..1 scale.
 */
#include "vantel/controls/MeterPainters.h"

#include <cmath>

namespace quenfold::vantel::controls
{
namespace
{
// Nearest integer with ties to even, as the bar geometry is specified.
int roundTiesToEven (float value) noexcept
{
    // std::nearbyint follows the current rounding mode, which by default rounds halves to even:
    // 2.5 gives 2 and 3.5 gives 4. So a ten-segment bar at level 0.25 lights 2 segments, not 3.
    return static_cast<int> (std::nearbyint (value));
}

float clampUnit (float value) noexcept
{
    // NaN and both infinities map to 0, so even +inf draws an empty bar rather than a full one.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}

// Called before the segments, so they paint over the background; drawRect with thickness 1 keeps
// the outline inside the area.
void paintFrame (juce::Graphics& g, juce::Rectangle<int> area, const MeterBarStyle& style)
{
    if (style.drawBackground)
    {
        g.setColour (style.backgroundColour);
        g.fillRect (area);
    }
    if (style.drawOutline)
    {
        g.setColour (style.outlineColour);
        g.drawRect (area, 1);
    }
}

// Segment i of n: lit ones in their level colour with a highlight strip, the rest unlit.
void paintSegment (juce::Graphics& g, juce::Rectangle<float> segment, juce::Rectangle<float> highlight, int i, int n,
                   int lit, const MeterBarStyle& style)
{
    // Segments are counted from the bar's start, so every index below the lit count is lit.
    if (i >= lit)
    {
        g.setColour (style.unlitColour);
        g.fillRect (segment);
        return;
    }
    // The colour is sampled at the segment's upper edge, (i + 1) / n, so with n = 10 segment 0
    // uses 0.1 and the last segment uses exactly 1. A segment's colour depends on its position,
    // not on the current level.
    g.setColour (
        levelColour (static_cast<float> (i + 1) / static_cast<float> (n), style.colourMode).withAlpha (style.litAlpha));
    g.fillRect (segment);
    // highlightAlpha defaults to 0, so the strip is off unless a style turns it on.
    if (style.highlightAlpha > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (style.highlightAlpha));
        g.fillRect (highlight);
    }
}
} // namespace

float normalisedInRange (float value, float low, float high) noexcept
{
    // low >= high covers both empty and inverted ranges. Example: value -12 in -60..0 gives 48 /
    // 60 = 0.8.
    if (! std::isfinite (value) || low >= high)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (value - low) / (high - low));
}

juce::Colour levelColour (float fraction, int mode)
{
    const auto f = clampUnit (fraction);
    // Gain-reduction mode is a single blend across the whole range, with no knee.
    if (mode == MeterBarStyle::gainReductionColours)
        return juce::Colour (0xffc24b48).interpolatedWith (juce::Colour (0xffff5451), f);

    // Below the knee the first pair is blended by f / knee, so f = 0.36 sits halfway. Above it the
    // second pair is blended by (f - knee) / (1 - knee), so f = 0.86 also sits halfway. At f =
    // 0.72 exactly, the second branch starts at t = 0 on the colour the first branch ends on, so
    // there is no jump.
    constexpr float knee = 0.72f;
    if (f < knee)
        return juce::Colour (0xff52dc73).interpolatedWith (juce::Colour (0xffffd13f), f / knee);
    return juce::Colour (0xffffd13f).interpolatedWith (juce::Colour (0xffff4d4f), (f - knee) / (1.0f - knee));
}

void paintHorizontalMeterBar (juce::Graphics& g, juce::Rectangle<int> area, float level, int segments, float peak,
                              const MeterBarStyle& style)
{
    // An empty area draws nothing, not even the frame.
    if (area.isEmpty())
        return;

    paintFrame (g, area, style);

    // Zero or negative segment counts are treated as one segment.
    const int n = juce::jmax (1, segments);
    const int lit = roundTiesToEven (static_cast<float> (n) * clampUnit (level));
    const float x = static_cast<float> (area.getX());
    const float y = static_cast<float> (area.getY());
    const float w = static_cast<float> (area.getWidth());
    const float h = static_cast<float> (area.getHeight());
    // s is the pitch and d the drawn width, which leaves a one-pixel gap once the pitch exceeds 3
    // and is never under 1 pixel. Example: w = 100, n = 20 gives s = 5 and d = 4.
    const float s = w / static_cast<float> (n);
    const float d = juce::jmax (1.0f, s > 3.0f ? s - 1.0f : s);

    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> segment (x + static_cast<float> (i) * s, y, d, h);
        // The highlight is the leading 30% of the segment's width, at least one pixel.
        paintSegment (g, segment, segment.withWidth (juce::jmax (1.0f, 0.3f * d)), i, n, lit, style);
    }

    // Peaks at or below 0.001 draw no marker.
    if (peak > 0.001f)
    {
        // The position spans w - 1 pixels, and the two-pixel marker starts one pixel before it,
        // clamped to [x, right - 2]. Example: x = 0, w = 100, peak 1 gives position 99 and marker
        // 98; peak 0.5 gives round(49.5) = 50 and marker 49. The inner jmax keeps the bounds
        // ordered when the width is under 2.
        const int position = roundTiesToEven ((w - 1.0f) * clampUnit (peak));
        const int markerX =
            juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - 2), area.getX() + position - 1);
        g.setColour (style.peakColour.withAlpha (0.95f));
        g.fillRect (juce::Rectangle<float> (static_cast<float> (markerX), y - 2.0f, 2.0f, h + 4.0f));
    }
}

void paintVerticalMeterBar (juce::Graphics& g, juce::Rectangle<int> area, float level, int segments, float peak,
                            bool fromTop, const MeterBarStyle& style)
{
    if (area.isEmpty())
        return;

    paintFrame (g, area, style);

    const int n = juce::jmax (1, segments);
    const int lit = roundTiesToEven (static_cast<float> (n) * clampUnit (level));
    const float x = static_cast<float> (area.getX());
    const float y = static_cast<float> (area.getY());
    const float w = static_cast<float> (area.getWidth());
    const float h = static_cast<float> (area.getHeight());
    const float s = h / static_cast<float> (n);
    // The gap threshold here is a pitch above 4, not 3 as in the horizontal bar.
    const float d = juce::jmax (1.0f, s > 4.0f ? s - 1.0f : s);

    for (int i = 0; i < n; ++i)
    {
        // Bottom-up bars put segment 0 at the bottom: h = 100, n = 10, i = 0 gives top = y + 90.
        const float top = fromTop ? y + static_cast<float> (i) * s : y + h - static_cast<float> (i + 1) * s;
        const juce::Rectangle<float> segment (x, top, w, d);
        paintSegment (g, segment, segment.withHeight (juce::jmax (1.0f, 0.3f * d)), i, n, lit, style);
    }

    if (peak > 0.001f)
    {
        const int position = roundTiesToEven ((h - 1.0f) * clampUnit (peak));
        // q is measured from the top, so a bottom-up position counts down from the height.
        // Example: h = 100, peak 1 gives position 99, q = 1 and offset 0, which puts the marker on
        // the top two rows.
        const int q = fromTop ? position : area.getHeight() - position;
        const int offset = juce::jlimit (0, juce::jmax (0, area.getHeight() - 2), q - 1);
        g.setColour (style.peakColour.withAlpha (0.95f));
        g.fillRect (juce::Rectangle<float> (x - 2.0f, y + static_cast<float> (offset), w + 4.0f, 2.0f));
    }
}
} // namespace quenfold::vantel::controls
