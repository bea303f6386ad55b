#pragma once

#include "plugin/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace quenfold::testsupport
{
// A prepared processor with its editor open; the editor is closed the way a host closes it.
struct OpenEditor
{
    trell::plugin::PluginProcessor processor;
    std::unique_ptr<trell::plugin::PluginEditor> editor;

    OpenEditor()
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<trell::plugin::PluginEditor*> (processor.createEditor()));
    }

    ~OpenEditor()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    trell::plugin::PluginEditor::EffectEditorMaster& master() { return editor->getMaster(); }
    juce::UndoManager& undoManager() { return *processor.getValueTreeState().undoManager; }
};
} // namespace quenfold::testsupport
