// The preset bar and browser: factory programs and the user's preset files.
#include "plugin/PluginEditor.h"

#include "plugin/PresetList.h"
#include "plugin/UserPresetStore.h"

namespace quenfold::trell::plugin
{
namespace
{
// These titles also serve as the action named in a failure notice, so SAVE and SAVE AS each report
// under their own title.
const char* const saveTitle = "Save preset";
const char* const saveAsTitle = "Save preset as";
const char* const notSaved = "The preset was not saved.";
} // namespace

// Wires every preset-selector callback to an editor method, then shows the processor's current
// preset and fills the list. The change listener added last makes host program changes repeat
// those two steps through changeListenerCallback. clearPresetSectionCallbacks undoes all of this.
void PluginEditor::bindPresetSection()
{
    auto& selector = master.presetSelector;
    // The neighbouring index is worked out by previousPresetIndex or nextPresetIndex from the
    // loaded index and the factory program count, then loaded like a pick from the browser.
    selector.onPreviousClicked = [this]
    { loadPresetAt (previousPresetIndex (master.presetSelector.getCurrentIndex(), processor.getNumPrograms())); };
    selector.onNextClicked = [this]
    { loadPresetAt (nextPresetIndex (master.presetSelector.getCurrentIndex(), processor.getNumPrograms())); };
    // Opening the browser rescans the presets folder, so files added or removed outside the editor
    // show up.
    selector.onBrowserOpened = [this] { refreshPresetList(); };
    selector.onLoadPreset = [this] (int id) { loadPresetAt (id); };
    selector.onSavePreset = [this] { saveSelectedPreset (saveTitle); };
    selector.onSavePresetAs = [this] { askSavePresetAs(); };
    selector.onRenamePreset = [this] { renameSelectedUserPreset(); };
    selector.onDuplicatePreset = [this] { duplicateSelectedPreset(); };
    selector.onDeletePreset = [this] { deleteSelectedPreset(); };
    selector.onImportPreset = [this] { importUserPreset(); };
    selector.onExportPreset = [this] { exportSelectedPreset(); };

    // The bar is set from the processor before the list is built, because buildPresetRows marks
    // the row at the selector's current index.
    showProcessorPreset();
    refreshPresetList();
    // Registered only once the bar and list are filled; it is removed again in
    // clearPresetSectionCallbacks.
    processor.getHostProgramChanges().addChangeListener (this);
}

// A host program change rebuilds the bar and the list from the processor, just as when the editor
// opened.
void PluginEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showProcessorPreset();
    refreshPresetList();
}

// Looks for the processor's preset name among the factory program names. A name that matches none
// of them, such as a user preset, is shown with index -1, and an empty or init name shows the init
// preset.
void PluginEditor::showProcessorPreset()
{
    const auto numPrograms = processor.getNumPrograms();
    const auto name = processor.getCurrentPresetName().trim();

    if (isEmptyOrInitPresetName (name))
    {
        showCurrentPreset (-1, numPrograms, initPresetName);
        return;
    }

    int index = -1;

    // The loop stops at the first match, so with duplicate program names the lowest index wins.
    // For example, with names A, B, B and current name B, the index is 1.
    for (int i = 0; i < numPrograms && index < 0; ++i)
        if (processor.getProgramName (i) == name)
            index = i;

    showCurrentPreset (index, numPrograms, name);
}

// Detaches the editor from the processor and the selector and closes its file chooser and dialogs,
// so no callback that captured this runs afterwards.
void PluginEditor::clearPresetSectionCallbacks()
{
    processor.getHostProgramChanges().removeChangeListener (this);
    auto& selector = master.presetSelector;
    for (auto* callback :
         { &selector.onPreviousClicked, &selector.onNextClicked, &selector.onBrowserOpened, &selector.onSavePreset,
           &selector.onSavePresetAs, &selector.onRenamePreset, &selector.onDuplicatePreset, &selector.onDeletePreset,
           &selector.onImportPreset, &selector.onExportPreset })
        *callback = nullptr;
    // Set on its own line because it takes an int id, so its type differs from the pointers in the
    // list above.
    selector.onLoadPreset = nullptr;
    fileChooser.reset();
    presetNameDialog.reset();
    confirmation.close();
    failureNotice.close();
}

