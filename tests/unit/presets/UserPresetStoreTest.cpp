/*
 * Drives UserPresetStore against real folders. It covers where the presets folder lives, how files
 * are listed, how free and time-stamped names are chosen, and how saving, copying, recycling,
 * importing, renaming and exporting move bytes. Most tests use StoreFixture: its store writes into
 * a nested temporary folder, and its recycle callback moves files into a test-owned trash folder
 * or refuses on demand. Later tests build symbolic and hard links, device links, a pipe and badly
 * encoded names through POSIX calls, and the system-trash test swaps HOME.
 */
#include <gtest/gtest.h>

#include "plugin/UserPresetStore.h"
#include "unit/presets/PresetTestFolder.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <future>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace quenfold::trell::plugin;

namespace
{
const juce::String identity { "VelmoraChannelStrip" };
// A fixed local time keeps time-stamped names in the expectations constant; the month argument
// counts from zero.
const juce::Time nineThirty (2025, 0, 1, 9, 30, 0, 0, true);

// Each marker gives a different, valid state, so a read-back tells which write a file came from.
juce::MemoryBlock stateOf (const juce::String& marker)
{
    return memoryOf ("<TrellState schema_version=\"2\" marker=\"" + marker + "\"/>");
}

// Raw bytes let tests check byte-for-byte copies and untouched originals.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// A store whose recycle bin is a folder of the test (or refuses, when asked to).
struct StoreFixture : ::testing::Test
{
    PresetTestFolder root;
    // The folder is three levels deep and is not created here, so tests can see whether the store
    // makes it.
    juce::File presets = root.file ("Quenfold/VelmoraChannelStrip/Presets");
    juce::File trashFolder = root.file ("trash");
    bool trashWorks = true;
    // Records each file sent to the callback while trashWorks is on; refused calls record nothing.
    juce::StringArray trashed;

    // The callback stands in the place of the system recycle bin: it returns false without
    // touching the file when trashWorks is off. Otherwise it records the name and moves the file
    // into trashFolder, whose result it returns. The store is declared after the fields the lambda
    // uses, so they are initialised before any call.
    UserPresetStore store { presets, identity,
                            [this] (const juce::File& f)
                            {
                                if (! trashWorks)
                                    return false;
                                trashed.add (f.getFileName());
                                trashFolder.createDirectory();
                                return f.moveFileTo (trashFolder.getChildFile (f.getFileName()));
                            } };

    juce::File writePreset (const juce::String& fileName, const juce::String& name, const juce::String& marker)
    {
        // Writing needs an existing folder; creating it here spares each test that step.
        presets.createDirectory();
        const auto file = presets.getChildFile (fileName);
        EXPECT_TRUE (store.write (file, name, stateOf (marker)));
        return file;
    }

    juce::StringArray presetFileNames() const
    {
        juce::StringArray names;
        // listFiles gives full paths, but only the names matter in comparisons.
        for (const auto& path : store.listFiles())
            names.add (juce::File (path).getFileName());
        return names;
    }
};
} // namespace

TEST (UserPresetFolder, IdentityAndFolderFollowTheProductName)
{
    EXPECT_EQ (UserPresetStore::identityFor ("  VelmoraChannelStrip "), "VelmoraChannelStrip");
    // A blank name gives a fixed default, the same name as the folder above the identity's folder
    // below.
    EXPECT_EQ (UserPresetStore::identityFor ("   "), "Quenfold");

    const auto folder = UserPresetStore::defaultFolderFor ("VelmoraChannelStrip");
    EXPECT_EQ (folder.getFileName(), "Presets");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "VelmoraChannelStrip");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getFileName(), "Quenfold");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

TEST_F (StoreFixture, ListingIsEmptyWithoutAFolderAndSortedIgnoringCase)
{
    // Listing a missing folder yields nothing and must not create it.
    EXPECT_TRUE (store.listFiles().empty());
    EXPECT_FALSE (presets.exists()) << "listing creates nothing";

    ASSERT_TRUE (store.createFolder());
    writePreset ("b.qfpreset", "b", "1");
    writePreset ("A.qfpreset", "A", "2");
    writePreset ("c.qfpreset", "c", "3");
    // Only plain .qfpreset files directly inside the folder count. A text file, a folder named
    // like a preset and a preset inside that folder are all left out, and the order ignores case.
    presets.getChildFile ("notes.txt").replaceWithText ("not a preset");
    presets.getChildFile ("sub.qfpreset").createDirectory();
    presets.getChildFile ("sub.qfpreset/inner.qfpreset").replaceWithText ("nested");

    EXPECT_EQ (presetFileNames(), juce::StringArray ({ "A.qfpreset", "b.qfpreset", "c.qfpreset" }));
}

