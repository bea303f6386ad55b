#include "processor/PluginProcessor.h"

namespace quenfold::trell::plugin
{
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

PluginProcessor::~PluginProcessor() = default;

const juce::String PluginProcessor::getName() const
{
    return "VelmoraChannelStrip";
}

void PluginProcessor::prepareToPlay (double, int) {}

void PluginProcessor::releaseResources() {}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.inputBuses.size() > 2 || layouts.outputBuses.size() != 1)
        return false;

    const auto& main = layouts.inputBuses.getReference (0);
    if (main != layouts.outputBuses.getReference (0))
        return false;
    if (main != juce::AudioChannelSet::mono() && main != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.inputBuses.size() == 2)
    {
        const auto& side = layouts.inputBuses.getReference (1);
        return side.isDisabled() || side == juce::AudioChannelSet::mono() || side == juce::AudioChannelSet::stereo();
    }
    return true;
}

void PluginProcessor::clearExtraOutputs (juce::AudioBuffer<float>& buffer) const
{
    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear (ch, 0, buffer.getNumSamples());
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    clearExtraOutputs (buffer);
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear (ch, 0, buffer.getNumSamples());
}

void PluginProcessor::getStateInformation (juce::MemoryBlock&) {}

void PluginProcessor::setStateInformation (const void*, int) {}
} // namespace quenfold::trell::plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new quenfold::trell::plugin::PluginProcessor();
}