// Replaces the presets folder and the trash function, then rescans at once. An empty File brings
// back the default folder through presetsFolder().
void PluginEditor::setPresetStoreLocation (juce::File folder, std::function<bool (const juce::File&)> trash)
{
    presetsFolderOverride = std::move (folder);
    presetTrash = std::move (trash);
    refreshPresetList();
}

//==============================================================================
juce::String PluginEditor::presetIdentity() const
{
    // The identity comes from the configured product name; it is the value loading and importing
    // compare a preset's plug-in against.
    return UserPresetStore::identityFor (master.getConfig().productName);
}

juce::File PluginEditor::presetsFolder() const
{
    // A default-constructed File means no override is set.
    if (presetsFolderOverride != juce::File())
        return presetsFolderOverride;

    return UserPresetStore::defaultFolderFor (presetIdentity());
}

UserPresetStore PluginEditor::presetStore() const
{
    // A new store is built on each call from the current folder, identity and trash, so a changed
    // location takes effect on the next operation.
    return { presetsFolder(), presetIdentity(), presetTrash };
}

bool PluginEditor::writeUserPresetFile (const juce::File& target, const juce::String& name,
                                        const juce::MemoryBlock& state) const
{
    return presetStore().write (target, name, state);
}

juce::MemoryBlock PluginEditor::currentState()
{
    juce::MemoryBlock state;
    // The block can come back empty; every save path returns without writing in that case.
    processor.getStateInformation (state);
    return state;
}

int PluginEditor::selectedPresetIndex() const
{
    const auto& selector = master.presetSelector;
    // A row selected in the browser (id not -1) wins; otherwise the loaded preset is the subject.
    return selector.getSelectedId() != -1 ? selector.getSelectedId() : selector.getCurrentIndex();
}

juce::File PluginEditor::userPresetFileAt (int index)
{
    // Rows list the factory programs first and then the user files, so subtracting the program
    // count gives the file. With 8 programs, index 10 gives file 2, while any index below 8 or
    // past the list gives an empty File.
    const auto k = index - processor.getNumPrograms();

    if (k < 0 || k >= static_cast<int> (userPresetFiles.size()))
        return {};

    return juce::File (userPresetFiles[static_cast<std::size_t> (k)]);
}

void PluginEditor::showCurrentPreset (int index, int count, const juce::String& name)
{
    // The selector and the header bar always show the same name.
    master.presetSelector.setCurrentPreset (index, count, name);
    master.headerBar.setPresetText (name);
}

// Captures what the bar shows before a change, so recordPresetBarChange can restore it later
// through showPresetBarState. A user preset is kept as its file, not its row.
PluginEditor::PresetBarState PluginEditor::currentPresetBarState()
{
    const auto& selector = master.presetSelector;
    const auto index = selector.getCurrentIndex();
    // factoryIndex is -1 for a user preset or for none; userFile is empty unless the index maps to
    // a user file.
    const auto isFactory = index >= 0 && index < processor.getNumPrograms();
    return { processor.getCurrentPresetName(), selector.getCurrentName(), isFactory ? index : -1,
             userPresetFileAt (index) };
}

void PluginEditor::showPresetBarState (const PresetBarState& state)
{
    const auto numPrograms = processor.getNumPrograms();

    // A factory row never moves, so it is shown just as it was stored.
    if (state.factoryIndex >= 0)
    {
        showCurrentPreset (state.factoryIndex, numPrograms, state.barName);
    }
    else
    {
        // A user preset is found by its file, wherever the list has moved it since.
        refreshPresetList();
        // The row stays -1 when the state held no file or the file has left the list, and the
        // count is then just the program count.
        int row = -1;
        for (std::size_t k = 0; k < userPresetFiles.size() && row < 0 && state.userFile != juce::File(); ++k)
            if (juce::File (userPresetFiles[k]) == state.userFile)
                row = numPrograms + static_cast<int> (k);
        // For example, with 8 programs and 3 files, a file found at k=1 is shown as row 9 of 11.
        showCurrentPreset (row, row < 0 ? numPrograms : numPrograms + static_cast<int> (userPresetFiles.size()),
                           state.barName);
    }

    refreshPresetList();
}

