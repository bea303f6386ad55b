#pragma once

#include <juce_core/juce_core.h>

namespace quenfold::vantel::controls
{
// One row of the menu control's panel. What an item does is up to the owner's handler.
struct MenuItem
{
    enum Kind
    {
        action = 0,
        link = 1,
        toggle = 2,
        separator = 3,
        header = 4,
        infoRow = 5
    };

    juce::String id;
    int kind = action;
    juce::String label;
    juce::String description; // empty = single-line row
    juce::String url; // target of a link item
    juce::String group; // carried to the handler, not drawn
    bool enabled = true;
    bool checked = false;
    bool destructive = false; // label drawn in the warning red
};

// Enabled actions, links and toggles with an id (and, for links, a url) can be triggered.
bool isSelectable (const MenuItem& item);

MenuItem makeEulaMenuItem (juce::String url);
MenuItem makeHelpMenuItem (bool helpModeOn);

// Opens the link in the default browser from a background job; nothing for an empty text.
void launchUrlWithoutBlocking (juce::String url);
} // namespace quenfold::vantel::controls