TEST_F (StoreFixture, UniqueNamesCountUpAndNeverReuseATakenFile)
{
    ASSERT_TRUE (store.createFolder());
    // A free plain name is used as is. With "Bass" and "Bass 2" taken the next is "Bass 3", since
    // numbering starts at 2. The stem is sanitised, so "../Bass" still lands in the folder.
    EXPECT_EQ (store.uniquePresetFile ("Bass", nineThirty).getFileName(), "Bass.qfpreset");

    writePreset ("Bass.qfpreset", "Bass", "1");
    writePreset ("Bass 2.qfpreset", "Bass", "2");
    EXPECT_EQ (store.uniquePresetFile ("Bass", nineThirty), presets.getChildFile ("Bass 3.qfpreset"));
    EXPECT_EQ (store.uniquePresetFile ("../Bass", nineThirty).getParentDirectory(), presets);

    for (int n = 3; n <= 999; ++n)
        presets.getChildFile ("Bass " + juce::String (n) + ".qfpreset").replaceWithText ("x");
    // Once every number up to 999 is taken, the store uses the stem, a hyphen and the time stamp.
    EXPECT_EQ (store.uniquePresetFile ("Bass", nineThirty).getFileName(), "Bass-20250101-093000.qfpreset");

    presets.getChildFile ("Bass-20250101-093000.qfpreset").replaceWithText ("taken");
    // When the stamped name is taken too, the store still returns a free name in the folder with
    // the stem, a hyphen and the extension.
    const auto fallback = store.uniquePresetFile ("Bass", nineThirty);
    EXPECT_FALSE (fallback.exists());
    EXPECT_EQ (fallback.getParentDirectory(), presets);
    EXPECT_TRUE (fallback.getFileName().startsWith ("Bass-"));
    EXPECT_TRUE (fallback.hasFileExtension (".qfpreset"));
}

TEST_F (StoreFixture, SavingNewPresetsWritesTimeStampedFilesNamedAfterThePreset)
{
    ASSERT_TRUE (store.createFolder());

    // New saves use the sanitised name, a hyphen and the stamp as the stem, while the preset keeps
    // the trimmed name. A second save in the same second gets " 2" after the stamp instead of
    // overwriting.
    const auto warm = store.saveNew ("  Warm Bus ", stateOf ("w"), nineThirty);
    EXPECT_EQ (warm, presets.getChildFile ("Warm Bus-20250101-093000.qfpreset"));
    EXPECT_EQ (readUserPresetFile (warm, identity, {})->name, "Warm Bus");
    EXPECT_EQ (readUserPresetFile (warm, identity, {})->state, stateOf ("w"));

    const auto again = store.saveNew ("Warm Bus", stateOf ("w2"), nineThirty);
    EXPECT_EQ (again.getFileName(), "Warm Bus-20250101-093000 2.qfpreset");
    EXPECT_EQ (readUserPresetFile (warm, identity, {})->state, stateOf ("w")) << "the first save is untouched";

    const auto init = store.saveNew ("-- Init --", stateOf ("i"), nineThirty);
    EXPECT_EQ (init.getFileName(), "User Preset-20250101-093000.qfpreset");
    EXPECT_EQ (readUserPresetFile (init, identity, {})->name, "User Preset");

    // A path-like name stays the preset's name; only the file name is sanitised, so the file stays
    // in the folder.
    const auto escaping = store.saveNew ("../../../etc/passwd", stateOf ("e"), nineThirty);
    EXPECT_EQ (escaping.getParentDirectory(), presets);
    EXPECT_EQ (readUserPresetFile (escaping, identity, {})->name, "../../../etc/passwd");

    // An empty state saves nothing and returns the empty File, leaving the four earlier saves as
    // the whole listing.
    EXPECT_EQ (store.saveNew ("Empty", {}, nineThirty), juce::File());
    EXPECT_EQ (store.listFiles().size(), 4u);
}

