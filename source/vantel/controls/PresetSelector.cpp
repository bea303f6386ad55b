/*
 * Drives the preset bar and the preset browser's model. The bar paints an INIT cell, previous and
 * next arrows and the current preset's name, and routes clicks to callbacks or opens and closes
 * the browser. The selector owns the rows, the collection, category, author and search filters,
 * the sort direction and the selected id. Each setter updates that model and then, if a browser
 * exists, has it rescroll and repaint. The browser is created in the popup host when opened, and
 * destroyed either at once or on a later message-loop turn, with onBrowserClosed reported once per
 * open.
 */
#include "vantel/controls/PresetSelector.h"

#include "vantel/Theme.h"
#include "vantel/controls/PresetBrowserPopup.h"
#include "vantel/layout/PopupHost.h"
#include "vantel/primitives/Primitives.h"

#include <algorithm>

namespace quenfold::vantel::controls
{
namespace
{
// Bar layout in pixels: INIT is 56 wide and the rest starts at 64, leaving an 8 px gap, with a 34
// px arrow cell at each end of the rest. The browser keeps 12 px from the host's side edges and
// sits 8 px below the bar.
constexpr int kInitWidth = 56;
constexpr int kRemainderStart = 64;
constexpr int kArrowWidth = 34;
constexpr int kBrowserMargin = 12;
constexpr int kBrowserGap = 8;

// Skips empty std::function objects, so any callback left unset makes its action a no-op.
void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}

// For example "  " gives the fallback, while " Pad " gives "Pad".
juce::String trimmedOr (const juce::String& text, const char* fallback)
{
    const auto trimmed = text.trim();
    return trimmed.isEmpty() ? juce::String (fallback) : trimmed;
}

// Blank fields get placeholders so sorting, filtering and painting always see some text; blank
// tags are dropped and the rest trimmed.
void normalise (PresetRow& row)
{
    row.name = trimmedOr (row.name, "Untitled");
    row.category = trimmedOr (row.category, "Uncategorized");
    row.author = trimmedOr (row.author, "Unknown");
    row.mode = trimmedOr (row.mode, "Default");
    row.description = trimmedOr (row.description, "No description.");
    row.created = trimmedOr (row.created, "-");
    row.modified = trimmedOr (row.modified, "-");

    // Counting down means remove(i) only shifts entries already visited.
    for (int i = row.tags.size(); --i >= 0;)
    {
        const auto tag = row.tags[i].trim();
        if (tag.isEmpty())
            row.tags.remove (i);
        else
            row.tags.set (i, tag);
    }
}

// The half-pixel inset centres the 1 px border on pixel rows. The size is clamped at zero so tiny
// areas still give a valid rectangle.
void paintBox (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& c = colours();
    const auto corner = (float) popupMenuMetrics().popupCorner;
    const juce::Rectangle<float> box ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
                                      juce::jmax (0.0f, (float) area.getWidth() - 1.0f),
                                      juce::jmax (0.0f, (float) area.getHeight() - 1.0f));
    primitives::drawInsetPanel (g, box, c.insetBackground, corner);
    g.setColour (c.border);
    g.drawRoundedRectangle (box, corner, 1.0f);
}

juce::Font barFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}
} // namespace

PresetSelector::PresetSelector()
    : popupLookAndFeel (std::make_unique<PopupLookAndFeel>())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PresetSelector::~PresetSelector()
{
    // Closing here removes the popup from the host and reports onBrowserClosed while the selector
    // is still alive.
    closeBrowser();
}

//==============================================================================
void PresetSelector::setCurrentPreset (int index, int count, const juce::String& name)
{
    currentIndex = index;
    // A negative count is stored as 0, which displayTextFor treats as having no numbered preset.
    presetCount = juce::jmax (count, 0);
    currentName = name;
    repaint();
    if (browser != nullptr)
        browser->repaint();
}

juce::String PresetSelector::displayText() const
{
    return displayTextFor (currentIndex, presetCount, currentName);
}

