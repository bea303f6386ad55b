// The 30 Hz readout poll and the chart feed.
#include "plugin/PluginEditor.h"

namespace quenfold::trell::plugin
{
void PluginEditor::pollProcessorReadouts() {}

void PluginEditor::refreshCharts()
{
    refreshEqDisplay();
}

void PluginEditor::refreshEqDisplay() {}
} // namespace quenfold::trell::plugin
