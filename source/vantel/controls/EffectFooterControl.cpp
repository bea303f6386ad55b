/*
 * Lays out and paints the editor footer. The constructor configures each child and registers it
 * with the FooterBar base through setSlot, using a design rectangle from footerMetrics; the
 * destructor clears those slots. The setters pass values from the editor to the matching readout
 * or meter pair. resized keeps every slot's size and y, scaling only its x by the ratio of the
 * current width to the design width. paint draws the bar background through a LayerCache keyed on
 * the bounds and the bar metrics, so paintBar reruns only when one of those changes.
 */
#include "vantel/controls/EffectFooterControl.h"

#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

#include <cmath>

namespace quenfold::vantel::controls
{
EffectFooterControl::EffectFooterControl()
{
    const auto& slotsSpec = footerMetrics();

    // Mode 1 is shown as "Stereo" by OutputModeControl::formatMode. The mode knob stays hidden
    // until setOutputModeKnobVisible turns it on.
    outputModeReadout.setMode (1);
    outputModeReadout.setKnobVisible (false);

    versionLabel.setJustificationType (juce::Justification::centredRight);
    versionLabel.setColour (juce::Label::textColourId, colours().textPrimary);
    versionLabel.setFont (juce::Font (juce::FontOptions (fontMetrics().footerVersion())));
    versionLabel.setBorderSize ({});
    // The version text lets clicks through to whatever lies beneath.
    versionLabel.setInterceptsMouseClicks (false, false);

    // Both pairs start with their targets linked; setMeterTargetsLinked and the per-pair setters
    // can change this later.
    inputMeters.setTargetsLinked (true);
    outputMeters.setTargetsLinked (true);
    // A click on a meter pair clears its peak holds.
    inputMeters.setPeakResetOnClick (true);
    outputMeters.setPeakResetOnClick (true);

    // resized reads each of these design rectangles back through getSlots and moves only its x.
    setSlot (&cpuReadout, slotsSpec.cpu);
    setSlot (&latencyReadout, slotsSpec.latency);
    setSlot (&sampleRateReadout, slotsSpec.sampleRate);
    setSlot (&inputMeters, slotsSpec.inputMeters);
    setSlot (&outputMeters, slotsSpec.outputMeters);
    setSlot (&outputModeReadout, slotsSpec.outputMode);
    setSlot (&oversampling, slotsSpec.oversampling);
    setSlot (&versionLabel, slotsSpec.versionLabel);
}

EffectFooterControl::~EffectFooterControl()
{
    // The slots point at members, and members are destroyed before the FooterBar base, so the
    // slots are cleared first.
    clearSlots();
}

void EffectFooterControl::setReadouts (double sampleRateHz, double latencyMs, float cpuPercent)
{
    sampleRateReadout.setSampleRate (sampleRateHz);
    // The latency is narrowed from double to float for the readout.
    latencyReadout.setLatencyMs (static_cast<float> (latencyMs));
    cpuReadout.setCpuPercent (cpuPercent);
}

void EffectFooterControl::setVersionText (const juce::String& text)
{
    // An empty string clears the label instead of showing a lone "v"; "1.2.0" shows as "v1.2.0".
    versionLabel.setText (text.isEmpty() ? juce::String() : "v" + text, juce::dontSendNotification);
}

void EffectFooterControl::setOversamplingBindings (OversamplingControl::Bindings bindings)
{
    oversampling.setBindings (std::move (bindings));
}

void EffectFooterControl::clearOversamplingBindings()
{
    oversampling.clearBindings();
}

void EffectFooterControl::setOutputModeKnobVisible (bool shouldBeVisible)
{
    outputModeReadout.setKnobVisible (shouldBeVisible);
}

void EffectFooterControl::setMeterLevels (float inL, float inR, float outL, float outR)
{
    inputMeters.setLevels (inL, inR);
    outputMeters.setLevels (outL, outR);
}

// Only the output pair receives peak values and states here.
void EffectFooterControl::setOutputMeterPeaks (float firstDb, float secondDb, int firstState, int secondState)
{
    outputMeters.setPeaks (firstDb, secondDb, firstState, secondState);
}

void EffectFooterControl::setInputMeterTargetNames (const juce::String& first, const juce::String& second)
{
    inputMeters.setTargetNames (first, second);
}

void EffectFooterControl::setOutputMeterTargetNames (const juce::String& first, const juce::String& second)
{
    outputMeters.setTargetNames (first, second);
}

void EffectFooterControl::setInputMeterTargets (float first, float second)
{
    inputMeters.setTargets (first, second);
}

void EffectFooterControl::setOutputMeterTargets (float first, float second)
{
    outputMeters.setTargets (first, second);
}

void EffectFooterControl::resetMeterPeaks()
{
    inputMeters.resetPeaks();
    outputMeters.resetPeaks();
}

void EffectFooterControl::setMeterTargetsLinked (bool shouldBeLinked)
{
    inputMeters.setTargetsLinked (shouldBeLinked);
    outputMeters.setTargetsLinked (shouldBeLinked);
}

void EffectFooterControl::setInputMeterTargetsLinked (bool shouldBeLinked)
{
    inputMeters.setTargetsLinked (shouldBeLinked);
}

void EffectFooterControl::setOutputMeterTargetsLinked (bool shouldBeLinked)
{
    outputMeters.setTargetsLinked (shouldBeLinked);
}

void EffectFooterControl::setMeterMidSideCaptions (bool midSide)
{
    // Also switches the captions back when mid/side is turned off, so repeated calls in either
    // direction are harmless.
    if (midSide)
    {
        inputMeters.setCaptions ("IN M", "IN S");
        outputMeters.setCaptions ("OUT M", "OUT S");
    }
    else
    {
        inputMeters.setCaptions ("IN L", "IN R");
        outputMeters.setCaptions ("OUT L", "OUT R");
    }
}

// For example, a design width of 800 and a width of 1200 give 1.5. A zero or negative value on
// either side gives 1, leaving positions at their design x.
double EffectFooterControl::positionScaleFor (int width)
{
    const auto designWidth = footerBarMetrics().designWidth;
    return width > 0 && designWidth > 0 ? static_cast<double> (width) / static_cast<double> (designWidth) : 1.0;
}

void EffectFooterControl::resized()
{
    const auto scale = positionScaleFor (getWidth());
    // Slots without a component are skipped. std::nearbyint rounds to the nearest integer, ties to
    // even, so a design x of 101 scaled by 1.5 gives 151.5 and lands at 152.
    for (const auto& slot : getSlots())
        if (slot.component != nullptr)
            slot.component->setBounds (
                slot.spec.withX (static_cast<int> (std::nearbyint (static_cast<double> (slot.spec.getX()) * scale))));
}

void EffectFooterControl::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto& m = footerBarMetrics();

