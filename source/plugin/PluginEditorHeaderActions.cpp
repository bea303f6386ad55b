// The header's power button, A/B slots, copy/paste, undo/redo and the Init action.
#include "plugin/PluginEditor.h"

namespace quenfold::trell::plugin
{
void PluginEditor::bindHeaderSection()
{
    bindMenuSection();
}
} // namespace quenfold::trell::plugin
