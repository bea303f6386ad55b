/*
 * Paints a raised frame with a 14 px corner radius over the whole component and reports a content
 * area inset by the padding on every side, clamped to zero size. The panel ignores clicks but
 * passes them to its children.
 */
#include "vantel/controls/EffectSectionPanel.h"

#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::controls
{
EffectSectionPanel::EffectSectionPanel()
{
    setInterceptsMouseClicks (false, true);
}

EffectSectionPanel::~EffectSectionPanel() = default;

void EffectSectionPanel::setPadding (int newPadding)
{
    // Negative padding clamps to 0.
    padding = juce::jmax (0, newPadding);
    resized();
    repaint();
}

juce::Rectangle<int> EffectSectionPanel::getContentArea() const
{
    const auto b = getLocalBounds();
    return { b.getX() + padding, b.getY() + padding, juce::jmax (0, b.getWidth() - 2 * padding),
             juce::jmax (0, b.getHeight() - 2 * padding) };
}

void EffectSectionPanel::paint (juce::Graphics& g)
{
    primitives::drawRaisedFrame (g, getLocalBounds().toFloat(), 14.0f);
}
} // namespace quenfold::vantel::controls
