#pragma once

#include "vantel/controls/PresetSelector.h"

namespace quenfold::vantel::controls
{
// The preset browser that opens under the preset bar. It keeps only its scroll offset; rows,
// filters, sort direction and selection live in its owner, which creates, places, shows and
// destroys it. Every change the user makes goes through the owner, which refreshes the browser.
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

    // The visible id drawn at page row r, -1 outside the list.
    int idAtRow (int row) const;
    // The action name of the button under a point, empty elsewhere.
    juce::String actionAt (juce::Point<int> point) const;
    bool isActionEnabled (const juce::String& action) const;
    void moveSelection (int delta);

    void showFilterOptionsMenu();
    void showCategoryFilterMenu();
    void showAuthorFilterMenu();

    // The menus as shown, and what their results do; the shown menus call these back.
    juce::PopupMenu makeFilterOptionsMenu() const;
    juce::PopupMenu makeCategoryFilterMenu (const juce::StringArray& values) const;
    juce::PopupMenu makeAuthorFilterMenu (const juce::StringArray& values) const;
    void applyFilterOptionsResult (int result);
    void applyCategoryFilterResult (int result, const juce::StringArray& values);
    void applyAuthorFilterResult (int result, const juce::StringArray& values);
    juce::StringArray categoryMenuValues() const;
    juce::StringArray authorMenuValues() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    // The search box hands the browser's own keys (Escape, Return, the arrow and page keys) to the
    // browser, so they keep working while the user types.
    class SearchBox final : public juce::TextEditor
    {
    public:
        explicit SearchBox (BrowserPopup& browserToUse)
            : browser (browserToUse)
        {
        }
        bool keyPressed (const juce::KeyPress& key) override;

    private:
        BrowserPopup& browser;
    };

    void repaintTable();
    // The visible id under a point in the table, -1 where no drawn row is.
    int idAtPoint (juce::Point<int> point) const;
    bool isOverSomethingClickable (juce::Point<int> point) const;
    void showMenuAt (juce::PopupMenu menu, juce::Rectangle<int> button, std::function<void (BrowserPopup&, int)> done);

    void paintTopBar (juce::Graphics& g) const;
    void paintCollections (juce::Graphics& g) const;
    void paintTable (juce::Graphics& g, const std::vector<const PresetRow*>& visible) const;
    void paintDetails (juce::Graphics& g, const PresetRow* selected) const;
    void paintPreview (juce::Graphics& g, bool hasSelection) const;
    void paintStatus (juce::Graphics& g, int visibleCount, const PresetRow* selected) const;
    bool isCurrent (const PresetRow& row) const;

    SearchBox searchBox { *this };
    int scrollOffset = 0;
    PresetSelector& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserPopup)
};
} // namespace quenfold::vantel::controls
