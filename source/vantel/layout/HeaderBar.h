#pragma once

#include "vantel/layout/Slots.h"

#include <memory>

namespace quenfold::vantel::layout
{
// The strip across the top of the editor frame: the logo and brand at the left, a centred title
// and subtitle, and children placed by design rectangles. Slots at or right of the anchoring x
// follow the right edge when the header is wider than the design width.
class HeaderBar : public juce::Component
{
public:
    // With the embedded logo.
    HeaderBar();
    // With a logo parsed from the given image data (SVG text or an image); none when it fails to parse.
    HeaderBar (const void* logoData, size_t logoDataSize);
    ~HeaderBar() override;

    void setBrandText (const juce::String& text);
    void setBrandCaption (const juce::String& text);
    void setTitle (const juce::String& text);
    void setSubtitle (const juce::String& text);
    void setPresetText (const juce::String& text);

    const juce::String& getBrandText() const noexcept { return brandText; }
    const juce::String& getBrandCaption() const noexcept { return brandCaption; }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    const juce::String& getPresetText() const noexcept { return presetText; }
    bool hasLogo() const noexcept { return logo != nullptr; }

    void setSlot (juce::Component* component, juce::Rectangle<int> spec);
    void removeSlot (juce::Component* component);
    void clearSlots();
    int getSlotCount() const noexcept { return slots.size(); }
    juce::Rectangle<int> getSlotSpec (const juce::Component* component) const { return slots.specOf (component); }

    // Bounds less the header's content insets (30 left and right, 12 top and bottom).
    juce::Rectangle<int> getContentArea() const;

    // Where the caption after the brand goes, or an empty rectangle when no "| " caption is drawn.
    juce::Rectangle<int> getCaptionArea() const;

    static juce::Rectangle<int> logoArea (int headerHeight) { return { 29, (headerHeight - 30) / 2, 30, 30 }; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Font brandFont() const;

    std::unique_ptr<juce::Drawable> logo;
    juce::String brandText { "QUENFOLD" };
    juce::String brandCaption;
    juce::String title { "Quenfold" };
    juce::String subtitle;
    juce::String presetText { "Default" };
    SlotList slots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace quenfold::vantel::layout
