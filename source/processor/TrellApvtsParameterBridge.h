#pragma once

#include "processor/ParameterSchema.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quenfold::trell::processor
{
// Turns the parameter schema into the framework's parameter layout, ranges and value texts.
struct TrellApvtsParameterBridge
{
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    static juce::NormalisableRange<float> makeRange (const parameters::ParameterSchemaEntry& entry);
    static juce::AudioParameterFloatAttributes makeFloatAttributes (const parameters::ParameterSchemaEntry& entry);

    // The text a host shows for a float row's plain value, and the plain value of a typed text
    // (unclamped: the parameter clamps it into its range).
    static juce::String valueToText (const parameters::ParameterSchemaEntry& entry, float value);
    static float textToValue (const parameters::ParameterSchemaEntry& entry, const juce::String& text);

    static juce::StringArray makeChoices (std::string_view choiceListKey);
};
} // namespace quenfold::trell::processor
