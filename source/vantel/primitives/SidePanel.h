#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::primitives
{
// The editor frame's raised background panel, with an optional vertical divider.
class SidePanel : public juce::Component
{
public:
    SidePanel();
    ~SidePanel() override;

    // A divider at x from top to bottom; x below 0 or top not above bottom draws none.
    void setDivider (int x, int top, int bottom);
    int getDividerX() const noexcept { return dividerX; }
    int getDividerTop() const noexcept { return dividerTop; }
    int getDividerBottom() const noexcept { return dividerBottom; }
    bool hasDivider() const noexcept { return dividerX >= 0 && dividerTop < dividerBottom; }

    // The panel drawn by its parent as part of the parent's background, which it then leaves alone.
    void setDrawnByParent (bool drawnByParent) noexcept { parentDraws = drawnByParent; }
    bool isDrawnByParent() const noexcept { return parentDraws; }

    // The panel's look in its own coordinates.
    void paintPanel (juce::Graphics& g) const;
    void paint (juce::Graphics& g) override;

private:
    bool parentDraws = false;
    int dividerX = -1;
    int dividerTop = 0;
    int dividerBottom = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidePanel)
};
} // namespace quenfold::vantel::primitives
