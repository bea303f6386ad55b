/*
 * Builds JUCE mouse events and wheel details by hand, so a test can call a component's mouse
 * handlers without real input.
 */
#include "support/MouseEvents.h"

namespace quenfold::testsupport
{
// Uses the main mouse source with default pressure, orientation, rotation and tilt; the component
// is both event and original component, event and mouse-down share the current time, and the final
// false marks the mouse as not dragged.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers,
                               int numberOfClicks, juce::Point<float> mouseDownPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, mouseDownPosition, now,
                             numberOfClicks, false);
}

// A discrete step: neither smooth nor inertial.
juce::MouseWheelDetails wheel (float deltaX, float deltaY, bool reversed)
{
    juce::MouseWheelDetails details {};
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = reversed;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}
} // namespace quenfold::testsupport
