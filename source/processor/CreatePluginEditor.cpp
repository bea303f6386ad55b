// Kept apart from the rest of the processor so that engine-only builds (the thread-sanitizer
// tests) need not compile the editor.
#include "processor/PluginProcessor.h"

namespace quenfold::trell::plugin
{
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // The framework's generic editor until the plug-in's own editor lands.
    return new juce::GenericAudioProcessorEditor (*this);
}
} // namespace quenfold::trell::plugin
