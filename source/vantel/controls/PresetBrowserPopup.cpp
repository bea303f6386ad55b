#include "vantel/controls/PresetBrowserPopup.h"

#include "vantel/Theme.h"

#include <algorithm>

namespace quenfold::vantel::controls
{
namespace
{
const juce::Rectangle<int> kTableArea { 238, 102, 570, 518 };
const juce::Rectangle<int> kSearchBox { 26, 23, 234, 28 };
constexpr int kTableHeight = 514;
} // namespace

PresetSelector::BrowserPopup::BrowserPopup (PresetSelector& ownerToUse)
    : owner (ownerToUse)
{
    const auto& c = colours();
    setWantsKeyboardFocus (true);

    searchBox.setMultiLine (false, true);
    searchBox.setReturnKeyStartsNewLine (false);
    searchBox.setScrollbarsShown (false);
    searchBox.setPopupMenuEnabled (false);
    searchBox.setSelectAllWhenFocused (true);
    searchBox.setTextToShowWhenEmpty ("Search presets", c.textSecondary.withAlpha (0.72f));
    searchBox.setJustification (juce::Justification::centredLeft);
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::textColourId, c.textPrimary);
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::highlightColourId, c.highlight.withAlpha (0.35f));
    searchBox.setColour (juce::TextEditor::highlightedTextColourId, c.textPrimary);
    searchBox.setText (owner.getSearchText(), juce::dontSendNotification);
    searchBox.onTextChange = [this] { owner.setSearchText (searchBox.getText()); };
    addAndMakeVisible (searchBox);

    setSize (browserWidth, browserHeight);
}

PresetSelector::BrowserPopup::~BrowserPopup() = default;

int PresetSelector::BrowserPopup::rowsPerPage() const
{
    return juce::jmax (1, kTableHeight / juce::jmax (1, presetSelectorMetrics().browserRowHeight));
}

int PresetSelector::BrowserPopup::maxScrollOffset() const
{
    return juce::jmax (0, (int) owner.visibleRowIds().size() - rowsPerPage());
}

void PresetSelector::BrowserPopup::setScrollOffset (int newOffset)
{
    newOffset = juce::jlimit (0, maxScrollOffset(), newOffset);
    if (newOffset == scrollOffset)
        return;
    scrollOffset = newOffset;
    repaintTable();
}

void PresetSelector::BrowserPopup::scrollSelectedIntoView()
{
    const auto ids = owner.visibleRowIds();
    const auto found = std::find (ids.begin(), ids.end(), owner.getSelectedId());
    if (found == ids.end())
    {
        scrollOffset = juce::jlimit (0, maxScrollOffset(), scrollOffset);
        return;
    }

    const auto k = (int) std::distance (ids.begin(), found);
    if (k < scrollOffset)
        setScrollOffset (k);
    else if (k >= scrollOffset + rowsPerPage())
        setScrollOffset (k - rowsPerPage() + 1);
    else
        setScrollOffset (scrollOffset);
}

void PresetSelector::BrowserPopup::resetScroll()
{
    if (scrollOffset == 0)
        return;
    scrollOffset = 0;
    repaintTable();
}

void PresetSelector::BrowserPopup::repaintTable()
{
    repaint (kTableArea);
    repaint (presetSelectorMetrics().statusBar);
}

void PresetSelector::BrowserPopup::paint (juce::Graphics& g)
{
    const auto& c = colours();
    const auto corner = (float) popupMenuMetrics().browserCorner;
    const auto body = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (c.popupBackground);
    g.fillRoundedRectangle (body, corner);
    g.setColour (c.border);
    g.drawRoundedRectangle (body, corner, 1.0f);
}

void PresetSelector::BrowserPopup::resized()
{
    searchBox.setBounds (kSearchBox);
}
} // namespace quenfold::vantel::controls