TEST_F (StoreFixture, CopiesCarryTheCopyName)
{
    ASSERT_TRUE (store.createFolder());
    // saveCopy appends " Copy" to the name before sanitising and stamping. A blank name takes the
    // fallback first, giving "User Preset Copy".
    const auto copy = store.saveCopy ("Kick - Deep Well", stateOf ("k"), nineThirty);
    EXPECT_EQ (copy.getFileName(), "Kick - Deep Well Copy-20250101-093000.qfpreset");
    EXPECT_EQ (readUserPresetFile (copy, identity, {})->name, "Kick - Deep Well Copy");

    EXPECT_EQ (readUserPresetFile (store.saveCopy ("", stateOf ("u"), nineThirty), identity, {})->name,
               "User Preset Copy");
    EXPECT_EQ (store.saveCopy ("Nothing", {}, nineThirty), juce::File());
}

TEST_F (StoreFixture, RecyclingNeverDeletesAndDeletingIsAStepOfItsOwn)
{
    const auto a = writePreset ("A.qfpreset", "A", "a");
    const auto b = writePreset ("B.qfpreset", "B", "b");

    // moveToTrash hands the file to the recycle callback and reports its answer.
    EXPECT_TRUE (store.moveToTrash (a));
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (trashed, juce::StringArray ("A.qfpreset"));
    EXPECT_TRUE (trashFolder.getChildFile ("A.qfpreset").existsAsFile());

    // A recycle bin that refuses leaves the file: deleting it for good is the user's call.
    trashWorks = false;
    EXPECT_FALSE (store.moveToTrash (b));
    EXPECT_TRUE (b.existsAsFile());
    EXPECT_TRUE (store.deletePermanently (b));
    EXPECT_FALSE (b.exists());

    // Even with a willing recycle bin, neither call acts on a missing path or on a folder named
    // like a preset, and the folder survives.
    for (const auto* name : { "missing.qfpreset", "dir.qfpreset" })
    {
        presets.getChildFile ("dir.qfpreset").createDirectory();
        trashWorks = true;
        EXPECT_FALSE (store.moveToTrash (presets.getChildFile (name))) << name;
        EXPECT_FALSE (store.deletePermanently (presets.getChildFile (name))) << name;
    }
    EXPECT_TRUE (presets.getChildFile ("dir.qfpreset").isDirectory());
}

// The system's recycle bin as the framework reaches it on Linux: ~/.Trash or
// ~/.local/share/Trash/files of the home folder in HOME, and nothing when neither exists.
TEST (UserPresetSystemTrash, RefusesAndKeepsTheFileWhereTheUserHasNoTrash)
{
    PresetTestFolder root;
    const auto home = root.file ("home");
    home.createDirectory();
    // HOME is saved and restored, because a store without a callback uses the system trash, which
    // the framework finds through HOME.
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const UserPresetStore store (root.file ("Presets"), identity);
    ASSERT_TRUE (store.createFolder());
    ASSERT_TRUE (store.write (root.file ("Presets/Mine"), "Mine", stateOf ("m")));
    const auto mine = root.file ("Presets/Mine.qfpreset");

    EXPECT_FALSE (store.moveToTrash (mine));
    EXPECT_TRUE (mine.existsAsFile()) << "no trash: the file stays";

    // Creating the standard trash files folder under the fake home is enough for the same call to
    // succeed.
    const auto trashFiles = home.getChildFile (".local/share/Trash/files");
    ASSERT_TRUE (trashFiles.createDirectory());
    EXPECT_TRUE (store.moveToTrash (mine));
    EXPECT_FALSE (mine.exists());
    EXPECT_TRUE (trashFiles.getChildFile ("Mine.qfpreset").existsAsFile());

    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
}

