#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::chrome
{
// Keeps the editor window at a fixed aspect ratio, except while the window is maximised: then it
// may fill the screen.
class AspectRatioExceptMaximizedConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    // NaN, infinite and non-positive ratios mean "no ratio" (0).
    void setFixedAspectRatio (double widthOverHeight) noexcept;
    double getFixedAspectRatio() const noexcept;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    bool lastCheckTreatedAsMaximised() const noexcept { return treatedAsMaximised; }

private:
    double ratio = 0.0;
    bool treatedAsMaximised = false;
};
} // namespace quenfold::vantel::chrome
