/*
 * Four footer readouts for CPU load, latency, sample rate and output mode, each a
 * `juce::Component` that keeps one value and turns it into text through a static formatter.
 * `getValueText` formats the stored value on every call. `getTooltipText` joins the caption and
 * that text with a newline. The empty `mouseUp` overrides swallow releases. `OutputModeControl`
 * also owns a `KnobControl`, which it exposes through `getKnob` and positions in its own
 * `resized`.
 */
#pragma once

#include "vantel/controls/KnobControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The footer's small readouts: a caption over a value in an inset box. Clicks on them do nothing.
namespace quenfold::vantel::controls
{
class CpuUsageControl : public juce::Component
{
public:
    CpuUsageControl();
    ~CpuUsageControl() override;

    // "12.5%": non-finite and negative loads show 0, loads above 999.9 show 999.9.
    static juce::String formatCpuPercent (float percent);

    void setCpuPercent (float percent);
    float getCpuPercent() const noexcept { return value; }

    juce::String getLabelText() const { return "CPU:"; }
    juce::String getValueText() const { return formatCpuPercent (value); }
    // With a load of 12.5 this gives "CPU:" and "12.5%" on two lines.
    juce::String getTooltipText() const { return getLabelText() + "\n" + getValueText(); }
    juce::Rectangle<int> getPreferredBounds() const;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent&) override {}

private:
    // Starts at zero until `setCpuPercent` stores a load.
    float value = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CpuUsageControl)
};

class LatencyControl : public juce::Component
{
public:
    LatencyControl();
    ~LatencyControl() override;

    // Milliseconds as shown; the same limits as the CPU load.
    static float sanitiseLatencyMs (float milliseconds) noexcept;
    // "4.2 ms".
    static juce::String formatLatencyMs (float milliseconds);

    void setLatencyMs (float milliseconds);
    float getLatencyMs() const noexcept { return value; }

    juce::String getLabelText() const { return "LATENCY"; }
    juce::String getValueText() const { return formatLatencyMs (value); }
    // For example "LATENCY" over "4.2 ms".
    juce::String getTooltipText() const { return getLabelText() + "\n" + getValueText(); }
    juce::Rectangle<int> getPreferredBounds() const;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent&) override {}

private:
    // Starts at zero milliseconds until `setLatencyMs` stores a value.
    float value = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatencyControl)
};

class SampleRateControl : public juce::Component
{
public:
    SampleRateControl();
    ~SampleRateControl() override;

    // Hertz as shown: non-finite or not positive counts as 48000, then limited to 1000..768000.
    static double sanitiseSampleRate (double hertz) noexcept;
    // "48.0 kHz".
    static juce::String formatSampleRate (double hertz);

    void setSampleRate (double hertz);
    double getSampleRate() const noexcept { return value; }

    juce::String getLabelText() const { return "SR"; }
    juce::String getValueText() const { return formatSampleRate (value); }
    juce::String getTooltipText() const { return getLabelText() + "\n" + getValueText(); }
    juce::Rectangle<int> getPreferredBounds() const;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent&) override {}

private:
    // Starts at 48000, the same rate that `sanitiseSampleRate` falls back to for unusable input.
    double value = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleRateControl)
};

class OutputModeControl : public juce::Component
{
public:
    OutputModeControl();
    ~OutputModeControl() override;

    // 0 "Mono", 1 "Stereo", 2 "Multi", anything else empty.
    static juce::String formatMode (int mode);

    void setMode (int newMode);
    int getMode() const noexcept { return mode; }
    void setKnobVisible (bool shouldBeVisible);

    juce::String getLabelText() const { return "OUT:"; }
    juce::String getValueText() const { return formatMode (mode); }
    juce::String getTooltipText() const { return getLabelText() + "\n" + getValueText(); }
    juce::Rectangle<int> getPreferredBounds() const;

    // Returns the member knob by reference, so callers can configure and bind it; the knob lives
    // exactly as long as this control.
    KnobControl& getKnob() noexcept { return knob; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override {}

private:
    // Starts at 1, which `formatMode` shows as "Stereo".
    int mode = 1;
    // A child component owned by value; `resized` sets its bounds.
    KnobControl knob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputModeControl)
};
} // namespace quenfold::vantel::controls
