#pragma once

#include "vantel/controls/MenuItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace quenfold::vantel::controls
{
// The header's menu button and the panel of MenuItem rows it opens. The panel is drawn by the
// toolkit and lives in the top-most ancestor, so it escapes any transform applied to the frame.
class MenuControl : public juce::Component
{
public:
    class Popup;

    MenuControl();
    ~MenuControl() override;

    // Called with a copy of the triggered item; true keeps the panel open.
    std::function<bool (const MenuItem&)> onItemSelected;
    std::function<void()> onMenuOpened;
    std::function<void()> onMenuClosed;

    void setItems (std::vector<MenuItem> newItems);
    const std::vector<MenuItem>& getItems() const noexcept { return items; }

    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    void openMenu();
    void closeMenu();
    void setMenuOpen (bool shouldBeOpen);
    void toggleMenu();
    bool isMenuOpen() const noexcept { return open; }
    Popup* getPopup() const noexcept { return popup.get(); }

    bool triggerItem (int index);
    bool triggerItemById (const juce::String& id);

    // The panel rectangle in the host's (top-most ancestor's) coordinates.
    juce::Rectangle<int> panelBounds() const;

    // Layout shared by the panel, its painter and its hit test.
    static float panelScale (float scale) noexcept { return juce::jmax (scale, 0.25f); }
    static int rowHeight (const MenuItem& item, float scale);
    static juce::Rectangle<int> layoutPanel (juce::Rectangle<int> host, juce::Rectangle<int> button,
                                             const std::vector<MenuItem>& items, float scale);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::Component& hostComponent();
    juce::Rectangle<int> hostBounds() const;
    juce::Rectangle<int> buttonAreaInHost() const;

    std::vector<MenuItem> items;
    std::unique_ptr<Popup> popup;
    float scale = 1.0f;
    bool open = false;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuControl)
};

// Covers its host completely; the visible panel is a rectangle inside it and a click outside that
// rectangle closes the menu. Its handlers only post messages: the owner may destroy it at once.
class MenuControl::Popup : public juce::Component
{
public:
    explicit Popup (MenuControl& owner);
    ~Popup() override;

    // Index of the row under the point (host coordinates), -1 for none.
    int rowAt (juce::Point<int> point) const;
    int getHoveredRow() const noexcept { return hoveredRow; }

    void closeOwnerMenuAsync();
    void triggerOwnerItemAsync (int index);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void paintRow (juce::Graphics& g, juce::Rectangle<int> row, const MenuItem& item, bool isHovered) const;

    MenuControl& owner;
    int hoveredRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Popup)
};
} // namespace quenfold::vantel::controls
