#pragma once

#include "plugin/PresetFiles.h"

#include <functional>
#include <vector>

namespace quenfold::trell::plugin
{
// The user's preset files in one folder: naming, listing and the file side of saving, duplicating,
// renaming, deleting, importing and exporting. Every new file name is made inside the folder, and
// no operation replaces an existing preset except the one it was asked to rewrite.
class UserPresetStore
{
public:
    // Moves a file to the platform's recycle bin; answers whether it did.
    using TrashFunction = std::function<bool (const juce::File&)>;

    UserPresetStore (juce::File folder, juce::String identity, TrashFunction trash = {});

    // The plug-in identity written into and checked in preset files: the trimmed product name,
    // or the maker's name when that is empty.
    static juce::String identityFor (const juce::String& productName);

    // <roaming application data>/Quenfold/<identity>/Presets
    static juce::File defaultFolderFor (const juce::String& identity);

    const juce::File& getFolder() const noexcept { return folder; }
    const juce::String& getIdentity() const noexcept { return identity; }

    // Creates the folder with any missing parents; true when it exists afterwards.
    bool createFolder() const;

    // The preset files directly inside the folder, sorted by full path ignoring case.
    std::vector<juce::String> listFiles() const;

    // The first free name of b, "b 2" ... "b 999" (b the sanitised base name); after that a name
    // with the time stamp of now, and when even that is taken, one with a unique suffix.
    juce::File uniquePresetFile (const juce::String& baseName, juce::Time now) const;

    bool write (const juce::File& target, const juce::String& name, const juce::MemoryBlock& state) const;

    // Writes a new preset named name (the init name or an empty one become "User Preset") to a
    // fresh time-stamped file; the written file, or a null file when nothing was written.
    juce::File saveNew (const juce::String& name, const juce::MemoryBlock& state, juce::Time now) const;

    // Writes a copy under the name "<name> Copy" to a fresh file; the written file or a null file.
    juce::File saveCopy (const juce::String& name, const juce::MemoryBlock& state, juce::Time now) const;

    // Moves the file to the recycle bin; false when it is no file or the bin refuses it (some
    // systems have none), and then the file stays.
    bool moveToTrash (const juce::File& file) const;

    // Deletes the file for good; only after the user agreed, when it cannot go to the recycle bin.
    bool deletePermanently (const juce::File& file) const;

    // Copies a preset file of this plug-in into the folder under a free name; the new file, or a
    // null file when the source fails its checks or the copy failed.
    juce::File importFile (const juce::File& source, juce::Time now) const;

    // Where a rename to the name of chosen puts the preset: current itself when the name is
    // unchanged, else a free name in the folder (the chosen folder is ignored).
    juce::File renameDestination (const juce::File& current, const juce::File& chosen, juce::Time now) const;

    struct RenameResult
    {
        juce::File file;
        juce::String name;
    };

    // Rewrites current under the name of chosen and removes the old file when the name changed;
    // nullopt when current fails its checks, or the write or the removal failed (then nothing changed).
    std::optional<RenameResult> rename (const juce::File& current, const juce::File& chosen, juce::Time now) const;

    // Exports to target (extension forced): copies userFile byte for byte when it is a file (a
    // target that is userFile itself is left alone), else writes state under name ("<identity>
    // Preset" for an empty or init name). The target is replaced only by a complete copy.
    bool exportTo (const juce::File& target, const juce::File& userFile, const juce::String& name,
                   const juce::MemoryBlock& state) const;

private:
    juce::File folder;
    juce::String identity;
    TrashFunction trash;
};
} // namespace quenfold::trell::plugin
