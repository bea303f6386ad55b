/*
 * Builds the items of the editor's header menu and acts on the item a user picks. Only two choices
 * do anything: "reset" runs the reset callback, and any link item with a non-empty URL passes that
 * URL to the link callback.
 */
#include "plugin/EditorMenu.h"

namespace quenfold::trell::plugin
{
using vantel::controls::MenuItem;

namespace
{
const juce::String productName { "VelmoraChannelStrip" };

// Fills one MenuItem; description and url default to empty strings for headers, separators and
// plain actions.
MenuItem makeItem (juce::String id, int kind, juce::String label, juce::String description = {}, juce::String url = {})
{
    MenuItem item;
    item.id = std::move (id);
    item.kind = kind;
    item.label = std::move (label);
    item.description = std::move (description);
    item.url = std::move (url);
    return item;
}
} // namespace

std::vector<MenuItem> makeEditorMenuItems (const ProductInfo& info)
{
    return {
        makeItem ("product", MenuItem::header, productName),
        makeItem ("reset", MenuItem::action, "Reset to Init", "Restore all parameters to defaults."),
        makeItem ("sep", MenuItem::separator, {}),
        makeItem ("manual", MenuItem::link, "User Manual", "Open the manual.", info.userManualUrl),
        makeItem ("quickstart", MenuItem::link, "Quick Start", "Open the quick start guide.", info.quickStartUrl),
        makeItem ("website", MenuItem::link, "Quenfold Website", "Visit quenfold.com.", info.websiteUrl),
        vantel::controls::makeEulaMenuItem (eulaUrl),
        makeItem ("about", MenuItem::infoRow, productName + " v" + info.version, "Version " + info.version),
    };
}

bool handleEditorMenuItem (const MenuItem& item, const std::function<void()>& resetToInit,
                           const std::function<void (const juce::String& url)>& openLink)
{
    // Reset is matched by its id, not by its kind, so no other action item triggers it.
    if (item.id == "reset")
    {
        // An empty std::function is skipped, so callers may pass no callback at all.
        if (resetToInit)
            resetToInit();
    }
    else if (item.kind == MenuItem::link && item.url.isNotEmpty())
    {
        if (openLink)
            openLink (item.url);
    }

    // Every path ends here, so the panel closes whatever was chosen, even for items that did
    // nothing.
    return false;
}
} // namespace quenfold::trell::plugin
