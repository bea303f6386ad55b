#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace quenfold::vantel::layout
{
// A child placed by a fixed design rectangle of its bar. The bar does not own the component.
struct Slot
{
    juce::Component* component = nullptr;
    juce::Rectangle<int> spec;
};

// The slot bookkeeping the header and footer bars share; the bar lays the slots out itself.
class SlotList
{
public:
    // Replaces the description of the component's slot, or appends one; makes the component a visible
    // child of the owner unless it already is a child.
    void set (juce::Component& owner, juce::Component* component, juce::Rectangle<int> spec);
    // Removes every slot of the component and the component as a child; true when any was removed.
    bool remove (juce::Component& owner, juce::Component* component);
    void clear (juce::Component& owner);

    int size() const noexcept { return static_cast<int> (slots.size()); }
    juce::Rectangle<int> specOf (const juce::Component* component) const;
    const std::vector<Slot>& items() const noexcept { return slots; }

private:
    std::vector<Slot> slots;
};
} // namespace quenfold::vantel::layout