//==============================================================================
void PluginEditor::refreshPresetList()
{
    auto& selector = master.presetSelector;
    const auto numPrograms = processor.getNumPrograms();

    // New, removed and renamed files move the user presets' positions; the loaded and the selected
    // preset keep pointing at their files, so that SAVE never rewrites another preset.
    const auto currentFile = userPresetFileAt (selector.getCurrentIndex());
    // Both files are read before listFiles replaces userPresetFiles, because afterwards the old
    // positions point at other files.
    const auto selectedFile = userPresetFileAt (selector.getSelectedId());

    userPresetFiles = presetStore().listFiles();

    // Gives the file's position in the new list as a selector row, or -1 when the file is gone.
    const auto positionOf = [this, numPrograms] (const juce::File& file)
    {
        for (std::size_t k = 0; k < userPresetFiles.size(); ++k)
            if (juce::File (userPresetFiles[k]) == file)
                return numPrograms + static_cast<int> (k);
        return -1;
    };

    // Only a loaded user preset is re-pointed, since factory indices cannot move. If its file
    // vanished, the index becomes -1 and the bar keeps the name.
    if (currentFile != juce::File())
    {
        const auto count = numPrograms + static_cast<int> (userPresetFiles.size());
        const auto index = positionOf (currentFile);
        selector.setCurrentPreset (index, index < 0 ? numPrograms : count, selector.getCurrentName());
    }

    juce::StringArray programNames;
    for (int i = 0; i < numPrograms; ++i)
        programNames.add (processor.getProgramName (i));

    // Rows are built after the current index has been corrected, so the marked row is the loaded
    // file.
    selector.setRows (buildPresetRows (programNames, userPresetFiles, presetIdentity(), selector.getCurrentIndex()));

    // The selection is restored only while its file is still listed; otherwise it is left as
    // setRows leaves it.
    if (selectedFile != juce::File())
        if (const auto id = positionOf (selectedFile); id >= 0)
            selector.selectPreset (id);
}

// A factory index loads as one undo step named "Preset", and a user row loads as a step named
// after the preset. In both cases the bar's previous state is recorded, so undo restores the bar
// as well. An index in neither range does nothing.
void PluginEditor::loadPresetAt (int index)
{
    const auto numPrograms = processor.getNumPrograms();

    if (index >= 0 && index < numPrograms)
    {
        // The program opens its own step, named after it; the bar's change joins it.
        recordPendingChanges();
        // Without an undo manager the program still loads; only no step is opened.
        if (auto* manager = undoManager())
            manager->beginNewTransaction ("Preset");

        const auto before = currentPresetBarState();
        processor.loadProgram (index, PluginProcessor::StateOrigin::user);
        showCurrentPreset (index, numPrograms, processor.getProgramName (index));
        refreshPresetList();
        recordPresetBarChange (before);
        processor.getValueTreeState().copyState();
        return;
    }

    // An index past the factory programs names a user file; an empty File means there is no such
    // row.
    const auto file = userPresetFileAt (index);

    if (file == juce::File())
        return;

    // The file must belong to this plug-in and its state must decode; if either check fails,
    // nothing changes.
    const auto preset = readUserPresetFile (file, presetIdentity(), { .pluginMustMatch = true, .decodeState = true });

    if (! preset.has_value())
        return;

    // A state the processor refuses (a newer version, or text it cannot read), or one that gives no
    // parameter a readable value and would only reset everything, leaves the sound, the bar and the
    // undo history as they are. A state missing only some parameters (an older file) loads.
    const auto parsed = processor.parseState (
        std::string_view (static_cast<const char*> (preset->state.getData()), preset->state.getSize()));
    if (! parsed.accepted || parsed.defaulted || parsed.noKnownIds)
        return;

    // The restore and the bar update run inside the step, which is named after the trimmed preset
    // name.
    recordUserStep (
        "Preset: " + preset->name.trim(),
        [this, &preset, index, numPrograms]
        {
            // If restoreState fails anyway, the bar and list stay as they were.
            if (! processor.restoreState (preset->state.getData(), static_cast<int> (preset->state.getSize()), true,
                                          PluginProcessor::StateOrigin::user))
                return;

            const auto before = currentPresetBarState();
            processor.setCurrentPresetName (preset->name);
            // The count includes the user files, so the user row index falls within it.
            showCurrentPreset (index, numPrograms + static_cast<int> (userPresetFiles.size()), preset->name);
            refreshPresetList();
            recordPresetBarChange (before);
        });
}

