#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quenfold::vantel::chrome
{
// The look of the framework popup menus the toolkit opens. Each user owns its instance, which must
// outlive every menu shown with it.
class PopupMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PopupMenuLookAndFeel();

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSize() override;
};
} // namespace quenfold::vantel::chrome
