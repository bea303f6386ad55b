/*
 * Decides which menu items can be triggered, builds the EULA and help items, and opens links in
 * the browser from a background thread.
 */
#include "vantel/controls/MenuItem.h"

namespace quenfold::vantel::controls
{
bool isSelectable (const MenuItem& item)
{
    // An id of only whitespace counts as missing.
    if (! item.enabled || item.id.trim().isEmpty())
        return false;

    switch (item.kind)
    {
        case MenuItem::action:
        case MenuItem::toggle:
            return true;
        case MenuItem::link:
            // A link is selectable only when it has a non-blank url.
            return item.url.trim().isNotEmpty();
        default:
            return false;
    }
}

MenuItem makeEulaMenuItem (juce::String url)
{
    MenuItem item;
    item.id = "eula";
    item.kind = MenuItem::link;
    item.label = "EULA";
    item.description = "View the End User License Agreement";
    item.url = std::move (url);
    item.group = "Legal";
    return item;
}

MenuItem makeHelpMenuItem (bool helpModeOn)
{
    MenuItem item;
    item.id = "help";
    item.kind = MenuItem::toggle;
    item.label = "Help (F1)";
    // The description and the tick both follow helpModeOn, so the item has to be rebuilt after
    // each toggle to stay in step.
    item.description = helpModeOn ? "Help mode is on. Click a control for help." : "Turn on contextual help mode.";
    item.group = "Help";
    item.checked = helpModeOn;
    return item;
}

void launchUrlWithoutBlocking (juce::String url)
{
    // Only an exactly empty text returns early; whitespace is not trimmed here.
    if (url.isEmpty())
        return;

    // The browser launch may block for a while; keep it off the message thread.
    juce::Thread::launch ([link = std::move (url)] { juce::URL (link).launchInDefaultBrowser(); });
}
} // namespace quenfold::vantel::controls
