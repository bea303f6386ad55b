/*
 * Declares a component that draws an optional inset frame and an accent-coloured title, and
 * exposes title and content rectangles for a containing panel to place controls in. Each
 * appearance setting has a setter and a getter. The defaults below equal the values
 * EffectGlobalPanel sets explicitly.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::controls
{
// An inset frame with an accent title and a faint line under it; panels place their controls in
// its content area.
class EffectInsetModulePanel : public juce::Component
{
public:
    // With the default empty title only the frame is painted.
    EffectInsetModulePanel();
    EffectInsetModulePanel (const juce::String& title, juce::Colour accent);
    ~EffectInsetModulePanel() override;

    void setTitle (const juce::String& newTitle);
    void setAccentColour (juce::Colour colour);
    void setTitleSeparatorVisible (bool shouldBeVisible);
    void setFrameVisible (bool shouldBeVisible);
    void setHorizontalPadding (int value);
    void setTopPadding (int value);
    void setTitleHeight (int value);
    void setTitleFontHeight (float value);
    void setContentPadding (int value);

    const juce::String& getTitle() const noexcept { return title; }
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    bool isTitleSeparatorVisible() const noexcept { return titleSeparatorVisible; }
    bool isFrameVisible() const noexcept { return frameVisible; }
    int getHorizontalPadding() const noexcept { return horizontalPadding; }
    int getTopPadding() const noexcept { return topPadding; }
    int getTitleHeight() const noexcept { return titleHeight; }
    float getTitleFontHeight() const noexcept { return titleFontHeight; }
    int getContentPadding() const noexcept { return contentPadding; }

    // Both rectangles are in the panel's own coordinates; a parent must add the panel's position,
    // as EffectGlobalPanel does.
    juce::Rectangle<int> getTitleArea() const;
    juce::Rectangle<int> getContentArea() const;

    void paint (juce::Graphics& g) override;

private:
    juce::String title;
    // Used until setAccentColour or the titled constructor replaces it.
    juce::Colour accentColour { 0xfff67f2d };
    bool frameVisible = true;
    bool titleSeparatorVisible = true;
    int horizontalPadding = 23;
    int topPadding = 5;
    int titleHeight = 30;
    // Unscaled; paint multiplies it by textScale().
    float titleFontHeight = 12.0f;
    // Applies on all four sides of getContentArea, independently of horizontalPadding and
    // topPadding.
    int contentPadding = 18;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectInsetModulePanel)
};
} // namespace quenfold::vantel::controls
