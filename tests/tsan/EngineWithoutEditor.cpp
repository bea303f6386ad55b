// The engine-only build has no editor: the processor answers with the framework's generic one.
#include "processor/PluginProcessor.h"

namespace quenfold::trell::plugin
{
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
} // namespace quenfold::trell::plugin
