#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::controls
{
// Which channel (and band) the controls edit: a dot row over each text.
class ActiveTargetReadout : public juce::Component
{
public:
    ActiveTargetReadout();
    ~ActiveTargetReadout() override;

    // Trimmed; empty shows "Stereo" / "Low Band".
    void setChannelText (const juce::String& text);
    void setBandText (const juce::String& text);
    void setBandVisible (bool shouldBeVisible);

    const juce::String& getChannelText() const noexcept { return channelText; }
    const juce::String& getBandText() const noexcept { return bandText; }
    bool isBandVisible() const noexcept { return bandVisible; }

    void paint (juce::Graphics& g) override;

private:
    juce::String channelText { "Stereo" };
    juce::String bandText { "Low Band" };
    bool bandVisible = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActiveTargetReadout)
};
} // namespace quenfold::vantel::controls
