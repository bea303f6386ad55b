/*
 * Paints an optional inset frame and an accent-coloured title. It also computes two rectangles
 * that containing panels lay out against: a title strip inset by the horizontal and top padding,
 * and a content area inset by contentPadding on every side. The setters clamp paddings and the
 * title height to zero or more and the font height to at least 1, then repaint. The title, accent
 * and the two visibility setters skip the repaint when nothing changed.
 */
#include "vantel/controls/EffectInsetModulePanel.h"

#include "vantel/Theme.h"
#include "vantel/primitives/Primitives.h"

namespace quenfold::vantel::controls
{
EffectInsetModulePanel::EffectInsetModulePanel()
{
    // The panel itself ignores clicks but lets its children receive them.
    setInterceptsMouseClicks (false, true);
}

EffectInsetModulePanel::EffectInsetModulePanel (const juce::String& newTitle, juce::Colour accent)
    : EffectInsetModulePanel()
{
    title = newTitle;
    accentColour = accent;
}

EffectInsetModulePanel::~EffectInsetModulePanel() = default;

void EffectInsetModulePanel::setTitle (const juce::String& newTitle)
{
    if (title == newTitle)
        return;
    title = newTitle;
    repaint();
}

void EffectInsetModulePanel::setAccentColour (juce::Colour colour)
{
    if (accentColour == colour)
        return;
    accentColour = colour;
    repaint();
}

void EffectInsetModulePanel::setTitleSeparatorVisible (bool shouldBeVisible)
{
    if (titleSeparatorVisible == shouldBeVisible)
        return;
    titleSeparatorVisible = shouldBeVisible;
    repaint();
}

void EffectInsetModulePanel::setFrameVisible (bool shouldBeVisible)
{
    if (frameVisible == shouldBeVisible)
        return;
    frameVisible = shouldBeVisible;
    repaint();
}

void EffectInsetModulePanel::setHorizontalPadding (int value)
{
    // There is no unchanged check here: every call repaints.
    horizontalPadding = juce::jmax (0, value);
    repaint();
}

void EffectInsetModulePanel::setTopPadding (int value)
{
    topPadding = juce::jmax (0, value);
    repaint();
}

void EffectInsetModulePanel::setTitleHeight (int value)
{
    titleHeight = juce::jmax (0, value);
    repaint();
}

void EffectInsetModulePanel::setTitleFontHeight (float value)
{
    titleFontHeight = juce::jmax (1.0f, value);
    repaint();
}

void EffectInsetModulePanel::setContentPadding (int value)
{
    contentPadding = juce::jmax (0, value);
    resized();
    repaint();
}

juce::Rectangle<int> EffectInsetModulePanel::getTitleArea() const
{
    const auto b = getLocalBounds();
    // For example, bounds 300 x 200 with padding 23, top 5 and title height 30 give (23, 5, 254,
    // 30). At a height of 20 the strip shrinks to 15.
    return { b.getX() + horizontalPadding, b.getY() + topPadding, juce::jmax (0, b.getWidth() - 2 * horizontalPadding),
             juce::jmin (juce::jmax (0, b.getHeight() - topPadding), titleHeight) };
}

juce::Rectangle<int> EffectInsetModulePanel::getContentArea() const
{
    const auto b = getLocalBounds();
    // For example, 300 x 200 with contentPadding 18 gives (18, 18, 264, 164). Paddings larger than
    // half the size clamp the size to 0.
    return { b.getX() + contentPadding, b.getY() + contentPadding, juce::jmax (0, b.getWidth() - 2 * contentPadding),
             juce::jmax (0, b.getHeight() - 2 * contentPadding) };
}

void EffectInsetModulePanel::paint (juce::Graphics& g)
{
    if (frameVisible)
        primitives::drawInsetFrame (g, getLocalBounds().toFloat(), 8.0f);
    // An empty title draws no title and no separator. The font height is scaled by textScale at
    // paint time, not when it is set.
    if (title.isNotEmpty())
        primitives::drawPanelTitle (g, getTitleArea(), title, accentColour, titleFontHeight * textScale(),
                                    titleSeparatorVisible);
}
} // namespace quenfold::vantel::controls
