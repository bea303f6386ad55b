/*
 * A rotary knob holding a value in 0..1, optionally snapped to `numSteps` positions, with a title,
 * value text and an inline text editor. `setValue` is the programmatic path and fires no callback.
 * Drag and wheel go through `setValueFromGesture`, which snaps the value and fires
 * `onValueChange`. Each gesture is bracketed by `onDragStart`/`onDragEnd`. A wheel gesture has no
 * natural end, so it is closed by an idle timer or by a mouse-down, double-click action, text
 * edit, disablement, hiding, hierarchy change or the owner's destruction. Painting runs
 * `computeLayout` first, then draws the title, `paintKnob` and the value text into the rectangles
 * it returns.
 */
#include "vantel/controls/KnobControl.h"

#include "vantel/Theme.h"

#include <cmath>

namespace quenfold::vantel::controls
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// NaN and negatives become 0 and anything above 1 becomes 1, so +infinity also gives 1.
float clampUnit (float v) noexcept
{
    if (std::isnan (v) || v < 0.0f)
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Angles run clockwise from straight up because screen y grows downward: angle 0 lands at (cx, cy
// - distance).
juce::Point<float> onCircle (float cx, float cy, float angle, float distance) noexcept
{
    return { cx + std::sin (angle) * distance, cy - std::cos (angle) * distance };
}

// Sweeps 270 degrees: 0 gives 1.25π (lower left), 0.5 gives 2π (straight up), 1 gives 2.75π (lower
// right).
float angleFor (float fraction) noexcept
{
    return fraction * 1.5f * pi + 1.25f * pi;
}
} // namespace

// Fires after `wheelIdleMs` without an effective wheel tick, closing the open wheel gesture.
void KnobControl::WheelIdleTimer::timerCallback()
{
    knob.endWheelGesture();
}

// Hiding any ancestor would leave the gesture open with no further wheel events, so it is ended
// here.
void KnobControl::AncestorWatch::componentVisibilityChanged (juce::Component& c)
{
    if (! c.isVisible())
        knob.endWheelGesture();
}

void KnobControl::AncestorWatch::componentBeingDeleted (juce::Component&)
{
    knob.endWheelGesture();
}

// The editor is added hidden by `addChildComponent` and is only shown by `showTextEditor`.
KnobControl::KnobControl()
    : titleStyle { knobMetrics().titleFontHeight, knobMetrics().titleColour }
    , valueStyle { knobMetrics().valueFontHeight, knobMetrics().valueColour }
{
    const auto& metrics = knobMetrics();
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSize (metrics.defaultWidth, metrics.defaultHeight);

    textEditor.setMultiLine (false);
    textEditor.setReturnKeyStartsNewLine (false);
    textEditor.setSelectAllWhenFocused (true);
    textEditor.setJustification (juce::Justification::centred);
    textEditor.setColour (juce::TextEditor::backgroundColourId, colours().controlBackground.withAlpha (0.96f));
    textEditor.setColour (juce::TextEditor::textColourId, metrics.valueColour);
    applyAccentToEditor();
    textEditor.onReturnKey = [this] { commitTextEditor(); };
    textEditor.onEscapeKey = [this] { cancelTextEditor(); };
    textEditor.onFocusLost = [this] { textEditorFocusLost(); };
    addChildComponent (textEditor);
}

KnobControl::~KnobControl()
{
    // Ends a wheel gesture while the owner's callbacks can still hear about it.
    endWheelGesture();
    // The lambdas capture `this`, so they are cleared before the members, including the editor,
    // are destroyed.
    textEditor.onReturnKey = nullptr;
    textEditor.onEscapeKey = nullptr;
    textEditor.onFocusLost = nullptr;
}

//==============================================================================
float KnobControl::quantise (float v, int steps)
{
    // Fewer than two steps means continuous. Otherwise the value snaps to the nearest of `steps`
    // evenly spaced points: with 5 steps, 0.6 gives round(2.4) = 2, which is 0.5. `jlimit` keeps
    // out-of-range input on the end points.
    if (steps < 2)
        return v;

    const auto intervals = steps - 1;
    const auto k = juce::jlimit (0, intervals, (int) std::round ((float) intervals * v));
    return (float) k / (float) intervals;
}

void KnobControl::setValue (float newValue)
{
    // Clamped but not quantised, and `onValueChange` is not called, so owners can push values
    // without feedback loops.
    const auto v = clampUnit (newValue);
    if (juce::exactlyEqual (v, value))
        return;

    value = v;
    repaint();
}

bool KnobControl::setValueFromGesture (float newValue)
{
    // Returns false and fires nothing when the snapped value equals the current one.
    const auto v = quantise (clampUnit (newValue), numSteps);
    if (juce::exactlyEqual (v, value))
        return false;

    value = v;
    if (onValueChange)
        onValueChange (value);
    repaint();
    return true;
}

void KnobControl::setNumSteps (int steps)
{
    if (steps == numSteps)
        return;

    numSteps = steps;
    // Leftover wheel travel is dropped so it cannot carry over to the new step grid.
    wheelAccumulator = 0.0f;
    // The current value is re-snapped to the new grid silently, without `onValueChange`.
    const auto q = quantise (value, numSteps);
    if (! juce::exactlyEqual (q, value))
    {
        value = q;
        repaint();
    }
}

void KnobControl::setKnobDiameter (int diameter)
{
    if (diameter == knobDiameter)
        return;
    knobDiameter = diameter;
    repaint();
}

void KnobControl::setTitle (const juce::String& newTitle)
{
    if (newTitle == title)
        return;
    title = newTitle;
    setTooltip (newTitle);
    repaint();
}

void KnobControl::setTitleVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == titleVisible)
        return;
    titleVisible = shouldBeVisible;
    repaint();
}

