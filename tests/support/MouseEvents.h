#pragma once

// Synthetic mouse events for calling a component's mouse handlers directly in tests.
#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::testsupport
{
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                               juce::ModifierKeys modifiers = {}, int numberOfClicks = 1,
                               juce::Point<float> mouseDownPosition = {});

juce::MouseWheelDetails wheel (float deltaX, float deltaY, bool reversed = false);
} // namespace quenfold::testsupport
