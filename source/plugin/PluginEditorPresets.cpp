// The preset bar: factory programs and the user preset store.
#include "plugin/PluginEditor.h"

namespace quenfold::trell::plugin
{
void PluginEditor::bindPresetSection() {}
} // namespace quenfold::trell::plugin
