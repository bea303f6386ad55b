#pragma once

#include "vantel/controls/EffectInsetModulePanel.h"
#include "vantel/controls/EffectSectionPanel.h"
#include "vantel/controls/KnobControl.h"
#include "vantel/controls/LinkIconButton.h"
#include "vantel/controls/OnOffButton.h"

namespace quenfold::vantel::controls
{
// The lower part of the optional right column: input and output gain, each with a lane link and an
// automatic-gain switch; one knob while linked, two otherwise, none while automatic.
class InputOutputPanel : public juce::Component
{
public:
    // The knobs and buttons of one inset.
    struct GainGroup
    {
        explicit GainGroup (juce::Colour accent);

        LinkIconButton linkButton;
        KnobControl firstKnob;
        KnobControl secondKnob;
        OnOffButton autoButton;
    };

    explicit InputOutputPanel (juce::Colour accent);
    ~InputOutputPanel() override;

    static constexpr int preferredWidth = 260;
    static constexpr int preferredHeight = 348;

    void setLinked (bool shouldBeLinked);
    void setInputLinked (bool shouldBeLinked);
    void setOutputLinked (bool shouldBeLinked);
    void setInputAuto (bool shouldBeAuto);
    void setOutputAuto (bool shouldBeAuto);

    bool isInputLinked() const noexcept { return inputLinked; }
    bool isOutputLinked() const noexcept { return outputLinked; }
    bool isInputAuto() const noexcept { return inputAuto; }
    bool isOutputAuto() const noexcept { return outputAuto; }
    const EffectInsetModulePanel& getInputInset() const noexcept { return inputInset; }
    const EffectInsetModulePanel& getOutputInset() const noexcept { return outputInset; }

    void resized() override;

private:
    EffectSectionPanel section;
    EffectInsetModulePanel inputInset;
    EffectInsetModulePanel outputInset;

public:
    // For the editor to bind.
    GainGroup input;
    GainGroup output;

private:
    static void layOutGroup (GainGroup& group, const EffectInsetModulePanel& inset, bool linked, bool automatic);

    bool inputLinked = false;
    bool outputLinked = false;
    bool inputAuto = false;
    bool outputAuto = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputOutputPanel)
};
} // namespace quenfold::vantel::controls
