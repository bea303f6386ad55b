#pragma once

#include "vantel/controls/PresetRow.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace quenfold::trell::plugin
{
// The preset bar's numbering: factory program i is index i, user file k is index P + k (P the
// number of factory programs). Every list the selector gets follows it.
std::vector<vantel::controls::PresetRow> buildPresetRows (const juce::StringArray& factoryProgramNames,
                                                          const std::vector<juce::String>& userPresetFiles,
                                                          const juce::String& identity, int currentIndex);

// The index "<" loads from current index c: the one before it, the last factory program from the
// first one or from no preset; -1 when there are no factory programs.
int previousPresetIndex (int currentIndex, int numFactoryPrograms);

// The index ">" loads: always a factory program, wrapping from the last to the first; -1 when
// there are none.
int nextPresetIndex (int currentIndex, int numFactoryPrograms);
} // namespace quenfold::trell::plugin
