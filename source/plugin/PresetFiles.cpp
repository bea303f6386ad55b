#include "plugin/PresetFiles.h"

#include "plugin/RegularFiles.h"

#include "processor/WellFormedText.h"

#include <optional>
#include <string_view>

namespace quenfold::trell::plugin
{
const juce::String initPresetName { "-- Init --" };
const juce::String userPresetExtension { ".qfpreset" };

namespace
{
const juce::String fallbackFileName { "User Preset" };
const juce::String rootTag { "QuenfoldPreset" };

// Longest file name stem, in UTF-8 bytes: with the longest ending the store adds (a "-" and a
// 32-digit unique id) and the extension, a name stays within the 255 bytes (or UTF-16 units) a
// file name may have.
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

bool keepsInFileName (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == ' ' || c == '-' || c == '_';
}

std::size_t utf8Bytes (juce::juce_wchar c)
{
    return juce::CharPointer_UTF8::getBytesRequiredFor (c);
}

// File::replaceWithText ignores whether the temporary file was written completely; a full disk
// would then replace a good preset with a truncated one. Only a complete write replaces the target.
bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    return replaceFileThroughTemporary (target, [&text] (juce::OutputStream& out)
                                        { return out.writeText (text, false, false, "\r\n"); });
}

// The parser expands the entities a document type declares, recursively and without a limit: a
// self-referencing or nested entity of a few bytes exhausts the stack or the memory. No preset
// writer declares either, so a text that does is refused before it is parsed.
// Only the rare "<!" is searched for, byte by byte, and what follows each one compared ignoring
// case: comparing ignoring case at every position of a file at the size limit takes 50 ms.
bool declaresDocumentTypeOrEntity (const juce::String& text)
{
    const auto* start = text.toRawUTF8();
    const std::string_view utf8 (start, text.getNumBytesAsUTF8());

    for (auto at = utf8.find ("<!"); at != std::string_view::npos; at = utf8.find ("<!", at + 2))
    {
        const juce::CharPointer_UTF8 keyword (start + at + 2);

        for (const std::string_view declaration : { "DOCTYPE", "ENTITY" })
            if (keyword.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (declaration.data()),
                                               static_cast<int> (declaration.size()))
                == 0)
                return true;
    }

    return false;
}

// Presets are written as UTF-8 (a byte order mark is skipped); other bytes are refused before a
// string is made of them, which would read past its end where JUCE takes them for UTF-8.
std::optional<juce::String> presetFileText (const juce::MemoryBlock& bytes)
{
    std::string_view utf8 (static_cast<const char*> (bytes.getData()), bytes.getSize());

    if (utf8.starts_with ("\xef\xbb\xbf"))
        utf8.remove_prefix (3);

    if (! text::isWellFormedUtf8 (utf8))
        return std::nullopt;

    return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
}

// Only the root element's attributes are read: a preset has no children, and reading no further
// keeps a deeply nested or oversized hostile file from exhausting the stack.
std::unique_ptr<juce::XmlElement> readRootElement (const juce::MemoryBlock& bytes)
{
    // Parsed from the text alone, so that nothing in the file can pull in another file.
    const auto text = presetFileText (bytes);

    if (! text || declaresDocumentTypeOrEntity (*text))
        return nullptr;

    juce::XmlDocument document (*text);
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

    // One pass: characters mapped, runs of "-" made one, the stem cut at maxStemBytes; a name of
    // any length costs no more than reading it once.
    juce::String safe;
    safe.preallocateBytes (juce::jmin (name.getNumBytesAsUTF8(), maxStemBytes));
    std::size_t bytes = 0;
    juce::juce_wchar last = 0;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto original = p.getAndAdvance();
        const auto c = keepsInFileName (original) ? original : static_cast<juce::juce_wchar> ('-');

        if (c == '-' && last == '-')
            continue;

        if (bytes + utf8Bytes (c) > maxStemBytes)
            break;

        safe += c;
        bytes += utf8Bytes (c);
        last = c;
    }

    safe = safe.trim();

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

juce::String limitPresetName (const juce::String& name)
{
    return name.substring (0, maxPresetNameLength);
}

std::optional<juce::MemoryBlock> readPresetFileBytes (const juce::File& file)
{
    return readRegularFile (file, maxPresetFileBytes);
}

std::optional<UserPresetContent> readUserPresetFile (const juce::File& file, const juce::String& identity,
                                                     UserPresetChecks checks)
{
    const auto bytes = readPresetFileBytes (file);

    if (! bytes.has_value())
        return std::nullopt;

    return readUserPreset (*bytes, presetNameFromFileName (file), identity, checks);
}

std::optional<UserPresetContent> readUserPreset (const juce::MemoryBlock& bytes, const juce::String& fallbackName,
                                                 const juce::String& identity, UserPresetChecks checks)
{
    const auto root = readRootElement (bytes);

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

    content.name = limitPresetName (root->hasAttribute ("name") ? root->getStringAttribute ("name") : fallbackName);
    return content;
}

bool writeUserPresetFile (const juce::File& target, const juce::String& identity, const juce::String& name,
                          const juce::MemoryBlock& state)
{
    if (target.getFullPathName().isEmpty() || state.isEmpty())
        return false;

    auto presetName = limitPresetName (name.trim()).trimEnd();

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
