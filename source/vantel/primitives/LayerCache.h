#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace quenfold::vantel::primitives
{
// Everything a layer is drawn from, written one value after another: a layer whose key changed is
// painted again, so no setter can forget to invalidate it. Numbers compare by their bits.
class LayerKey
{
public:
    template <typename Value>
    LayerKey& add (const Value& value)
    {
        static_assert (std::is_trivially_copyable_v<Value>);
        const auto start = bytes.size();
        bytes.resize (start + sizeof (Value));
        std::memcpy (bytes.data() + start, &value, sizeof (Value));
        return *this;
    }

    LayerKey& add (juce::Colour colour) { return add (colour.getARGB()); }
    LayerKey& add (juce::Rectangle<int> r)
    {
        return add (r.getX()).add (r.getY()).add (r.getWidth()).add (r.getHeight());
    }
    LayerKey& add (const juce::String& text)
    {
        add (text.getNumBytesAsUTF8());
        const auto start = bytes.size();
        bytes.resize (start + text.getNumBytesAsUTF8());
        std::memcpy (bytes.data() + start, text.toRawUTF8(), text.getNumBytesAsUTF8());
        return *this;
    }

    bool operator== (const LayerKey& other) const noexcept { return bytes == other.bytes; }
    bool operator!= (const LayerKey& other) const noexcept { return bytes != other.bytes; }

private:
    std::vector<char> bytes;
};

// A layer that changes only with the layout, painted once into an image at the device's pixel scale
// and copied from then on. The owner calls invalidate() whenever what the layer shows may change.
class LayerCache
{
public:
    void invalidate() noexcept { image = {}; }

    // Draws the layer covering area (in g's coordinates), painting it first when the cache is empty or
    // was made for another size or scale. paint draws in the same coordinates as g. An opaque layer
    // must cover the whole area. A transparent layer is copied only where it holds something.
    void draw (juce::Graphics& g, juce::Rectangle<int> area, bool opaque,
               const std::function<void (juce::Graphics&)>& paint);

    // As above, painting the layer again also when key differs from the key it was painted with.
    void draw (juce::Graphics& g, juce::Rectangle<int> area, bool opaque, LayerKey key,
               const std::function<void (juce::Graphics&)>& paint);

    // An opaque panel with rounded corners covering bounds: only the corners let the backdrop through,
    // so the rows between them are copied (where copies come out exact) and the corner rows are
    // painted over the backdrop every time.
    void drawRoundedPanel (juce::Graphics& g, juce::Rectangle<int> bounds, float cornerRadius, LayerKey key,
                           const std::function<void (juce::Graphics&)>& paint);

    bool isValid() const noexcept { return image.isValid(); }

    // True when a copy of a layer comes out exactly as drawing it would: g maps one unit onto one
    // device pixel. Elsewhere the copy is resampled, so layers that must not blur are drawn directly.
    static bool copiesExactly (juce::Graphics& g);

private:
    void findOccupiedRuns();

    juce::Image image;
    LayerKey imageKey;
    juce::Rectangle<int> imageArea;
    float imageScale = 0.0f;
    // Transparent layers: rectangles (image pixels) covering every pixel that is not fully transparent.
    juce::RectangleList<int> occupied;
};
} // namespace quenfold::vantel::primitives
