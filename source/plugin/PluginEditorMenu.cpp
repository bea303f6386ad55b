// The header menu: reset, links and the version line.
#include "plugin/PluginEditor.h"

namespace quenfold::trell::plugin
{
void PluginEditor::bindMenuSection() {}
} // namespace quenfold::trell::plugin
