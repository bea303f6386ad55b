#pragma once

#include "vantel/controls/PresetSelector.h"

namespace quenfold::vantel::controls
{
// The preset browser that opens under the preset bar. It keeps only its scroll offset; rows,
// filters, sort direction and selection live in its owner, which creates, places, shows and
// destroys it.
class PresetSelector::BrowserPopup : public juce::Component
{
public:
    explicit BrowserPopup (PresetSelector& owner);
    ~BrowserPopup() override;

    static constexpr int browserWidth = 1052;
    static constexpr int browserHeight = 660;

    // Called by the owner after its model changed.
    void scrollSelectedIntoView();
    void resetScroll();
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }

    int rowsPerPage() const;
    int maxScrollOffset() const;
    void setScrollOffset (int newOffset);
    int getScrollOffset() const noexcept { return scrollOffset; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void repaintTable();

    juce::TextEditor searchBox;
    int scrollOffset = 0;
    PresetSelector& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserPopup)
};
} // namespace quenfold::vantel::controls
