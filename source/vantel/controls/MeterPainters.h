#pragma once

#include <juce_graphics/juce_graphics.h>

// The segmented meter bars shared by the footer meters, the charts and the chart area's lane meters.
// Levels and peaks are fractions 0..1.
namespace quenfold::vantel::controls
{
struct MeterBarStyle
{
    enum ColourMode
    {
        levelColours = 0,
        gainReductionColours = 1
    };

    int colourMode = levelColours;
    juce::Colour unlitColour;
    juce::Colour backgroundColour;
    juce::Colour outlineColour;
    juce::Colour peakColour;
    float litAlpha = 1.0f;
    float highlightAlpha = 0.0f;
    bool drawBackground = false;
    bool drawOutline = false;
};

// (value - low) / (high - low) clamped to 0..1; 0 for a non-finite value or an empty range.
float normalisedInRange (float value, float low, float high) noexcept;

// The colour of a lit segment at a fraction of the bar: green to yellow to red for levels, dark to
// bright red for gain reduction.
juce::Colour levelColour (float fraction, int mode);

void paintHorizontalMeterBar (juce::Graphics& g, juce::Rectangle<int> area, float level, int segments, float peak,
                              const MeterBarStyle& style);
void paintVerticalMeterBar (juce::Graphics& g, juce::Rectangle<int> area, float level, int segments, float peak,
                            bool fromTop, const MeterBarStyle& style);
} // namespace quenfold::vantel::controls