void KnobControl::setLayoutMode (int mode)
{
    if (mode == layoutMode)
        return;
    layoutMode = mode;
    repaint();
}

void KnobControl::setValueVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == valueVisible)
        return;
    valueVisible = shouldBeVisible;
    // Hiding the value closes any open editor as a cancel, which calls `onTextEditorClosed`.
    if (! valueVisible)
        hideTextEditor();
    repaint();
}

void KnobControl::setValueEditable (bool shouldBeEditable)
{
    if (shouldBeEditable == valueEditable)
        return;
    valueEditable = shouldBeEditable;
    if (! valueEditable)
        hideTextEditor();
    repaint();
}

void KnobControl::setValueDimmed (bool shouldBeDimmed)
{
    if (shouldBeDimmed == valueDimmed)
        return;
    valueDimmed = shouldBeDimmed;
    if (valueDimmed)
        hideTextEditor();
    repaint();
}

void KnobControl::setValueText (const juce::String& text)
{
    // No equality check, so each call repaints. The text replaces the percentage until
    // `clearValueText`.
    customValueText = text;
    repaint();
}

void KnobControl::clearValueText()
{
    if (! customValueText.has_value())
        return;
    customValueText.reset();
    repaint();
}

juce::String KnobControl::getValueText() const
{
    if (customValueText.has_value())
        return *customValueText;

    // Default text is the value as a rounded percentage: 0.426 gives "43%".
    return juce::String ((int) std::nearbyint (clampUnit (value) * 100.0f)) + "%";
}

void KnobControl::setAccentColourId (int paletteId)
{
    if (paletteId == accentColourId)
        return;
    accentColourId = paletteId;
    applyAccentToEditor();
    repaint();
}

void KnobControl::setAccentColour (juce::Colour colour)
{
    if (customAccentColour == colour)
        return;
    customAccentColour = colour;
    applyAccentToEditor();
    repaint();
}

void KnobControl::clearAccentColour()
{
    if (! customAccentColour.has_value())
        return;
    customAccentColour.reset();
    applyAccentToEditor();
    repaint();
}

juce::Colour KnobControl::getEffectiveAccentColour() const
{
    // A custom colour, when set, outranks the palette id.
    return customAccentColour.value_or (colourForId (accentColourId));
}

// Called on every accent change so the editor's outline and selection highlight follow the knob's
// accent.
void KnobControl::applyAccentToEditor()
{
    const auto accent = getEffectiveAccentColour();
    textEditor.setColour (juce::TextEditor::outlineColourId, accent);
    textEditor.setColour (juce::TextEditor::focusedOutlineColourId, accent);
    textEditor.setColour (juce::TextEditor::highlightColourId, accent.withAlpha (0.35f));
}

