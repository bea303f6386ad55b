#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quenfold::vantel::controls
{
enum class ABSlot
{
    A = 0,
    B = 1
};

// The header's two comparison slots, "A / B". What a slot holds is the editor's business: the
// control asks its bindings which slot is active and tells them which one was clicked.
class ABControl : public juce::Component
{
public:
    // A missing isEnabled counts as enabled; a missing getActiveSlot keeps the shown slot; a
    // missing setActiveSlot lets a click change only the shown slot.
    struct Bindings
    {
        std::function<ABSlot()> getActiveSlot;
        std::function<void (ABSlot)> setActiveSlot;
        std::function<bool()> isEnabled;
    };

    enum Part
    {
        noPart = 0,
        partA = 1,
        partB = 2
    };

    ABControl();
    ~ABControl() override;

    void setBindings (Bindings newBindings);
    void clearBindings();
    // Re-reads the enabled state and the active slot; repaints only on a change.
    void refresh();

    // Shows a slot without asking the bindings.
    void setShownSlot (ABSlot slot);
    // Select a slot the way a click on it does.
    void selectA() { selectSlot (0); }
    void selectB() { selectSlot (1); }
    void selectSlot (int index);

    ABSlot getActiveSlot() const noexcept { return activeSlot == 0 ? ABSlot::A : ABSlot::B; }
    bool isSwitchEnabled() const noexcept { return enabled; }
    int getHoveredPart() const noexcept { return hoveredPart; }

    static juce::Rectangle<int> partABounds();
    static juce::Rectangle<int> slashBounds();
    static juce::Rectangle<int> partBBounds();
    static juce::Rectangle<int> preferredBounds();
    static int partAt (juce::Point<int> point);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void paintPart (juce::Graphics& g, juce::Rectangle<int> area, int part);

    Bindings bindings;
    int activeSlot = 0;
    bool enabled = true;
    int hoveredPart = noPart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ABControl)
};
} // namespace quenfold::vantel::controls
