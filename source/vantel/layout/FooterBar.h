#pragma once

#include "vantel/layout/Slots.h"

namespace quenfold::vantel::layout
{
// The strip at the bottom of the editor frame: children placed by design rectangles. The footer
// control derives from it and lays its slots out with the width.
class FooterBar : public juce::Component
{
public:
    FooterBar();
    ~FooterBar() override;

    void setSlot (juce::Component* component, juce::Rectangle<int> spec);
    void removeSlot (juce::Component* component);
    void clearSlots();
    int getSlotCount() const noexcept { return slots.size(); }
    juce::Rectangle<int> getSlotSpec (const juce::Component* component) const { return slots.specOf (component); }
    const std::vector<Slot>& getSlots() const noexcept { return slots.items(); }

    // Bounds less 12 left and right and 6 top and bottom.
    juce::Rectangle<int> getContentArea() const;

    // Every slot at its spec.
    void resized() override;

private:
    SlotList slots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterBar)
};
} // namespace quenfold::vantel::layout