void KnobControl::setTitleStyle (float fontHeight, juce::Colour colour)
{
    // Non-finite or non-positive heights are ignored and the previous style is kept.
    if (! (std::isfinite (fontHeight) && fontHeight > 0.0f))
        return;
    titleStyle = { fontHeight, colour };
    repaint();
}

void KnobControl::setValueStyle (float fontHeight, juce::Colour colour)
{
    if (! (std::isfinite (fontHeight) && fontHeight > 0.0f))
        return;
    valueStyle = { fontHeight, colour };
    repaint();
}

void KnobControl::setTitleHeightOverride (int height)
{
    // Negative sizes are ignored; the matching clear call falls back to the `knobMetrics` default.
    if (height < 0)
        return;
    titleHeightOverride = height;
    repaint();
}

void KnobControl::clearTitleHeightOverride()
{
    titleHeightOverride.reset();
    repaint();
}

void KnobControl::setTitleGapOverride (int gap)
{
    if (gap < 0)
        return;
    titleGapOverride = gap;
    repaint();
}

void KnobControl::clearTitleGapOverride()
{
    titleGapOverride.reset();
    repaint();
}

void KnobControl::setValueGapOverride (int gap)
{
    if (gap < 0)
        return;
    valueGapOverride = gap;
    repaint();
}

void KnobControl::clearValueGapOverride()
{
    valueGapOverride.reset();
    repaint();
}

int KnobControl::getEffectiveTitleHeight() const
{
    return titleHeightOverride.value_or (knobMetrics().titleHeight);
}

int KnobControl::getEffectiveTitleGap() const
{
    return titleGapOverride.value_or (knobMetrics().titleGap);
}

int KnobControl::getEffectiveValueGap() const
{
    return valueGapOverride.value_or (knobMetrics().valueGap);
}

juce::Rectangle<int> KnobControl::getPreferredBounds() const
{
    return { 0, 0, knobMetrics().defaultWidth, knobMetrics().defaultHeight };
}

//==============================================================================
KnobControl::Layout KnobControl::computeLayout() const
{
    const auto& metrics = knobMetrics();
    const int inset = metrics.sideInset;
    // Width excludes `sideInset` on both sides. With no usable width or height, every rectangle
    // stays empty and nothing is drawn.
    const int w = getWidth() - 2 * inset;
    const int h = getHeight();
    if (w <= 0 || h <= 0)
        return {};

    Layout layout;
    const int x = inset;
    int y = 0;

    // Stacked mode places title, gap, knob, gap and value top to bottom, centred as a block. For
    // example, h 150 with a title of 16, gaps of 4 and a value of 18 leaves `rest` at 108; a 60 px
    // knob then gets a top offset of 24.
    if (layoutMode == stackedLayout)
    {
        const int t = titleVisible ? getEffectiveTitleHeight() : 0;
        const int titleGap = titleVisible ? getEffectiveTitleGap() : 0;
        const int v = valueVisible ? metrics.valueHeight : 0;
        const int valueGap = valueVisible ? getEffectiveValueGap() : 0;
        // A diameter of zero or less falls back to the metrics knob size.
        const int diameter = knobDiameter > 0 ? knobDiameter : metrics.knobSize;
        const int rest = h - valueGap - v - titleGap - t;
        // The knob is capped by the requested diameter, the vertical space left (at least 1) and
        // the width.
        const int k = juce::jmin (diameter, juce::jmin (juce::jmax (rest, 1), w));

        if ((rest - k) / 2 >= 1)
            y += (rest - k) / 2;

        if (titleVisible)
            layout.title = { x, y, w, t };
        y += t + titleGap;
        layout.knob = { x + (w - k) / 2, y, k, k };
        if (valueVisible)
            layout.value = { x, y + k + valueGap, w, v };
        return layout;
    }

    // Any other mode puts the title on top and the value in a column on the right, and centres the
    // knob in what is left. The title and gap are clipped so they never exceed the height.
    int remaining = h;
    if (titleVisible)
    {
        const int t = juce::jmin (h, getEffectiveTitleHeight());
        layout.title = { x, y, w, t };
        remaining -= t;
        const int gap = juce::jmin (remaining, getEffectiveTitleGap());
        remaining -= gap;
        y += t + gap;
    }

    int widthLeft = w;
    if (valueVisible)
    {
        const int vw = juce::jmin (w, metrics.valueWidth);
        layout.value = { x + w - vw, y, vw, remaining };
        // Width for the knob excludes the value column and its gap.
        widthLeft = juce::jmax (0, w - vw - getEffectiveValueGap());
    }

    int k = juce::jmin (metrics.knobSize, juce::jmin (remaining, widthLeft));
    // Forced to at least 1 so the knob rectangle is never empty.
    if (k <= 0)
        k = 1;
    layout.knob = { x + (widthLeft - k) / 2, y + (remaining - k) / 2, k, k };
    return layout;
}

