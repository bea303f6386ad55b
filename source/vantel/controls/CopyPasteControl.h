#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quenfold::vantel::controls
{
// The header's copy and paste buttons (of the whole setting). A button is enabled when its action
// is bound and its can-function is missing or answers true.
class CopyPasteControl : public juce::Component, public juce::TooltipClient
{
public:
    struct Bindings
    {
        std::function<bool()> canCopy;
        std::function<bool()> canPaste;
        std::function<void()> copy;
        std::function<void()> paste;
        std::function<juce::String()> copyTooltip;
        std::function<juce::String()> pasteTooltip;
    };

    enum Button
    {
        noButton = 0,
        copyButton = 1,
        pasteButton = 2
    };

    CopyPasteControl();
    ~CopyPasteControl() override;

    void setBindings (Bindings newBindings);
    void clearBindings();
    // Re-reads the enabled states; repaints only on a change.
    void refresh();

    bool isCopyEnabled() const noexcept { return copyEnabled; }
    bool isPasteEnabled() const noexcept { return pasteEnabled; }
    int getHoveredButton() const noexcept { return hoveredButton; }

    // The texts for a tooltip; the control shows none itself.
    juce::String getCopyTooltip() const;
    juce::String getPasteTooltip() const;
    // The tooltip text of the button under the mouse; empty between and outside the buttons.
    juce::String getTooltip() override;

    static constexpr int preferredWidth = 44;
    static constexpr int preferredHeight = 32;
    static juce::Rectangle<int> copyBounds();
    static juce::Rectangle<int> pasteBounds();
    static int buttonAt (juce::Point<int> point);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    Bindings bindings;
    bool copyEnabled = false;
    bool pasteEnabled = false;
    int hoveredButton = noButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CopyPasteControl)
};
} // namespace quenfold::vantel::controls
