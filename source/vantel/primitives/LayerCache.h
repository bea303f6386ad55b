#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quenfold::vantel::primitives
{
// A layer that changes only with the layout, painted once into an image at the device's pixel scale
// and copied from then on. The owner calls invalidate() whenever what the layer shows may change.
class LayerCache
{
public:
    void invalidate() noexcept { image = {}; }

    // Draws the layer covering area (in g's coordinates), painting it first when the cache is empty or
    // was made for another size or scale. paint draws in the same coordinates as g. An opaque layer
    // must cover the whole area.
    void draw (juce::Graphics& g, juce::Rectangle<int> area, bool opaque,
               const std::function<void (juce::Graphics&)>& paint);

    bool isValid() const noexcept { return image.isValid(); }

private:
    juce::Image image;
    juce::Rectangle<int> imageArea;
    float imageScale = 0.0f;
};
} // namespace quenfold::vantel::primitives