//==============================================================================
int KnobControl::tickCountFor (float radius, int steps)
{
    // A stepped knob gets one tick per step. A continuous one gets 31 ticks below radius 42, 47 up
    // to 58 and 61 from there; these thresholds match `small` and `large` in `paintKnob`.
    if (steps >= 2)
        return steps;
    if (radius >= 58.0f)
        return 61;
    return radius < 42.0f ? 31 : 47;
}

void KnobControl::paintKnob (juce::Graphics& g, juce::Rectangle<float> area, float knobValue, int steps,
                             juce::Colour accent, bool enabled, bool hovered)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (! (w > 0.0f && h > 0.0f))
        return;

    // A 1 px margin on each side; the radius comes from the shorter side so the knob stays round.
    const auto innerW = juce::jmax (w - 2.0f, 0.0f), innerH = juce::jmax (h - 2.0f, 0.0f);
    const auto r = juce::jmin (innerW, innerH) / 2.0f;
    const auto cx = x + 1.0f + innerW / 2.0f;
    const auto cy = y + 1.0f + innerH / 2.0f;
    const bool small = r < 42.0f;
    const bool large = r >= 58.0f;
    // Hover counts only while enabled. Disabled drawing fades every fixed colour to 35% through
    // `fade`.
    const auto hover = (enabled && hovered) ? 1.0f : 0.0f;
    const auto alpha = enabled ? 1.0f : 0.35f;
    const auto fade = [alpha] (juce::uint32 argb) { return juce::Colour (argb).withMultipliedAlpha (alpha); };

    const auto bodyR = r * (small ? 0.73f : 0.755f);
    const auto rimWidth = juce::jmax (bodyR * 0.12f, 3.0f);
    const auto d = 2.0f * bodyR;
    const juce::Rectangle<float> body (cx - bodyR, cy - bodyR, d, d);

    // Shadow.
    const auto t = r * 0.012f;
    const auto shadowSide = juce::jmax (d + 2.0f * t, 0.0f);
    g.setColour (juce::Colour (0xff010204).withAlpha (0.5f * alpha));
    // The shadow is offset downward by 4% of the radius, at least 1.5 px.
    g.fillEllipse (cx - bodyR - t, cy - bodyR + juce::jmax (r * 0.04f, 1.5f) - t, shadowSide, shadowSide);

    // Body.
    juce::ColourGradient bodyFill (fade (0xff434d57), cx, cy - bodyR, fade (0xff05080b), cx, cy + bodyR, false);
    bodyFill.addColour (0.5, fade (0xff1b222a));
    g.setGradientFill (bodyFill);
    g.fillEllipse (body);

    // Cap.
    const auto capSide = juce::jmax (d - 2.0f * rimWidth, 0.0f);
    const juce::Rectangle<float> cap (body.getX() + rimWidth, body.getY() + rimWidth, capSide, capSide);
    g.setGradientFill (
        juce::ColourGradient (fade (0xff232a31), cx, cap.getY(), fade (0xff171d23), cx, cap.getBottom(), false));
    g.fillEllipse (cap);
    g.setColour (juce::Colour (0xff05080b).withAlpha (0.7f * alpha));
    g.drawEllipse (cap, juce::jmax (r * 0.008f, 0.8f));

    // Body outline.
    g.setColour (juce::Colour (0xff02050a).withAlpha ((0.7f + 0.2f * hover) * alpha));
    g.drawEllipse (body, juce::jmax (r * 0.01f, 1.0f));

    // Ticks.
    const bool stepped = steps >= 2;
    const auto count = tickCountFor (r, steps);
    const auto innerRadius = bodyR + juce::jmax (r * 0.018f, 1.5f);
    const auto outerRadius = innerRadius + (stepped ? juce::jmax (r * 0.135f, 4.5f) : juce::jmax (r * 0.105f, 3.5f));
    const auto thickness = stepped ? juce::jmax (r * 0.026f, 1.6f) : juce::jmax (r * 0.015f, 1.0f);
    const auto unlit = juce::Colour (0xff565f67).withAlpha ((small ? 0.55f : 0.7f) * alpha);

    for (int i = 0; i < count; ++i)
    {
        // Ticks run from 0 to 1 inclusive. `count` is at least 2, so `count - 1` is never zero.
        const auto f = (float) i / (float) (count - 1);
        const auto a = angleFor (f);
        const juce::Line<float> tick (onCircle (cx, cy, a, innerRadius), onCircle (cx, cy, a, outerRadius));

        // The small tolerance lights the tick sitting exactly on the value despite float rounding:
        // 5 steps at 0.5 lights the ticks at 0, 0.25 and 0.5. A wider faint stroke under each lit
        // tick gives it a glow.
        if (enabled && f <= knobValue + 0.0001f)
        {
            g.setColour (accent.withAlpha (0.24f));
            g.drawLine (tick, thickness + 1.4f);
            g.setColour (accent.brighter (0.05f + 0.12f * hover));
            g.drawLine (tick, thickness);
        }
        else
        {
            g.setColour (unlit);
            g.drawLine (tick, thickness);
        }
    }

    // Pointer dot.
    const auto s = juce::jmax ((large ? 0.06f : 0.054f) * r, small ? 2.2f : 2.8f);
    const auto p = onCircle (cx, cy, angleFor (knobValue), (bodyR - rimWidth) * 0.78f);

    // Disabled knobs get a flat dot and skip the shadow, gradient and glint.
    if (! enabled)
    {
        g.setColour (knobMetrics().disabledColour.withAlpha (0.55f));
        g.fillEllipse (p.x - s, p.y - s, 2.0f * s, 2.0f * s);
        return;
    }

    g.setColour (juce::Colour (0xff020304).withAlpha (0.6f));
    g.fillEllipse (p.x - s - 1.1f, p.y - s - 1.1f + 0.8f, 2.0f * s + 2.2f, 2.0f * s + 2.2f);

    g.setGradientFill (juce::ColourGradient (accent.brighter (0.35f + 0.15f * hover), p.x - 0.45f * s, p.y - 0.45f * s,
                                             accent.darker (0.62f), p.x + 0.85f * s, p.y + 0.95f * s, true));
    g.fillEllipse (p.x - s, p.y - s, 2.0f * s, 2.0f * s);

    const auto glint = 0.58f * s;
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.fillEllipse (p.x - 0.32f * s - glint / 2.0f, p.y - 0.34f * s - glint / 2.0f, glint, glint);
}

