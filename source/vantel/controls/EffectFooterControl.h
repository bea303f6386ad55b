#pragma once

#include "vantel/controls/FooterReadouts.h"
#include "vantel/controls/MeterPair.h"
#include "vantel/controls/OversamplingControl.h"
#include "vantel/layout/FooterBar.h"
#include "vantel/primitives/LayerCache.h"

namespace quenfold::vantel::controls
{
// The editor's footer: CPU, latency and sample-rate readouts, the input and output meter pairs,
// the output mode, the oversampling choice and the version. Positions spread with the width;
// sizes stay at their design values.
class EffectFooterControl : public layout::FooterBar
{
public:
    EffectFooterControl();
    ~EffectFooterControl() override;

    void setReadouts (double sampleRateHz, double latencyMs, float cpuPercent);
    void setVersionText (const juce::String& text);
    void setOversamplingBindings (OversamplingControl::Bindings bindings);
    void clearOversamplingBindings();
    void setOutputModeKnobVisible (bool shouldBeVisible);

    void setMeterLevels (float inL, float inR, float outL, float outR);
    void setOutputMeterPeaks (float firstDb, float secondDb, int firstState, int secondState);
    void setInputMeterTargetNames (const juce::String& first, const juce::String& second);
    void setOutputMeterTargetNames (const juce::String& first, const juce::String& second);
    void setInputMeterTargets (float first, float second);
    void setOutputMeterTargets (float first, float second);
    void resetMeterPeaks();
    void setMeterTargetsLinked (bool shouldBeLinked);
    void setInputMeterTargetsLinked (bool shouldBeLinked);
    void setOutputMeterTargetsLinked (bool shouldBeLinked);
    // "IN M" / "IN S" and "OUT M" / "OUT S" when true, else the left/right captions.
    void setMeterMidSideCaptions (bool midSide);

    // Scale of the slot positions: width / design width of the footer, 1 when either is not positive.
    static double positionScaleFor (int width);

    void paint (juce::Graphics& g) override;
    void resized() override;

    CpuUsageControl cpuReadout;
    LatencyControl latencyReadout;
    SampleRateControl sampleRateReadout;
    MeterPair inputMeters { "IN L", "IN R" };
    MeterPair outputMeters { "OUT L", "OUT R" };
    OutputModeControl outputModeReadout;
    OversamplingControl oversampling;
    juce::Label versionLabel;

private:
    void paintBar (juce::Graphics& g) const;

    // The bar below the readouts and meters, which change far more often than it does.
    primitives::LayerCache bar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectFooterControl)
};
} // namespace quenfold::vantel::controls
