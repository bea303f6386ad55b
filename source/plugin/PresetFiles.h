#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quenfold::trell::plugin
{
// The name the preset bar shows when no preset is loaded; never used for a user preset.
extern const juce::String initPresetName;
// Extension of a user preset file.
extern const juce::String userPresetExtension;

// True for a name that, trimmed, is empty or the init name in any letter case.
bool isEmptyOrInitPresetName (const juce::String& name);

// A file name (without extension) made from a preset name: letters, digits, space, "-" and "_"
// stay, everything else (path separators, dots, colons, ...) becomes "-", so the result always
// names a file directly inside the presets folder.
juce::String sanitisePresetFileName (juce::String name);

// The file itself when it already ends in the preset extension, else the same file with its
// extension replaced by it.
juce::File withPresetExtension (const juce::File& file);

// The preset name read from a file name: the name without extension, "-" read as a space.
juce::String presetNameFromFileName (const juce::File& file);

// The time stamp used in new file names: "%Y%m%d-%H%M%S" in local time.
juce::String presetFileTimeStamp (juce::Time time);

// What a reader of a user preset file checks besides the root tag.
struct UserPresetChecks
{
    bool pluginMustMatch = true;
    bool decodeState = true;
};

// What a reader takes out of a user preset file.
struct UserPresetContent
{
    juce::String name;
    juce::MemoryBlock state; // empty when the reader does not decode the state
};

// The first maxPresetNameLength characters of a name: names come from files anyone can write, and
// one of a million characters would stall every text that shows it.
juce::String limitPresetName (const juce::String& name);

// The bytes of a preset file: nullopt unless it is a regular file (after links) of at most
// maxPresetFileBytes.
std::optional<juce::MemoryBlock> readPresetFileBytes (const juce::File& file);

// Reads a preset file's root element and checks it; nullopt when the file is missing, too large,
// no regular file, not a preset of this plug-in (when asked) or carries a state that cannot be
// decoded (when asked).
std::optional<UserPresetContent> readUserPresetFile (const juce::File& file, const juce::String& identity,
                                                     UserPresetChecks checks);

// The same reading and checks on a preset file's bytes; fallbackName is the name when the file
// carries none.
std::optional<UserPresetContent> readUserPreset (const juce::MemoryBlock& bytes, const juce::String& fallbackName,
                                                 const juce::String& identity, UserPresetChecks checks);

// Writes a preset file to withPresetExtension (target), replacing it through a temporary file.
// False for an empty target path, an empty state or a failed write.
bool writeUserPresetFile (const juce::File& target, const juce::String& identity, const juce::String& name,
                          const juce::MemoryBlock& state);

// Decodes the framework's Base64 form of a state; nullopt when the byte count is not a plain
// number within reach or the text holds fewer characters than the count needs.
std::optional<juce::MemoryBlock> decodePresetState (const juce::String& text);

// Largest preset file a reader opens, and largest state it decodes.
inline constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;
inline constexpr juce::int64 maxPresetStateBytes = 1024 * 1024;
// Longest preset name kept, in characters: far beyond any name a user gives.
inline constexpr int maxPresetNameLength = 256;
} // namespace quenfold::trell::plugin
