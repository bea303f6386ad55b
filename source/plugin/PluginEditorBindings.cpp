// Control bindings and the edit target: which parameter each control drives, per edited lane.
#include "plugin/PluginEditor.h"

#include <cmath>

namespace quenfold::trell::plugin
{
juce::RangedAudioParameter* PluginEditor::findLaneParameter (std::string_view id, bool laneB) const
{
    auto text = juce::String (id.data(), id.size());
    if (laneB)
        text = juce::String (parameters::kLaneBPrefix.data(), parameters::kLaneBPrefix.size()) + text;
    return processor.getValueTreeState().getParameter (text);
}

void PluginEditor::addRebinder (std::function<void()> rebinder)
{
    rebinders.push_back (std::move (rebinder));
    rebinders.back()();
}

void PluginEditor::bindLaneKnob (std::string_view, vantel::controls::KnobControl&, ParameterAttachmentPtr&) {}

void PluginEditor::bindLaneButton (std::string_view, juce::Button&, ButtonAttachmentPtr&) {}

void PluginEditor::bindKnob (const juce::String&, vantel::controls::KnobControl&, ParameterAttachmentPtr&) {}

void PluginEditor::bindButton (const juce::String&, juce::Button&, ButtonAttachmentPtr&) {}

void PluginEditor::bindIoSection() {}

void PluginEditor::bindEqSection() {}

void PluginEditor::bindCompSection() {}

void PluginEditor::bindGateSection() {}

void PluginEditor::bindSidechainButtons() {}

void PluginEditor::bindLaneBand() {}

void PluginEditor::applyEditTarget() {}

void PluginEditor::selectEditLane (bool) {}

void PluginEditor::bindEqNodeOverlay (bool) {}

void PluginEditor::bindEqNodeWheel() {}

void PluginEditor::bindDynamicsKneeControl (vantel::controls::CompressorChartComponent&, bool, std::string_view, int) {}

int PluginEditor::currentProcessingMode() const
{
    auto* parameter = processor.getValueTreeState().getParameter ("processing_mode");
    if (parameter == nullptr)
        return 0;
    return static_cast<int> (std::nearbyint (parameter->convertFrom0to1 (parameter->getValue())));
}
} // namespace quenfold::trell::plugin
