#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::controls
{
// The toggle button of the editor's panels, lit in its accent when on: a pill on a raised base
// (style 0) or a framed box (style 1). An empty text shows "ON" / "OFF". The tooltip comes with
// juce::Button, which is already a settable tooltip client.
class OnOffButton : public juce::Button
{
public:
    enum Style
    {
        pillStyle = 0,
        boxStyle = 1
    };

    explicit OnOffButton (juce::Colour accent);
    ~OnOffButton() override;

    void setAccentColour (juce::Colour colour);
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    void setStyle (int newStyle);
    int getStyle() const noexcept { return style; }

    // What the button shows: its own text, else "ON" / "OFF" by its state.
    juce::String getDisplayText() const;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void paintBox (juce::Graphics&, bool highlighted, bool down);
    void paintPill (juce::Graphics&, bool highlighted, bool down);

    juce::Colour accentColour;
    juce::String text;
    int style = pillStyle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffButton)
};
} // namespace quenfold::vantel::controls
