/*
 * Tags a component with a named property, then walks a control's parent chain to find the nearest
 * tagged ancestor, falling back to the top-level component.
 */
#include "vantel/layout/PopupHost.h"

namespace quenfold::vantel::layout
{
namespace
{
const juce::Identifier& popupHostProperty()
{
    static const juce::Identifier id ("vantelPopupHost");
    return id;
}
} // namespace

void markAsPopupHost (juce::Component& component)
{
    component.getProperties().set (popupHostProperty(), true);
}

juce::Component& popupHostFor (const juce::Component& control)
{
    // Starts from the parent, so a marked control is never its own host.
    for (auto* ancestor = control.getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
        if (ancestor->getProperties().contains (popupHostProperty()))
            return *ancestor;
    return *control.getTopLevelComponent();
}
} // namespace quenfold::vantel::layout
