#pragma once

#include "vantel/controls/ChannelListenControl.h"
#include "vantel/controls/LaneBandSelectorControl.h"
#include "vantel/controls/LinkIconButton.h"
#include "vantel/controls/OnOffButton.h"

namespace quenfold::vantel::effect_editor_master
{
// The bar over the control slot: the lane/band selector, and with the lane controls shown the lane
// link, "M/S" and listen controls in one centred row.
class ChartActiveBar : public juce::Component
{
public:
    ChartActiveBar();
    ~ChartActiveBar() override;

    void setLaneControlsVisible (bool shouldBeVisible);
    void setMidSideHidden (bool shouldBeHidden);
    void setListenVisible (bool shouldBeVisible);

    bool areLaneControlsShown() const noexcept { return laneControlsShown; }
    bool isListenShown() const noexcept { return listenShown; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    controls::LaneBandSelectorControl laneBandSelector;
    controls::LinkIconButton linkButton;
    controls::OnOffButton midSideButton;
    controls::ChannelListenControl listenControl;

private:
    bool laneControlsShown = false;
    bool listenShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChartActiveBar)
};

// Stands where a chart goes until one is placed; lets the mouse through.
class ChartPlaceholderPanel : public juce::Component
{
public:
    ChartPlaceholderPanel();
    ~ChartPlaceholderPanel() override;

    juce::Rectangle<int> getChartArea() const { return getLocalBounds(); }

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChartPlaceholderPanel)
};
} // namespace quenfold::vantel::effect_editor_master
