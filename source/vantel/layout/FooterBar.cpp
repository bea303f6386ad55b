/*
 * Keeps slot children at fixed rectangles. Each slot change re-runs resized(), which puts every
 * non-null slot component at its spec regardless of the bar's own size.
 */
#include "vantel/layout/FooterBar.h"

#include "vantel/Theme.h"

namespace quenfold::vantel::layout
{
FooterBar::FooterBar() = default;
FooterBar::~FooterBar() = default;

void FooterBar::setSlot (juce::Component* component, juce::Rectangle<int> spec)
{
    slots.set (*this, component, spec);
    resized();
}

void FooterBar::removeSlot (juce::Component* component)
{
    // Lays out again only when a slot was actually removed.
    if (slots.remove (*this, component))
        resized();
}

void FooterBar::clearSlots()
{
    slots.clear (*this);
    resized();
}

juce::Rectangle<int> FooterBar::getContentArea() const
{
    const auto& m = footerBarMetrics();
    const auto b = getLocalBounds();
    // The width and height are clamped at zero, so a bar smaller than its insets yields an empty
    // rectangle rather than a negative size.
    return { b.getX() + m.contentInsetX, b.getY() + m.contentInsetY, juce::jmax (0, b.getWidth() - 2 * m.contentInsetX),
             juce::jmax (0, b.getHeight() - 2 * m.contentInsetY) };
}

void FooterBar::resized()
{
    for (const auto& slot : slots.items())
        if (slot.component != nullptr)
            slot.component->setBounds (slot.spec);
}
} // namespace quenfold::vantel::layout