TEST_F (StoreFixture, ImportCopiesPresetsOfThisPluginUnderAFreeName)
{
    // An existing "Bass.qfpreset" pushes the import onto the next free name, "Bass 2.qfpreset".
    const auto existing = writePreset ("Bass.qfpreset", "Mine", "mine");
    const auto existingBytes = bytesOf (existing);

    const auto outside = root.file ("Downloads");
    outside.createDirectory();
    // A second store writes the source outside the presets folder with the same identity, so the
    // import gets a preset of this plug-in.
    const UserPresetStore elsewhere (outside, identity);
    ASSERT_TRUE (elsewhere.write (outside.getChildFile ("Bass"), "Theirs", stateOf ("theirs")));
    const auto source = outside.getChildFile ("Bass.qfpreset");

    // Import keeps the source's file name, numbers it like new names and copies the bytes
    // unchanged, leaving the source in place.
    const auto imported = store.importFile (source, nineThirty);
    EXPECT_EQ (imported, presets.getChildFile ("Bass 2.qfpreset"));
    EXPECT_EQ (bytesOf (imported), bytesOf (source)) << "copied byte for byte";
    EXPECT_EQ (bytesOf (existing), existingBytes) << "the user's own preset stays";
    EXPECT_TRUE (source.existsAsFile());

    const UserPresetStore otherPlugin (outside, "OtherPlugin");
    ASSERT_TRUE (otherPlugin.write (outside.getChildFile ("Foreign"), "F", stateOf ("f")));
    // The plug-in must match exactly, so another identity and one differing only in case both
    // return the empty File, as do a broken file and a missing one.
    EXPECT_EQ (store.importFile (outside.getChildFile ("Foreign.qfpreset"), nineThirty), juce::File());

    const UserPresetStore lowerCase (outside, "velmorachannelstrip");
    ASSERT_TRUE (lowerCase.write (outside.getChildFile ("Lower"), "L", stateOf ("l")));
    EXPECT_EQ (store.importFile (outside.getChildFile ("Lower.qfpreset"), nineThirty), juce::File());

    outside.getChildFile ("Broken.qfpreset").replaceWithText ("<QuenfoldPreset plugin=");
    EXPECT_EQ (store.importFile (outside.getChildFile ("Broken.qfpreset"), nineThirty), juce::File());
    EXPECT_EQ (store.importFile (outside.getChildFile ("missing.qfpreset"), nineThirty), juce::File());

    // The source's leading dots are sanitised, so "..evil" becomes "-evil" inside the folder.
    ASSERT_TRUE (elsewhere.write (outside.getChildFile ("..evil.qfpreset"), "E", stateOf ("e")));
    const auto evil = store.importFile (outside.getChildFile ("..evil.qfpreset"), nineThirty);
    EXPECT_EQ (evil.getParentDirectory(), presets);

    // With case ignored, '-' sorts before letters, and "Bass 2" precedes "Bass.qfpreset" because a
    // space sorts before a dot.
    EXPECT_EQ (presetFileNames(), juce::StringArray ({ "-evil.qfpreset", "Bass 2.qfpreset", "Bass.qfpreset" }));
}

TEST_F (StoreFixture, RenameRewritesThePresetInsideTheFolder)
{
    const auto original = writePreset ("Old-Name.qfpreset", "Old Name", "o");
    const auto other = writePreset ("Taken.qfpreset", "Taken", "t");
    const auto otherBytes = bytesOf (other);

    // The chosen folder does not matter; the name is sanitised.
    const auto renamed = store.rename (original, root.file ("Desktop/New: Name.qfpreset"), nineThirty);
    ASSERT_TRUE (renamed.has_value());
    EXPECT_EQ (renamed->file, presets.getChildFile ("New- Name.qfpreset"));
    EXPECT_EQ (renamed->name, "New  Name");
    EXPECT_FALSE (original.exists());
    EXPECT_EQ (readUserPresetFile (renamed->file, identity, {})->state, stateOf ("o"));
    EXPECT_EQ (readUserPresetFile (renamed->file, identity, {})->name, "New  Name");

    // Onto a taken name: the other preset stays, the renamed one gets a free name.
    const auto clash = store.rename (renamed->file, root.file ("Taken.qfpreset"), nineThirty);
    ASSERT_TRUE (clash.has_value());
    EXPECT_EQ (clash->file.getFileName(), "Taken 2.qfpreset");
    EXPECT_EQ (bytesOf (other), otherBytes);

    // Onto its own name: rewritten in place.
    const auto same = store.rename (clash->file, presets.getChildFile ("Taken 2"), nineThirty);
    ASSERT_TRUE (same.has_value());
    EXPECT_EQ (same->file, clash->file);
    EXPECT_TRUE (same->file.existsAsFile());

    // Escaping names stay in the folder.
    const auto escaped = store.rename (same->file, juce::File ("/tmp/../../x/..\\..\\Evil"), nineThirty);
    ASSERT_TRUE (escaped.has_value());
    EXPECT_EQ (escaped->file.getParentDirectory(), presets);

    // Two files remain: every rename moved the one preset, and "Taken" was never touched.
    const juce::StringArray expected { escaped->file.getFileName(), juce::String ("Taken.qfpreset") };
    EXPECT_EQ (presetFileNames(), expected);
}