// Index 2, count 12 and "Pad" give "03  Pad"; index 11 gives "12  Pad". Index -1 shows the bare
// name, or "--  No Preset" if it is empty. An index at or past the count shows "--  No Preset"
// even when a name is given.
juce::String PresetSelector::displayTextFor (int index, int count, const juce::String& name)
{
    if (index < 0)
        return name.isNotEmpty() ? name : juce::String ("--  No Preset");

    if (count > 0 && index < count)
    {
        const auto number = index + 1;
        return (number < 10 ? "0" : "") + juce::String (number) + "  " + name;
    }

    return "--  No Preset";
}

// Width 300 gives init 0–56, with the rest at 64 and 236 wide: previous 64–98, next 266–300, and
// the name 98–266. Below 64 px wide the rest has zero width, so previous, next and name are all
// empty.
PresetSelector::BarAreas PresetSelector::barAreas (int width, int height)
{
    width = juce::jmax (0, width);
    height = juce::jmax (0, height);

    BarAreas areas;
    areas.init = { 0, 0, juce::jmin (kInitWidth, width), height };

    const auto remainderX = juce::jmin (kRemainderStart, width);
    const juce::Rectangle<int> remainder (remainderX, 0, width - remainderX, height);
    const auto arrow = juce::jmin (kArrowWidth, remainder.getWidth());
    areas.previous = remainder.withWidth (arrow);
    areas.next = remainder.withLeft (remainder.getRight() - arrow);
    areas.name = { remainder.getX() + arrow, 0, juce::jmax (0, remainder.getWidth() - 2 * arrow), height };
    return areas;
}

//==============================================================================
void PresetSelector::setRows (std::vector<PresetRow> newRows)
{
    // Every non-negative row flagged current loses the flag. Only the first row carrying the
    // smallest such id gets it back, so at most one shown row is current.
    auto currentId = -1;
    for (auto& row : newRows)
    {
        normalise (row);
        if (row.id >= 0 && row.current)
        {
            row.current = false;
            currentId = currentId < 0 ? row.id : juce::jmin (currentId, row.id);
        }
    }

    if (currentId >= 0)
    {
        // The search cannot fail, because currentId was taken from a row in newRows.
        const auto first = std::find_if (newRows.begin(), newRows.end(),
                                         [currentId] (const PresetRow& r) { return r.id == currentId; });
        first->current = true;
    }

    rows = std::move (newRows);

    // Fallback order for the selection: the old id if a row still has it, then the current row,
    // then the first visible row, else -1.
    if (findRow (selectedId) == nullptr)
        selectedId = currentId;
    if (findRow (selectedId) == nullptr)
    {
        const auto ids = visibleRowIds();
        selectedId = ids.empty() ? -1 : ids.front();
    }

    if (browser != nullptr)
    {
        browser->scrollSelectedIntoView();
        browser->repaint();
    }
}

const PresetRow* PresetSelector::selectedRow() const
{
    return findRow (selectedId);
}