void KnobControl::paint (juce::Graphics& g)
{
    const auto layout = computeLayout();
    const bool enabled = isEnabled();
    const auto& metrics = knobMetrics();

    if (titleVisible && ! layout.title.isEmpty())
    {
        g.setFont (juce::Font (juce::FontOptions (titleStyle.fontHeight)));
        g.setColour (enabled ? titleStyle.colour : metrics.disabledColour);
        // Allows two lines only when the title contains a newline.
        g.drawFittedText (title, layout.title, juce::Justification::centred, title.containsChar ('\n') ? 2 : 1);
    }

    paintKnob (g, layout.knob.toFloat(), value, numSteps, getEffectiveAccentColour(), enabled, hovered);

    if (valueVisible && ! layout.value.isEmpty())
    {
        juce::Colour colour;
        // A dimmed value only lowers its alpha and never switches to the disabled colour.
        if (valueDimmed)
            colour = valueStyle.colour.withAlpha (enabled ? 0.55f : 0.28f);
        else
            colour = enabled ? valueStyle.colour : metrics.disabledColour;

        g.setFont (juce::Font (juce::FontOptions (valueStyle.fontHeight)));
        g.setColour (colour);
        g.drawFittedText (getValueText(), layout.value,
                          layoutMode == stackedLayout ? juce::Justification::centred : juce::Justification::centredLeft,
                          1);
    }
}

//==============================================================================
void KnobControl::mouseEnter (const juce::MouseEvent&)
{
    setHovered (true);
}

