#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The chrome shared by the icon buttons of the copy/paste and undo/redo controls.
namespace quenfold::vantel::controls::header_icon_button
{
enum class State
{
    disabled,
    normal,
    hovered
};

State stateFor (bool enabled, bool hovered) noexcept;

// Chip, face and outline of one button.
void paintChrome (juce::Graphics& g, juce::Rectangle<int> area, State state);

juce::Colour iconColour (State state);
} // namespace quenfold::vantel::controls::header_icon_button
