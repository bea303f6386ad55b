// The editor's preset bar, browser actions and header menu, on a real processor with a presets
// folder of the test's own.
#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "plugin/PresetFiles.h"
#include "plugin/ProductInfo.h"
#include "plugin/UserPresetStore.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "unit/presets/PresetTestFolder.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace quenfold::trell::plugin;

namespace
{
// Drives the editor's preset bar, browser actions, file dialogs and header menu on a real
// processor whose user presets live in a folder of the test's own. After each action the tests
// check the bar's index and name, the processor's preset name, the undo history and the bytes on
// disk. The PresetEditor fixture opens and closes the editor around every test, records the files
// sent to the trash and the links opened, and offers helpers to write user presets and find their
// rows. Rows 0 to numPrograms - 1 (0 to 60) are factory programs, and user presets follow in the
// order the editor lists their files. FullDisk and Unchangeable make writes fail, and
// PresetActions runs each action against them and reads the notice that results.
constexpr int numPrograms = 61;

// Member order matters: folder is built before presets asks it for a path, and TearDown's close()
// tells the processor before the editor goes, ahead of the members' own destruction.
struct PresetEditor : ::testing::Test
{
    PresetTestFolder folder;
    juce::File presets = folder.file ("Presets");
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;
    // Names of files handed to the trash callback, in order; the callback deletes the file
    // outright instead of using a recycle bin.
    juce::StringArray trashed;
    // URLs the editor asked to open, collected instead of being launched.
    juce::StringArray openedLinks;

    void SetUp() override { open(); }

    void TearDown() override { close(); }

    // Can run again after close() to reopen on the same processor; prepareToPlay runs each time
    // before the editor is made.
    void open()
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        // The callback takes the place of moving files to the system trash: it records the name,
        // deletes the file and returns whether that worked.
        editor->setPresetStoreLocation (presets,
                                        [this] (const juce::File& f)
                                        {
                                            trashed.add (f.getFileName());
                                            return f.deleteFile();
                                        });
        editor->setLinkOpener ([this] (const juce::String& url) { openedLinks.add (url); });
    }

    // Does nothing to the processor when no editor is open, so TearDown after a test's own close()
    // only resets an empty pointer.
    void close()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    quenfold::vantel::controls::PresetSelector& bar() { return editor->getMaster().presetSelector; }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plain (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    void setPlain (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    juce::StringArray userFileNames()
    {
        juce::StringArray names;
        for (const auto& path : editor->getUserPresetFiles())
            names.add (juce::File (path).getFileName());
        return names;
    }

    // Writes a user preset file holding the processor's state with one parameter changed.
    juce::File writeUserPreset (const juce::String& fileName, const juce::String& name, float hpfHz)
    {
        // hpf_hz is put back after the snapshot, so the live sound is left as it was and only the
        // file carries hpfHz.
        const auto before = plain ("hpf_hz");
        setPlain ("hpf_hz", hpfHz);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        setPlain ("hpf_hz", before);
        // The folder is made here because opening the editor creates none.
        presets.createDirectory();
        const auto file = presets.getChildFile (fileName);
        EXPECT_TRUE (writeUserPresetFile (file, "VelmoraChannelStrip", name, state));
        return file;
    }

    // User file k sits at row numPrograms + k; for example, the second listed file is row 62. A
    // name not in the list fails the test and gives -1, an index that names no preset.
    int rowIdOf (const juce::String& fileName)
    {
        const auto& files = editor->getUserPresetFiles();
        for (size_t k = 0; k < files.size(); ++k)
            if (juce::File (files[k]).getFileName() == fileName)
                return numPrograms + (int) k;
        ADD_FAILURE() << fileName;
        return -1;
    }

    // Re-reads the folder as opening the browser does; files the test writes or removes show only
    // after this.
    void refresh() { bar().onBrowserOpened(); }

    // The title and text of the one notice open after an action, which it then closes; empty when
    // none is open.
    std::pair<juce::String, juce::String> takeNotice()
    {
        // Notices appear only after pending messages run, so the pump comes before the modal
        // component is looked up.
        quenfold::testsupport::pumpMessages (50);
        auto* notice = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        if (notice == nullptr)
            return {};
        // The box describes itself as its title, then its text.
        const auto title = notice->getName();
        EXPECT_TRUE (notice->getDescription().startsWith (title + ". ")) << notice->getDescription();
        // The text is the description after the title and the ". " between them; for example,
        // "Save preset. X" with title "Save preset" gives "X".
        std::pair<juce::String, juce::String> told { title, notice->getDescription().substring (title.length() + 2) };
        EXPECT_EQ (notice->getNumButtons(), 1);
        // Closing the box with result 1 answers its single button, and the pump lets it leave the
        // screen before the check that no modal remains.
        notice->exitModalState (1);
        quenfold::testsupport::pumpMessages (50);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        return told;
    }
};

// No file written grows past its first byte: a full disk or a used-up quota, as the process meets it.
class FullDisk
{
public:
    // Sets the soft file-size limit to zero and keeps the hard limit, so any write that would grow
    // a file fails. SIGXFSZ is ignored first, so the write returns an error instead of the signal
    // ending the test process.
    FullDisk()
    {
        ::getrlimit (RLIMIT_FSIZE, &before);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        const rlimit none { 0, before.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &none);
    }

    // The old limit comes back before the old signal handler, so no write can meet the default
    // handler while the zero limit is still in force.
    ~FullDisk()
    {
        ::setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previousHandler);
    }

    // Not copyable: a copy's destructor would restore the limit and the handler a second time.
    FullDisk (const FullDisk&) = delete;
    FullDisk& operator= (const FullDisk&) = delete;

private:
    // The limits in force before construction, restored in full by the destructor.
    rlimit before {};
    void (*previousHandler) (int) = nullptr;
};

// A file or folder nothing may be created in, removed from or renamed: read-only for a user, and
// immutable too, for root passes over permissions. holds() says whether the system let it be so.
class Unchangeable
{
public:
    // Read-only is always set; the immutable flag is set only where the ioctl succeeds, which on
    // Linux needs the right capability.
    explicit Unchangeable (juce::File fileOrFolder)
        : target (std::move (fileOrFolder))
    {
        target.setReadOnly (true);
        immutable = setImmutable (true);
    }

    // The immutable flag is cleared first, because while it is set the file's permissions cannot
    // be changed back.
    ~Unchangeable()
    {
        if (immutable)
            setImmutable (false);
        target.setReadOnly (false);
    }

    Unchangeable (const Unchangeable&) = delete;
    Unchangeable& operator= (const Unchangeable&) = delete;