TEST_F (StoreFixture, RenameOfAFileThatFailsItsChecksChangesNothing)
{
    presets.createDirectory();
    const auto broken = presets.getChildFile ("Broken.qfpreset");
    broken.replaceWithText ("<QuenfoldPreset plugin=\"VelmoraChannelStrip\" name=\"B\" stateBase64=\"-1.A\"/>");
    const auto before = bytesOf (broken);

    // The state "-1.A" cannot be decoded, so the rename refuses and the file stays byte for byte.
    EXPECT_FALSE (store.rename (broken, root.file ("Fixed.qfpreset"), nineThirty).has_value());
    EXPECT_EQ (bytesOf (broken), before);
    EXPECT_EQ (presetFileNames(), juce::StringArray ("Broken.qfpreset"));

    // Another plug-in's name in the file does not stop a rename.
    const UserPresetStore otherCase (presets, "velmorachannelstrip");
    ASSERT_TRUE (otherCase.write (presets.getChildFile ("Lower"), "L", stateOf ("l")));
    EXPECT_TRUE (store.rename (presets.getChildFile ("Lower.qfpreset"), root.file ("Upper"), nineThirty).has_value());

    EXPECT_FALSE (store.rename (presets.getChildFile ("missing.qfpreset"), root.file ("X"), nineThirty).has_value());
}

TEST_F (StoreFixture, ExportCopiesUserFilesAndWritesTheCurrentSoundOtherwise)
{
    const auto user = writePreset ("Mine.qfpreset", "Mine", "mine");
    const auto outside = root.file ("Documents");
    outside.createDirectory();

    // With a source file, export copies it byte for byte. The target's .txt extension is replaced,
    // so no .txt file appears.
    ASSERT_TRUE (store.exportTo (outside.getChildFile ("copy.txt"), user, "Mine", stateOf ("current")));
    EXPECT_EQ (bytesOf (outside.getChildFile ("copy.qfpreset")), bytesOf (user));
    EXPECT_FALSE (outside.getChildFile ("copy.txt").exists());

    // Without a source file, the current state is written under the trimmed name.
    ASSERT_TRUE (store.exportTo (outside.getChildFile ("factory"), {}, " Kick - Deep Well ", stateOf ("current")));
    const auto factory = readUserPresetFile (outside.getChildFile ("factory.qfpreset"), identity, {});
    ASSERT_TRUE (factory.has_value());
    EXPECT_EQ (factory->name, "Kick - Deep Well");
    EXPECT_EQ (factory->state, stateOf ("current"));

    // The init placeholder gives the identity followed by " Preset" as the exported name, not the
    // fallback used for files in the store's folder.
    ASSERT_TRUE (store.exportTo (outside.getChildFile ("init"), {}, "-- init --", stateOf ("current")));
    EXPECT_EQ (readUserPresetFile (outside.getChildFile ("init.qfpreset"), identity, {})->name,
               "VelmoraChannelStrip Preset");

    // With no source and no state there is nothing to export; the call fails and writes no file.
    EXPECT_FALSE (store.exportTo (outside.getChildFile ("nothing"), {}, "X", {}));
    EXPECT_FALSE (outside.getChildFile ("nothing.qfpreset").exists());
}

