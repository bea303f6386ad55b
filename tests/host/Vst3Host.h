// Loading the built VST3 module through JUCE's own VST3 hosting, as a host does, and feeding it
// audio in host-sized blocks.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace velmora::test
{
inline juce::File buildTreeFile (const char* relativePath)
{
    // The test executable lives somewhere below the build tree.
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    while (! dir.isRoot() && ! dir.getChildFile ("CMakeCache.txt").existsAsFile())
        dir = dir.getParentDirectory();
    return dir.getChildFile (relativePath);
}

inline juce::File builtVst3Bundle()
{
    return buildTreeFile (VELMORA_BUILD_RELATIVE_VST3);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadVst3Bundle (const juce::File& bundle, double sampleRate,
                                                                  int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());
    if (descriptions.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate = 48000.0, int blockSize = 512)
{
    return loadVst3Bundle (builtVst3Bundle(), sampleRate, blockSize);
}

inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (128) == name)
            return parameter;
    return nullptr;
}

// Sets a parameter the way a host's automation does (the value reaches the plug-in with the next
// process call).
inline bool setParameterText (juce::AudioProcessor& processor, const juce::String& name, const juce::String& text)
{
    auto* parameter = findParameter (processor, name);
    if (parameter == nullptr)
        return false;
    parameter->setValue (parameter->getValueForText (text));
    return true;
}

// The component's own chunk inside a JUCE host's saved state (the plug-in's state text followed by
// the wrapper's trailer); empty when there is none.
inline juce::MemoryBlock componentChunkOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());
    return chunk;
}

// The same host state with another component chunk in its place.
inline juce::MemoryBlock withComponentChunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock result;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            component->deleteAllTextElements();
            component->addTextElement (chunk.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
        }
    return result;
}

// A deterministic test signal: two partials per channel, different on the left and right.
inline float testSignal (int channel, juce::int64 sample, double sampleRate)
{
    const auto t = (double) sample / sampleRate;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    if (channel == 0)
        return (float) (0.3 * std::sin (twoPi * 220.0 * t) + 0.1 * std::sin (twoPi * 3150.0 * t));
    return (float) (0.25 * std::sin (twoPi * 330.0 * t + 0.5) + 0.1 * std::sin (twoPi * 5100.0 * t));
}
} // namespace velmora::test
