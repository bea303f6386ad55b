#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::controls
{
// A toggle showing the power symbol on a chip, lit in its accent when on. juce::Button already
// carries the settable tooltip.
class PowerButton : public juce::Button
{
public:
    explicit PowerButton (juce::Colour accent);
    ~PowerButton() override;

    // The power symbol in a 24 x 24 box: an arc open at the top and a stem from the centre upwards.
    static juce::Path makeDefaultIcon();

    void setAccentColour (juce::Colour colour);
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    void setIconPath (const juce::Path& path);
    const juce::Path& getIconPath() const noexcept { return iconPath; }

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Path iconPath;
    juce::Colour accentColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerButton)
};
} // namespace quenfold::vantel::controls
