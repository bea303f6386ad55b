/*
 * Lays out two captioned SmallMeters with a dB readout beside each and lets a drag along a meter
 * set a 0..1 target for it. Levels go to the meters, and the dB each meter then reports is cached
 * in displayDb, which gates repaints and feeds the readout text. Peaks and clip states arrive
 * through setPeaks. With peakResetOnClick on, a press only resets peaks. Otherwise mouseDown picks
 * a target with targetIndexAt, and dragTo turns the pointer's x into a fraction of the meter
 * width, reporting it through onTargetChanged between onTargetDragStart and onTargetDragEnd.
 */
#include "vantel/controls/MeterPair.h"

#include "vantel/Theme.h"

#include <cmath>

namespace quenfold::vantel::controls
{
namespace
{
const juce::Colour clipRed { 0xffff5451 };
}

MeterPair::MeterPair (const juce::String& firstCaption, const juce::String& secondCaption)
{
    // The pair and its children start deaf to the mouse; target drags only arrive once the owner
    // enables clicks.
    setInterceptsMouseClicks (false, false);

    for (size_t i = 0; i < 2; ++i)
    {
        auto& label = captions[i];
        label.setText (i == 0 ? firstCaption : secondCaption, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, colours().textPrimary);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setFont (juce::Font (juce::FontOptions (10.0f * textScale(), juce::Font::bold)));
        label.setBorderSize ({});
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
        // The meters are children whose positions come from resized.
        addAndMakeVisible (meters[i]);
        displayDb[i] = -60.0f;
    }
}

MeterPair::~MeterPair() = default;

void MeterPair::setLevels (float first, float second)
{
    meters[0].setLevel (first);
    meters[1].setLevel (second);
    // Comparing what the meters report, not the raw inputs, means a repaint happens only when a
    // readout can change.
    const std::array<float, 2> levels { meters[0].getLevelDb(), meters[1].getLevelDb() };
    if (levels != displayDb)
    {
        displayDb = levels;
        repaint();
    }
}

void MeterPair::setPeaks (float firstDb, float secondDb, int firstState, int secondState)
{
    meters[0].setMarker (firstDb, firstState);
    meters[1].setMarker (secondDb, secondState);
    // Peaks always repaint, because the clip state sets both the readout text and its colour.
    repaint();
}

void MeterPair::resetPeaks()
{
    meters[0].resetPeak();
    meters[1].resetPeak();
    repaint();
}

void MeterPair::setCaptions (const juce::String& first, const juce::String& second)
{
    if (captions[0].getText() == first && captions[1].getText() == second)
        return;
    captions[0].setText (first, juce::dontSendNotification);
    captions[1].setText (second, juce::dontSendNotification);
    resized();
    repaint();
}

void MeterPair::setTargets (float first, float second)
{
    // A non-finite first value falls back to 0.5, and a non-finite second copies the first after
    // that fallback. So (NaN, 2.0) becomes (0.5, 1.0) and (NaN, NaN) becomes (0.5, 0.5).
    const auto a = std::isfinite (first) ? first : 0.5f;
    const auto b = std::isfinite (second) ? second : a;
    const std::array<float, 2> clamped { juce::jlimit (0.0f, 1.0f, a), juce::jlimit (0.0f, 1.0f, b) };
    // The comparison runs after clamping, so repeated out-of-range values such as 1.3 then 1.7
    // cause no repaint.
    if (clamped == targets)
        return;
    targets = clamped;
    repaint();
}

void MeterPair::setTargetNames (const juce::String& first, const juce::String& second)
{
    if (targetNames[0] == first && targetNames[1] == second)
        return;
    targetNames = { first, second };
    repaint();
}

void MeterPair::setTargetsLinked (bool shouldBeLinked)
{
    if (targetsLinked == shouldBeLinked)
        return;
    targetsLinked = shouldBeLinked;
    resized();
    repaint();
}

void MeterPair::setPeakResetOnClick (bool shouldReset)
{
    peakResetOnClick = shouldReset;
    // Mouse interception follows the flag, so turning it off also stops target drags. Any drag in
    // progress is dropped here without onTargetDragEnd.
    setInterceptsMouseClicks (shouldReset, false);
    dragIndex = -1;
    setTooltip ({});
}

juce::String MeterPair::getReadoutText (int index) const
{
    // index & 1 maps any int to 0 or 1: 2 gives 0 and -1 gives 1.
    const auto i = static_cast<size_t> (index & 1);
    const auto state = meters[i].getClipState();
    // Clip states take precedence over the level.
    if (state == SmallMeter::clamp)
        return "CLAMP";
    if (state == SmallMeter::clip)
        return "CLIP";
    if (displayDb[i] <= -47.9f)
        return "-";
    // One decimal place: -12.34 shows as "-12.3".
    return juce::String (displayDb[i], 1);
}

void MeterPair::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (juce::FontOptions (9.5f * textScale())));
    for (size_t i = 0; i < 2; ++i)
    {
        const auto meter = meters[i].getBounds();
        const auto state = meters[i].getClipState();
        g.setColour (state == SmallMeter::clamp || state == SmallMeter::clip ? clipRed : colours().textSecondary);
        // Each readout box starts 6 px right of its meter, is 40 px wide and reaches 4 px above
        // and below it. Clip states draw it in red.
        g.drawText (getReadoutText (static_cast<int> (i)),
                    juce::Rectangle<int> (meter.getRight() + 6, meter.getY() - 4, 40, meter.getHeight() + 8),
                    juce::Justification::centredLeft, true);
    }
}

