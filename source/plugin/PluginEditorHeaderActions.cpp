// The header's power button, A/B slots, copy/paste, undo/redo and the Init action.
#include "plugin/PluginEditor.h"

#include "plugin/PresetFiles.h"
#include "processor/ParameterSchema.h"

#include <utility>

namespace quenfold::trell::plugin
{
namespace
{
juce::String toJuceString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}

// The part of a step that is not a parameter: what the editor shows with the values (the preset
// bar, the active A/B slot). Already shown when recorded, so its first perform does nothing.
class ShownStateUndoAction final : public juce::UndoableAction
{
public:
    ShownStateUndoAction (std::function<void()> showBefore, std::function<void()> showAfter)
        : before (std::move (showBefore))
        , after (std::move (showAfter))
    {
    }

    bool perform() override
    {
        if (std::exchange (performedOnce, true))
            after();
        return true;
    }

    bool undo() override
    {
        before();
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    std::function<void()> before;
    std::function<void()> after;
    bool performedOnce = false;
};

// The editor a step's display belongs to: the one that recorded it while it is open, else the
// one open now.
PluginEditor* editorFor (const juce::Component::SafePointer<PluginEditor>& recorder, PluginProcessor& processor)
{
    if (recorder != nullptr)
        return recorder.getComponent();
    return dynamic_cast<PluginEditor*> (processor.getActiveEditor());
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
    copyPaste.paste = [this] { recordUserStep ("Paste", [this] { loadWholeState (copyBuffer); }); };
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
    // A click that the state tree has not recorded yet is the step undo reverts.
    undoRedo.undo = [this]
    {
        recordPendingChanges();
        processor.undo();
        master.undoRedo.refresh();
    };
    undoRedo.redo = [this]
    {
        recordPendingChanges();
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
    button.onClick = [this, bypass, &button]
    {
        const auto value = button.getToggleState() ? 1.0f : 0.0f;
        recordUserStep ("Bypass", [bypass, value] { bypass->setValueNotifyingHost (value); });
    };
    bypassAttachment->sendInitialUpdate();
}

void PluginEditor::switchAbSlot (int slot)
{
    if (slot == activeAbSlot)
        return;

    const auto left = activeAbSlot;
    recordUserStep (slot == 0 ? "Switch to A" : "Switch to B",
                    [this, slot, left]
                    {
                        processor.getStateInformation (left == 0 ? abSlotA : abSlotB);
                        showActiveAbSlot (slot);
                        loadWholeState (slot == 0 ? abSlotA : abSlotB);

                        // The slots belong to this editor: its undo shows the slot again only here.
                        const auto show = [editor = juce::Component::SafePointer<PluginEditor> (this)] (int s)
                        {
                            if (editor != nullptr)
                                editor->showActiveAbSlot (s);
                        };
                        if (auto* manager = undoManager())
                            manager->perform (new ShownStateUndoAction ([show, left] { show (left); },
                                                                        [show, slot] { show (slot); }));
                    });
}

void PluginEditor::showActiveAbSlot (int slot)
{
    activeAbSlot = slot == 0 ? 0 : 1;

    if (master.abControl != nullptr)
        master.abControl->refresh();
}

void PluginEditor::loadWholeState (const juce::MemoryBlock& state)
{
    // An empty store restores nothing. A text the processor cannot use is refused rather than
    // answered with defaults, so a damaged slot or buffer never costs the current setting.
    if (state.isEmpty())
        return;
    processor.restoreState (state.getData(), static_cast<int> (state.getSize()), true,
                            PluginProcessor::StateOrigin::user);
}

void PluginEditor::recordPendingChanges()
{
    processor.writeHostChangesToStateTree();
    processor.getValueTreeState().copyState();
}

void PluginEditor::recordUserStep (const juce::String& name, const std::function<void()>& write)
{
    // The state tree records parameter changes on its own timer: earlier edits are flushed into
    // their own step first, and this action's values into its step before anything else can begin
    // one.
    recordPendingChanges();
    if (auto* manager = undoManager())
        manager->beginNewTransaction (name);
    write();
    processor.getValueTreeState().copyState();
}

void PluginEditor::recordPresetBarChange (const PresetBarState& before)
{
    auto* manager = undoManager();
    if (manager == nullptr)
        return;

    const auto after = currentPresetBarState();
    const auto show =
        [&owner = processor, editor = juce::Component::SafePointer<PluginEditor> (this)] (const PresetBarState& state)
    {
        owner.setCurrentPresetName (state.processorName);
        if (auto* shown = editorFor (editor, owner))
            shown->showPresetBarState (state);
    };
    manager->perform (new ShownStateUndoAction ([show, before] { show (before); }, [show, after] { show (after); }));
}

void PluginEditor::resetToInit()
{
    recordUserStep ("Init",
                    [this]
                    {
                        auto& state = processor.getValueTreeState();
                        for (const auto& entry : parameters::kParameterGroups)
                            if (auto* parameter = state.getParameter (toJuceString (entry.id)))
                                parameter->setValueNotifyingHost (parameter->getDefaultValue());

                        const auto before = currentPresetBarState();
                        processor.setCurrentPresetName (initPresetName);
                        showCurrentPreset (-1, processor.getNumPrograms(), initPresetName);
                        refreshPresetList();
                        recordPresetBarChange (before);
                    });
}
} // namespace quenfold::trell::plugin