    // With the flag set, nothing can change the target. Without it, a folder is tested by trying
    // to create a probe file in it. A plain file without the flag is reported as not held, since
    // its read-only mode does not stop a rename done through its folder.
    bool holds() const
    {
        if (immutable)
            return true;
        if (! target.isDirectory())
            return false;
        const auto probe = target.getChildFile ("probe");
        // The probe is deleted whether or not it was made, so a system that allowed it leaves the
        // folder as it was.
        const auto created = probe.create().wasOk();
        probe.deleteFile();
        return ! created;
    }

private:
    // Reads the inode flags, changes only the immutable bit and writes them back. It returns false
    // if the path cannot be opened or either ioctl is refused.
    bool setImmutable (bool on) const
    {
        const auto fd = ::open (target.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        // The set call is tried only if the get call worked, so flags that were never read are
        // never written.
        auto done = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return done;
    }

    juce::File target;
    // Whether the flag was set, so the destructor clears only what the constructor set.
    bool immutable = false;
};
} // namespace

TEST_F (PresetEditor, OpensOnTheInitNameWithEveryFactoryProgramListed)
{
    // At opening no program or user preset is current, so the index is -1 and the Init name shows.
    EXPECT_EQ (bar().getCurrentIndex(), -1);
    EXPECT_EQ (bar().getCurrentName(), "-- Init --");
    EXPECT_EQ (bar().getPresetCount(), numPrograms);
    ASSERT_EQ (bar().getRows().size(), (size_t) numPrograms);
    EXPECT_EQ (bar().getRows()[25].name, "Kick - Deep Well");
    EXPECT_FALSE (presets.exists()) << "opening creates no folder";

    // The editor must set every callback the bar fires, including onLoadPreset, which is checked
    // on its own because its type differs from the others.
    for (auto* callback : { &bar().onPreviousClicked, &bar().onNextClicked, &bar().onBrowserOpened, &bar().onSavePreset,
                            &bar().onSavePresetAs, &bar().onRenamePreset, &bar().onDuplicatePreset,
                            &bar().onDeletePreset, &bar().onImportPreset, &bar().onExportPreset })
        EXPECT_TRUE (*callback != nullptr);
    EXPECT_TRUE (bar().onLoadPreset != nullptr);
}

TEST_F (PresetEditor, ReopensOnTheLoadedFactoryProgram)
{
    // The program is chosen while no editor is open, so the new editor has to read it from the
    // processor.
    close();
    processor.setCurrentProgram (25);
    open();
    EXPECT_EQ (bar().getCurrentIndex(), 25);
    EXPECT_EQ (bar().getCurrentName(), "Kick - Deep Well");
    // The bar's display numbers from one: index 25 shows as 26 before the name.
    EXPECT_EQ (bar().displayText(), "26  Kick - Deep Well");
}

// A program the host selects while the editor is open shows in the bar at once: from the message
// thread right away, from another thread with the next message.
TEST_F (PresetEditor, AProgramTheHostSelectsShowsInTheBarAtOnce)
{
    processor.setCurrentProgram (25);
    // On the message thread the bar updates inside setCurrentProgram, with no pump needed.
    EXPECT_EQ (bar().getCurrentIndex(), 25);
    EXPECT_EQ (bar().getCurrentName(), "Kick - Deep Well");
    EXPECT_TRUE (bar().getRows()[25].current);

    // The thread is joined before pumping, so the bar's update only has to wait for the message
    // that thread posted.
    std::thread ([this] { processor.setCurrentProgram (44); }).join();
    quenfold::testsupport::pumpMessages (50);
    EXPECT_EQ (bar().getCurrentIndex(), 44);
    EXPECT_EQ (bar().getCurrentName(), "Snare - Edge Smoother");
}

TEST_F (PresetEditor, FactoryProgramsLoadAsOneUndoStepAndStepAround)
{
    // Index 60 is the last factory program, so the next click below has to wrap around.
    bar().onLoadPreset (60);
    EXPECT_EQ (bar().getCurrentIndex(), 60);
    EXPECT_EQ (processor.getCurrentPresetName(), "Lead Voice - Front Row");
    // The load makes one undo step named after the program.
    EXPECT_EQ (processor.getValueTreeState().undoManager->getUndoDescription(), "Preset: Lead Voice - Front Row");

    // Next from the last program wraps to 0, and previous from 0 wraps back to 60.
    bar().onNextClicked();
    EXPECT_EQ (bar().getCurrentIndex(), 0);
    EXPECT_EQ (bar().getCurrentName(), "Blank Console");
    bar().onPreviousClicked();
    EXPECT_EQ (bar().getCurrentIndex(), 60);

    // Indexes below 0 or at numPrograms with no user presets name nothing, so the bar stays on 60.
    bar().onLoadPreset (-5);
    bar().onLoadPreset (numPrograms);
    EXPECT_EQ (bar().getCurrentIndex(), 60) << "indexes that name no preset do nothing";
}

TEST_F (PresetEditor, SavingFromAFactoryProgramWritesANewUserPresetAndShowsIt)
{
    bar().onLoadPreset (25);
    setPlain ("hpf_hz", 120.0f);
    // A factory program is never overwritten: the first save writes a new user file named after
    // the program plus a suffix, and it becomes row numPrograms as the only user preset.
    bar().onSavePreset();

    ASSERT_EQ (editor->getUserPresetFiles().size(), 1u);
    const juce::File saved (editor->getUserPresetFiles()[0]);
    EXPECT_TRUE (saved.getFileName().startsWith ("Kick - Deep Well-"));
    EXPECT_EQ (bar().getCurrentIndex(), numPrograms);
    EXPECT_EQ (bar().getPresetCount(), numPrograms + 1);
    EXPECT_EQ (bar().getCurrentName(), "Kick - Deep Well");

    // Saving again rewrites the same file.
    setPlain ("hpf_hz", 200.0f);
    bar().onSavePreset();
    EXPECT_EQ (editor->getUserPresetFiles().size(), 1u);

    // hpf_hz is cleared first, so the reload shows the 200 comes from the rewritten file.
    setPlain ("hpf_hz", 0.0f);
    bar().onLoadPreset (numPrograms);
    EXPECT_NEAR (plain ("hpf_hz"), 200.0f, 0.01f);
    EXPECT_EQ (processor.getCurrentPresetName(), "Kick - Deep Well");
}

TEST_F (PresetEditor, UserPresetsLoadTheirSoundAndStepToNeighbours)
{
    writeUserPreset ("A.qfpreset", "Alpha", 100.0f);
    writeUserPreset ("Warm-Vocal-Chain.qfpreset", "Warm Vocal Chain", 150.0f);
    writeUserPreset ("c.qfpreset", "Charlie", 200.0f);
    refresh();
    // Files are listed by name regardless of case, so c.qfpreset comes before
    // Warm-Vocal-Chain.qfpreset and the rows are 61, 62 and 63.
    ASSERT_EQ (userFileNames(), juce::StringArray ({ "A.qfpreset", "c.qfpreset", "Warm-Vocal-Chain.qfpreset" }));
    // The row shows the name stored in the file, not the file name.
    EXPECT_EQ (bar().getRows()[63].name, "Warm Vocal Chain");

    bar().onLoadPreset (62);
    EXPECT_NEAR (plain ("hpf_hz"), 200.0f, 0.01f);
    EXPECT_EQ (bar().getCurrentIndex(), 62);
    EXPECT_EQ (bar().getCurrentName(), "Charlie");
    EXPECT_EQ (processor.getCurrentPresetName(), "Charlie");
    EXPECT_TRUE (bar().getRows()[62].current);

    // Previous from row 62 reaches row 61 and loads that file's sound.
    bar().onPreviousClicked();
    EXPECT_EQ (bar().getCurrentIndex(), 61);
    EXPECT_NEAR (plain ("hpf_hz"), 100.0f, 0.01f);

    bar().onLoadPreset (63);
    bar().onNextClicked();
    EXPECT_EQ (bar().getCurrentIndex(), 3) << "next from a user preset lands on a factory program";
}

TEST_F (PresetEditor, BrokenOrForeignUserPresetsChangeNothing)
{
    presets.createDirectory();
    writeUserPreset ("Good.qfpreset", "Good", 300.0f);
    // Each file fails its own check: a state of schema version 3, bytes that are no state, a
    // plug-in identifier in other letter case, and XML cut off mid-attribute.
    presets.getChildFile ("Future.qfpreset")
        .replaceWithText ("<QuenfoldPreset plugin=\"VelmoraChannelStrip\" name=\"Future\" stateBase64=\""
                          + memoryOf ("<TrellState schema_version=\"3\"></TrellState>").toBase64Encoding() + "\"/>");
    presets.getChildFile ("Garbage.qfpreset")
        .replaceWithText ("<QuenfoldPreset plugin=\"VelmoraChannelStrip\" name=\"Garbage\" stateBase64=\""
                          + memoryOf ("not a state").toBase64Encoding() + "\"/>");
    presets.getChildFile ("Foreign.qfpreset")
        .replaceWithText ("<QuenfoldPreset plugin=\"velmorachannelstrip\" name=\"Foreign\" stateBase64=\""
                          + memoryOf ("x").toBase64Encoding() + "\"/>");
    presets.getChildFile ("Truncated.qfpreset")
        .replaceWithText ("<QuenfoldPreset plugin=\"VelmoraChannelStrip\" name=\"T");
    refresh();

    // hpf_hz moves first, so the load of Good has something to overwrite.
    setPlain ("hpf_hz", 42.0f);
    bar().onLoadPreset (rowIdOf ("Good.qfpreset"));
    const auto goodIndex = bar().getCurrentIndex();

    // Every failed load keeps the last good preset's sound, row and name.
    for (const auto* name : { "Future.qfpreset", "Garbage.qfpreset", "Foreign.qfpreset", "Truncated.qfpreset" })
    {
        bar().onLoadPreset (rowIdOf (name));
        EXPECT_NEAR (plain ("hpf_hz"), 300.0f, 0.01f) << name;
        EXPECT_EQ (bar().getCurrentIndex(), goodIndex) << name;
        EXPECT_EQ (processor.getCurrentPresetName(), "Good") << name;
    }
}

TEST_F (PresetEditor, FilesDeclaringEntitiesAreRefusedByEveryAction)
{
    writeUserPreset ("A.qfpreset", "Alpha", 100.0f);
    const auto good = writeUserPreset ("C.qfpreset", "Charlie", 200.0f);
    // The good preset's state is reused, so the hostile texts carry a usable state.
    const auto goodState = readUserPresetFile (good, "VelmoraChannelStrip", {})->state.toBase64Encoding();
    const auto outside = folder.file ("Downloads");
    outside.createDirectory();
    // A second store on the same folder checks rename and import directly, with no dialogs in
    // between.
    const UserPresetStore store (presets, "VelmoraChannelStrip");

    for (const auto& [what, text] : hostileEntityPresets (goodState))
    {
        const auto hostile = presets.getChildFile ("B.qfpreset");
        hostile.replaceWithText (text);
        // The same text also goes outside the presets folder, as the source for the import.
        outside.getChildFile ("B.qfpreset").replaceWithText (text);
        const auto hostileBytes = hostile.loadFileAsString();
        refresh();
        bar().onLoadPreset (rowIdOf ("C.qfpreset"));
        setPlain ("hpf_hz", 42.0f);
        const auto namesBefore = userFileNames();
        const auto loadedIndex = bar().getCurrentIndex();

        // Load it from the browser, step onto it with "<", duplicate, rename and import it.
        bar().onLoadPreset (rowIdOf ("B.qfpreset"));
        // Previous from C lands on B, the row just above it.
        bar().onPreviousClicked();
        bar().selectPreset (rowIdOf ("B.qfpreset"));
        bar().onDuplicatePreset();
        EXPECT_FALSE (store.rename (hostile, presets.getChildFile ("Renamed"), juce::Time()).has_value()) << what;
        EXPECT_EQ (store.importFile (outside.getChildFile ("B.qfpreset"), juce::Time()), juce::File()) << what;
        refresh();

        // No file appears, goes or changes, and the loaded preset, its row, its name and the
        // edited sound all stay.
        EXPECT_EQ (userFileNames(), namesBefore) << what;
        EXPECT_TRUE (hostile.loadFileAsString() == hostileBytes) << what;
        EXPECT_NEAR (plain ("hpf_hz"), 42.0f, 0.01f) << what;
        EXPECT_EQ (bar().getCurrentIndex(), loadedIndex) << what;
        EXPECT_EQ (bar().getCurrentName(), "Charlie") << what;
        EXPECT_EQ (processor.getCurrentPresetName(), "Charlie") << what;
    }
}

TEST_F (PresetEditor, TheLoadedPresetKeepsItsFileWhenOthersArriveAndSaveNeverHitsAnother)
{
    writeUserPreset ("K.qfpreset", "Kay", 100.0f);
    writeUserPreset ("M.qfpreset", "Em", 200.0f);
    refresh();
    bar().onLoadPreset (rowIdOf ("M.qfpreset"));
    const auto kBytes = presets.getChildFile ("K.qfpreset").loadFileAsString();

    // A file sorted before the loaded one moves it down the list.
    writeUserPreset ("A.qfpreset", "Ay", 50.0f);
    refresh();
    // M's row moves from 62 to 63 when A arrives, and the bar follows the file rather than the old
    // number.
    EXPECT_EQ (bar().getCurrentIndex(), rowIdOf ("M.qfpreset"));
    EXPECT_EQ (bar().getPresetCount(), numPrograms + 3);
    EXPECT_TRUE (bar().getRows()[(size_t) rowIdOf ("M.qfpreset")].current);

    setPlain ("hpf_hz", 250.0f);
    // Save writes into M, the loaded file, and not into K, which now sits at M's old row.
    bar().onSavePreset();
    EXPECT_EQ (presets.getChildFile ("K.qfpreset").loadFileAsString(), kBytes);
    EXPECT_EQ (readUserPresetFile (presets.getChildFile ("M.qfpreset"), "VelmoraChannelStrip", {})->name, "Em");
    EXPECT_EQ (editor->getUserPresetFiles().size(), 3u);

    // The loaded file vanishing leaves the name without a position; saving then makes a new file.
    presets.getChildFile ("M.qfpreset").deleteFile();
    refresh();
    // The position goes to -1 but the name stays.
    EXPECT_EQ (bar().getCurrentIndex(), -1);
    EXPECT_EQ (bar().getCurrentName(), "Em");
    // With no file to save into, save makes a new one, so after M's removal the count is back at 3
    // while K stays untouched.
    bar().onSavePreset();
    EXPECT_EQ (presets.getChildFile ("K.qfpreset").loadFileAsString(), kBytes);
    EXPECT_EQ (editor->getUserPresetFiles().size(), 3u);
}

TEST_F (PresetEditor, DeletingTheLoadedPresetReturnsTheBarToInitAndKeepsTheSound)
{
    writeUserPreset ("A.qfpreset", "Alpha", 100.0f);
    writeUserPreset ("B.qfpreset", "Bravo", 200.0f);
    refresh();
    bar().onLoadPreset (rowIdOf ("B.qfpreset"));

    // selectPreset only marks a row in the browser without loading it; delete acts on the marked
    // row.
    bar().selectPreset (rowIdOf ("A.qfpreset"));
    bar().onDeletePreset();
    // The trash callback receives the file, so only A's name is recorded.
    EXPECT_EQ (trashed, juce::StringArray ("A.qfpreset"));
    EXPECT_EQ (bar().getCurrentIndex(), rowIdOf ("B.qfpreset")) << "deleting another preset keeps the loaded one";

    bar().selectPreset (bar().getCurrentIndex());
    bar().onDeletePreset();
    EXPECT_EQ (bar().getCurrentIndex(), -1);
    EXPECT_EQ (bar().getCurrentName(), "-- Init --");
    EXPECT_EQ (processor.getCurrentPresetName(), "-- Init --");
    // Deleting the loaded file keeps its sound; only the bar and the preset name go back to Init.
    EXPECT_NEAR (plain ("hpf_hz"), 200.0f, 0.01f);
    EXPECT_TRUE (editor->getUserPresetFiles().empty());

    // Row 5 is a factory program, so the delete changes nothing.
    bar().selectPreset (5);
    bar().onDeletePreset();
    EXPECT_EQ (bar().getRows().size(), (size_t) numPrograms) << "factory rows cannot be deleted";
}

TEST_F (PresetEditor, DuplicatingMakesACopyFileAndLeavesTheBar)
{
    writeUserPreset ("Bass.qfpreset", "Bass", 120.0f);
    refresh();
    bar().selectPreset (rowIdOf ("Bass.qfpreset"));
    // Duplicating a user row writes a copy named with " Copy" and a suffix.
    bar().onDuplicatePreset();

    ASSERT_EQ (editor->getUserPresetFiles().size(), 2u);
    const juce::File copy (editor->getUserPresetFiles()[0]); // "Bass Copy-..." sorts before "Bass."
    EXPECT_TRUE (copy.getFileName().startsWith ("Bass Copy-"));
    const auto read = readUserPresetFile (copy, "VelmoraChannelStrip", {});
    EXPECT_EQ (read->name, "Bass Copy");
    // Duplicating loads nothing, so the bar still shows no current row.
    EXPECT_EQ (bar().getCurrentIndex(), -1);

    // A factory row is copied without loading it: the loaded user preset, its sound and the bar
    // stay, so that the next SAVE still writes the sound into the loaded preset's own file.
    bar().onLoadPreset (rowIdOf ("Bass.qfpreset"));
    setPlain ("hpf_hz", 130.0f);
    bar().selectPreset (25);
    bar().onDuplicatePreset();
    ASSERT_EQ (editor->getUserPresetFiles().size(), 3u);
    EXPECT_EQ (processor.getCurrentPresetName(), "Bass");
    EXPECT_EQ (bar().getCurrentName(), "Bass");
    EXPECT_EQ (bar().getCurrentIndex(), rowIdOf ("Bass.qfpreset"));
    EXPECT_NEAR (plain ("hpf_hz"), 130.0f, 0.01f);

    // A separate processor gives the factory program's own state, to compare with the copy.
    PluginProcessor reference;
    reference.setCurrentProgram (25);
    juce::MemoryBlock programState;
    reference.getStateInformation (programState);
    const juce::File kickFile (editor->getUserPresetFiles()[2]); // after "Bass Copy-..." and "Bass."
    EXPECT_TRUE (kickFile.getFileName().startsWith ("Kick - Deep Well Copy-"));
    const auto kickCopy = readUserPresetFile (kickFile, "VelmoraChannelStrip", {});
    ASSERT_TRUE (kickCopy.has_value());
    EXPECT_EQ (kickCopy->name, "Kick - Deep Well Copy");
    // The copy holds program 25's state, not the live sound with hpf_hz at 130.
    EXPECT_EQ (kickCopy->state.toString(), programState.toString());

    // Save still targets Bass.qfpreset and writes the live sound into it.
    bar().onSavePreset();
    juce::MemoryBlock current;
    processor.getStateInformation (current);
    EXPECT_EQ (readUserPresetFile (presets.getChildFile ("Bass.qfpreset"), "VelmoraChannelStrip", {})->state.toString(),
               current.toString());
}

TEST_F (PresetEditor, SaveAsAsksForANameAndReplacesOnlyWhenTheUserAgrees)
{
    const auto bass = writeUserPreset ("Bass.qfpreset", "Bass", 120.0f);
    refresh();
    bar().onLoadPreset (rowIdOf ("Bass.qfpreset"));
    const auto original = bass.loadFileAsString();
    setPlain ("hpf_hz", 200.0f);

    // The browser's SAVE AS only asks, offering the loaded preset's name.
    bar().onSavePresetAs();
    EXPECT_EQ (bass.loadFileAsString(), original);
    // The dialog is modal and is answered with exitModalState; its text field is named "name".
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Bass");

    // Another name writes a new preset and shows it; the original stays as it was.
    dialog->getTextEditor ("name")->setText ("Bass Bright");
    dialog->exitModalState (1);
    quenfold::testsupport::pumpMessages (50);
    EXPECT_EQ (bass.loadFileAsString(), original);
    ASSERT_EQ (editor->getUserPresetFiles().size(), 2u);
    EXPECT_EQ (bar().getCurrentName(), "Bass Bright");
    // The current index minus numPrograms gives the position in the file list.
    const juce::File bright (editor->getUserPresetFiles()[(size_t) (bar().getCurrentIndex() - numPrograms)]);
    EXPECT_TRUE (bright.getFileName().startsWith ("Bass Bright-"));
    EXPECT_EQ (readUserPresetFile (bright, "VelmoraChannelStrip", {})->name, "Bass Bright");

    // Keeping the name asks before replacing: cancelled, nothing changes; agreed, the file is
    // rewritten in place.
    setPlain ("hpf_hz", 250.0f);
    const auto brightBefore = bright.loadFileAsString();
    // Names are compared after trimming spaces, so "  Bass Bright " matches the loaded "Bass
    // Bright" while "Bass" does not.
    EXPECT_TRUE (editor->savingAsReplacesLoadedPreset ("  Bass Bright "));
    EXPECT_FALSE (editor->savingAsReplacesLoadedPreset ("Bass"));
    // The first round cancels the replace question and the second agrees, so the file changes only
    // in the second.
    for (const auto agree : { false, true })
    {
        bar().onSavePresetAs();
        dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getTextEditorContents ("name"), "Bass Bright");
        // Result 1 confirms the name, and the replace question then opens as a second modal box.
        dialog->exitModalState (1);
        quenfold::testsupport::pumpMessages (50);
        EXPECT_EQ (bright.loadFileAsString(), brightBefore) << "asked first";

        auto* confirmation = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (confirmation, nullptr);
        ASSERT_NE (confirmation, dialog);
        confirmation->exitModalState (agree ? 1 : 0);
        quenfold::testsupport::pumpMessages (50);
        EXPECT_EQ (bright.loadFileAsString() == brightBefore, ! agree);
    }
    EXPECT_EQ (editor->getUserPresetFiles().size(), 2u);
    EXPECT_EQ (bass.loadFileAsString(), original);