void KnobControl::mouseExit (const juce::MouseEvent&)
{
    // Leaving the knob discards partial wheel travel.
    wheelAccumulator = 0.0f;
    setHovered (false);
}

void KnobControl::setHovered (bool shouldBeHovered)
{
    if (hovered == shouldBeHovered)
        return;
    hovered = shouldBeHovered;
    repaint();
}

void KnobControl::mouseDown (const juce::MouseEvent& e)
{
    // Any open wheel gesture is ended first, so its `onDragEnd` fires before this drag's
    // `onDragStart` and gestures never nest.
    endWheelGesture();
    dragging = true;
    dragStartY = e.position.y;
    dragStartValue = value;
    if (onDragStart)
        onDragStart();
}

void KnobControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const auto& metrics = knobMetrics();
    // Dragging up raises the value. The offset is measured from the press point, so `dragRange`
    // pixels cover the whole range and returning to the start restores `dragStartValue`.
    auto delta = (dragStartY - e.position.y) / (float) metrics.dragRange;
    if (e.mods.isShiftDown())
        delta *= metrics.fineFactor;

    setValueFromGesture (dragStartValue + delta);
}

void KnobControl::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void KnobControl::endDrag()
{
    if (! dragging)
        return;

    dragging = false;
    if (onDragEnd)
        onDragEnd();
}

bool KnobControl::canOpenTextEditor() const
{
    // Editing also requires an `onTextEntered` handler to receive the result.
    return isEnabled() && valueVisible && valueEditable && ! valueDimmed && onTextEntered != nullptr;
}

void KnobControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Only a double-click on the value text opens the editor; anywhere else, or when editing isn't
    // allowed, runs `onDoubleClick`.
    if (canOpenTextEditor() && getValueArea().contains (e.getPosition()))
    {
        showTextEditor();
        return;
    }

    performDoubleClickAction();
}

bool KnobControl::performDoubleClickAction()
{
    if (! onDoubleClick)
        return false;

    // Open gestures end first, so `onDragEnd` arrives before `onDoubleClick`.
    endWheelGesture();
    endDrag();
    onDoubleClick();
    return true;
}

//==============================================================================
void KnobControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || isTextEditorShowing() || dragging || e.mods.isAnyMouseButtonDown())
    {
        // The base `Component` handling passes the wheel on to the parent.
        Component::mouseWheelMove (e, wheel);
        return;
    }

    if (! std::isfinite (wheel.deltaX) || ! std::isfinite (wheel.deltaY))
    {
        // Unusable deltas change nothing but keep an open gesture alive.
        restartWheelIdleTimerIfActive();
        return;
    }

    // The larger axis wins, and a horizontal delta is negated.
    auto delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        delta = -delta;

    if (juce::exactlyEqual (delta, 0.0f))
    {
        restartWheelIdleTimerIfActive();
        return;
    }

    const auto& metrics = knobMetrics();
    float target;

    if (numSteps >= 2)
    {
        // A change of direction discards leftover travel, so reversing acts at once. Each
        // `wheelStep` of travel is one step: with a step of 0.25, three deltas of 0.1 move one
        // step on the third and leave about 0.05.
        if (! juce::exactlyEqual (wheelAccumulator, 0.0f) && ((wheelAccumulator < 0.0f) != (delta < 0.0f)))
            wheelAccumulator = 0.0f;
        wheelAccumulator += delta;

        int steps = 0;
        while (std::abs (wheelAccumulator) >= metrics.wheelStep)
        {
            const auto direction = wheelAccumulator > 0.0f ? 1 : -1;
            steps += direction;
            wheelAccumulator -= (float) direction * metrics.wheelStep;
        }

        if (steps == 0)
        {
            restartWheelIdleTimerIfActive();
            return;
        }

        const auto intervals = numSteps - 1;
        // The step index is recomputed from the value, then moved and clamped to the ends.
        const auto current = juce::jlimit (0, intervals, (int) std::round ((float) intervals * value));
        target = (float) juce::jlimit (0, intervals, current + steps) / (float) intervals;
    }
    else
    {
        // Continuous knobs move in proportion to the delta, scaled down further while Shift is
        // held.
        auto change = delta * metrics.wheelFactor;
        if (e.mods.isShiftDown())
            change *= metrics.fineFactor;
        target = value + change;
    }

    target = quantise (clampUnit (target), numSteps);
    // Ticks against an end stop start no gesture and fire no callbacks.
    if (juce::exactlyEqual (target, value))
    {
        restartWheelIdleTimerIfActive();
        return;
    }

    // The first effective tick opens the gesture; every tick restarts the idle timer below.
    if (! wheelGestureActive)
        beginWheelGesture();

    setValueFromGesture (target);
    wheelIdleTimer.startTimer (metrics.wheelIdleMs);
}

