#pragma once

#include "plugin/ProductInfo.h"
#include "vantel/controls/MenuItem.h"

#include <functional>
#include <vector>

namespace quenfold::trell::plugin
{
// The header menu: product name, "Reset to Init", the manual, quick start, web site and licence
// links, and the version line.
std::vector<vantel::controls::MenuItem> makeEditorMenuItems (const ProductInfo& info);

// What choosing a menu item does, given the editor's two effects. Answers false: the panel
// closes after every choice.
bool handleEditorMenuItem (const vantel::controls::MenuItem& item, const std::function<void()>& resetToInit,
                           const std::function<void (const juce::String& url)>& openLink);
} // namespace quenfold::trell::plugin
