#pragma once

#include "vantel/controls/SmallMeter.h"

#include <array>
#include <functional>

namespace quenfold::vantel::controls
{
// Two captioned small meters (left/right or mid/side) with their dB readouts, and an optional target
// on each meter that a drag along it sets (linked: one target for both). The pair ignores the mouse
// until its owner lets it intercept clicks, or lets a click reset both peak holds instead.
class MeterPair : public juce::Component, public juce::SettableTooltipClient
{
public:
    MeterPair (const juce::String& firstCaption, const juce::String& secondCaption);
    ~MeterPair() override;

    std::function<void (int)> onTargetDragStart;
    std::function<void (int, float)> onTargetChanged;
    std::function<void (int)> onTargetDragEnd;

    void setLevels (float first, float second);
    void setPeaks (float firstDb, float secondDb, int firstState, int secondState);
    void resetPeaks();
    void setCaptions (const juce::String& first, const juce::String& second);
    void setTargets (float first, float second);
    void setTargetNames (const juce::String& first, const juce::String& second);
    void setTargetsLinked (bool shouldBeLinked);
    // On: the pair takes clicks on itself and a press resets both peak holds; the targets stay inert.
    void setPeakResetOnClick (bool shouldReset);
    bool resetsPeakOnClick() const noexcept { return peakResetOnClick; }

    SmallMeter& getMeter (int index) noexcept { return meters[static_cast<size_t> (index & 1)]; }
    const juce::Label& getCaption (int index) const noexcept { return captions[static_cast<size_t> (index & 1)]; }
    float getDisplayDb (int index) const noexcept { return displayDb[static_cast<size_t> (index & 1)]; }
    float getTarget (int index) const noexcept { return targets[static_cast<size_t> (index & 1)]; }
    bool areTargetsLinked() const noexcept { return targetsLinked; }
    int getDragIndex() const noexcept { return dragIndex; }

    // What the pair writes beside a meter: "CLAMP", "CLIP", "-" or the level with one decimal.
    juce::String getReadoutText (int index) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    // The target a press at the point selects, or -1.
    int targetIndexAt (juce::Point<int> point) const;
    void dragTo (juce::Point<float> point);
    void updateTooltip (int index);

    std::array<SmallMeter, 2> meters;
    std::array<juce::Label, 2> captions;
    std::array<float, 2> displayDb { -60.0f, -60.0f };
    std::array<float, 2> targets { 0.5f, 0.5f };
    std::array<juce::String, 2> targetNames;
    bool targetsLinked = true;
    int dragIndex = -1;
    bool peakResetOnClick = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPair)
};
} // namespace quenfold::vantel::controls
