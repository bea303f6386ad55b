/*
 * Checks how factory program names and user preset files become one numbered list of rows, and how
 * previous and next step through that numbering. buildPresetRows takes factory names first and
 * user file paths after them, plus one index that marks the current row. The stepping functions
 * take a current index and a count.
 */
#include <gtest/gtest.h>

#include "plugin/PresetList.h"
#include "plugin/UserPresetStore.h"
#include "unit/presets/PresetTestFolder.h"

using namespace quenfold::trell::plugin;
using quenfold::vantel::controls::PresetRow;

TEST (PresetRows, FactoryProgramsThenUserFilesInOneNumbering)
{
    PresetTestFolder folder;
    const UserPresetStore store (folder.get(), "VelmoraChannelStrip");
    // This file's name attribute differs from its file name, so the row name can only come from
    // the file.
    ASSERT_TRUE (store.write (folder.file ("b"), "b", memoryOf ("state")));
    ASSERT_TRUE (store.write (folder.file ("A-Warm-Chain"), "whatever", memoryOf ("state")));
    const auto files = store.listFiles();

    const juce::StringArray programs { "Blank Console", "Acoustic - Oak Room", "Acoustic - Window Light" };
    // Index 4 is the second user file. Factory rows take ids 0 to 2, and user files follow in
    // listing order, where "A-Warm-Chain" sorts before "b" when case is ignored.
    const auto rows = buildPresetRows (programs, files, "VelmoraChannelStrip", 4);

    ASSERT_EQ (rows.size(), 5u);
    for (int i = 0; i < 3; ++i)
    {
        const auto& row = rows[(size_t) i];
        EXPECT_EQ (row.id, i);
        EXPECT_EQ (row.name, programs[i]);
        EXPECT_EQ (row.source, PresetRow::factorySource);
        EXPECT_FALSE (row.current);
        EXPECT_EQ (row.category, "Factory");
        EXPECT_EQ (row.author, "Quenfold");
        EXPECT_EQ (row.mode, "Factory");
        EXPECT_EQ (row.description, "VelmoraChannelStrip");
        EXPECT_TRUE (row.modified.isEmpty());
    }

    EXPECT_EQ (rows[3].id, 3);
    EXPECT_EQ (rows[3].name, "A Warm Chain") << "user rows are named after their file";
    EXPECT_EQ (rows[3].source, PresetRow::userSource);
    EXPECT_FALSE (rows[3].current);
    EXPECT_EQ (rows[4].id, 4);
    EXPECT_EQ (rows[4].name, "b");
    EXPECT_TRUE (rows[4].current);
    EXPECT_EQ (rows[4].category, "User");
    EXPECT_EQ (rows[4].author, "User");
    EXPECT_EQ (rows[4].mode, "VelmoraChannelStrip");
    EXPECT_EQ (rows[4].description, folder.file ("b.qfpreset").getFullPathName());
    EXPECT_EQ (rows[4].modified, folder.file ("b.qfpreset").getLastModificationTime().formatted ("%Y-%m-%d %H:%M"));
    // "%Y-%m-%d %H:%M" gives 4+1+2+1+2+1+2+1+2 = 16 characters.
    EXPECT_EQ (rows[4].modified.length(), 16);
    EXPECT_FALSE (rows[4].favorite || rows[4].recent);
    EXPECT_TRUE (rows[4].tags.isEmpty() && rows[4].created.isEmpty());
}

TEST (PresetRows, NoRowIsCurrentWithoutAPreset)
{
    // An index of -1 matches no id, so no row is marked.
    const auto rows = buildPresetRows ({ "One", "Two" }, {}, "VelmoraChannelStrip", -1);
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_FALSE (rows[0].current || rows[1].current);
}

TEST (PresetStepping, PreviousAndNextFollowTheBarsIndex)
{
    struct Case
    {
        int current;
        int previous;
        int next;
    };

    // 61 factory programs, user presets from index 61 on.
    const Case cases[] = {
        { -1, 60, 0 }, { 0, 60, 1 },  { 1, 0, 2 },   { 59, 58, 60 },  { 60, 59, 0 },
        { 61, 60, 1 }, { 62, 61, 2 }, { 63, 62, 3 }, { 121, 120, 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (previousPresetIndex (c.current, 61), c.previous) << c.current;
        EXPECT_EQ (nextPresetIndex (c.current, 61), c.next) << c.current;
    }

    // With a count of zero there is nothing to step to, and both return -1.
    EXPECT_EQ (previousPresetIndex (5, 0), -1);
    EXPECT_EQ (nextPresetIndex (5, 0), -1);
}
