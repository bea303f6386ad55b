#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace quenfold::vantel::controls
{
// The rotary control of every continuous or stepped setting: a title, a knob with a ring of ticks
// and a pointer dot, and a value text that a typed-value editor can replace. It holds a normalised
// value 0..1 and reports drags, wheel turns, double-clicks and typed text through its callbacks; a
// wheel turn is reported as one gesture (begin, changes, end after a quiet spell).
class KnobControl : public juce::Component, public juce::SettableTooltipClient
{
public:
    KnobControl();
    ~KnobControl() override;

    std::function<void()> onDragStart;
    std::function<void (float)> onValueChange;
    std::function<void()> onDragEnd;
    std::function<void()> onDoubleClick;
    std::function<void (const juce::String&)> onTextEntered;
    std::function<void()> onTextEditorClosed;

    enum LayoutMode
    {
        compactLayout = 0,
        stackedLayout = 1
    };

    struct Layout
    {
        juce::Rectangle<int> title, knob, value;
    };

    // Clamps (NaN counts as 0) without quantising or calling back: the owner's way in.
    void setValue (float newValue);
    float getValue() const noexcept { return value; }

    // The value path of drags and wheel turns: clamps, quantises, and calls onValueChange on a change.
    bool setValueFromGesture (float newValue);

    void setNumSteps (int steps);
    int getNumSteps() const noexcept { return numSteps; }
    void setKnobDiameter (int diameter);

    void setTitle (const juce::String& newTitle);
    const juce::String& getTitle() const noexcept { return title; }
    void setTitleVisible (bool shouldBeVisible);
    void setLayoutMode (int mode);
    int getLayoutMode() const noexcept { return layoutMode; }
    void setValueVisible (bool shouldBeVisible);
    void setValueEditable (bool shouldBeEditable);
    void setValueDimmed (bool shouldBeDimmed);

    void setValueText (const juce::String& text);
    void clearValueText();
    juce::String getValueText() const;

    void setAccentColourId (int paletteId);
    void setAccentColour (juce::Colour colour);
    void clearAccentColour();
    juce::Colour getEffectiveAccentColour() const;

    void setTitleStyle (float fontHeight, juce::Colour colour);
    void setValueStyle (float fontHeight, juce::Colour colour);
    void setTitleHeightOverride (int height);
    void clearTitleHeightOverride();
    void setTitleGapOverride (int gap);
    void clearTitleGapOverride();
    void setValueGapOverride (int gap);
    void clearValueGapOverride();
    int getEffectiveTitleHeight() const;
    int getEffectiveTitleGap() const;
    int getEffectiveValueGap() const;

    juce::Rectangle<int> getPreferredBounds() const;
    Layout computeLayout() const;
    juce::Rectangle<int> getTitleArea() const { return computeLayout().title; }
    juce::Rectangle<int> getKnobArea() const { return computeLayout().knob; }
    juce::Rectangle<int> getValueArea() const { return computeLayout().value; }

    // The double-click action alone: when onDoubleClick is set, ends a wheel gesture and a drag,
    // calls it and answers true.
    bool performDoubleClickAction();

    void showTextEditor();
    void hideTextEditor();
    bool isTextEditorShowing() const;

    bool isDragging() const noexcept { return dragging; }
    bool isHovered() const noexcept { return hovered; }
    bool isWheelGestureActive() const noexcept { return wheelGestureActive; }
    float getWheelAccumulator() const noexcept { return wheelAccumulator; }

    // Test seams: whether the wheel idle timer runs, and its expiry without waiting for it.
    bool isWheelIdleTimerRunning() const { return wheelIdleTimer.isTimerRunning(); }
    void expireWheelIdleTimer() { wheelIdleTimer.timerCallback(); }

    static float quantise (float value, int steps);
    static int tickCountFor (float radius, int steps);

    // Draws the knob (body, ticks and pointer) into an area; the control's paint uses it.
    static void paintKnob (juce::Graphics& g, juce::Rectangle<float> area, float value, int steps, juce::Colour accent,
                           bool enabled, bool hovered);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;

    struct WheelIdleTimer : public juce::Timer
    {
        explicit WheelIdleTimer (KnobControl& k)
            : knob (k)
        {
        }
        void timerCallback() override;
        KnobControl& knob;
    };

    struct AncestorWatch : public juce::ComponentListener
    {
        explicit AncestorWatch (KnobControl& k)
            : knob (k)
        {
        }
        void componentVisibilityChanged (juce::Component&) override;
        void componentBeingDeleted (juce::Component&) override;
        KnobControl& knob;
    };

private:
    struct TextStyle
    {
        float fontHeight;
        juce::Colour colour;
    };

    bool canOpenTextEditor() const;
    void endWheelGesture();
    void setHovered (bool shouldBeHovered);
    void beginWheelGesture();
    void restartWheelIdleTimerIfActive();
    void endDrag();
    void applyAccentToEditor();
    void commitTextEditor();
    void cancelTextEditor();
    void textEditorFocusLost();

    float value = 0.5f;
    juce::String title { "KNOB" };
    bool titleVisible = true, valueVisible = true, valueEditable = true, valueDimmed = false;
    bool editorClosing = false;
    int layoutMode = stackedLayout;
    std::optional<juce::String> customValueText;
    int accentColourId = 16;
    std::optional<juce::Colour> customAccentColour;
    TextStyle titleStyle, valueStyle;
    std::optional<int> titleHeightOverride, titleGapOverride, valueGapOverride;
    bool dragging = false;
    bool hovered = false;
    float dragStartY = 0.0f, dragStartValue = 0.5f;
    int numSteps = 0;
    int knobDiameter = 0;
    juce::TextEditor textEditor;
    float wheelAccumulator = 0.0f;
    bool wheelGestureActive = false;
    WheelIdleTimer wheelIdleTimer { *this };
    AncestorWatch ancestorWatch { *this };
    juce::Array<juce::WeakReference<juce::Component>> watchedAncestors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobControl)
};
} // namespace quenfold::vantel::controls