    // The key lists the bounds, the metrics and the stroke thickness that paintBar reads, so a
    // change in any of them invalidates the cached layer.
    primitives::LayerKey key;
    key.add (bounds)
        .add (m.cornerRadius)
        .add (m.body)
        .add (m.topLine)
        .add (m.outline)
        .add (strokeMetrics().outlineThickness);
    bar.drawRoundedPanel (g, bounds, static_cast<float> (juce::jmax (0, m.cornerRadius)), std::move (key),
                          [this] (juce::Graphics& layer) { paintBar (layer); });
}

void EffectFooterControl::paintBar (juce::Graphics& g) const
{
    const auto& m = footerBarMetrics();
    const auto bounds = getLocalBounds();
    const auto radius = static_cast<float> (m.cornerRadius);
    primitives::drawInsetPanel (g, bounds.toFloat(), m.body, radius);

    // A 1 px top line in the metric colour, with a faint white line just below it. Both are
    // skipped for empty bounds.
    if (! bounds.isEmpty())
    {
        g.setColour (m.topLine);
        g.fillRect (bounds.getX(), bounds.getY(), bounds.getWidth(), 1);
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRect (bounds.getX(), bounds.getY() + 1, bounds.getWidth(), 1);
    }

    g.setColour (m.outline);
    // Inset by half a pixel so the outline stroke stays inside the component's bounds.
    g.drawRoundedRectangle (bounds.toFloat().reduced (0.5f), radius, strokeMetrics().outlineThickness);
}
} // namespace quenfold::vantel::controls