void KnobControl::beginWheelGesture()
{
    wheelGestureActive = true;
    // Listens to every ancestor, so hiding or deleting any of them ends the gesture.
    for (auto* ancestor = getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
    {
        ancestor->addComponentListener (&ancestorWatch);
        watchedAncestors.add (ancestor);
    }

    if (onDragStart)
        onDragStart();
}

void KnobControl::restartWheelIdleTimerIfActive()
{
    if (wheelGestureActive)
        wheelIdleTimer.startTimer (knobMetrics().wheelIdleMs);
}

void KnobControl::endWheelGesture()
{
    // Ending is idempotent, so `onDragEnd` fires once per begin however many paths call it.
    if (! wheelGestureActive)
        return;

    wheelGestureActive = false;
    wheelIdleTimer.stopTimer();
    // Entries whose component is already gone are skipped.
    for (auto& ancestor : watchedAncestors)
        if (auto* c = ancestor.get())
            c->removeComponentListener (&ancestorWatch);
    watchedAncestors.clear();

    if (onDragEnd)
        onDragEnd();
}

void KnobControl::visibilityChanged()
{
    if (! isVisible())
        endWheelGesture();
}

void KnobControl::parentHierarchyChanged()
{
    // The watched ancestor chain may no longer match the actual parents, so the gesture is closed.
    endWheelGesture();
}

void KnobControl::enablementChanged()
{
    // A disabled knob can't finish a gesture, so it is ended here; the repaint switches to the
    // disabled look.
    if (! isEnabled())
        endWheelGesture();
    repaint();
}

//==============================================================================
bool KnobControl::isTextEditorShowing() const
{
    return textEditor.isVisible();
}

void KnobControl::showTextEditor()
{
    if (! canOpenTextEditor())
        return;

    endWheelGesture();
    endDrag();
    editorClosing = false;

    textEditor.setFont (juce::Font (juce::FontOptions (valueStyle.fontHeight)));
    textEditor.setText (getValueText(), juce::dontSendNotification);

    const auto area = getValueArea();
    // The editor extends 3 px past the value area horizontally and 2 px vertically on each side.
    textEditor.setBounds (area.getX() - 3, area.getY() - 2, juce::jmax (0, area.getWidth() + 6),
                          juce::jmax (0, area.getHeight() + 4));
    textEditor.setVisible (true);
    textEditor.toFront (false);
    // Focus is taken only when on screen.
    if (isShowing())
        textEditor.grabKeyboardFocus();
    textEditor.selectAll();
}

void KnobControl::commitTextEditor()
{
    if (! textEditor.isVisible())
        return;

    const auto text = textEditor.getText().trim();
    // `editorClosing` is set while hiding, so the focus loss this causes doesn't also run
    // `cancelTextEditor`.
    editorClosing = true;
    textEditor.setVisible (false);
    if (isShowing())
        textEditor.giveAwayKeyboardFocus();
    editorClosing = false;

    // Called after the editor is hidden. `onTextEditorClosed` is not called on commit.
    if (onTextEntered)
        onTextEntered (text);
}

void KnobControl::cancelTextEditor()
{
    if (! textEditor.isVisible())
        return;

    editorClosing = true;
    textEditor.setVisible (false);
    if (isShowing())
        textEditor.giveAwayKeyboardFocus();
    editorClosing = false;

    // A cancel reports only the close and never calls `onTextEntered`.
    if (onTextEditorClosed)
        onTextEditorClosed();
}

void KnobControl::hideTextEditor()
{
    cancelTextEditor();
}

void KnobControl::textEditorFocusLost()
{
    if (editorClosing || ! textEditor.isVisible())
        return;

    // Clicking elsewhere discards the typed text, just like Escape.
    cancelTextEditor();
}
} // namespace quenfold::vantel::controls
