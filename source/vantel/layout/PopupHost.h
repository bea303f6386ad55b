#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::layout
{
// Marks a component as the place where the controls inside it put their popups (preset browser,
// menu panel, lane popup), so the popups are drawn through the same transforms as the controls.
void markAsPopupHost (juce::Component& component);

// The nearest ancestor of the control marked as popup host; without one, its top-most ancestor (the
// control itself when it has no parent).
juce::Component& popupHostFor (const juce::Component& control);
} // namespace quenfold::vantel::layout
