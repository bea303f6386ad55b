#pragma once

#include <juce_core/juce_core.h>

namespace quenfold::vantel::controls
{
// One preset as the editor hands it to the preset selector: a factory program or a user preset
// file. A row with a negative id is kept but never shown, counted, selected or loaded.
struct PresetRow
{
    enum Source
    {
        factorySource = 1,
        userSource = 2
    };

    int id = 0;
    juce::String name;
    int source = 0;
    bool current = false;
    bool favorite = false;
    bool recent = false;
    juce::String category;
    juce::String author;
    juce::String mode;
    juce::String description;
    juce::StringArray tags;
    juce::String created;
    juce::String modified;
};
} // namespace quenfold::vantel::controls
