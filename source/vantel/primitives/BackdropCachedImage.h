#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quenfold::vantel::primitives
{
// A component's cached image that holds, below the component and its children, what lies behind it:
// the cache is opaque, so a repaint of an unchanged component copies it and the pixels come out as
// if it had been drawn straight onto its backdrop. The owner is made opaque; the backdrop painter
// draws, in the owner's coordinates, everything below it. Installed with install(); a change of the
// backdrop must call invalidateAll().
class BackdropCachedImage final : public juce::CachedComponentImage
{
public:
    using Backdrop = std::function<void (juce::Graphics&)>;

    BackdropCachedImage (juce::Component& owner, Backdrop backdrop);

    // Gives the component a cache of this kind (replacing any other).
    static BackdropCachedImage& install (juce::Component& owner, Backdrop backdrop);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    juce::Component& owner;
    Backdrop backdrop;
    juce::Image image;
    juce::RectangleList<int> validArea;
    juce::Point<int> ownerPosition;
    float scale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (BackdropCachedImage)
};
} // namespace quenfold::vantel::primitives
