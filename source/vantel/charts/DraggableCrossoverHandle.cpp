/*
 * Keeps one crossover frequency inside a range and a pair of limits, and maps it to and from an x
 * position on a logarithmic axis across the component's width. Every way of changing the value
 * goes through clampToInterval: setValue, setLimits, setRange, setKind and a mouse drag.
 * applyValue then repaints only on a real change. A drag starts only on a press near the line,
 * reports each moved value through onValueChanged, and is bracketed by onDragStarted and
 * onDragEnded. setValueNotifying fires the same sequence without the mouse.
 */
#include "vantel/charts/DraggableCrossoverHandle.h"

#include "vantel/Theme.h"

#include <cmath>

namespace quenfold::vantel::controls
{
namespace
{
// The log mapping needs a positive minimum, so that log (f / minimum) is defined, and a maximum
// above it, so that the divisor log (maximum / minimum) is not zero.
bool usableRange (float minimum, float maximum) noexcept
{
    return minimum > 0.0f && minimum < maximum;
}
} // namespace

DraggableCrossoverHandle::DraggableCrossoverHandle()
{
    setSize (12, 200);
}

DraggableCrossoverHandle::~DraggableCrossoverHandle() = default;

void DraggableCrossoverHandle::setKind (int newKind)
{
    kind = newKind;
    if (kind == 0)
        setValue (250.0f);
    else if (kind == 1)
        setValue (2500.0f);
}

float DraggableCrossoverHandle::clampToInterval (float hz) const noexcept
{
    // The range and the limits are intersected. With limits 20..2000 inside a 20..20000 range,
    // 5000 Hz clamps to 2000 Hz.
    const auto low = juce::jmax (lowerLimit, rangeMinimum);
    const auto high = juce::jmin (upperLimit, rangeMaximum);
    // The negated test also catches a NaN bound, which fails every comparison.
    if (! (low <= high))
        return low;
    // A NaN request keeps the current value, pulled back into the interval.
    if (std::isnan (hz))
        return juce::jlimit (low, high, value);
    return juce::jlimit (low, high, hz);
}

void DraggableCrossoverHandle::applyValue (float hz)
{
    // An exact compare skips the repaint when a clamp lands on the value already held.
    if (juce::exactlyEqual (hz, value))
        return;
    value = hz;
    repaint();
}

void DraggableCrossoverHandle::setValue (float hz)
{
    applyValue (clampToInterval (hz));
}

void DraggableCrossoverHandle::setRange (float minimum, float maximum, float lower, float upper)
{
    // A minimum that is NaN, infinite or not above zero falls back to 20 Hz. A bad maximum becomes
    // a thousand times the minimum, so the range stays usable for the log mapping.
    if (! (minimum > 0.0f) || ! std::isfinite (minimum))
        minimum = 20.0f;
    if (! (maximum > minimum) || ! std::isfinite (maximum))
        maximum = minimum * 1000.0f;
    rangeMinimum = minimum;
    rangeMaximum = maximum;
    setLimits (lower, upper);
}

void DraggableCrossoverHandle::setLimits (float lower, float upper)
{
    // A limit that is not a number stands for the open end of the range.
    lower = std::isnan (lower) ? rangeMinimum : juce::jlimit (rangeMinimum, rangeMaximum, lower);
    upper = std::isnan (upper) ? rangeMaximum : juce::jlimit (rangeMinimum, rangeMaximum, upper);
    // After clamping both limits into the range, a reversed pair is swapped, so the limits never
    // form an empty interval of their own.
    if (lower > upper)
        std::swap (lower, upper);
    lowerLimit = lower;
    upperLimit = upper;
    // The current value is clamped again against the new limits, without any callback.
    setValue (value);
}

void DraggableCrossoverHandle::setValueNotifying (float hz)
{
    // Any of the callbacks may delete this component. The SafePointer is checked before each later
    // step touches members.
    const juce::Component::SafePointer<DraggableCrossoverHandle> self (this);
    if (onDragStarted)
        onDragStarted();
    if (self == nullptr)
        return;
    const auto clamped = clampToInterval (hz);
    if (! juce::exactlyEqual (clamped, value))
    {
        applyValue (clamped);
        if (onValueChanged)
            onValueChanged (clamped);
        if (self == nullptr)
            return;
    }
    if (onDragEnded)
        onDragEnded();
}

int DraggableCrossoverHandle::xForValue (float hz) const noexcept
{
    auto t = 0.0f;
    if (usableRange (rangeMinimum, rangeMaximum))
    {
        const auto f = std::isnan (hz) ? rangeMinimum : juce::jlimit (rangeMinimum, rangeMaximum, hz);
        // This is the fraction of the log span. With a 20..20000 range, 200 Hz gives log 10 / log
        // 1000 = 1/3, which on a 1001 px wide handle rounds to x 333.
        t = std::log (f / rangeMinimum) / std::log (rangeMaximum / rangeMinimum);
    }
    return juce::roundToInt (static_cast<float> (getWidth() - 1) * t);
}

float DraggableCrossoverHandle::valueForX (float x) const noexcept
{
    if (! usableRange (rangeMinimum, rangeMaximum) || std::isnan (x))
        return rangeMinimum;
    // The width is at least one, so a zero-width handle cannot divide by zero. With a 20..20000
    // range and a 1001 px width, x 500 gives t 0.5, so 20 * sqrt (1000) ≈ 632 Hz.
    const auto t = juce::jlimit (0.0f, 1.0f, x / static_cast<float> (juce::jmax (getWidth() - 1, 1)));
    return rangeMinimum * std::pow (rangeMaximum / rangeMinimum, t);
}

juce::Rectangle<int> DraggableCrossoverHandle::getGripBounds() const noexcept
{
    // The grip spans 12 px centred on the line and runs the full height.
    return { xForValue (value) - (int) gripHalfWidth, 0, 2 * (int) gripHalfWidth, getHeight() };
}

juce::Rectangle<int> DraggableCrossoverHandle::getLineBounds() const noexcept
{
    return { xForValue (value) - 1, 0, 2, getHeight() };
}

void DraggableCrossoverHandle::mouseDown (const juce::MouseEvent& e)
{
    const auto lineX = static_cast<float> (xForValue (value));
    // A press counts only within gripHalfWidth of the line and inside the height. Other presses
    // leave dragging false, so the later drag and release are ignored.
    if (std::abs (e.position.x - lineX) > gripHalfWidth || e.position.y < 0.0f
        || e.position.y >= static_cast<float> (getHeight()))
        return;

    dragging = true;
    repaint();
    if (onDragStarted)
        onDragStarted();
}

void DraggableCrossoverHandle::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // The new value is clamped to the limits before the compare, so a drag pinned against a limit
    // fires no callbacks.
    const auto hz = clampToInterval (valueForX (e.position.x));
    if (juce::exactlyEqual (hz, value))
        return;
    applyValue (hz);
    if (onValueChanged)
        onValueChanged (hz);
}

void DraggableCrossoverHandle::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    repaint();
    if (onDragEnded)
        onDragEnded();
}

void DraggableCrossoverHandle::paint (juce::Graphics& g)
{
    const auto x = static_cast<float> (xForValue (value));
    const auto height = static_cast<float> (getHeight());
    const auto highlight = theme().highlight;

    // While dragging, the line is solid in the highlight colour. Otherwise it is dashed, 5 px on
    // and 4 px off, at 2 px width.
    if (dragging)
    {
        g.setColour (highlight);
        g.fillRect (x - 1.0f, 0.0f, 2.0f, height);
    }
    else
    {
        const float dashes[] = { 5.0f, 4.0f };
        g.setColour (juce::Colour (0xff9ba1a8));
        g.drawDashedLine (juce::Line<float> (x, 0.0f, x, height), dashes, 2, 2.0f);
    }

    g.setColour (dragging ? highlight : theme().colour12);
    // The grip is a gripSize square at the top, left-aligned at the line minus gripHalfWidth so
    // that it sits centred on it.
    g.fillRoundedRectangle (x - gripHalfWidth, 0.0f, (float) gripSize, (float) gripSize, 2.0f);
}
} // namespace quenfold::vantel::controls
