#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// A fresh, empty folder under the system's temporary folder, removed with everything in it when
// the object goes. Preset tests never touch the user's own presets folder. The name is unique, so
// tests running at the same time (in parallel processes) never share or delete each other's.
class PresetTestFolder
{
public:
    PresetTestFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("velmora-preset-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~PresetTestFolder() { folder.deleteRecursively(); }

    PresetTestFolder (const PresetTestFolder&) = delete;
    PresetTestFolder& operator= (const PresetTestFolder&) = delete;

    const juce::File& get() const noexcept { return folder; }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File writeText (const juce::String& name, const juce::String& text) const
    {
        auto f = file (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, "\r\n");
        return f;
    }

    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

private:
    juce::File folder;
};

inline juce::MemoryBlock memoryOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// A preset file text as another writer could make it; attributes are written as given.
inline juce::String presetText (const juce::String& rootTag, const juce::StringPairArray& attributes)
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag);
    for (const auto& key : attributes.getAllKeys())
        text << " " << key << "=\"" << attributes[key] << "\"";
    return text + "/>\n";
}

// Preset texts of this plug-in whose name is an entity the file declares itself: one that names
// itself, one that doubles ten times per level ("billion laughs"), and ones that name another file.
// stateBase64 is the encoded state every one of them carries.
inline std::vector<std::pair<const char*, juce::String>> hostileEntityPresets (const juce::String& stateBase64)
{
    const auto withDeclaration = [&stateBase64] (const juce::String& declaration, const juce::String& name)
    {
        return "<?xml version=\"1.0\"?>\n" + declaration + "\n<QuenfoldPreset plugin=\"VelmoraChannelStrip\" name=\""
               + name + "\" stateBase64=\"" + stateBase64 + "\"/>\n";
    };

    juce::String laughs ("<!ENTITY l0 \"lol\">");
    for (int level = 1; level <= 9; ++level)
        laughs << "<!ENTITY l" << level << " \""
               << juce::String::repeatedString ("&l" + juce::String (level - 1) + ";", 10) << "\">";

    return {
        { "self-referencing entity", withDeclaration ("<!DOCTYPE QuenfoldPreset [<!ENTITY a \"x&a;\">]>", "&a;") },
        { "nested expansion", withDeclaration ("<!DOCTYPE QuenfoldPreset [" + laughs + "]>", "&l9;") },
        { "external entity", withDeclaration ("<!DOCTYPE QuenfoldPreset [<!ENTITY x SYSTEM \"secret.txt\">]>", "&x;") },
        { "external document type", withDeclaration ("<!DOCTYPE QuenfoldPreset SYSTEM \"secret.txt\">", "N") },
    };
}