// Every path that reaches the preset itself: through a linked folder, a link to the file, a hard
// link, and the plain path. Copying onto the source used to empty it first.
TEST_F (StoreFixture, ExportOntoThePresetItselfByAnyPathKeepsIt)
{
    const auto mine = writePreset ("Mine.qfpreset", "Mine", "mine");
    const auto original = bytesOf (mine);
    ASSERT_GT (original.getSize(), 0u);

    // Reached through the linked folder, the preset is the same file with or without the
    // extension.
    const auto alias = root.file ("PresetsAlias");
    ASSERT_TRUE (presets.createSymbolicLink (alias, true));
    const auto documents = root.file ("Documents");
    documents.createDirectory();
    ASSERT_TRUE (mine.createSymbolicLink (documents.getChildFile ("Linked.qfpreset"), true));
    // A hard link is a second name for the same file in another folder, so resolving symbolic
    // links alone would not show that it is the preset.
    ASSERT_EQ (::link (mine.getFullPathName().toRawUTF8(),
                       documents.getChildFile ("Hard.qfpreset").getFullPathName().toRawUTF8()),
               0);

    const juce::File targets[] = {
        alias.getChildFile ("Mine.qfpreset"),
        alias.getChildFile ("Mine"), // the extension is added
        documents.getChildFile ("Linked.qfpreset"),
        documents.getChildFile ("Hard.qfpreset"),
        mine,
    };

    for (const auto& target : targets)
    {
        // The return value is not checked; what counts is that the preset's bytes and the folder
        // listing are unchanged after each attempt.
        store.exportTo (target, mine, "Mine", stateOf ("current"));
        EXPECT_EQ (bytesOf (mine), original) << target.getFullPathName();
        EXPECT_EQ (presetFileNames(), juce::StringArray ("Mine.qfpreset")) << target.getFullPathName();
    }
    EXPECT_EQ (presets.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "no temporary file is left";
}

TEST_F (StoreFixture, ExportReplacesAnotherFileOnlyWithACompleteCopy)
{
    const auto mine = writePreset ("Mine.qfpreset", "Mine", "mine");
    const auto documents = root.file ("Documents");
    documents.createDirectory();
    const auto existing = documents.getChildFile ("Old.qfpreset");
    existing.replaceWithText ("someone's older export");

    // With a source file the state argument is unused, so an empty one still exports, and the old
    // content is replaced entirely.
    ASSERT_TRUE (store.exportTo (existing, mine, "Mine", {}));
    EXPECT_EQ (bytesOf (existing), bytesOf (mine));

    // A source beyond the size any preset has leaves the target as it was.
    const auto huge = presets.getChildFile ("Huge.qfpreset");
    // One byte over maxPresetFileBytes makes the source fail, and the earlier copy at the target
    // survives.
    huge.replaceWithText (juce::String::repeatedString ("x", (int) maxPresetFileBytes + 1));
    EXPECT_FALSE (store.exportTo (existing, huge, "Huge", {}));
    EXPECT_EQ (bytesOf (existing), bytesOf (mine));
}

// Target names as long as the file system allows (255 bytes), of letters and of characters of two,
// three and four bytes, reached directly and through a linked folder. The new content goes through
// a file of its own beside the target, which a name longer than the target's could not be.
TEST_F (StoreFixture, ExportWritesTargetNamesAsLongAsTheFileSystemAllows)
{
    const auto mine = writePreset ("Mine.qfpreset", "Mine", "mine");
    const auto documents = root.file ("Documents");
    documents.createDirectory();
    const auto alias = root.file ("DocumentsAlias");
    ASSERT_TRUE (documents.createSymbolicLink (alias, true));

    const auto wide = juce::String::fromUTF8 ("\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e"); // 2 + 3 + 4 bytes
    struct Case
    {
        const char* what;
        juce::String stem;
        size_t fileNameBytes;
    };
    // 241 letters plus the nine-byte ".qfpreset" make 250 bytes. 26 nine-byte groups give 234, and
    // the group without its first two-byte character adds 7 for 241, again 250. 246 letters give
    // the 255-byte maximum.
    const Case cases[] = {
        { "letters", juce::String::repeatedString ("a", 241), 250 },
        { "multi-byte characters", juce::String::repeatedString (wide, 26) + wide.substring (1), 250 },
        { "the longest name", juce::String::repeatedString ("b", 246), 255 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = documents.getChildFile (c.stem + ".qfpreset");
        ASSERT_EQ (target.getFileName().getNumBytesAsUTF8(), c.fileNameBytes);

        ASSERT_TRUE (store.exportTo (target, mine, "Mine", {}));
        EXPECT_EQ (bytesOf (target), bytesOf (mine));

        // The current sound over that copy, through the linked folder, without the extension.
        ASSERT_TRUE (store.exportTo (alias.getChildFile (c.stem), {}, "Current", stateOf ("current")));
        const auto written = readUserPresetFile (target, identity, {});
        ASSERT_TRUE (written.has_value());
        EXPECT_EQ (written->name, "Current");
        EXPECT_EQ (written->state, stateOf ("current"));

        // Onto itself: a no-op.
        const auto before = bytesOf (target);
        EXPECT_TRUE (store.exportTo (alias.getChildFile (target.getFileName()), target, "Itself", {}));
        EXPECT_EQ (bytesOf (target), before);

        // The one entry is the target itself; it is deleted at the end of each round so every case
        // starts from an empty folder.
        EXPECT_EQ (documents.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
            << "no temporary file is left";
        target.deleteFile();
    }

    // Failures write nothing and leave nothing: a folder that does not exist, and a folder where
    // the file would go.
    const auto folderInTheWay = documents.getChildFile ("Taken.qfpreset");
    ASSERT_TRUE (folderInTheWay.createDirectory());
    EXPECT_FALSE (store.exportTo (documents.getChildFile ("missing/Mine.qfpreset"), mine, "Mine", {}));
    EXPECT_FALSE (store.exportTo (folderInTheWay, mine, "Mine", {}));
    EXPECT_FALSE (store.exportTo (folderInTheWay, {}, "Current", stateOf ("current")));
    EXPECT_TRUE (folderInTheWay.isDirectory());
    // Documents holds only the blocking folder and presets holds only Mine, so failed exports
    // leave no partial or extra files on either side.
    EXPECT_EQ (documents.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
    EXPECT_EQ (presets.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

// A preset name of about 250 bytes whose numbered names and time-stamped name are all taken: each
// name the store makes on the way keeps to the file system's 255 bytes without cutting a
// character in half, and holds a preset once written.
TEST_F (StoreFixture, EveryNameTheStoreMakesFitsTheFileSystem)
{
    ASSERT_TRUE (store.createFolder());

    // Letters beyond ASCII stay in file names only where the locale classifies them.
    struct RestoredLocale
    {
        // Restores the previous LC_CTYPE on any exit, including a failed ASSERT, so the changed
        // locale does not reach other tests.
        std::string previous { std::setlocale (LC_CTYPE, nullptr) };
        ~RestoredLocale() { std::setlocale (LC_CTYPE, previous.c_str()); }
    } restoredLocale;
    ASSERT_NE (std::setlocale (LC_CTYPE, "C.UTF-8"), nullptr);

    struct Case
    {
        juce::String name;
        bool multiByte;
    };
    // Fifty five-byte words give 250 bytes; 28 nine-byte groups give 252.
    const Case cases[] = {
        { juce::String::repeatedString ("Warm ", 50), false },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9\xe4\xb8\xad\xf0\x90\x90\x80"), 28), true },
    };

    for (const auto& [name, multiByte] : cases)
    {
        SCOPED_TRACE (multiByte ? "multi-byte letters" : "letters");
        ASSERT_GE (name.getNumBytesAsUTF8(), 250u);

        // Each candidate must fit in 255 bytes, be valid UTF-8, lie in the folder and be free. It
        // must then hold a written preset, and that write takes the name, so the next call has to
        // find another.
        const auto expectFits = [&] (const juce::File& file, const char* which)
        {
            const auto fileName = file.getFileName();
            EXPECT_LE (fileName.getNumBytesAsUTF8(), 255u) << which;
            EXPECT_TRUE (
                juce::CharPointer_UTF8::isValidString (fileName.toRawUTF8(), (int) fileName.getNumBytesAsUTF8()))
                << which;
            EXPECT_EQ (file.getParentDirectory(), presets) << which;
            EXPECT_FALSE (file.exists()) << which;
            EXPECT_TRUE (store.write (file, name, stateOf (which))) << which;
            EXPECT_EQ (readUserPresetFile (file, identity, {})->state, stateOf (which)) << which;
        };

        // The stem is cut to 200 bytes; in the letters case that is 40 words ending in a blank,
        // trimmed to 199 bytes.
        const auto first = store.uniquePresetFile (name, nineThirty);
        expectFits (first, "plain");
        const auto stem = first.getFileNameWithoutExtension();
        EXPECT_TRUE (name.startsWith (stem)) << "cut between characters";
        // A stem of multi-byte letters has more bytes than characters, so under this locale those
        // letters were kept rather than turned into hyphens.
        EXPECT_EQ (stem.getNumBytesAsUTF8() > (size_t) stem.length(), multiByte);

        expectFits (store.uniquePresetFile (name, nineThirty), "numbered");
        // The plain name and " 2" are already taken by the writes above; filling 3 to 999 leaves
        // only the time-stamped form.
        for (int n = 3; n <= 999; ++n)
            presets.getChildFile (stem + " " + juce::String (n) + ".qfpreset").replaceWithText ("x");

        const auto timeStamped = store.uniquePresetFile (name, nineThirty);
        // In the letters case this is 199 + 1 + 15 + 9 = 224 bytes.
        EXPECT_EQ (timeStamped.getFileName(), stem + "-20250101-093000.qfpreset");
        expectFits (timeStamped, "time-stamped");
        expectFits (store.uniquePresetFile (name, nineThirty), "unique");
        expectFits (store.uniquePresetFile (name, nineThirty), "another unique");

        // The same names behind saving, copying and importing.
        EXPECT_NE (store.saveNew (name, stateOf ("saved"), nineThirty), juce::File());
        EXPECT_NE (store.saveCopy (name, stateOf ("copied"), nineThirty), juce::File());
        EXPECT_NE (store.importFile (first, nineThirty), juce::File());
    }
}

// Names in the folder that lead to no plain file: a device without end, a pipe without writer,
// an empty device, a dangling link and a folder. None is listed, read, imported or exported, and
// none blocks; a link to a real preset is one.
TEST_F (StoreFixture, DevicesAndPipesAreNeitherListedNorRead)
{
    const auto good = writePreset ("Good.qfpreset", "Good", "g");
    const auto elsewhere = root.file ("elsewhere");
    elsewhere.createDirectory();
    const UserPresetStore other (elsewhere, identity);
    ASSERT_TRUE (other.write (elsewhere.getChildFile ("Real"), "Real", stateOf ("r")));
    // A link to a real preset in another folder is the one special entry that must behave as a
    // preset.
    ASSERT_TRUE (
        elsewhere.getChildFile ("Real.qfpreset").createSymbolicLink (presets.getChildFile ("Linked.qfpreset"), true));

    // /dev/zero never ends and /dev/null reads empty; linked under preset names, they put devices
    // behind names that look like presets.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (presets.getChildFile ("Zero.qfpreset"), true));
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (presets.getChildFile ("Null.qfpreset"), true));
    ASSERT_TRUE (root.file ("missing").createSymbolicLink (presets.getChildFile ("Dangling.qfpreset"), true));
    const auto fifo = presets.getChildFile ("Fifo.qfpreset");
    // A pipe with no writer can make an open or read wait indefinitely, which is why the reads
    // below run on their own thread.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    presets.getChildFile ("Folder.qfpreset").createDirectory();

    EXPECT_EQ (presetFileNames(), juce::StringArray ({ "Good.qfpreset", "Linked.qfpreset" }));
    EXPECT_TRUE (readUserPresetFile (presets.getChildFile ("Linked.qfpreset"), identity, {}).has_value());

    const auto documents = root.file ("Documents");
    documents.createDirectory();

    // On a thread of its own, so that a read blocking on the pipe fails the test instead of hanging it.
    auto attempts = std::async (
        std::launch::async,
        [&]
        {
            for (const auto* name : { "Zero.qfpreset", "Fifo.qfpreset", "Null.qfpreset", "Dangling.qfpreset" })
            {
                const auto special = presets.getChildFile (name);
                for (const auto checks : { UserPresetChecks { true, true }, UserPresetChecks { false, true },
                                           UserPresetChecks { true, false } })
                    EXPECT_FALSE (readUserPresetFile (special, identity, checks).has_value()) << name;
                EXPECT_EQ (store.importFile (special, nineThirty), juce::File()) << name;
                EXPECT_FALSE (store.exportTo (documents.getChildFile (name), special, "X", {})) << name;
            }
        });

    if (attempts.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
    {
        ADD_FAILURE() << "a read blocked on the pipe";
        // Open the pipe's other end and close it, so the blocked reader sees its end.
        juce::FileOutputStream (fifo).flush();
    }
    // get() waits for the thread to finish and rethrows anything it threw; by then the pipe has
    // been unblocked if it needed to be.
    attempts.get();

    EXPECT_EQ (presetFileNames(), juce::StringArray ({ "Good.qfpreset", "Linked.qfpreset" }));
    EXPECT_TRUE (documents.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
    EXPECT_TRUE (readUserPresetFile (good, identity, {}).has_value());
}

// A name in the folder that is not UTF-8 is not listed: the framework's string of it would count
// its bytes short at an overlong form of the terminator and be written past its end. The file
// itself stays where it is.
TEST_F (StoreFixture, NamesThatAreNotUtf8AreNotListed)
{
    writePreset ("Good.qfpreset", "Good", "g");
    const auto folderPath = presets.getFullPathName().toStdString();
    // The badly encoded names are made with fopen from byte strings, outside the framework's
    // string handling, and each file is empty.
    for (const auto& name : { std::string ("\xf0\x80\x80\x80") + "Overlong preset name.qfpreset",
                              std::string ("Caf\xe9 Bright.qfpreset"), std::string ("Lead\xdd") + "A.qfpreset" })
    {
        const auto path = folderPath + "/" + name;
        std::FILE* raw = std::fopen (path.c_str(), "wb");
        ASSERT_NE (raw, nullptr);
        std::fclose (raw);
    }

    // Neither the store's listing nor the framework's own count of the folder's files includes the
    // badly named entries.
    EXPECT_EQ (presetFileNames(), juce::StringArray ({ "Good.qfpreset" }));
    EXPECT_EQ (presets.getNumberOfChildFiles (juce::File::findFiles), 1) << "nothing else is seen";
}