// Rewrites the loaded user file in place. Without one, as with a factory program or init, it saves
// a new file under the bar's name instead. action is the title of any failure notice.
void PluginEditor::saveSelectedPreset (const juce::String& action)
{
    const auto state = currentState();

    if (state.isEmpty())
        return;

    const auto& selector = master.presetSelector;
    const auto file = userPresetFileAt (selector.getCurrentIndex());

    // This also covers a file deleted since it was loaded: it is saved as a new file, not
    // recreated at the old path.
    if (! file.existsAsFile())
    {
        saveNewUserPreset (selector.getCurrentName(), action);
        return;
    }

    auto name = selector.getCurrentName().trim();

    // An empty or init bar name is replaced by the file's name, with its dashes turned to spaces.
    if (isEmptyOrInitPresetName (name))
        name = presetNameFromFileName (file);

    // The bar goes on showing the preset as saved: the file must say otherwise.
    if (writeUserPresetFile (file, name, state))
        refreshPresetList();
    else
        tellFailure (action, file.getFileName(), "written", notSaved);
}

void PluginEditor::askSavePresetAs()
{
    const auto current = master.presetSelector.getCurrentName().trim();

    // The editor owns the dialog so the modal callback can read its text. Cancel, Escape or
    // closing the dialog gives result 0.
    presetNameDialog = std::make_unique<juce::AlertWindow> (
        saveAsTitle, "Name of the preset:", juce::MessageBoxIconType::NoIcon, this);
    presetNameDialog->addTextEditor ("name",
                                     isEmptyOrInitPresetName (current) ? juce::String ("User Preset") : current);
    // Typing is limited to maxPresetNameLength characters.
    presetNameDialog->getTextEditor ("name")->setInputRestrictions (maxPresetNameLength);
    presetNameDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    presetNameDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    presetNameDialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [editor = juce::Component::SafePointer<PluginEditor> (this)] (int result)
            {
                // Before the result arrives, the editor may be gone or clearPresetSectionCallbacks
                // may have reset the dialog.
                if (editor == nullptr || result != 1 || editor->presetNameDialog == nullptr)
                    return;

                const auto name = editor->presetNameDialog->getTextEditorContents ("name");

                // Only a name equal to the loaded user preset's asks before replacing; any other
                // name goes to savePresetAs directly.
                if (! editor->savingAsReplacesLoadedPreset (name))
                {
                    editor->savePresetAs (name);
                    return;
                }

                editor->askToReplace ("Replace preset",
                                      "A preset named \"" + name.trim() + "\" exists. Do you want to replace it?",
                                      [editor, name]
                                      {
                                          // Checked again, because the confirmation box is
                                          // asynchronous too.
                                          if (editor != nullptr)
                                              editor->savePresetAs (name);
                                      });
            }),
        false);
}

void PluginEditor::askToReplace (const juce::String& title, const juce::String& message, std::function<void()> replace)
{
    askToConfirm (title, message, "Replace", std::move (replace));
}