    // The write the dialogs lead to, as the tests drive it.
    editor->savePresetAs ("Bass");
    EXPECT_EQ (bass.loadFileAsString(), original) << "another preset's name makes a new file";
    EXPECT_EQ (editor->getUserPresetFiles().size(), 3u);
    EXPECT_EQ (bar().getCurrentName(), "Bass");
}

TEST_F (PresetEditor, ExportAsksBeforeReplacingTheFileTheExtensionLeadsTo)
{
    const auto documents = folder.file ("Documents");
    documents.createDirectory();
    const auto existing = documents.getChildFile ("Bass.qfpreset");
    existing.replaceWithText ("someone's file");
    setPlain ("hpf_hz", 77.0f);

    // "Bass" typed where "Bass.qfpreset" exists: the dialog warned about nothing.
    for (const auto agree : { false, true })
    {
        // The target has no extension; the editor adds ".qfpreset" and so reaches the existing
        // file, which the file dialog gave no warning about.
        editor->exportPresetTo (documents.getChildFile ("Bass"), {}, "Bass");
        quenfold::testsupport::pumpMessages (50);
        EXPECT_EQ (existing.loadFileAsString(), "someone's file") << "asked first";
        auto* confirmation = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (confirmation, nullptr);
        confirmation->exitModalState (agree ? 1 : 0);
        quenfold::testsupport::pumpMessages (50);
    }
    // After the agreeing round the existing file holds the export, named Bass.
    const auto exported = readUserPresetFile (existing, "VelmoraChannelStrip", {});
    ASSERT_TRUE (exported.has_value());
    EXPECT_EQ (exported->name, "Bass");
    // No file is ever created without the extension.
    EXPECT_FALSE (documents.getChildFile ("Bass").exists());

    // A path the dialog itself checked, and a new file, are written at once.
    editor->exportPresetTo (existing, {}, "Again");
    EXPECT_EQ (readUserPresetFile (existing, "VelmoraChannelStrip", {})->name, "Again");
    editor->exportPresetTo (documents.getChildFile ("Lead"), {}, "Lead");
    EXPECT_TRUE (documents.getChildFile ("Lead.qfpreset").existsAsFile());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

// The file dialog closes as if all went well, so an export that could not be written says so.
TEST_F (PresetEditor, AFailedExportTellsTheUser)
{
    const auto documents = folder.file ("Documents");
    documents.createDirectory();
    const auto folderInTheWay = documents.getChildFile ("Bass.qfpreset");
    ASSERT_TRUE (folderInTheWay.createDirectory());

    const auto expectNotice = [] (const juce::String& fileName)
    {
        quenfold::testsupport::pumpMessages (50);
        auto* notice = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (notice->getName(), "Export preset");
        EXPECT_TRUE (notice->getDescription().contains ("\"" + fileName + "\" cannot be written."))
            << notice->getDescription();
        EXPECT_EQ (notice->getNumButtons(), 1);
        notice->exitModalState (1);
        quenfold::testsupport::pumpMessages (50);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    };

    // Into a folder that is not there.
    editor->exportPresetTo (documents.getChildFile ("Gone/Lead"), {}, "Lead");
    expectNotice ("Lead.qfpreset");
    EXPECT_FALSE (documents.getChildFile ("Gone").exists());

    // "Bass" typed where a folder "Bass.qfpreset" is: replacing it is agreed to, and fails.
    editor->exportPresetTo (documents.getChildFile ("Bass"), {}, "Bass");
    quenfold::testsupport::pumpMessages (50);
    auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace file");
    // Agreeing to replace makes the write fail on the folder of that name, which is left in place.
    question->exitModalState (1);
    expectNotice ("Bass.qfpreset");
    EXPECT_TRUE (folderInTheWay.isDirectory());

    // An export that is written says nothing.
    editor->exportPresetTo (documents.getChildFile ("Lead"), {}, "Lead");
    quenfold::testsupport::pumpMessages (50);
    EXPECT_TRUE (documents.getChildFile ("Lead.qfpreset").existsAsFile());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (PresetEditor, MenuListsTheProductAndOpensItsLinks)
{
    const auto& items = editor->getMaster().menu.getItems();
    // Eight items, the last showing the plug-in's name with the same version that makeHeaderConfig
    // reports.
    ASSERT_EQ (items.size(), 8u);
    EXPECT_EQ (items.back().label, "VelmoraChannelStrip v1.1.0");
    EXPECT_EQ (PluginEditor::makeHeaderConfig().versionText, "1.1.0");
    EXPECT_EQ (editor->getMaster().getConfig().versionText, "1.1.0");

    auto& menu = editor->getMaster().menu;
    menu.openMenu();
    // triggerItemById runs the item and closes the menu; the link goes to the opener set in
    // open().
    EXPECT_TRUE (menu.triggerItemById ("manual"));
    EXPECT_FALSE (menu.isMenuOpen());
    EXPECT_EQ (openedLinks, juce::StringArray (productInfo().userManualUrl));
}

TEST_F (PresetEditor, FileDialogsReplaceEachOtherAndDieWithTheEditor)
{
    const auto file = writeUserPreset ("Keep.qfpreset", "Keep", 80.0f);
    const auto before = file.loadFileAsString();
    refresh();
    bar().selectPreset (rowIdOf ("Keep.qfpreset"));

    // Three dialogs open in a row, each replacing the one before; closing the editor must end the
    // last without it acting.
    bar().onRenamePreset();
    bar().onExportPreset();
    bar().onImportPreset();
    quenfold::testsupport::pumpMessages (50);
    close();
    quenfold::testsupport::pumpMessages (50);

    // The file is unchanged and is still the only one, so no rename, export or import went
    // through.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (presets.findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (PresetEditor, MenuResetToInitIsOneUndoStepAndReturnsTheBarToInit)
{
    bar().onLoadPreset (25);
    // Program 25 moves hpf_hz away from 0, so the reset has a change to show.
    ASSERT_NE (plain ("hpf_hz"), 0.0f);

    auto& menu = editor->getMaster().menu;
    menu.openMenu();
    EXPECT_TRUE (menu.triggerItemById ("reset"));
    EXPECT_FALSE (menu.isMenuOpen());

    // Reset from the menu is one undo step named Init and leaves no row marked current.
    EXPECT_EQ (processor.getValueTreeState().undoManager->getUndoDescription(), "Init");
    EXPECT_EQ (bar().getCurrentIndex(), -1);
    EXPECT_EQ (bar().getCurrentName(), "-- Init --");
    EXPECT_EQ (processor.getCurrentPresetName(), "-- Init --");
    EXPECT_EQ (plain ("hpf_hz"), 0.0f);
    EXPECT_FALSE (bar().getRows()[25].current);
}

// A state that names no parameter would set every setting to its default: it is a damaged preset.
// One that names only some (an older file) loads, with the others at their defaults.
TEST_F (PresetEditor, FilesNamingNoKnownParameterAreRefusedAsDamaged)
{
    // Wraps a state text in a preset file whose name is the file name up to its first dot.
    const auto withState = [this] (const char* fileName, const std::string& stateText)
    {
        presets.getChildFile (fileName).replaceWithText (
            "<QuenfoldPreset plugin=\"VelmoraChannelStrip\" name=\""
            + juce::String (fileName).upToFirstOccurrenceOf (".", false, false) + "\" stateBase64=\""
            + memoryOf (juce::String (stateText)).toBase64Encoding() + "\"/>");
    };
    const auto parametersText = [] (const std::string& elements)
    { return "<TrellState schema_version=\"2\">\n  <parameters>\n" + elements + "  </parameters>\n</TrellState>\n"; };

    writeUserPreset ("Good.qfpreset", "Good", 300.0f);
    // Identifiers must match exactly: HPF_HZ is not hpf_hz, so this file names no known parameter.
    withState ("Unknown.qfpreset", parametersText ("    <parameter id=\"no_such_knob\" value=\"1\"/>\n"
                                                   "    <parameter id=\"HPF_HZ\" value=\"90\"/>\n"));
    withState ("Empty.qfpreset", parametersText (""));
    withState ("Bare.qfpreset", "<TrellState schema_version=\"2\"></TrellState>");
    // Schema version 1 with no parameters is refused as well.
    withState ("Old.qfpreset", "<TrellState schema_version=\"1\"></TrellState>");
    withState ("Partial.qfpreset", parametersText ("    <parameter id=\"hpf_hz\" value=\"250\"/>\n"));
    refresh();

    bar().onLoadPreset (rowIdOf ("Good.qfpreset"));
    setPlain ("lpf_hz", 9000.0f);
    const auto goodIndex = bar().getCurrentIndex();
    // The undo description is recorded to show that a refused load adds no step.
    const auto undoBefore = processor.getValueTreeState().undoManager->getUndoDescription();
    const auto namesBefore = userFileNames();

    for (const auto* name : { "Unknown.qfpreset", "Empty.qfpreset", "Bare.qfpreset", "Old.qfpreset" })
    {
        const auto bytes = presets.getChildFile (name).loadFileAsString();
        bar().onLoadPreset (rowIdOf (name));
        EXPECT_NEAR (plain ("hpf_hz"), 300.0f, 0.01f) << name;
        EXPECT_NEAR (plain ("lpf_hz"), 9000.0f, 0.5f) << name;
        EXPECT_EQ (bar().getCurrentIndex(), goodIndex) << name;
        EXPECT_EQ (bar().getCurrentName(), "Good") << name;
        EXPECT_EQ (processor.getCurrentPresetName(), "Good") << name;
        EXPECT_EQ (processor.getValueTreeState().undoManager->getUndoDescription(), undoBefore) << name;
        EXPECT_EQ (userFileNames(), namesBefore) << name;
        EXPECT_EQ (presets.getChildFile (name).loadFileAsString(), bytes) << name;
    }

    // Partial names only hpf_hz, so it loads and lpf_hz goes back to its default instead of
    // keeping 9000.
    bar().onLoadPreset (rowIdOf ("Partial.qfpreset"));
    EXPECT_NEAR (plain ("hpf_hz"), 250.0f, 0.01f);
    EXPECT_EQ (parameter ("lpf_hz").getValue(), parameter ("lpf_hz").getDefaultValue());
    EXPECT_EQ (bar().getCurrentName(), "Partial");
}

// A file that names every parameter but gives none a readable value would also set every setting
// to its default: damaged as well. One with a single readable value loads, the others at their
// defaults.
TEST_F (PresetEditor, FilesWhoseEveryValueIsUnreadableAreRefusedAsDamaged)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto text = state.toString();
    // The replacement below depends on this exact form of the processor's own text.
    ASSERT_TRUE (text.contains ("<parameter id=\"lpf_hz\" value=\"22000\"/>")) << text;
    // The processor's own text with every value text replaced.
    const auto withEveryValue = [&] (const juce::String& form)
    {
        juce::String result;
        // Copies up to each value=", writes the form and a closing quote, then skips past the old
        // value's closing quote. For example, value="22000" becomes value="zz". The 7 is the
        // length of value=".
        for (auto rest = text; rest.isNotEmpty();)
        {
            const auto at = rest.indexOf ("value=\"");
            if (at < 0)
                return result + rest;
            result += rest.substring (0, at) + "value=\"" + form + "\"";
            rest = rest.substring (at + 7).fromFirstOccurrenceOf ("\"", false, false);
        }
        return result;
    };
    const auto writeState = [this] (const juce::String& fileName, const juce::String& stateText)
    {
        presets.getChildFile (fileName).replaceWithText ("<QuenfoldPreset plugin=\"VelmoraChannelStrip\" name=\""
                                                         + fileName.upToFirstOccurrenceOf (".", false, false)
                                                         + "\" stateBase64=\"" + memoryOf (stateText).toBase64Encoding()
                                                         + "\"/>");
    };

    writeUserPreset ("Good.qfpreset", "Good", 300.0f);
    // Letters, empty, not-a-number, a number too large for a float, minus infinity and a single
    // space.
    const char* const forms[] = { "zz", "", "nan", "1e999", "-inf", " " };
    for (int i = 0; i < (int) std::size (forms); ++i)
        writeState ("Unreadable" + juce::String (i) + ".qfpreset", withEveryValue (forms[i]));
    // OneReadable gives hpf_hz a real value back, so exactly one parameter can be read.
    writeState ("OneReadable.qfpreset", withEveryValue ("zz").replace ("<parameter id=\"hpf_hz\" value=\"zz\"/>",
                                                                       "<parameter id=\"hpf_hz\" value=\"250\"/>"));
    refresh();

    bar().onLoadPreset (rowIdOf ("Good.qfpreset"));
    setPlain ("lpf_hz", 9000.0f);
    const auto goodIndex = bar().getCurrentIndex();
    const auto undoBefore = processor.getValueTreeState().undoManager->getUndoDescription();
    const auto namesBefore = userFileNames();

    for (int i = 0; i < (int) std::size (forms); ++i)
    {
        const auto name = "Unreadable" + juce::String (i) + ".qfpreset";
        SCOPED_TRACE (juce::String ("value=\"") + forms[i] + "\"");
        const auto bytes = presets.getChildFile (name).loadFileAsString();
        bar().onLoadPreset (rowIdOf (name));
        EXPECT_NEAR (plain ("hpf_hz"), 300.0f, 0.01f);
        EXPECT_NEAR (plain ("lpf_hz"), 9000.0f, 0.5f);
        EXPECT_EQ (bar().getCurrentIndex(), goodIndex);
        EXPECT_EQ (bar().getCurrentName(), "Good");
        EXPECT_EQ (processor.getCurrentPresetName(), "Good");
        EXPECT_EQ (processor.getValueTreeState().undoManager->getUndoDescription(), undoBefore);
        EXPECT_EQ (userFileNames(), namesBefore);
        EXPECT_EQ (presets.getChildFile (name).loadFileAsString(), bytes);
    }

    bar().onLoadPreset (rowIdOf ("OneReadable.qfpreset"));
    EXPECT_NEAR (plain ("hpf_hz"), 250.0f, 0.01f);
    EXPECT_EQ (parameter ("lpf_hz").getValue(), parameter ("lpf_hz").getDefaultValue());
    EXPECT_EQ (bar().getCurrentName(), "OneReadable");
}

// Where the recycle bin refuses the file (a Linux user without ~/.local/share/Trash has none),
// DELETE asks before the preset is gone for good.
TEST_F (PresetEditor, DeleteAsksBeforeDeletingForGoodWhenTheFileCannotGoToTheTrash)
{
    // HOME points to an empty folder, so the system trash has no folder to move files into.
    const auto home = folder.file ("home");
    home.createDirectory();
    // The old HOME is kept so that it can be put back at the end.
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // One round with a callback that always refuses, and one with the system's own trash under the
    // empty HOME.
    for (const auto systemTrash : { false, true })
    {
        SCOPED_TRACE (systemTrash ? "the system's trash" : "a trash that refuses");
        if (systemTrash)
            editor->setPresetStoreLocation (presets);
        else
            editor->setPresetStoreLocation (presets, [] (const juce::File&) { return false; });

        const auto a = writeUserPreset ("A.qfpreset", "Alpha", 100.0f);
        const auto b = writeUserPreset ("B.qfpreset", "Bravo", 200.0f);
        refresh();
        bar().onLoadPreset (rowIdOf ("B.qfpreset"));

        // Cancelled first, so B stays; agreed second, so B is deleted for good.
        for (const auto agree : { false, true })
        {
            bar().selectPreset (rowIdOf ("B.qfpreset"));
            bar().onDeletePreset();
            quenfold::testsupport::pumpMessages (50);
            EXPECT_TRUE (b.existsAsFile()) << "asked first";

            auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (question, nullptr);
            EXPECT_EQ (question->getName(), "Delete preset");
            question->exitModalState (agree ? 1 : 0);
            quenfold::testsupport::pumpMessages (50);
            EXPECT_EQ (b.existsAsFile(), ! agree);
        }

        // Only A is left, the bar returns to Init and B's sound stays.
        EXPECT_EQ (userFileNames(), juce::StringArray ("A.qfpreset"));
        EXPECT_EQ (bar().getCurrentIndex(), -1);
        EXPECT_EQ (bar().getCurrentName(), "-- Init --");
        EXPECT_NEAR (plain ("hpf_hz"), 200.0f, 0.01f);
        EXPECT_TRUE (a.existsAsFile());
        // A is removed, so the second round starts from an empty folder.
        a.deleteFile();
    }

    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
}

// A file at the size limit holding one name that fills it: every action on it finishes, and the
// name the bar, the list and new files get is cut to the limit.
TEST_F (PresetEditor, EveryActionOnAPresetAtTheSizeLimitWorksWithTheNameCut)
{
    const auto small = writeUserPreset ("Small.qfpreset", "Small", 180.0f);
    // Only the state is taken from a normal preset; the file itself is rebuilt by hand and the
    // original removed.
    const auto state = readUserPresetFile (small, "VelmoraChannelStrip", {})->state.toBase64Encoding();
    small.deleteFile();

    // The name attribute comes last, so padding it fills the file to the exact byte limit.
    const juce::String head ("<QuenfoldPreset plugin=\"VelmoraChannelStrip\" stateBase64=\"" + state + "\" name=\"");
    const juce::String tail ("\"/>");
    // The name gets whatever maxPresetFileBytes leaves after the fixed head and tail, and ASCII
    // keeps characters equal to bytes.
    const auto nameLength = (int) maxPresetFileBytes - head.length() - tail.length();
    // "Long " is repeated once more than needed, then cut to the exact length.
    const auto longName = juce::String::repeatedString ("Long ", nameLength / 5 + 1).substring (0, nameLength);
    const auto file = presets.getChildFile ("Long.qfpreset");
    file.replaceWithText (head + longName + tail);
    ASSERT_EQ (file.getSize(), maxPresetFileBytes);
    // The editor keeps the first maxPresetNameLength characters of the name.
    const auto cutName = longName.substring (0, maxPresetNameLength);
    refresh();

    bar().onLoadPreset (rowIdOf ("Long.qfpreset"));
    EXPECT_NEAR (plain ("hpf_hz"), 180.0f, 0.01f);
    EXPECT_EQ (bar().getCurrentName(), cutName);
    EXPECT_EQ (processor.getCurrentPresetName(), cutName);

    bar().selectPreset (rowIdOf ("Long.qfpreset"));
    bar().onDuplicatePreset();
    ASSERT_EQ (editor->getUserPresetFiles().size(), 2u);
    const juce::File copy (editor->getUserPresetFiles()[0]);
    // The copy's file name stays within 255 bytes, the usual limit for a file name.
    EXPECT_LE (copy.getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_EQ (readUserPresetFile (copy, "VelmoraChannelStrip", {})->name.length(), maxPresetNameLength);

    const auto documents = folder.file ("Documents");
    documents.createDirectory();
    editor->exportPresetTo (documents.getChildFile ("Long"), file, bar().getCurrentName());
    EXPECT_EQ (documents.getChildFile ("Long.qfpreset").getSize(), maxPresetFileBytes);

    const UserPresetStore store (presets, "VelmoraChannelStrip");
    const auto imported = store.importFile (documents.getChildFile ("Long.qfpreset"), juce::Time());
    EXPECT_EQ (imported.getSize(), maxPresetFileBytes);

    // The full long name is cut and stripped of trailing spaces, since a cut inside "Long " can
    // leave one.
    editor->savePresetAs (longName);
    EXPECT_EQ (bar().getCurrentName(), cutName.trimEnd());
    EXPECT_EQ (editor->getUserPresetFiles().size(), 4u);

    const auto renamed = store.rename (file, presets.getChildFile ("Short"), juce::Time());
    ASSERT_TRUE (renamed.has_value());
    EXPECT_EQ (renamed->name, "Short");
    refresh();
    bar().selectPreset (rowIdOf ("Short.qfpreset"));
    bar().onDeletePreset();
    EXPECT_FALSE (renamed->file.exists());
}

namespace
{
// The preset actions run as the user's answers to their dialogs, on a folder holding "A" and "B".
struct PresetActions : PresetEditor
{
    juce::File documents = folder.file ("Documents");
    juce::File outside = documents.getChildFile ("Outside.qfpreset");

    void SetUp() override
    {
        PresetEditor::SetUp();
        // The trash always refuses, so delete always asks before removing a file for good.
        editor->setPresetStoreLocation (presets, [] (const juce::File&) { return false; });
        documents.createDirectory();
        // The helper writes Outside.qfpreset in the presets folder, and moving it out leaves that
        // folder holding nothing of it.
        ASSERT_TRUE (writeUserPreset ("Outside.qfpreset", "Outside", 300.0f).moveFileTo (outside));
    }

    // action is the title of the action's dialog or notice.
    void run (const juce::String& action, int selectedRow)
    {
        bar().selectPreset (selectedRow);
        // Save as, import and rename take their answers directly, skipping the name and file
        // dialogs; delete answers its question with yes.
        if (action == "Save preset")
            bar().onSavePreset();
        else if (action == "Save preset as")
            editor->savePresetAs ("Bright");
        else if (action == "Duplicate preset")
            bar().onDuplicatePreset();
        else if (action == "Import preset")
            editor->importPresetFrom (outside);
        else if (action == "Rename preset")
            editor->renameUserPresetTo (presets.getChildFile ("A.qfpreset"), documents.getChildFile ("Renamed"));
        else if (action == "Delete preset")
        {
            bar().onDeletePreset();
            quenfold::testsupport::pumpMessages (50);
            auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (question, nullptr);
            ASSERT_EQ (question->getName(), "Delete preset");
            question->exitModalState (1);
        }
    }

    // What a user sees and has: the bar, the list, and every byte in the presets folder.
    juce::StringArray whatTheUserHas()
    {
        juce::StringArray seen { bar().getCurrentName(), juce::String (bar().getCurrentIndex()),
                                 processor.getCurrentPresetName(), userFileNames().joinIntoString ("|") };
        // When a file sits where the presets folder should be, its text is part of what the user
        // has.
        if (presets.existsAsFile())
            seen.add (presets.loadFileAsString());
        for (const auto& file : presets.findChildFiles (juce::File::findFiles, false))
            seen.add (file.getFileName() + ":" + file.loadFileAsString());
        return seen;
    }
};
} // namespace

// Every dialog closes as if all went well, so a preset action whose file cannot be written, copied,
// renamed or removed says so under the action's name, and the bar, the list and the folder stay as
// they were. Done again where nothing is in the way, the same action says nothing.
TEST_F (PresetActions, ThatCannotChangeTheFolderTellTheUser)
{
    // The ways the folder can refuse a change; each case sets up one of them.
    enum class InTheWay
    {
        fullDisk,
        unchangeableFolder,
        fileWhereTheFolderGoes,
        // A.qfpreset itself is made unchangeable, so renaming it fails while the folder stays
        // writable.
        renamedFileThatStays
    };

    struct Case
    {
        InTheWay inTheWay;
        const char* action; // the title the notice carries
        juce::String text;
    };

    const juce::String notSaved (" cannot be written. The preset was not saved.");
    const juce::String notDuplicated (" cannot be copied. The preset was not duplicated.");
    const juce::String notImported ("\"Outside.qfpreset\" cannot be copied to the presets folder. The preset was not "
                                    "imported.");
    const juce::String notRenamed ("\"A.qfpreset\" cannot be renamed. The preset keeps its name.");
    // With a file where the folder goes, the actions start from factory program 25, so the notices
    // name it.
    const std::vector<Case> cases {
        { InTheWay::fullDisk, "Save preset", "\"B.qfpreset\"" + notSaved },
        { InTheWay::fullDisk, "Save preset as", "\"Bright\"" + notSaved },
        { InTheWay::fullDisk, "Duplicate preset", "\"Alpha\"" + notDuplicated },
        { InTheWay::fullDisk, "Import preset", notImported },
        { InTheWay::fullDisk, "Rename preset", notRenamed },
        { InTheWay::unchangeableFolder, "Save preset", "\"B.qfpreset\"" + notSaved },
        { InTheWay::unchangeableFolder, "Save preset as", "\"Bright\"" + notSaved },
        { InTheWay::unchangeableFolder, "Duplicate preset", "\"Alpha\"" + notDuplicated },
        { InTheWay::unchangeableFolder, "Import preset", notImported },
        { InTheWay::unchangeableFolder, "Rename preset", notRenamed },
        { InTheWay::unchangeableFolder, "Delete preset", "\"A.qfpreset\" cannot be deleted. The preset is kept." },
        { InTheWay::fileWhereTheFolderGoes, "Save preset", "\"Kick - Deep Well\"" + notSaved },
        { InTheWay::fileWhereTheFolderGoes, "Save preset as", "\"Bright\"" + notSaved },
        { InTheWay::fileWhereTheFolderGoes, "Duplicate preset", "\"Kick - Deep Well\"" + notDuplicated },
        { InTheWay::fileWhereTheFolderGoes, "Import preset", notImported },
        { InTheWay::renamedFileThatStays, "Rename preset", notRenamed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.action) + ", case " + juce::String ((int) c.inTheWay));
        // The two calls together clear either a folder or a file left by the case before.
        presets.deleteRecursively();
        presets.deleteFile();
        // Row 25 is used only when there is no folder; otherwise B is loaded and A is selected.
        int selectedRow = 25;

        if (c.inTheWay == InTheWay::fileWhereTheFolderGoes)
        {
            presets.replaceWithText ("not a folder");
            refresh();
            bar().onLoadPreset (25);
        }
        else
        {
            writeUserPreset ("A.qfpreset", "Alpha", 100.0f);
            writeUserPreset ("B.qfpreset", "Bravo", 200.0f);
            refresh();
            bar().onLoadPreset (rowIdOf ("B.qfpreset"));
            selectedRow = rowIdOf ("A.qfpreset");
        }
        setPlain ("hpf_hz", 250.0f);
        // hpf_hz moves, so a save has something new to write.
        const auto before = whatTheUserHas();

        {
            // The guards live in this block, so the limit and the flags are lifted before the
            // state is checked and the action run again.
            std::optional<FullDisk> fullDisk;
            std::optional<Unchangeable> unchangeable;
            if (c.inTheWay == InTheWay::fullDisk)
                fullDisk.emplace();
            if (c.inTheWay == InTheWay::unchangeableFolder)
                unchangeable.emplace (presets);
            if (c.inTheWay == InTheWay::renamedFileThatStays)
                unchangeable.emplace (presets.getChildFile ("A.qfpreset"));
            // Where a read-only path can still be changed and the flag could not be set, the case
            // cannot be tested and is skipped.
            if (unchangeable.has_value() && ! unchangeable->holds())
            {
                std::printf ("This system lets the test change a read-only file: \"%s\" skipped\n", c.action);
                continue;
            }

            run (c.action, selectedRow);
            const auto [title, text] = takeNotice();
            EXPECT_EQ (title, c.action);
            EXPECT_EQ (text, c.text);
        }

        refresh();
        EXPECT_EQ (whatTheUserHas(), before);

        // Nothing in the way: done, and nothing told.
        if (c.inTheWay == InTheWay::fileWhereTheFolderGoes)
            presets.deleteFile();
        // After the file in the folder's place is removed, the same action runs with nothing in
        // the way and must raise no notice.
        run (c.action, selectedRow);
        EXPECT_EQ (takeNotice().first, "");
        refresh();
        // The second run must change something the user has, showing that the first run's refusal
        // was the only reason nothing changed.
        EXPECT_NE (whatTheUserHas(), before);
    }
}

TEST_F (PresetActions, ImportThatCannotMakeTheFolderTellsBeforeTheFileDialog)
{
    presets.replaceWithText ("not a folder");
    // Import checks the folder before any file dialog, so the notice comes with nothing else open.
    bar().onImportPreset();
    const auto [title, text] = takeNotice();
    EXPECT_EQ (title, "Import preset");
    EXPECT_EQ (text, "\"" + presets.getFullPathName() + "\" cannot be created. No preset was imported.");
    EXPECT_EQ (presets.loadFileAsString(), "not a folder");
}

// A file removed while the question to delete it was open is gone all the same: nothing is told.
TEST_F (PresetActions, AFileGoneBeforeItsDeleteIsAgreedLeavesTheList)
{
    const auto alpha = writeUserPreset ("A.qfpreset", "Alpha", 100.0f);
    refresh();
    bar().onLoadPreset (rowIdOf ("A.qfpreset"));
    bar().selectPreset (rowIdOf ("A.qfpreset"));
    bar().onDeletePreset();
    quenfold::testsupport::pumpMessages (50);
    auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (question, nullptr);
    // The file goes while the question is open; agreeing then finds it gone, tells nothing and
    // still clears the list and the bar.
    alpha.deleteFile();
    question->exitModalState (1);
    EXPECT_EQ (takeNotice().first, "");
    EXPECT_TRUE (editor->getUserPresetFiles().empty());
    EXPECT_EQ (bar().getCurrentName(), "-- Init --");
}

// Whenever the program the processor reports moves other than by the host's own choice (a program
// from the bar, a user preset named like one, an undone load, Init), the host is told of a program
// change: it then shows that program, and its re-send of what it shows changes nothing.
TEST_F (PresetEditor, ProgramsTheEditorMakesCurrentAreToldToTheHost)
{
    // Stands for the host: it keeps the program it was last told of through a program change.
    struct Host final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* changed, const ChangeDetails& details) override
        {
            if (details.programChanged)
                shownProgram = changed->getCurrentProgram();
        }
        int shownProgram = 0;
    } host;
    processor.addListener (&host);
    const auto expectShown = [&] (int program)
    {
        EXPECT_EQ (processor.getCurrentProgram(), program);
        EXPECT_EQ (host.shownProgram, program);
    };

    bar().onLoadPreset (5);
    expectShown (5);
    bar().onNextClicked();
    expectShown (6);

    // A user preset named like program 25 makes 25 the reported program.
    writeUserPreset ("Mine.qfpreset", "Kick - Deep Well", 150.0f);
    refresh();
    bar().onLoadPreset (rowIdOf ("Mine.qfpreset"));
    ASSERT_NEAR (plain ("hpf_hz"), 150.0f, 0.01f);
    expectShown (25);

    // Undoing that load brings program 6 back, and the host is told.
    ASSERT_TRUE (processor.undo());
    expectShown (6);

    auto& menu = editor->getMaster().menu;
    menu.openMenu();
    ASSERT_TRUE (menu.triggerItemById ("reset"));
    expectShown (0);

    processor.removeListener (&host);
}
