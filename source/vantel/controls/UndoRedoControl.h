#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quenfold::vantel::controls
{
// The header's undo and redo arrows. A button is enabled only when its can-function is bound and
// answers true; an enabled button without an action does nothing when clicked.
class UndoRedoControl : public juce::Component, public juce::TooltipClient
{
public:
    struct Bindings
    {
        std::function<bool()> canUndo;
        std::function<bool()> canRedo;
        std::function<void()> undo;
        std::function<void()> redo;
        std::function<juce::String()> undoTooltip;
        std::function<juce::String()> redoTooltip;
    };

    enum Button
    {
        noButton = 0,
        undoButton = 1,
        redoButton = 2
    };

    UndoRedoControl();
    ~UndoRedoControl() override;

    void setBindings (Bindings newBindings);
    void clearBindings();
    // Re-reads the enabled states; repaints only on a change.
    void refresh();

    bool isUndoEnabled() const noexcept { return undoEnabled; }
    bool isRedoEnabled() const noexcept { return redoEnabled; }
    int getHoveredButton() const noexcept { return hoveredButton; }

    // The texts for a tooltip; the control shows none itself.
    juce::String getUndoTooltip() const;
    juce::String getRedoTooltip() const;
    // The tooltip text of the button under the mouse; empty between and outside the buttons.
    juce::String getTooltip() override;

    static juce::Rectangle<int> undoBounds();
    static juce::Rectangle<int> redoBounds();
    static int buttonAt (juce::Point<int> point);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    Bindings bindings;
    bool undoEnabled = false;
    bool redoEnabled = false;
    int hoveredButton = noButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoRedoControl)
};
} // namespace quenfold::vantel::controls
