/*
 * Implements four footer readouts, for CPU, latency, sample rate and output mode, that share one
 * paint routine. A theme metrics struct becomes a ReadoutLook, and paintReadout draws an inset box
 * with a caption line and a value line, switching to the disabled colours when the component is
 * disabled. Each setter sanitises its input, stores it and repaints only when the value, or for
 * CPU its shown text, changes. Sizes come from per-readout metrics at construction. The output
 * mode readout also hosts a compact knob placed by its metrics.
 */
#include "vantel/controls/FooterReadouts.h"

#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

#include <cmath>

namespace quenfold::vantel::controls
{
namespace
{
// Flattens the metrics into the fields paintReadout needs, so output mode can build one with a
// different text width.
struct ReadoutLook
{
    int cornerRadius, padding, labelY, valueY, textWidth;
    float labelFont, valueFont;
    juce::Colour background, disabledBackground, outline, label, value, disabledText;
};

// The text width is the component width minus insetX on both sides: width 80 with insetX 8 gives
// 64.
ReadoutLook lookOf (const ReadoutMetrics& m, int boundsWidth)
{
    return { m.cornerRadius,      m.insetX,          m.captionTop,  m.valueTop,           boundsWidth - 2 * m.insetX,
             m.captionFontHeight, m.valueFontHeight, m.background,  m.disabledBackground, m.border,
             m.caption,           m.value,           m.disabledText };
}

void paintReadout (juce::Graphics& g, juce::Rectangle<int> bounds, const ReadoutLook& look, bool enabled,
                   const juce::String& label, const juce::String& value)
{
    const auto x = static_cast<float> (bounds.getX());
    const auto y = static_cast<float> (bounds.getY());
    // Shifted by half a pixel and one pixel smaller, so 80 x 40 bounds give a box (x+0.5, y+0.5,
    // 79, 39) that keeps the stroke inside the bounds.
    const juce::Rectangle<float> box (x + 0.5f, y + 0.5f, static_cast<float> (juce::jmax (0, bounds.getWidth() - 1)),
                                      static_cast<float> (juce::jmax (0, bounds.getHeight() - 1)));
    const auto radius = static_cast<float> (look.cornerRadius);
    primitives::drawInsetPanel (g, box, enabled ? look.background : look.disabledBackground, radius);
    g.setColour (look.outline);
    g.drawRoundedRectangle (box, radius, strokeMetrics().outlineThickness);

    // The caption row is 14 px high at labelY and the value row 18 px high at valueY. Text that
    // does not fit ends with an ellipsis.
    const int textX = bounds.getX() + look.padding;
    g.setColour (enabled ? look.label : look.disabledText);
    g.setFont (juce::Font (juce::FontOptions (look.labelFont)));
    g.drawText (label, juce::Rectangle<int> (textX, bounds.getY() + look.labelY, look.textWidth, 14),
                juce::Justification::centredLeft, true);
    g.setColour (enabled ? look.value : look.disabledText);
    g.setFont (juce::Font (juce::FontOptions (look.valueFont)));
    g.drawText (value, juce::Rectangle<int> (textX, bounds.getY() + look.valueY, look.textWidth, 18),
                juce::Justification::centredLeft, true);
}

juce::Rectangle<int> preferredOf (const ReadoutMetrics& m)
{
    return { 0, 0, m.width, m.height };
}

// Loads and times: non-finite or negative shows 0, the display stops at 999.9.
float sanitisePercentLike (float value) noexcept
{
    // NaN and -3 become 0; 1500 becomes 999.9.
    if (! std::isfinite (value) || value < 0.0f)
        return 0.0f;
    return juce::jmin (value, 999.9f);
}
} // namespace

// CPU ------------------------------------------------------------------------------------------

CpuUsageControl::CpuUsageControl()
{
    setSize (cpuUsageMetrics().width, cpuUsageMetrics().height);
}

CpuUsageControl::~CpuUsageControl() = default;

juce::String CpuUsageControl::formatCpuPercent (float percent)
{
    // One decimal place, so 12.345 shows as "12.3%".
    return juce::String (sanitisePercentLike (percent), 1) + "%";
}

void CpuUsageControl::setCpuPercent (float percent)
{
    // Compares the value text before and after, so repaints follow changes in getValueText, not
    // every change of the stored value.
    const auto before = getValueText();
    value = sanitisePercentLike (percent);
    if (getValueText() != before)
        repaint();
}

juce::Rectangle<int> CpuUsageControl::getPreferredBounds() const
{
    return preferredOf (cpuUsageMetrics());
}

void CpuUsageControl::paint (juce::Graphics& g)
{
    paintReadout (g, getLocalBounds(), lookOf (cpuUsageMetrics(), getWidth()), isEnabled(), getLabelText(),
                  getValueText());
}

// Latency --------------------------------------------------------------------------------------

LatencyControl::LatencyControl()
{
    setSize (latencyMetrics().width, latencyMetrics().height);
}

LatencyControl::~LatencyControl() = default;

float LatencyControl::sanitiseLatencyMs (float milliseconds) noexcept
{
    return sanitisePercentLike (milliseconds);
}

juce::String LatencyControl::formatLatencyMs (float milliseconds)
{
    return juce::String (sanitiseLatencyMs (milliseconds), 1) + " ms";
}

void LatencyControl::setLatencyMs (float milliseconds)
{
    const auto newValue = sanitiseLatencyMs (milliseconds);
    // Exact comparison after sanitising: an identical value does not repaint, while any other
    // float change does.
    if (juce::exactlyEqual (newValue, value))
        return;
    value = newValue;
    repaint();
}

juce::Rectangle<int> LatencyControl::getPreferredBounds() const
{
    return preferredOf (latencyMetrics());
}

void LatencyControl::paint (juce::Graphics& g)
{
    paintReadout (g, getLocalBounds(), lookOf (latencyMetrics(), getWidth()), isEnabled(), getLabelText(),
                  getValueText());
}

// Sample rate ----------------------------------------------------------------------------------

SampleRateControl::SampleRateControl()
{
    setSize (sampleRateMetrics().width, sampleRateMetrics().height);
}

SampleRateControl::~SampleRateControl() = default;

double SampleRateControl::sanitiseSampleRate (double hertz) noexcept
{
    // Non-finite or non-positive rates show as 48000. Other rates are clamped, so 44100 stays, 500
    // becomes 1000 and 1e6 becomes 768000.
    if (! std::isfinite (hertz) || hertz <= 0.0)
        return 48000.0;
    return juce::jlimit (1000.0, 768000.0, hertz);
}

juce::String SampleRateControl::formatSampleRate (double hertz)
{
    // 44100 shows as "44.1 kHz", and NaN as "48.0 kHz".
    return juce::String (sanitiseSampleRate (hertz) / 1000.0, 1) + " kHz";
}

void SampleRateControl::setSampleRate (double hertz)
{
    const auto newValue = sanitiseSampleRate (hertz);
    if (juce::exactlyEqual (newValue, value))
        return;
    value = newValue;
    repaint();
}

juce::Rectangle<int> SampleRateControl::getPreferredBounds() const
{
    return preferredOf (sampleRateMetrics());
}

void SampleRateControl::paint (juce::Graphics& g)
{
    paintReadout (g, getLocalBounds(), lookOf (sampleRateMetrics(), getWidth()), isEnabled(), getLabelText(),
                  getValueText());
}

// Output mode ----------------------------------------------------------------------------------

OutputModeControl::OutputModeControl()
{
    knob.setTitleVisible (false);
    knob.setValueVisible (true);
    knob.setLayoutMode (KnobControl::compactLayout);
    addAndMakeVisible (knob);
    setSize (outputModeMetrics().width, outputModeMetrics().height);
}

OutputModeControl::~OutputModeControl() = default;

juce::String OutputModeControl::formatMode (int mode)
{
    // Only 0, 1 and 2 have names; every other mode formats as an empty string.
    switch (mode)
    {
        case 0:
            return "Mono";
        case 1:
            return "Stereo";
        case 2:
            return "Multi";
        default:
            return {};
    }
}

void OutputModeControl::setMode (int newMode)
{
    // Any int is stored without a range check.
    if (newMode == mode)
        return;
    mode = newMode;
    repaint();
}

void OutputModeControl::setKnobVisible (bool shouldBeVisible)
{
    if (knob.isVisible() == shouldBeVisible)
        return;
    knob.setVisible (shouldBeVisible);
    repaint();
}

juce::Rectangle<int> OutputModeControl::getPreferredBounds() const
{
    return { 0, 0, outputModeMetrics().width, outputModeMetrics().height };
}

void OutputModeControl::resized()
{
    // The knob takes fixed bounds from the metrics, not scaled to the component size.
    knob.setBounds (outputModeMetrics().knobBounds);
}

void OutputModeControl::paint (juce::Graphics& g)
{
    const auto& m = outputModeMetrics();
    // Unlike lookOf, the text width comes from the metrics' textWidth minus insetX on both sides,
    // not from the component width.
    const ReadoutLook look {
        m.cornerRadius,      m.insetX,          m.captionTop,  m.valueTop,           m.textWidth - 2 * m.insetX,
        m.captionFontHeight, m.valueFontHeight, m.background,  m.disabledBackground, m.border,
        m.caption,           m.value,           m.disabledText
    };
    paintReadout (g, getLocalBounds(), look, isEnabled(), getLabelText(), getValueText());
}
} // namespace quenfold::vantel::controls
