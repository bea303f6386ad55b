#include "plugin/PresetFiles.h"

namespace quenfold::trell::plugin
{
const juce::String initPresetName { "-- Init --" };
const juce::String userPresetExtension { ".qfpreset" };

namespace
{
const juce::String fallbackFileName { "User Preset" };
const juce::String rootTag { "QuenfoldPreset" };

// Longest file name stem, in UTF-8 bytes: room for a " 999" counter and the extension within
// the 255 bytes (or UTF-16 units) a file name may have.
constexpr std::size_t maxStemBytes = 200;

bool isReservedDeviceName (const juce::String& stem)
{
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL" };

    if (reserved.contains (stem, true))
        return true;

    // COM0..COM9 and LPT0..LPT9
    return stem.length() == 4 && (stem.startsWithIgnoreCase ("COM") || stem.startsWithIgnoreCase ("LPT"))
           && juce::CharacterFunctions::isDigit (stem[3]);
}

juce::String limitStemLength (juce::String stem)
{
    while (stem.getNumBytesAsUTF8() > maxStemBytes)
        stem = stem.dropLastCharacters (1);

    return stem.trim();
}

// File::replaceWithText ignores whether the temporary file was written completely; a full disk
// would then replace a good preset with a truncated one. Only a complete write replaces the target.
bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        if (! out.writeText (text, false, false, "\r\n"))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

// The parser expands the entities a document type declares, recursively and without a limit: a
// self-referencing or nested entity of a few bytes exhausts the stack or the memory. No preset
// writer declares either, so a text that does is refused before it is parsed.
bool declaresDocumentTypeOrEntity (const juce::String& text)
{
    return text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY");
}

// Only the root element's attributes are read: a preset has no children, and reading no further
// keeps a deeply nested or oversized hostile file from exhausting the stack.
std::unique_ptr<juce::XmlElement> readRootElement (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return nullptr;

    // Parsed from the text alone, so that nothing in the file can pull in another file.
    const auto text = file.loadFileAsString();

    if (declaresDocumentTypeOrEntity (text))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement (true);
}
} // namespace

bool isEmptyOrInitPresetName (const juce::String& name)
{
    const auto trimmed = name.trim();
    return trimmed.isEmpty() || trimmed.equalsIgnoreCase (initPresetName);
}

juce::String sanitisePresetFileName (juce::String name)
{
    name = name.trim();

    if (isEmptyOrInitPresetName (name))
        return fallbackFileName;

    juce::String safe;
    safe.preallocateBytes (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool keep = juce::CharacterFunctions::isLetterOrDigit (c) || c == ' ' || c == '-' || c == '_';
        safe += keep ? c : static_cast<juce::juce_wchar> ('-');
    }

    safe = safe.trim();

    while (safe.contains ("--"))
        safe = safe.replace ("--", "-");

    safe = limitStemLength (safe);

    if (safe.isEmpty())
        return fallbackFileName;

    // Device names that Windows reserves whatever the extension.
    if (isReservedDeviceName (safe))
        safe << "_";

    return safe;
}

juce::File withPresetExtension (const juce::File& file)
{
    if (file.hasFileExtension (userPresetExtension))
        return file;

    return file.withFileExtension (userPresetExtension);
}

juce::String presetNameFromFileName (const juce::File& file)
{
    return file.getFileNameWithoutExtension().replaceCharacter ('-', ' ').trim();
}

juce::String presetFileTimeStamp (juce::Time time)
{
    return time.formatted ("%Y%m%d-%H%M%S");
}

std::optional<juce::MemoryBlock> decodePresetState (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');

    if (dot < 1 || dot > 10)
        return std::nullopt;

    const auto count = text.substring (0, dot);

    if (! count.containsOnly ("0123456789"))
        return std::nullopt;

    const auto byteCount = count.getLargeIntValue();

    if (byteCount > maxPresetStateBytes)
        return std::nullopt;

    // Characters outside '+'..'z' are skipped by the decoder; every other one carries six bits.
    juce::int64 dataCharacters = 0;

    for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= '+' && c <= 'z')
            ++dataCharacters;
    }

    if (dataCharacters * 6 < byteCount * 8)
        return std::nullopt; // truncated: the missing bytes would read as zeros

    juce::MemoryBlock state;

    if (! state.fromBase64Encoding (text))
        return std::nullopt;

    return state;
}

std::optional<UserPresetContent> readUserPresetFile (const juce::File& file, const juce::String& identity,
                                                     UserPresetChecks checks)
{
    const auto root = readRootElement (file);

    if (root == nullptr || ! root->hasTagName (rootTag))
        return std::nullopt;

    if (checks.pluginMustMatch && root->getStringAttribute ("plugin") != identity)
        return std::nullopt;

    UserPresetContent content;

    if (checks.decodeState)
    {
        auto state = decodePresetState (root->getStringAttribute ("stateBase64"));

        if (! state.has_value())
            return std::nullopt;

        content.state = std::move (*state);
    }

    content.name = root->hasAttribute ("name") ? root->getStringAttribute ("name") : presetNameFromFileName (file);
    return content;
}

bool writeUserPresetFile (const juce::File& target, const juce::String& identity, const juce::String& name,
                          const juce::MemoryBlock& state)
{
    if (target.getFullPathName().isEmpty() || state.isEmpty())
        return false;

    auto presetName = name.trim();

    if (presetName.isEmpty())
        presetName = fallbackFileName;

    juce::XmlElement root (rootTag);
    root.setAttribute ("plugin", identity);
    root.setAttribute ("name", presetName);
    root.setAttribute ("stateBase64", state.toBase64Encoding());
    root.setAttribute ("createdUtc", juce::Time::getCurrentTime().toISO8601 (true));

    return replaceFileWithText (withPresetExtension (target), root.toString());
}
} // namespace quenfold::trell::plugin
