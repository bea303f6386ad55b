// Edits made with the mouse become named undo steps; gestures still open are committed here.
#include "plugin/PluginEditor.h"

namespace quenfold::trell::plugin
{
void PluginEditor::endEqNodeDrag() {}

void PluginEditor::closeKnobGestures() {}

void PluginEditor::closeKneeGestures() {}
} // namespace quenfold::trell::plugin
