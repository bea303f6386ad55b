#pragma once

#include "vantel/controls/ActiveTargetReadout.h"
#include "vantel/controls/EffectInsetModulePanel.h"
#include "vantel/controls/EffectSectionPanel.h"
#include "vantel/controls/KnobControl.h"
#include "vantel/controls/LinkIconButton.h"
#include "vantel/controls/OnOffButton.h"

namespace quenfold::vantel::controls
{
// The "GLOBAL" panel of the optional right column: the mix knob on the left; lane link, mid/side
// and the edit-target readout on the right; the sidechain switch in the title row.
class EffectGlobalPanel : public juce::Component
{
public:
    explicit EffectGlobalPanel (juce::Colour accent);
    ~EffectGlobalPanel() override;

    void setBandVisible (bool shouldBeVisible);
    void setTargetChannelText (const juce::String& text);
    void setTargetBandText (const juce::String& text);

    // The groove between the two columns, in panel coordinates; empty when none is drawn.
    juce::Rectangle<int> getGrooveArea() const;

    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    EffectSectionPanel section;
    EffectInsetModulePanel inset;

public:
    // For the editor to bind.
    KnobControl mixKnob;
    juce::Label linkCaption;
    juce::Label midSideCaption;
    LinkIconButton linkButton;
    OnOffButton midSideButton;
    ActiveTargetReadout targetReadout;
    OnOffButton sidechainButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectGlobalPanel)
};
} // namespace quenfold::vantel::controls