void MeterPair::resized()
{
    const auto bounds = getLocalBounds();
    // The inner area is inset 4 px on each side. r is half of the height less 4. Example: height
    // 40 gives r = 18, rows at y = 2 and 20, and meters 9 px tall, placed 4 px down each row.
    const juce::Rectangle<int> inner (bounds.getX() + 4, bounds.getY(), juce::jmax (0, bounds.getWidth() - 8),
                                      bounds.getHeight());
    const int r = juce::jmax (0, (bounds.getHeight() - 4) / 2);
    const int meterHeight = r / 2 < 2 ? 1 : juce::jmax (1, r / 2);

    for (size_t i = 0; i < 2; ++i)
    {
        const int rowY = bounds.getY() + 2 + (i == 0 ? 0 : r);
        captions[i].setBounds (inner.getX(), rowY, 36, r);
        // Caption 36 px, a 6 px gap, then the meter, which leaves 46 px on the right: the 6 px gap
        // plus the 40 px readout drawn in paint.
        meters[i].setBounds (inner.getX() + 42, rowY + r / 4, juce::jmax (1, inner.getWidth() - 88), meterHeight);
    }
}

int MeterPair::targetIndexAt (juce::Point<int> point) const
{
    // The hit area reaches 8 px above and below a meter but is no wider than it.
    const auto area = [this] (size_t i) { return meters[i].getBounds().expanded (0, 8); };
    if (targetsLinked)
        return area (0).getUnion (area (1)).contains (point) ? 0 : -1;
    if (area (0).contains (point))
        return 0;
    if (area (1).contains (point))
        return 1;
    return -1;
}

void MeterPair::dragTo (juce::Point<float> point)
{
    if (dragIndex < 0)
        return;
    // Linked drags measure against meter 0; resized gives both meters the same x and width.
    const auto& meter = meters[targetsLinked ? 0 : static_cast<size_t> (dragIndex)];
    const auto w = meter.getWidth();
    // t spans w - 1 pixels, so the first pixel maps to 0 and the last to 1. Example: x = 42, w =
    // 101, pointer at 92 gives 50 / 100 = 0.5. Meters under 2 px wide always give 0.
    const float t =
        w < 2 ? 0.0f
              : juce::jlimit (0.0f, 1.0f, (point.x - static_cast<float> (meter.getX())) / static_cast<float> (w - 1));
    if (targetsLinked)
        targets = { t, t };
    else
        targets[static_cast<size_t> (dragIndex)] = t;
    repaint();
    // When linked, the callback receives index 0 for both targets.
    if (onTargetChanged)
        onTargetChanged (dragIndex, t);
    updateTooltip (dragIndex);
}

void MeterPair::updateTooltip (int index)
{
    if (index < 0)
    {
        setTooltip ({});
        return;
    }
    const auto i = static_cast<size_t> (index & 1);
    const auto value = targetNames[i].isNotEmpty() ? targetNames[i] : juce::String (targets[i] * 100.0f, 1) + "%";
    setTooltip (captions[i].getText() + " target: " + value);
}

void MeterPair::mouseMove (const juce::MouseEvent& e)
{
    // In peak-reset mode the targets are inert, so no target tooltip is shown.
    if (peakResetOnClick)
        return;
    updateTooltip (targetIndexAt (e.getPosition()));
}

void MeterPair::mouseExit (const juce::MouseEvent&)
{
    setTooltip ({});
}

void MeterPair::mouseDown (const juce::MouseEvent& e)
{
    if (peakResetOnClick)
    {
        resetPeaks();
        return;
    }
    // A press outside both targets leaves dragIndex at -1, which makes the following drag and
    // release do nothing.
    dragIndex = targetIndexAt (e.getPosition());
    if (dragIndex < 0)
        return;
    if (onTargetDragStart)
        onTargetDragStart (dragIndex);
    // The press itself moves the target to the pointer, before any drag.
    dragTo (e.position);
}

void MeterPair::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e.position);
}

void MeterPair::mouseUp (const juce::MouseEvent&)
{
    // The end callback fires only for drags that started on a target.
    if (dragIndex >= 0 && onTargetDragEnd)
        onTargetDragEnd (dragIndex);
    dragIndex = -1;
}
} // namespace quenfold::vantel::controls
