/*
 * Keeps a folder of user preset files: it lists them, picks free file names, and saves, copies,
 * imports, renames, exports, trashes or deletes presets through the included file helpers.
 * saveNew, saveCopy and importFile take their target from uniquePresetFile, which only returns a
 * file that does not yet exist. Each write stores the store's identity and a display name along
 * with the state, while import and export copy a stored file's bytes unchanged. The trash function
 * is injected and falls back to the system trash.
 */
#include "plugin/UserPresetStore.h"

#include "plugin/RegularFiles.h"

#include <algorithm>

namespace quenfold::trell::plugin
{
namespace
{
// Numbered names run from " 2" up to " 999" before a time stamp is tried.
constexpr int maxNumberedNames = 999;

bool moveToSystemTrash (const juce::File& file)
{
    return file.moveToTrash();
}
} // namespace

// An empty trash function falls back to the system trash, so callers may pass none.
UserPresetStore::UserPresetStore (juce::File folderToUse, juce::String identityToUse, TrashFunction trashToUse)
    : folder (std::move (folderToUse))
    , identity (std::move (identityToUse))
    , trash (trashToUse ? std::move (trashToUse) : TrashFunction (moveToSystemTrash))
{
}

juce::String UserPresetStore::identityFor (const juce::String& productName)
{
    const auto trimmed = productName.trim();
    // A blank or all-whitespace name gives "Quenfold"; otherwise surrounding spaces are dropped,
    // so "  X " gives "X".
    return trimmed.isEmpty() ? juce::String ("Quenfold") : trimmed;
}

juce::File UserPresetStore::defaultFolderFor (const juce::String& identity)
{
    // For example, identity "X" gives the user application data folder, then Quenfold/X/Presets.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quenfold")
        .getChildFile (identity)
        .getChildFile ("Presets");
}

bool UserPresetStore::createFolder() const
{
    // True only when creation reports success and the path is then a directory; a folder that
    // already exists counts as success.
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

std::vector<juce::String> UserPresetStore::listFiles() const
{
    std::vector<juce::String> paths;

    // A missing folder lists as empty rather than failing.
    if (! folder.isDirectory())
        return paths;

    // Only the folder's own files with the preset extension are listed, without recursion, and
    // symlinks are followed.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + userPresetExtension,
                                                   juce::File::FollowSymlinks::yes))
        if (isRegularFile (file)) // devices and pipes behind a preset's name would hang or flood a reader
            paths.push_back (file.getFullPathName());

    std::sort (paths.begin(), paths.end(),
               [] (const juce::String& a, const juce::String& b)
               {
                   // Sorts case-insensitively first, with a case-sensitive tie-break, so names
                   // such as "a" and "A" always come in the same order.
                   const auto order = a.compareIgnoreCase (b);
                   return order != 0 ? order < 0 : a.compare (b) < 0;
               });
    return paths;
}

juce::File UserPresetStore::uniquePresetFile (const juce::String& baseName, juce::Time now) const
{
    const auto base = sanitisePresetFileName (baseName);
    auto candidate = folder.getChildFile (base + userPresetExtension);

    // For example, "Pad" tries "Pad", then "Pad 2", and so on up to "Pad 999".
    for (int number = 2; candidate.exists() && number <= maxNumberedNames; ++number)
        candidate = folder.getChildFile (base + " " + juce::String (number) + userPresetExtension);

    if (! candidate.exists())
        return candidate;

    // With all 999 taken, a time stamp is appended, as in "Pad-" followed by the stamp.
    candidate = folder.getChildFile (base + "-" + presetFileTimeStamp (now) + userPresetExtension);

    // A taken time-stamped name must not be written over: that file is someone's preset too.
    while (candidate.exists())
        candidate = folder.getChildFile (base + "-" + juce::Uuid().toString() + userPresetExtension);

    return candidate;
}

bool UserPresetStore::write (const juce::File& target, const juce::String& name, const juce::MemoryBlock& state) const
{
    return writeUserPresetFile (target, identity, name, state);
}

