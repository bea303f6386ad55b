/*
 * Keeps a fixed width-to-height ratio while the user resizes, and drops it for a resize that
 * reaches the maximum size with no edge dragged. The ratio is stored here and pushed into the base
 * constrainer before each check. checkBounds also records whether the last check counted as
 * maximised.
 */
#include "vantel/chrome/AspectRatioExceptMaximizedConstrainer.h"

#include <cmath>

namespace quenfold::vantel::chrome
{
void AspectRatioExceptMaximizedConstrainer::setFixedAspectRatio (double widthOverHeight) noexcept
{
    // The stored ratio is always finite and positive, or 0. For example, -1.5 or NaN both store 0,
    // which the base constrainer takes as no fixed ratio.
    ratio = (std::isfinite (widthOverHeight) && widthOverHeight > 0.0) ? widthOverHeight : 0.0;
    ComponentBoundsConstrainer::setFixedAspectRatio (ratio);
}

double AspectRatioExceptMaximizedConstrainer::getFixedAspectRatio() const noexcept
{
    return (std::isfinite (ratio) && ratio > 0.0) ? ratio : 0.0;
}

void AspectRatioExceptMaximizedConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                         const juce::Rectangle<int>& previousBounds,
                                                         const juce::Rectangle<int>& limits, bool isStretchingTop,
                                                         bool isStretchingLeft, bool isStretchingBottom,
                                                         bool isStretchingRight)
{
    const bool noEdgeDragged = ! (isStretchingTop || isStretchingLeft || isStretchingBottom || isStretchingRight);
    const int maximumWidth = getMaximumWidth();
    const int maximumHeight = getMaximumHeight();
    // A maximise arrives as a bounds change with no edge dragged. It counts only when both
    // maximums are set and the new size meets both. For example, maximums of 1200x800 and new
    // bounds of 1920x1080 with no drag give true.
    treatedAsMaximised = noEdgeDragged && maximumWidth > 0 && maximumHeight > 0 && bounds.getWidth() >= maximumWidth
                         && bounds.getHeight() >= maximumHeight;

    if (treatedAsMaximised)
    {
        // The ratio is off for this single check and restored straight after, so later edge drags
        // are still constrained.
        ComponentBoundsConstrainer::setFixedAspectRatio (0.0);
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                 isStretchingBottom, isStretchingRight);
        ComponentBoundsConstrainer::setFixedAspectRatio (ratio);
        return;
    }

    // The stored ratio is re-applied before every ordinary check, so the base always constrains
    // with the last sanitised value.
    ComponentBoundsConstrainer::setFixedAspectRatio (ratio);
    ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                             isStretchingBottom, isStretchingRight);
}
} // namespace quenfold::vantel::chrome
