#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::controls
{
// The raised frame around a group of controls; its content sits inside the padding.
class EffectSectionPanel : public juce::Component
{
public:
    EffectSectionPanel();
    ~EffectSectionPanel() override;

    void setPadding (int newPadding);
    int getPadding() const noexcept { return padding; }
    juce::Rectangle<int> getContentArea() const;

    void paint (juce::Graphics& g) override;

private:
    int padding = 10;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectSectionPanel)
};
} // namespace quenfold::vantel::controls
