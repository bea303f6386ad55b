#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::controls
{
// A toggle showing two chain rings, outlined and drawn in its accent when on. juce::Button already
// carries the settable tooltip.
class LinkIconButton : public juce::Button
{
public:
    explicit LinkIconButton (juce::Colour accent);
    ~LinkIconButton() override;

    void setAccentColour (juce::Colour colour);
    juce::Colour getAccentColour() const noexcept { return accentColour; }

    // The two rings' outlines for a button of the given bounds: first, then second.
    static std::pair<juce::Rectangle<float>, juce::Rectangle<float>> ringBounds (juce::Rectangle<float> bounds);

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Colour accentColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkIconButton)
};
} // namespace quenfold::vantel::controls
