#pragma once

#include "vantel/controls/EffectInsetModulePanel.h"
#include "vantel/controls/EffectSectionPanel.h"
#include "vantel/controls/KnobControl.h"
#include "vantel/controls/LinkIconButton.h"
#include "vantel/controls/OnOffButton.h"

#include <optional>

namespace quenfold::vantel::effect_editor_master
{
// The "INPUT" or "OUTPUT" column beside the chart: one or two gain knobs, and optional lane link,
// automatic gain and polarity buttons. The editor binds the knobs and buttons.
class EffectSideIoPanel : public juce::Component
{
public:
    EffectSideIoPanel (const juce::String& title, juce::Colour accent);
    ~EffectSideIoPanel() override;

    void setLinked (bool shouldBeLinked);
    void setAutoGain (bool shouldBeAuto);
    void setLinkVisible (bool shouldBeVisible);
    void setAutoGainVisible (bool shouldBeVisible);
    void setPhaseVisible (bool shouldBeVisible);
    void setKnobRowAtTop (bool shouldBeAtTop);
    // Two titles show two knobs; an empty second title shows one.
    void setLaneKnobTitles (const juce::String& first, const juce::String& second);
    void setAccentColour (juce::Colour colour);

    const juce::String& getTitle() const noexcept { return title; }
    bool isLinked() const noexcept { return linked; }
    bool isAutoGain() const noexcept { return autoGain; }
    bool isSecondKnobVisible() const noexcept { return secondKnobVisible; }
    const controls::EffectSectionPanel& getSection() const noexcept { return section; }
    const controls::EffectInsetModulePanel& getInset() const noexcept { return inset; }
    const juce::Label& getPhaseLabel() const noexcept { return phaseLabel; }

    void resized() override;

private:
    const juce::String title;
    controls::EffectSectionPanel section;
    controls::EffectInsetModulePanel inset;

public:
    // For the editor to bind.
    controls::KnobControl firstGainKnob;
    controls::KnobControl secondGainKnob;
    controls::LinkIconButton linkButton;
    controls::OnOffButton autoButton;
    controls::OnOffButton phaseButton;

private:
    juce::Label phaseLabel;
    std::optional<juce::Colour> accentOverride;
    bool linked = true;
    bool linkVisible = false;
    bool autoGain = false;
    bool autoVisible = true;
    bool phaseVisible = false;
    bool knobRowAtTop = false;
    bool secondKnobVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectSideIoPanel)
};
} // namespace quenfold::vantel::effect_editor_master