void PluginEditor::askToConfirm (const juce::String& title, const juce::String& message,
                                 const juce::String& confirmText, std::function<void()> confirmed)
{
    const auto options = juce::MessageBoxOptions::makeOptionsOkCancel (juce::MessageBoxIconType::WarningIcon, title,
                                                                       message, confirmText, "Cancel", this);
    // The scoped handle is kept in confirmation, and closing or reassigning it dismisses the box.
    // Only the confirm button (result 1) runs the action.
    confirmation = juce::AlertWindow::showScopedAsync (options,
                                                       [confirmed = std::move (confirmed)] (int result)
                                                       {
                                                           if (result == 1)
                                                               confirmed();
                                                       });
}

void PluginEditor::tellFailure (const juce::String& action, const juce::String& subject, const juce::String& failure,
                                const juce::String& outcome)
{
    // For example, subject "Pad", failure "written" and outcome notSaved give "\"Pad\" cannot be
    // written. The preset was not saved."
    const auto message = "\"" + subject + "\" cannot be " + failure + ". " + outcome;
    const auto options =
        juce::MessageBoxOptions::makeOptionsOk (juce::MessageBoxIconType::WarningIcon, action, message, "OK", this);
    failureNotice = juce::AlertWindow::showScopedAsync (options, nullptr);
}

// True only when a user preset is loaded from an existing file, its name is neither empty nor
// init, and the trimmed new name equals it with case counting.
bool PluginEditor::savingAsReplacesLoadedPreset (const juce::String& name)
{
    const auto& selector = master.presetSelector;
    const auto loaded = selector.getCurrentName().trim();
    return userPresetFileAt (selector.getCurrentIndex()).existsAsFile() && ! isEmptyOrInitPresetName (loaded)
           && name.trim() == loaded;
}

// Checked again at save time, because the loaded preset may change while the dialogs are open.
void PluginEditor::savePresetAs (const juce::String& name)
{
    if (savingAsReplacesLoadedPreset (name))
        saveSelectedPreset (saveAsTitle);
    else
        saveNewUserPreset (name, saveAsTitle);
}

void PluginEditor::saveNewUserPreset (const juce::String& name, const juce::String& action)
{
    const auto store = presetStore();
    // The name is trimmed and cut to maxPresetNameLength, and then any trailing spaces the cut
    // exposed are removed.
    const auto presetName =
        isEmptyOrInitPresetName (name) ? juce::String ("User Preset") : limitPresetName (name.trim()).trimEnd();
    const auto state = currentState();

    if (state.isEmpty())
        return;

    // Nothing written, nothing shown: the bar keeps the preset it had.
    const auto target =
        store.createFolder() ? store.saveNew (presetName, state, juce::Time::getCurrentTime()) : juce::File();

    // A failed folder creation and a failed write both end here.
    if (target == juce::File())
    {
        tellFailure (action, presetName, "written", notSaved);
        return;
    }

    // Rescans first, so the new file has a row to look up.
    refreshPresetList();

    const auto numPrograms = processor.getNumPrograms();
    int row = -1;

    // The row stays -1 if the new file is not listed.
    for (std::size_t k = 0; k < userPresetFiles.size() && row < 0; ++k)
        if (juce::File (userPresetFiles[k]) == target)
            row = numPrograms + static_cast<int> (k);

    // The processor name, bar and list all switch to the new preset; the second refresh marks its
    // row.
    processor.setCurrentPresetName (presetName);
    showCurrentPreset (row, numPrograms + static_cast<int> (userPresetFiles.size()), presetName);
    refreshPresetList();
}