juce::File UserPresetStore::saveNew (const juce::String& name, const juce::MemoryBlock& state, juce::Time now) const
{
    // A blank or init name becomes "User Preset"; the display name written into the file is only
    // trimmed.
    const auto presetName = isEmptyOrInitPresetName (name) ? juce::String ("User Preset") : name.trim();

    // An empty state saves nothing and returns a default File.
    if (state.isEmpty())
        return {};

    // The stamp is already part of the base, so uniquePresetFile adds " 2" and so on only when
    // that stamped name is taken.
    const auto target = uniquePresetFile (sanitisePresetFileName (presetName) + "-" + presetFileTimeStamp (now), now);
    return write (target, presetName, state) ? target : juce::File();
}

juce::File UserPresetStore::saveCopy (const juce::String& name, const juce::MemoryBlock& state, juce::Time now) const
{
    if (state.isEmpty())
        return {};

    // For example, "Pad" becomes "Pad Copy", both as the display name and in the file name.
    const auto copyName = (isEmptyOrInitPresetName (name) ? juce::String ("User Preset") : name.trim()) + " Copy";
    const auto target = uniquePresetFile (sanitisePresetFileName (copyName) + "-" + presetFileTimeStamp (now), now);
    return write (target, copyName, state) ? target : juce::File();
}

bool UserPresetStore::moveToTrash (const juce::File& file) const
{
    // Missing files and folders fail without calling the trash function.
    return file.existsAsFile() && trash (file);
}

bool UserPresetStore::deletePermanently (const juce::File& file) const
{
    return file.existsAsFile() && file.deleteFile();
}

juce::File UserPresetStore::importFile (const juce::File& source, juce::Time now) const
{
    // The bytes checked are the bytes written: the source is read once.
    const auto bytes = readPresetFileBytes (source);

    // The plugin identity must match but the state is not decoded, so the source only has to parse
    // as this plugin's preset.
    if (! bytes.has_value()
        || ! readUserPreset (*bytes, presetNameFromFileName (source), identity,
                             { .pluginMustMatch = true, .decodeState = false })
                 .has_value())
        return {};

    // The imported file keeps the source's base name, made unique within the folder.
    const auto target = uniquePresetFile (sanitisePresetFileName (source.getFileNameWithoutExtension()), now);
    return replaceFileWithData (target, *bytes) ? target : juce::File();
}

juce::File UserPresetStore::renameDestination (const juce::File& current, const juce::File& chosen,
                                               juce::Time now) const
{
    const auto base = sanitisePresetFileName (chosen.getFileNameWithoutExtension());

    // Choosing the name the file already has keeps the current file, instead of producing, for
    // example, "Pad 2".
    if (folder.getChildFile (base + userPresetExtension) == current)
        return current;

    return uniquePresetFile (base, now);
}

std::optional<UserPresetStore::RenameResult> UserPresetStore::rename (const juce::File& current,
                                                                      const juce::File& chosen, juce::Time now) const
{
    if (! current.existsAsFile())
        return std::nullopt;

    // Unlike import, a preset with another identity may be renamed; its state is decoded so it can
    // be written out again.
    const auto content = readUserPresetFile (current, identity, { .pluginMustMatch = false, .decodeState = true });

    if (! content.has_value())
        return std::nullopt;

    const auto destination = renameDestination (current, chosen, now);
    // The display name follows the final file name, so a numbered destination such as "Pad 2" gets
    // that name.
    const auto newName = presetNameFromFileName (destination);

    // When the destination is the current file, this rewrites it in place with the new name.
    if (! write (destination, newName, content->state))
        return std::nullopt;

    // Both files left would be a copy, not a rename: the new one goes again.
    if (destination != current && ! current.deleteFile())
    {
        destination.deleteFile();
        return std::nullopt;
    }

    return RenameResult { destination, newName };
}

bool UserPresetStore::exportTo (const juce::File& target, const juce::File& userFile, const juce::String& name,
                                const juce::MemoryBlock& state) const
{
    const auto destination = withPresetExtension (target);

    if (userFile.existsAsFile())
    {
        // The target may be the preset itself by another path: it already holds these bytes, and
        // copying onto it would empty it before reading it.
        if (isSameFile (userFile, destination))
            return true;

        // A stored preset is copied byte for byte; the name and state arguments are used only when
        // there is no such file.
        const auto bytes = readPresetFileBytes (userFile);
        return bytes.has_value() && replaceFileWithData (destination, *bytes);
    }

    if (state.isEmpty())
        return false;

    // A blank or init name falls back to the identity followed by " Preset".
    return write (destination, isEmptyOrInitPresetName (name) ? identity + " Preset" : name.trim(), state);
}
} // namespace quenfold::trell::plugin
