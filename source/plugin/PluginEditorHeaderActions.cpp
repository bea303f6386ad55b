// The header's power button, A/B slots, copy/paste, undo/redo and the Init action.
#include "plugin/PluginEditor.h"

#include "plugin/PresetFiles.h"
#include "processor/ParameterSchema.h"

namespace quenfold::trell::plugin
{
namespace
{
juce::String toJuceString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}
} // namespace

void PluginEditor::bindHeaderSection()
{
    using vantel::controls::ABControl;
    using vantel::controls::ABSlot;
    using vantel::controls::CopyPasteControl;
    using vantel::controls::UndoRedoControl;

    bindBypassButton();

    // Both slots start with the setting the editor opened with; A is active.
    processor.getStateInformation (abSlotA);
    abSlotB = abSlotA;
    activeAbSlot = 0;

    if (master.abControl != nullptr)
    {
        ABControl::Bindings ab;
        ab.getActiveSlot = [this] { return activeAbSlot == 0 ? ABSlot::A : ABSlot::B; };
        ab.setActiveSlot = [this] (ABSlot slot) { switchAbSlot (slot == ABSlot::A ? 0 : 1); };
        ab.isEnabled = [] { return true; };
        master.abControl->setBindings (std::move (ab));
    }

    CopyPasteControl::Bindings copyPaste;
    copyPaste.canCopy = [] { return true; };
    copyPaste.canPaste = [this] { return ! copyBuffer.isEmpty(); };
    copyPaste.copy = [this] { processor.getStateInformation (copyBuffer); };
    copyPaste.paste = [this] { loadWholeState (copyBuffer); };
    copyPaste.copyTooltip = [] { return juce::String ("Copy"); };
    copyPaste.pasteTooltip = [] { return juce::String ("Paste"); };
    master.copyPaste.setBindings (std::move (copyPaste));

    UndoRedoControl::Bindings undoRedo;
    if (auto* undoManager = processor.getValueTreeState().undoManager)
    {
        undoRedo.canUndo = [undoManager] { return undoManager->canUndo(); };
        undoRedo.canRedo = [undoManager] { return undoManager->canRedo(); };
        undoRedo.undoTooltip = [undoManager] { return undoManager->getUndoDescription(); };
        undoRedo.redoTooltip = [undoManager] { return undoManager->getRedoDescription(); };
    }
    undoRedo.undo = [this]
    {
        processor.undo();
        master.undoRedo.refresh();
    };
    undoRedo.redo = [this]
    {
        processor.redo();
        master.undoRedo.refresh();
    };
    master.undoRedo.setBindings (std::move (undoRedo));

    master.setResetToInitCallback ([this] { resetToInit(); });

    bindMenuSection();
}

void PluginEditor::bindBypassButton()
{
    auto* bypass = processor.getValueTreeState().getParameter ("bypass");
    if (bypass == nullptr)
        return;

    auto& button = master.bypassButton;
    // The button shows the plug-in's activity; only the parameter flips it.
    button.setClickingTogglesState (false);
    bypassAttachment = std::make_unique<juce::ParameterAttachment> (
        *bypass, [&button] (float value) { button.setToggleState (value < 0.5f, juce::dontSendNotification); });
    button.onClick = [bypass, &button] { bypass->setValueNotifyingHost (button.getToggleState() ? 1.0f : 0.0f); };
    bypassAttachment->sendInitialUpdate();
}

void PluginEditor::switchAbSlot (int slot)
{
    if (slot == activeAbSlot)
        return;

    processor.getStateInformation (activeAbSlot == 0 ? abSlotA : abSlotB);
    activeAbSlot = slot;
    loadWholeState (activeAbSlot == 0 ? abSlotA : abSlotB);

    if (master.abControl != nullptr)
        master.abControl->refresh();
}

void PluginEditor::loadWholeState (const juce::MemoryBlock& state)
{
    // An empty store restores nothing. A text the processor cannot use is refused rather than
    // answered with defaults, so a damaged slot or buffer never costs the current setting.
    if (state.isEmpty())
        return;
    processor.restoreState (state.getData(), static_cast<int> (state.getSize()), true);
}

void PluginEditor::resetToInit()
{
    auto& state = processor.getValueTreeState();

    // The value-tree state records parameter changes on its own timer: earlier edits are flushed
    // into their own step first, and the Init values into "Init" before anything else can begin one.
    state.copyState();
    if (state.undoManager != nullptr)
        state.undoManager->beginNewTransaction ("Init");
    for (const auto& entry : parameters::kParameterGroups)
        if (auto* parameter = state.getParameter (toJuceString (entry.id)))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    state.copyState();

    processor.setCurrentPresetName (initPresetName);
    showCurrentPreset (-1, processor.getNumPrograms(), initPresetName);
    refreshPresetList();
}
} // namespace quenfold::trell::plugin
