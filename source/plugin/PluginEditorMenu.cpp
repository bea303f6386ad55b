// The header menu: reset, links and the version line.
#include "plugin/PluginEditor.h"

#include "plugin/EditorMenu.h"

namespace quenfold::trell::plugin
{
// Fills the header menu from the product info and routes each selected item through
// handleEditorMenuItem, which is given a reset-to-init action and a link action.
void PluginEditor::bindMenuSection()
{
    master.menu.setItems (makeEditorMenuItems (productInfo()));
    master.menu.onItemSelected = [this] (const vantel::controls::MenuItem& item)
    {
        return handleEditorMenuItem (
            item, [this] { master.triggerResetToInit(); },
            [this] (const juce::String& url)
            {
                // An installed linkOpener receives the URL in place of the default browser.
                if (linkOpener)
                    linkOpener (url);
                else
                    juce::URL (url).launchInDefaultBrowser();
            });
    };
}
} // namespace quenfold::trell::plugin
