#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::testing
{
// A synthetic mouse event at a point in target's local coordinates, for calling handlers directly.
inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position = {},
                                      juce::ModifierKeys modifiers = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, now, position, now, 1, false);
}

inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<int> position,
                                      juce::ModifierKeys modifiers = {})
{
    return mouseEventAt (target, position.toFloat(), modifiers);
}
} // namespace quenfold::vantel::testing
