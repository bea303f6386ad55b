#pragma once

#include "vantel/chrome/PopupMenuLookAndFeel.h"
#include "vantel/controls/PresetRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace quenfold::vantel::controls
{
// The preset bar of the header ("INIT", "<", the preset name, ">") and the model behind the preset
// browser: the rows the editor hands in, the collection, category, author and search filters, the
// sort direction and the selection. It never touches preset files; every action leaves through
// the callbacks below.
class PresetSelector : public juce::Component
{
public:
    class BrowserPopup;

    // The look of every menu the browser opens: the toolkit's shared popup look.
    class PopupLookAndFeel : public chrome::PopupMenuLookAndFeel
    {
    };

    enum Collection
    {
        allPresets = 0,
        factoryPresets = 1,
        userPresets = 2,
        recentPresets = 3,
        favoritePresets = 4
    };

    PresetSelector();
    ~PresetSelector() override;

    // An empty callback is skipped. Only onLoadPreset carries an argument; the other actions act
    // on selectedRow().
    std::function<void()> onInitClicked;
    std::function<void()> onPreviousClicked;
    std::function<void()> onNextClicked;
    std::function<void()> onBrowserOpened;
    std::function<void()> onBrowserShown;
    std::function<void()> onBrowserClosed;
    std::function<void (int id)> onLoadPreset;
    std::function<void()> onSavePreset;
    std::function<void()> onSavePresetAs;
    std::function<void()> onRenamePreset;
    std::function<void()> onDuplicatePreset;
    std::function<void()> onDeletePreset;
    std::function<void()> onImportPreset;
    std::function<void()> onExportPreset;

    //==============================================================================
    // The bar.
    void setCurrentPreset (int index, int count, const juce::String& name);
    juce::String displayText() const;
    static juce::String displayTextFor (int index, int count, const juce::String& name);

    int getCurrentIndex() const noexcept { return currentIndex; }
    int getPresetCount() const noexcept { return presetCount; }
    const juce::String& getCurrentName() const noexcept { return currentName; }

    struct BarAreas
    {
        juce::Rectangle<int> init, previous, name, next;
    };
    static BarAreas barAreas (int width, int height);

    //==============================================================================
    // The model.
    void setRows (std::vector<PresetRow> newRows);
    const std::vector<PresetRow>& getRows() const noexcept { return rows; }
    const PresetRow* selectedRow() const;
    const PresetRow* findRow (int id) const;
    bool passesFilters (const PresetRow& row) const;
    std::vector<const PresetRow*> visibleRows() const;
    std::vector<int> visibleRowIds() const;
    // Rows of a collection (ids of 0 or more), ignoring category, author and search.
    static bool isInCollection (const PresetRow& row, int collection);
    // A category or author filter is off when blank or "All" in any case.
    static bool isFilterOn (const juce::String& filter);

    void setCollection (int newCollection);
    void setCategoryFilter (const juce::String& filter);
    void setAuthorFilter (const juce::String& filter);
    void setSearchText (const juce::String& text);
    void setSortDescending (bool descending);
    void selectPreset (int id);
    void loadPreset (int id);
    void setPreviewImage (const juce::Image& image);

    int getCollection() const noexcept { return collection; }
    const juce::String& getCategoryFilter() const noexcept { return categoryFilter; }
    const juce::String& getAuthorFilter() const noexcept { return authorFilter; }
    int getSortDirection() const noexcept { return sortDirection; }
    bool isSortDescending() const noexcept { return sortDirection == 1; }
    int getSelectedId() const noexcept { return selectedId; }
    const juce::String& getSearchText() const noexcept { return searchText; }
    const juce::Image& getPreviewImage() const noexcept { return previewImage; }
    PopupLookAndFeel& getPopupLookAndFeel() noexcept { return *popupLookAndFeel; }

    //==============================================================================
    // The browser. The deferred close is for the browser's own handlers: it hides the browser at
    // once and destroys it one message later.
    void openBrowser();
    void closeBrowser();
    void closeBrowserDeferred();
    void toggleBrowser();
    void setBrowserOpen (bool shouldBeOpen);
    bool isBrowserOpen() const noexcept { return browserOpen; }
    BrowserPopup* getBrowser() const noexcept { return browser.get(); }
    // Where the browser goes, in its host's (the top-most ancestor's) coordinates.
    juce::Rectangle<int> browserBoundsInHost() const;

    //==============================================================================
    // Invoke a callback when it is set.
    void triggerInit();
    void triggerPrevious();
    void triggerNext();
    void triggerSavePreset();
    void triggerSavePresetAs();
    void triggerRenamePreset();
    void triggerDuplicatePreset();
    void triggerDeletePreset();
    void triggerImportPreset();
    void triggerExportPreset();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void repairSelection (int fallbackId);
    void filtersChanged();
    void destroyBrowser();

    int currentIndex = -1;
    int presetCount = 0;
    juce::String currentName;
    std::vector<PresetRow> rows;
    int collection = allPresets;
    juce::String categoryFilter;
    juce::String authorFilter;
    int sortDirection = 0;
    int selectedId = -1;
    juce::String searchText;
    juce::Image previewImage;
    std::unique_ptr<PopupLookAndFeel> popupLookAndFeel;
    bool browserOpen = false;
    std::unique_ptr<BrowserPopup> browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSelector)
};
} // namespace quenfold::vantel::controls
