/*
 * Keeps an ordered list of component and rectangle pairs and keeps the owner's children in step
 * with it: set adds the child, while remove and clear detach it without deleting it. Layout is
 * left to the owning bar.
 */
#include "vantel/layout/Slots.h"

#include <algorithm>

namespace quenfold::vantel::layout
{
void SlotList::set (juce::Component& owner, juce::Component* component, juce::Rectangle<int> spec)
{
    // A null component is ignored and gets no slot.
    if (component == nullptr)
        return;

    const auto existing = std::find_if (slots.begin(), slots.end(),
                                        [component] (const Slot& slot) { return slot.component == component; });
    if (existing != slots.end())
        existing->spec = spec;
    else
        slots.push_back ({ component, spec });

    // A component that is already a child is not re-added, so updating a spec leaves the child
    // order unchanged.
    if (component->getParentComponent() != &owner)
        owner.addAndMakeVisible (component);
}

bool SlotList::remove (juce::Component& owner, juce::Component* component)
{
    const auto before = slots.size();
    // Erases every entry for the component. When none matched, the owner is left untouched and
    // false is returned.
    slots.erase (std::remove_if (slots.begin(), slots.end(),
                                 [component] (const Slot& slot) { return slot.component == component; }),
                 slots.end());
    if (slots.size() == before)
        return false;
    if (component != nullptr)
        owner.removeChildComponent (component);
    return true;
}

void SlotList::clear (juce::Component& owner)
{
    // Children are detached before the list is dropped; the components themselves are not deleted.
    for (const auto& slot : slots)
        if (slot.component != nullptr)
            owner.removeChildComponent (slot.component);
    slots.clear();
}

juce::Rectangle<int> SlotList::specOf (const juce::Component* component) const
{
    for (const auto& slot : slots)
        if (slot.component == component)
            return slot.spec;
    // Unknown components give an empty rectangle.
    return {};
}
} // namespace quenfold::vantel::layout