const PresetRow* PresetSelector::findRow (int id) const
{
    // Negative ids never match, so hidden rows cannot be found, selected or loaded.
    if (id < 0)
        return nullptr;

    const auto found = std::find_if (rows.begin(), rows.end(), [id] (const PresetRow& r) { return r.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

bool PresetSelector::isInCollection (const PresetRow& row, int collectionId)
{
    if (row.id < 0)
        return false;

    // A factory or user collection matches only rows whose source equals the collection id. Any
    // unrecognised collection id admits every non-negative row.
    switch (collectionId)
    {
        case factoryPresets:
        case userPresets:
            return row.source == collectionId;
        case recentPresets:
            return row.recent;
        case favoritePresets:
            return row.favorite;
        default:
            return true;
    }
}

bool PresetSelector::isFilterOn (const juce::String& filter)
{
    // An empty or whitespace-only filter, or "All" in any case, turns the filter off.
    const auto trimmed = filter.trim();
    return trimmed.isNotEmpty() && ! trimmed.equalsIgnoreCase ("All");
}

bool PresetSelector::passesFilters (const PresetRow& row) const
{
    if (! isInCollection (row, collection))
        return false;
    // Category and author must match the whole string, ignoring case. The search text only has to
    // appear somewhere in one of the fields or tags.
    if (isFilterOn (categoryFilter) && ! row.category.equalsIgnoreCase (categoryFilter))
        return false;
    if (isFilterOn (authorFilter) && ! row.author.equalsIgnoreCase (authorFilter))
        return false;

    const auto search = searchText.trim();
    if (search.isEmpty())
        return true;

    for (const auto* field : { &row.name, &row.category, &row.author, &row.mode, &row.description })
        if (field->containsIgnoreCase (search))
            return true;

    for (const auto& tag : row.tags)
        if (tag.containsIgnoreCase (search))
            return true;

    return false;
}

// The returned pointers point into rows, so they are invalidated when setRows replaces the vector.
std::vector<const PresetRow*> PresetSelector::visibleRows() const
{
    std::vector<const PresetRow*> visible;
    for (const auto& row : rows)
        if (passesFilters (row))
            visible.push_back (&row);

    // sortDirection 1 sorts descending; any other value sorts ascending.
    const auto descending = sortDirection == 1;
    std::stable_sort (visible.begin(), visible.end(),
                      [descending] (const PresetRow* a, const PresetRow* b)
                      {
                          const auto ka = a->name.trim().toLowerCase();
                          const auto kb = b->name.trim().toLowerCase();
                          // Rows with equal trimmed, lowercased names are ordered by ascending id
                          // in both directions, so equal names never swap when the direction
                          // changes.
                          if (ka == kb)
                              return a->id < b->id;
                          return descending ? kb < ka : ka < kb;
                      });
    return visible;
}

std::vector<int> PresetSelector::visibleRowIds() const
{
    std::vector<int> ids;
    for (const auto* row : visibleRows())
        ids.push_back (row->id);
    return ids;
}

void PresetSelector::filtersChanged()
{
    // The selection is kept only if it still passes the new filters; otherwise it moves to the
    // first visible row, or to -1 when nothing is visible.
    const auto* selected = selectedRow();
    if (selected == nullptr || ! passesFilters (*selected))
    {
        const auto ids = visibleRowIds();
        selectedId = ids.empty() ? -1 : ids.front();
    }

    if (browser != nullptr)
    {
        // Scroll goes back to the top instead of following the selection.
        browser->resetScroll();
        browser->repaint();
    }
}

void PresetSelector::setCollection (int newCollection)
{
    collection = newCollection;
    filtersChanged();
}

void PresetSelector::setCategoryFilter (const juce::String& filter)
{
    categoryFilter = filter.trim();
    filtersChanged();
}

void PresetSelector::setAuthorFilter (const juce::String& filter)
{
    authorFilter = filter.trim();
    filtersChanged();
}

void PresetSelector::setSearchText (const juce::String& text)
{
    // The text is stored untrimmed; passesFilters trims it when matching.
    searchText = text;
    filtersChanged();

    // The box is written only when it differs, and without a notification, so text coming from the
    // box itself is not pushed back into it.
    if (browser != nullptr && browser->getSearchBox().getText() != text)
        browser->getSearchBox().setText (text, juce::dontSendNotification);
}

void PresetSelector::setSortDescending (bool descending)
{
    sortDirection = descending ? 1 : 0;
    if (browser != nullptr)
    {
        browser->scrollSelectedIntoView();
        browser->repaint();
    }
}

void PresetSelector::selectPreset (int id)
{
    const auto* row = findRow (id);
    // Ids that are missing or filtered out are ignored and leave the selection unchanged.
    if (row == nullptr || ! passesFilters (*row))
        return;

    selectedId = id;
    if (browser != nullptr)
    {
        browser->scrollSelectedIntoView();
        browser->repaint();
    }
}

void PresetSelector::loadPreset (int id)
{
    if (findRow (id) == nullptr)
        return;

    // The handler may replace the rows or tear the editor down.
    const juce::Component::SafePointer<PresetSelector> self (this);
    if (onLoadPreset)
        onLoadPreset (id);
    if (self != nullptr)
        closeBrowserDeferred();
}

void PresetSelector::setPreviewImage (const juce::Image& image)
{
    previewImage = image;
    // Only the preview box, grown by 2 px, is repainted.
    if (browser != nullptr)
        browser->repaint (presetSelectorMetrics().previewBox.expanded (2));
}

//==============================================================================
juce::Rectangle<int> PresetSelector::browserBoundsInHost() const
{
    // Bounds are worked out in host coordinates. With a 1200 px host and an anchor centred at 600,
    // x = 600 − 526 = 74. Centred at 1000, x = 474 is above the limit 1200 − 1052 − 12 = 136, so x
    // becomes 136. In a 1000 px host the limit is −64, and the final clamp raises x to 12, so the
    // popup overhangs the right edge.
    const auto* parent = getParentComponent();
    const auto* host = &layout::popupHostFor (*this);

    juce::Rectangle<int> anchor;
    if (parent == nullptr || parent == host)
        anchor = getBounds();
    else
        anchor = host->getLocalArea (this, getLocalBounds());

    // With no parent, the design base width stands in for the host width.
    const auto hostWidth = parent == nullptr ? designBaseSize().width : host->getWidth();
    const auto width = BrowserPopup::browserWidth;

    auto x = juce::jmax (kBrowserMargin, anchor.getX() + anchor.getWidth() / 2 - width / 2);
    if (hostWidth > 0 && hostWidth - width - kBrowserMargin < x)
        x = hostWidth - width - kBrowserMargin;
    x = juce::jmax (kBrowserMargin, x);

    return { x, anchor.getBottom() + kBrowserGap, width, BrowserPopup::browserHeight };
}

void PresetSelector::openBrowser()
{
    // Opening twice does nothing; a browser kept by a pending deferred close is reused rather than
    // rebuilt.
    if (browserOpen)
        return;

    browserOpen = true;
    if (browser == nullptr)
        browser = std::make_unique<BrowserPopup> (*this);

    auto& host = layout::popupHostFor (*this);
    // The browser is moved into the current popup host only if it is not already there.
    if (browser->getParentComponent() != &host)
    {
        if (auto* oldParent = browser->getParentComponent())
            oldParent->removeChildComponent (browser.get());
        host.addAndMakeVisible (*browser, -1);
    }
    browser->setVisible (true);

    browser->setBounds (browserBoundsInHost());
    browser->setAlwaysOnTop (true);
    browser->scrollSelectedIntoView();
    browser->toFront (false);
    // Focus is only taken when the browser is actually on screen.
    if (browser->isShowing() || browser->isOnDesktop())
        browser->grabKeyboardFocus();

    // onBrowserShown runs only if onBrowserOpened left the selector alive.
    const juce::Component::SafePointer<PresetSelector> self (this);
    call (onBrowserOpened);
    if (self != nullptr)
        call (onBrowserShown);
}

void PresetSelector::destroyBrowser()
{
    if (browser == nullptr)
        return;
    if (auto* parent = browser->getParentComponent())
        parent->removeChildComponent (browser.get());
    browser.reset();
}

void PresetSelector::closeBrowser()
{
    // This also destroys a browser left hidden by a deferred close. onBrowserClosed fires only if
    // the browser was marked open, so a close already reported is not reported again.
    if (! browserOpen && browser == nullptr)
        return;

    const auto wasOpen = browserOpen;
    browserOpen = false;
    destroyBrowser();

    if (wasOpen)
        call (onBrowserClosed);
}

// The open flag clears at once, so toggleBrowser and openBrowser see the browser as closed before
// it is actually destroyed.
void PresetSelector::closeBrowserDeferred()
{
    if (! browserOpen && browser == nullptr)
        return;

    const auto wasOpen = browserOpen;
    browserOpen = false;
    if (browser != nullptr)
        browser->setVisible (false);

    juce::MessageManager::callAsync (
        [self = juce::Component::SafePointer<PresetSelector> (this), wasOpen]
        {
            // Reopened meanwhile: the browser is in use again. Already destroyed (closed at once,
            // or by an earlier posted close): this close has nothing left to do or report.
            if (self == nullptr || self->browserOpen || self->browser == nullptr)
                return;
            self->destroyBrowser();
            if (wasOpen)
                call (self->onBrowserClosed);
        });
}

void PresetSelector::toggleBrowser()
{
    if (browserOpen)
        closeBrowser();
    else
        openBrowser();
}

void PresetSelector::setBrowserOpen (bool shouldBeOpen)
{
    if (shouldBeOpen)
        openBrowser();
    else
        closeBrowser();
}

//==============================================================================
void PresetSelector::triggerInit()
{
    // Each trigger method fires the same callback as the matching action and does nothing when
    // that callback is unset.
    call (onInitClicked);
}
void PresetSelector::triggerPrevious()
{
    call (onPreviousClicked);
}
void PresetSelector::triggerNext()
{
    call (onNextClicked);
}
void PresetSelector::triggerSavePreset()
{
    call (onSavePreset);
}
void PresetSelector::triggerSavePresetAs()
{
    call (onSavePresetAs);
}
void PresetSelector::triggerRenamePreset()
{
    call (onRenamePreset);
}
void PresetSelector::triggerDuplicatePreset()
{
    call (onDuplicatePreset);
}
void PresetSelector::triggerDeletePreset()
{
    call (onDeletePreset);
}
void PresetSelector::triggerImportPreset()
{
    call (onImportPreset);
}
void PresetSelector::triggerExportPreset()
{
    call (onExportPreset);
}

//==============================================================================
void PresetSelector::mouseMove (const juce::MouseEvent& e)
{
    const auto areas = barAreas (getWidth(), getHeight());
    const auto p = e.getPosition();
    // The pointing cursor shows only over the four areas; the gap between INIT and the rest gets
    // the normal cursor.
    const auto overArea =
        areas.init.contains (p) || areas.previous.contains (p) || areas.name.contains (p) || areas.next.contains (p);
    setMouseCursor (overArea ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void PresetSelector::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void PresetSelector::mouseUp (const juce::MouseEvent& e)
{
    const auto areas = barAreas (getWidth(), getHeight());
    const auto p = e.getPosition();

    // Order matters when areas overlap. At width 80 the rest is 16 wide, so previous and next are
    // the same 16 px, and a click there goes to previous.
    if (areas.init.contains (p))
        call (onInitClicked);
    else if (areas.previous.contains (p))
        call (onPreviousClicked);
    else if (areas.next.contains (p))
        call (onNextClicked);
    else if (areas.name.contains (p))
        toggleBrowser();
}

void PresetSelector::paint (juce::Graphics& g)
{
    const auto& c = colours();
    const auto& fonts = fontMetrics();
    const auto areas = barAreas (getWidth(), getHeight());
    // The rest is recomputed with the same formula as barAreas so its box lines up with the arrow
    // and name cells.
    const auto remainderX = juce::jmin (kRemainderStart, getWidth());
    const juce::Rectangle<int> remainder (remainderX, 0, getWidth() - remainderX, getHeight());

    paintBox (g, areas.init);
    paintBox (g, remainder);

    const auto buttonFont = barFont (fonts.height (17), true);
    g.setFont (buttonFont);
    g.setColour (c.highlight);
    g.drawText ("INIT", areas.init, juce::Justification::centred, true);

    g.setColour (c.border);
    const auto arrow = juce::jmin (kArrowWidth, remainder.getWidth());
    // Dividers sit at the inner edges of both arrow cells, 2 px short of the top and bottom.
    for (const auto x : { remainder.getX() + arrow, remainder.getRight() - arrow })
        g.fillRect (x, 2, 1, getHeight() - 4);

    g.setFont (barFont (fonts.height (17), false));
    g.setColour (c.textSecondary);
    g.drawText ("<", areas.previous, juce::Justification::centred, true);
    g.drawText (">", areas.next, juce::Justification::centred, true);

    auto nameArea = areas.name;
    // The 6 px side padding is clamped to the width so a narrow name area never goes negative.
    nameArea = nameArea.withTrimmedLeft (juce::jmin (6, nameArea.getWidth()));
    nameArea = nameArea.withTrimmedRight (juce::jmin (6, nameArea.getWidth()));
    g.setFont (barFont (fonts.presetSelectorText(), false));
    g.setColour (c.textPrimary);
    g.drawText (displayText(), nameArea, juce::Justification::centred, true);
}
} // namespace quenfold::vantel::controls
