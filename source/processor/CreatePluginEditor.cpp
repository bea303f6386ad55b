// Kept apart from the rest of the processor so that engine-only builds (the thread-sanitizer
// tests) need not compile the editor.
#include "plugin/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace quenfold::trell::plugin
{
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}
} // namespace quenfold::trell::plugin
