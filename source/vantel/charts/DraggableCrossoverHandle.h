#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quenfold::vantel::controls
{
// A vertical crossover line with a grip at its top, dragged along a logarithmic frequency axis that
// spans the handle's whole width. The value always stays inside the range and the limits.
class DraggableCrossoverHandle : public juce::Component
{
public:
    static constexpr float gripHalfWidth = 6.0f;
    static constexpr int gripSize = 12;

    DraggableCrossoverHandle();
    ~DraggableCrossoverHandle() override;

    std::function<void()> onDragStarted;
    std::function<void (float)> onValueChanged;
    std::function<void()> onDragEnded;

    // Kind 0 starts at 250 Hz, kind 1 at 2500 Hz (each clamped); other kinds keep the value.
    void setKind (int newKind);
    int getKind() const noexcept { return kind; }

    // Clamped into the effective interval; no callback.
    void setValue (float hz);
    float getValue() const noexcept { return value; }

    void setRange (float minimum, float maximum, float lowerLimit, float upperLimit);
    void setLimits (float lowerLimit, float upperLimit);
    float getMinimum() const noexcept { return rangeMinimum; }
    float getMaximum() const noexcept { return rangeMaximum; }
    float getLowerLimit() const noexcept { return lowerLimit; }
    float getUpperLimit() const noexcept { return upperLimit; }

    // As a drag would: onDragStarted, onValueChanged when the value moved, onDragEnded.
    void setValueNotifying (float hz);

    // The value clamped into [max(lower limit, minimum), min(upper limit, maximum)]; the lower end
    // when that interval is empty.
    float clampToInterval (float hz) const noexcept;

    int xForValue (float hz) const noexcept;
    float valueForX (float x) const noexcept;

    juce::Rectangle<int> getGripBounds() const noexcept;
    juce::Rectangle<int> getLineBounds() const noexcept;
    bool isDragging() const noexcept { return dragging; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void applyValue (float hz);

    int kind = 0;
    float rangeMinimum = 20.0f;
    float rangeMaximum = 20000.0f;
    float lowerLimit = 20.0f;
    float upperLimit = 20000.0f;
    float value = 250.0f;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableCrossoverHandle)
};
} // namespace quenfold::vantel::controls
