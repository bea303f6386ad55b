#pragma once

#include <juce_core/juce_core.h>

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
