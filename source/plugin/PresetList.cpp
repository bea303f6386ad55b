/*
 * Builds the rows the preset selector lists and computes the steps of the "<" and ">" buttons.
 * Factory rows come first with ids equal to their program index, then one row per user file with
 * ids counting on from the factory count, so ids never repeat and the current index marks at most
 * one row. Factory rows carry the identity in description, user rows carry it in mode and their
 * full path in description.
 */
#include "plugin/PresetList.h"

#include "plugin/PresetFiles.h"

namespace quenfold::trell::plugin
{
using vantel::controls::PresetRow;

std::vector<PresetRow> buildPresetRows (const juce::StringArray& factoryProgramNames,
                                        const std::vector<juce::String>& userPresetFiles, const juce::String& identity,
                                        int currentIndex)
{
    std::vector<PresetRow> rows;
    // The size() of a juce::StringArray is an int, so it is cast before it is added to the
    // vector's size_t count.
    rows.reserve (static_cast<std::size_t> (factoryProgramNames.size()) + userPresetFiles.size());

    for (int i = 0; i < factoryProgramNames.size(); ++i)
    {
        PresetRow row;
        row.id = i;
        row.name = factoryProgramNames[i];
        row.source = PresetRow::factorySource;
        row.current = (i == currentIndex);
        row.category = "Factory";
        row.author = "Quenfold";
        row.mode = "Factory";
        row.description = identity;
        rows.push_back (std::move (row));
    }

    // With 3 factory programs, user file k = 0 gets id 3 and k = 2 gets id 5.
    const auto firstUserId = factoryProgramNames.size();

    for (std::size_t k = 0; k < userPresetFiles.size(); ++k)
    {
        const juce::File file (userPresetFiles[k]);
        PresetRow row;
        row.id = firstUserId + static_cast<int> (k);
        // The shown name comes from the file name alone, with "-" read as a space; the file's
        // contents are not opened here.
        row.name = presetNameFromFileName (file);
        row.source = PresetRow::userSource;
        row.current = (row.id == currentIndex);
        row.category = "User";
        row.author = "User";
        row.mode = identity;
        row.description = file.getFullPathName();
        row.modified = file.getLastModificationTime().formatted ("%Y-%m-%d %H:%M");
        rows.push_back (std::move (row));
    }

    return rows;
}

int previousPresetIndex (int currentIndex, int numFactoryPrograms)
{
    if (numFactoryPrograms <= 0)
        return -1;

    // With 5 programs: from 3 it gives 2, and from 0 or from -1 (no preset) it wraps to 4.
    return currentIndex < 1 ? numFactoryPrograms - 1 : currentIndex - 1;
}

int nextPresetIndex (int currentIndex, int numFactoryPrograms)
{
    if (numFactoryPrograms <= 0)
        return -1;

    // With 5 programs: -1 gives 0 and 4 wraps to 0; a user index such as 6 gives 7 % 5 = 2.
    return currentIndex < 0 ? 0 : (currentIndex + 1) % numFactoryPrograms;
}
} // namespace quenfold::trell::plugin