// Copies the selected preset to a new user file without loading it. A user file gives its own name
// and state, a factory program gives its name and stored state, and otherwise the current state is
// saved under the bar's name.
void PluginEditor::duplicateSelectedPreset()
{
    const auto selected = selectedPresetIndex();
    const auto file = userPresetFileAt (selected);
    auto name = master.presetSelector.getCurrentName().trim();
    juce::MemoryBlock state;

    if (file.existsAsFile())
    {
        // Unlike loading, the plug-in identity is not checked here, but the state must still
        // decode.
        const auto preset =
            readUserPresetFile (file, presetIdentity(), { .pluginMustMatch = false, .decodeState = true });

        if (! preset.has_value())
            return;

        name = preset->name.trim();
        state = preset->state;
    }
    else
    {
        // A program is copied from its table, not loaded: the sound and the bar stay.
        if (selected >= 0 && selected < processor.getNumPrograms())
        {
            name = processor.getProgramName (selected);
            state = processor.getProgramState (selected);
        }
        else
        {
            // When the selection maps to neither a program nor a file, as with the init preset,
            // the current sound is copied.
            state = currentState();
        }
    }

    const auto store = presetStore();

    if (state.isEmpty())
        return;

    if (store.createFolder() && store.saveCopy (name, state, juce::Time::getCurrentTime()) != juce::File())
        refreshPresetList();
    else
        tellFailure ("Duplicate preset", name, "copied", "The preset was not duplicated.");
}

// Deletes the selected user file, trying the trash first; a factory row or a missing file does
// nothing.
void PluginEditor::deleteSelectedPreset()
{
    const auto file = userPresetFileAt (selectedPresetIndex());

    if (! file.existsAsFile())
        return;

    if (presetStore().moveToTrash (file))
    {
        userPresetRemoved (file);
        return;
    }

    // Without a recycle bin (a Linux user may have none) deleting cannot be undone: ask first.
    askToConfirm ("Delete preset",
                  "\"" + presetNameFromFileName (file) + "\" cannot be moved to the trash. Delete it permanently?",
                  "Delete",
                  [editor = juce::Component::SafePointer<PluginEditor> (this), file]
                  {
                      if (editor == nullptr)
                          return;

                      // A file gone meanwhile is gone all the same.
                      if (editor->presetStore().deletePermanently (file) || ! file.exists())
                          editor->userPresetRemoved (file);
                      else
                          editor->tellFailure ("Delete preset", file.getFileName(), "deleted", "The preset is kept.");
                  });
}

// When the removed file was the loaded preset, the processor name and bar drop to init with index
// -1, while the sound stays as it is.
void PluginEditor::userPresetRemoved (const juce::File& file)
{
    if (userPresetFileAt (master.presetSelector.getCurrentIndex()) == file)
    {
        processor.setCurrentPresetName (initPresetName);
        showCurrentPreset (-1, processor.getNumPrograms(), initPresetName);
    }

    refreshPresetList();
}

void PluginEditor::importUserPreset()
{
    // The folder is created before the chooser opens, so a failure here is reported without asking
    // for a file.
    if (! presetStore().createFolder())
    {
        tellFailure ("Import preset", presetsFolder().getFullPathName(), "created", "No preset was imported.");
        return;
    }

    fileChooser = std::make_unique<juce::FileChooser> (
        "Import preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*" + userPresetExtension,
        true);

    fileChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [editor = juce::Component::SafePointer<PluginEditor> (this)] (const juce::FileChooser& chooser)
        {
            // An empty result means the chooser was cancelled.
            if (editor != nullptr && chooser.getResult() != juce::File())
                editor->importPresetFrom (chooser.getResult());
        });
}

void PluginEditor::importPresetFrom (const juce::File& source)
{
    const auto store = presetStore();

    // importFile gives an empty File on failure; the source is then read to decide whether to
    // report it.
    if (store.createFolder() && store.importFile (source, juce::Time::getCurrentTime()) != juce::File())
    {
        refreshPresetList();
        return;
    }

    // A file that is no preset of this plug-in is passed over; one that is, and could not be
    // copied, is told.
    if (readUserPresetFile (source, presetIdentity(), { .pluginMustMatch = true, .decodeState = false }).has_value())
        tellFailure ("Import preset", source.getFileName(), "copied to the presets folder",
                     "The preset was not imported.");
}

