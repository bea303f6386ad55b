#pragma once

#include "vantel/chrome/PopupMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace quenfold::vantel::controls
{
// A small box showing "TITLE:" and the selected value; a click opens a framework popup menu of the
// items and the pick is reported through onChoice.
class CompactChoiceControl : public juce::Component, public juce::SettableTooltipClient
{
public:
    struct Item
    {
        int id = 0;
        juce::String label;
        bool enabled = true;
    };

    explicit CompactChoiceControl (juce::String title = {});
    ~CompactChoiceControl() override;

    std::function<void (int)> onChoice;

    void setTitle (const juce::String& newTitle);
    const juce::String& getTitle() const noexcept { return title; }

    void setItems (std::vector<Item> newItems);
    const std::vector<Item>& getItems() const noexcept { return items; }

    void setSelectedId (int id, bool notify);
    int getSelectedId() const noexcept { return selectedId; }
    // The shown value: the selected item's label, empty when no item has the selected id.
    juce::String getSelectedLabel() const;

    // Applies a pick as the menu makes it; false when refused.
    bool selectFromMenu (int id);
    // What the asynchronous menu delivers: result is the item's position + 1, 0 for dismissed.
    static void handleMenuResult (juce::Component::SafePointer<CompactChoiceControl> control, int result);

    void showMenu();

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    const Item* findItem (int id) const;

    juce::String title;
    std::vector<Item> items;
    int selectedId = 0;
    chrome::PopupMenuLookAndFeel menuLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactChoiceControl)
};
} // namespace quenfold::vantel::controls