// Exports the selected user file, or the current state when the selection has no file, under a
// name the chooser suggests in the Documents folder.
void PluginEditor::exportSelectedPreset()
{
    const auto file = userPresetFileAt (selectedPresetIndex());
    auto name = master.presetSelector.getCurrentName().trim();

    // An empty bar name falls back to the identity followed by " Preset".
    if (name.isEmpty())
        name = presetIdentity() + " Preset";

    fileChooser =
        std::make_unique<juce::FileChooser> ("Export preset",
                                             juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                                 .getChildFile (sanitisePresetFileName (name) + userPresetExtension),
                                             "*" + userPresetExtension, true);

    fileChooser->launchAsync (
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
            | juce::FileBrowserComponent::warnAboutOverwriting,
        [editor = juce::Component::SafePointer<PluginEditor> (this), file, name] (const juce::FileChooser& chooser)
        {
            const auto chosen = chooser.getResult();

            // The editor may be gone when the chooser returns, and an empty result means it was
            // cancelled.
            if (editor == nullptr || chosen == juce::File())
                return;

            editor->exportPresetTo (chosen, file, name);
        });
}

void PluginEditor::exportPresetTo (const juce::File& chosen, const juce::File& userFile, const juce::String& name)
{
    // The file dialog warned about the path it was given; the extension makes another one.
    const auto target = withPresetExtension (chosen);

    // Writes straight away when the chosen path already had the extension or the extended path is
    // free. Otherwise it asks first; for example, "Pad" becomes "Pad.qfpreset", which the dialog
    // never checked.
    if (target == chosen || ! target.exists())
    {
        writeExport (target, userFile, name);
        return;
    }

    askToReplace ("Replace file", "\"" + target.getFileName() + "\" exists. Do you want to replace it?",
                  [editor = juce::Component::SafePointer<PluginEditor> (this), target, userFile, name]
                  {
                      if (editor != nullptr)
                          editor->writeExport (target, userFile, name);
                  });
}

void PluginEditor::writeExport (const juce::File& target, const juce::File& userFile, const juce::String& name)
{
    // With an existing user file the store exports that file and no state is taken; otherwise the
    // current state is passed.
    const auto state = userFile.existsAsFile() ? juce::MemoryBlock() : currentState();

    // The dialog closed as if all went well: without a word the user would count on a file that
    // is not there, or holds what it held before.
    if (! presetStore().exportTo (target, userFile, name, state))
        tellFailure ("Export preset", target.getFileName(), "written", "The preset was not exported.");
}

void PluginEditor::renameSelectedUserPreset()
{
    // Only an existing user file can be renamed; the save dialog then opens on that file's own
    // path.
    const auto file = userPresetFileAt (selectedPresetIndex());

    if (! file.existsAsFile())
        return;

    fileChooser = std::make_unique<juce::FileChooser> ("Rename preset", file, "*" + userPresetExtension, true);

    fileChooser->launchAsync (
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
            | juce::FileBrowserComponent::warnAboutOverwriting,
        [editor = juce::Component::SafePointer<PluginEditor> (this), file] (const juce::FileChooser& chooser)
        {
            const auto chosen = chooser.getResult();

            if (editor == nullptr || chosen == juce::File())
                return;

            editor->renameUserPresetTo (file, chosen);
        });
}

void PluginEditor::renameUserPresetTo (const juce::File& file, const juce::File& chosen)
{
    // rename gives the new content on success and no value on failure.
    const auto renamed = presetStore().rename (file, chosen, juce::Time::getCurrentTime());

    if (! renamed.has_value())
    {
        // A file that fails its checks is passed over; a readable one that could not be rewritten
        // or moved is told.
        if (readUserPresetFile (file, presetIdentity(), { .pluginMustMatch = false, .decodeState = true }).has_value())
            tellFailure ("Rename preset", file.getFileName(), "renamed", "The preset keeps its name.");
        return;
    }

    processor.setCurrentPresetName (renamed->name);
    // The processor and the bar take the new name with index -1, and the refresh below leaves that
    // index as it is, since -1 maps to no file.
    showCurrentPreset (-1, processor.getNumPrograms(), renamed->name);
    refreshPresetList();
}
} // namespace quenfold::trell::plugin
