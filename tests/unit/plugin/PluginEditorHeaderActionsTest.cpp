// The editor's header actions on a real processor: the power button, the A/B slots, copy and paste
// of the whole setting, the undo and redo buttons and the Init action.
#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "processor/ParameterSchema.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "unit/plugin/OpenEditor.h"
#include "unit/presets/PresetTestFolder.h"

#include <map>
#include <memory>
#include <string>

using quenfold::testsupport::OpenEditor;
using quenfold::trell::plugin::PluginEditor;
using quenfold::trell::plugin::PluginProcessor;
namespace ts = quenfold::testsupport;
namespace parameters = quenfold::trell::parameters;

namespace
{
// Drives the editor's header controls on a real processor by sending left-button releases to each
// control's part bounds, then checks the processor state, the A/B slot buffers, the copy buffer
// and the undo manager. Helpers read and set parameters in plain units through the value-tree
// state. They also take the whole saved state as text, so two settings compare byte for byte.
// tick() calls the editor's timer callback directly, so enable states and tooltips refresh at once
// instead of waiting for a real timer. Each test builds its own OpenEditor, so no slot, buffer or
// undo step carries over from one test to the next.
juce::RangedAudioParameter& param (PluginProcessor& processor, const juce::String& id)
{
    auto* p = processor.getValueTreeState().getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Converts the normalised value back through the parameter's range, so a value written by
// setPlain, such as 120 for hpf_hz, reads back as 120 up to the range's rounding.
float plain (PluginProcessor& processor, const juce::String& id)
{
    auto& p = param (processor, id);
    return p.convertFrom0to1 (p.getValue());
}

// Goes through setValueNotifyingHost, so the processor's listeners hear of the change as they
// would of an edit from the host.
void setPlain (PluginProcessor& processor, const juce::String& id, float value)
{
    auto& p = param (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

// Takes the full state the processor would hand a host, as text, so two settings compare equal
// only when every saved byte matches.
std::string saved (PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block.toString().toStdString();
}

// Reads a slot or copy buffer the same way saved() reads the processor, so the two can be compared
// with EXPECT_EQ directly.
std::string text (const juce::MemoryBlock& block)
{
    return block.toString().toStdString();
}

// Every parameter's normalised value by identifier.
std::map<juce::String, float> allValues (PluginProcessor& processor)
{
    std::map<juce::String, float> values;
    // Parameters that are not ranged are skipped, so they take no part when the values before and
    // after an undo are compared.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

// Every simulated click is a release of the left button; the helpers below send only mouseUp, with
// no press before it.
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

void releaseAt (juce::Component& c, juce::Rectangle<int> part)
{
    // The part rectangle is in the control's own coordinates, and its centre is where the release
    // lands.
    c.mouseUp (ts::mouseEventAt (c, part.getCentre().toFloat(), leftButton));
}

void clickSlot (OpenEditor& open, int slot)
{
    using ABControl = quenfold::vantel::controls::ABControl;
    auto& ab = *open.master().abControl;
    // Slot 0 releases over part A and any other value releases over part B.
    releaseAt (ab, slot == 0 ? ABControl::partABounds() : ABControl::partBBounds());
}

void clickCopy (OpenEditor& open)
{
    releaseAt (open.master().copyPaste, quenfold::vantel::controls::CopyPasteControl::copyBounds());
}

void clickPaste (OpenEditor& open)
{
    releaseAt (open.master().copyPaste, quenfold::vantel::controls::CopyPasteControl::pasteBounds());
}

void clickUndo (OpenEditor& open)
{
    releaseAt (open.master().undoRedo, quenfold::vantel::controls::UndoRedoControl::undoBounds());
}

void clickRedo (OpenEditor& open)
{
    releaseAt (open.master().undoRedo, quenfold::vantel::controls::UndoRedoControl::redoBounds());
}

// Runs the editor's timer callback once by hand; the copy, paste, undo and redo enable states and
// tooltips are read only after such a tick.
void tick (PluginEditor& editor)
{
    static_cast<juce::Timer&> (editor).timerCallback();
}
} // namespace

//==============================================================================
TEST (HeaderActions, AbSwitchKeepsTheSlotLeftAndRestoresTheOther)
{
    OpenEditor open;
    ASSERT_NE (open.master().abControl, nullptr);
    auto& editor = *open.editor;
    auto& processor = open.processor;
    // Right after opening, both slots hold exactly the state the processor had, and slot A is the
    // active one.
    const auto atOpening = saved (processor);
    EXPECT_EQ (editor.getActiveAbSlot(), 0);
    EXPECT_EQ (text (editor.getAbSlotState (0)), atOpening);
    EXPECT_EQ (text (editor.getAbSlotState (1)), atOpening);

    setPlain (processor, "hpf_hz", 120.0f);
    setPlain (processor, "lane_b_low_gain_db", -6.0f);
    const auto changed = saved (processor);

    // Pressing the active slot stores nothing and loads nothing.
    clickSlot (open, 0);
    EXPECT_EQ (editor.getActiveAbSlot(), 0);
    EXPECT_EQ (text (editor.getAbSlotState (0)), atOpening);
    EXPECT_EQ (saved (processor), changed);

    // Switching to B stores the edited setting in A and loads B, which still holds the opening
    // state, so hpf_hz drops back to 0.
    clickSlot (open, 1);
    EXPECT_EQ (editor.getActiveAbSlot(), 1);
    EXPECT_EQ (open.master().abControl->getActiveSlot(), quenfold::vantel::controls::ABSlot::B);
    EXPECT_EQ (text (editor.getAbSlotState (0)), changed);
    EXPECT_EQ (saved (processor), atOpening);
    EXPECT_FLOAT_EQ (plain (processor, "hpf_hz"), 0.0f);

    // B is edited too; A brings back its own setting and B keeps the edit.
    setPlain (processor, "comp_ratio", 4.0f);
    // The edit made while B is active is what B must hold once A is pressed again.
    const auto editedB = saved (processor);
    clickSlot (open, 0);
    EXPECT_EQ (editor.getActiveAbSlot(), 0);
    // Pressing A stores the edited B first and then restores A, so both slots keep their own
    // edits.
    EXPECT_EQ (saved (processor), changed);
    EXPECT_FLOAT_EQ (plain (processor, "hpf_hz"), 120.0f);
    EXPECT_FLOAT_EQ (plain (processor, "lane_b_low_gain_db"), -6.0f);
    EXPECT_EQ (text (editor.getAbSlotState (1)), editedB);

    // Copy, paste and the slots leave the preset name alone.
    EXPECT_EQ (processor.getCurrentPresetName(), "-- Init --");
}

TEST (HeaderActions, ReopeningTheEditorFillsBothSlotsAgain)
{
    OpenEditor open;
    setPlain (open.processor, "hpf_hz", 80.0f);
    clickSlot (open, 1);
    // The processor is told before the editor is destroyed, in the same order a host closing the
    // window would use.
    open.processor.editorBeingDeleted (open.editor.get());
    open.editor.reset();

    // After the switch to B the processor holds B's state, which here is the opening state; the
    // new editor must fill both slots from it.
    const auto current = saved (open.processor);
    open.editor.reset (dynamic_cast<PluginEditor*> (open.processor.createEditor()));
    EXPECT_EQ (open.editor->getActiveAbSlot(), 0);
    EXPECT_EQ (open.master().abControl->getActiveSlot(), quenfold::vantel::controls::ABSlot::A);
    EXPECT_EQ (text (open.editor->getAbSlotState (0)), current);
    EXPECT_EQ (text (open.editor->getAbSlotState (1)), current);
    // A new editor starts with an empty copy buffer, so nothing copied in the old one survives.
    EXPECT_TRUE (open.editor->getCopyBuffer().isEmpty());
}

TEST (HeaderActions, AnEmptySlotRestoresNothing)
{
    OpenEditor open;
    auto& editor = *open.editor;
    // Emptying slot B stands for a slot with nothing stored in it.
    editor.getAbSlotState (1).reset();

    setPlain (open.processor, "gate_range_db", 20.0f);
    const auto current = saved (open.processor);
    // The switch still happens and A still takes the current setting, but the empty B leaves the
    // processor as it was.
    clickSlot (open, 1);
    EXPECT_EQ (editor.getActiveAbSlot(), 1);
    EXPECT_EQ (saved (open.processor), current);
    EXPECT_EQ (text (editor.getAbSlotState (0)), current);
}

TEST (HeaderActions, CopyThenPasteRestoresTheWholeSetting)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& processor = open.processor;
    auto& copyPaste = open.master().copyPaste;

    // Paste before any copy is disabled, and a click on it does nothing.
    tick (editor);
    // Copy is always offered, while paste waits for something to be copied.
    EXPECT_TRUE (copyPaste.isCopyEnabled());
    EXPECT_FALSE (copyPaste.isPasteEnabled());
    EXPECT_EQ (copyPaste.getCopyTooltip(), "Copy");
    EXPECT_EQ (copyPaste.getPasteTooltip(), "Paste");
    setPlain (processor, "lpf_hz", 9000.0f);
    const auto before = saved (processor);
    clickPaste (open);
    EXPECT_EQ (saved (processor), before);

    // Two parameters move before the copy, so the paste later has to restore more than one value.
    setPlain (processor, "processing_mode", 2.0f);
    setPlain (processor, "lane_b_hpf_hz", 200.0f);
    clickCopy (open);
    const auto copied = saved (processor);
    EXPECT_EQ (text (editor.getCopyBuffer()), copied);
    EXPECT_TRUE (copyPaste.isPasteEnabled());

    // Three parameters and the preset name change after the copy; the paste must undo the
    // parameter changes but keep the name.
    setPlain (processor, "processing_mode", 0.0f);
    setPlain (processor, "lane_b_hpf_hz", 40.0f);
    setPlain (processor, "comp_threshold_db", -20.0f);
    processor.setCurrentPresetName ("Kick - Deep Well");
    const auto slotA = text (editor.getAbSlotState (0));

    // The paste restores the copied setting in full while slot A, the active slot and the preset
    // name stay as they were.
    clickPaste (open);
    EXPECT_EQ (saved (processor), copied);
    EXPECT_EQ (plain (processor, "processing_mode"), 2.0f);
    EXPECT_FLOAT_EQ (plain (processor, "lane_b_hpf_hz"), 200.0f);
    EXPECT_EQ (processor.getCurrentPresetName(), "Kick - Deep Well");
    EXPECT_EQ (text (editor.getAbSlotState (0)), slotA);
    EXPECT_EQ (editor.getActiveAbSlot(), 0);
}

// A slot or buffer whose content the processor cannot use never costs the current setting.
TEST (HeaderActions, DamagedSlotOrBufferKeepsTheCurrentSetting)
{
    // Each entry fails in its own way: text that is no state, four zero bytes, a state cut off
    // inside an attribute, an unsupported schema version, and a version that is not a number.
    const std::string damaged[] = {
        "garbage",
        std::string ("\0\0\0\0", 4),
        "<TrellState schema_version=\"2\">\n  <parameters>\n    <parameter id=\"hpf_hz\" value=\"1",
        "<TrellState schema_version=\"3\">\n</TrellState>\n",
        "<TrellState schema_version=\"x2\">\n</TrellState>\n",
    };

    for (const auto& bytes : damaged)
    {
        SCOPED_TRACE (testing::PrintToString (bytes));
        // A fresh editor for each entry, so an entry that did change the setting could not hide a
        // failure in the next.
        OpenEditor open;
        auto& editor = *open.editor;
        setPlain (open.processor, "high_gain_db", 5.0f);
        setPlain (open.processor, "edit_target", 2.0f);
        const auto current = saved (open.processor);

        // replaceAll writes straight into the editor's buffer, so the paste button reads the
        // damaged bytes without any copy taking place.
        editor.getCopyBuffer().replaceAll (bytes.data(), bytes.size());
        clickPaste (open);
        EXPECT_EQ (saved (open.processor), current);

        editor.getAbSlotState (1).replaceAll (bytes.data(), bytes.size());
        clickSlot (open, 1);
        // The slot switch itself still happens and A still stores the current setting; only the
        // load of the damaged B is skipped.
        EXPECT_EQ (editor.getActiveAbSlot(), 1);
        EXPECT_EQ (saved (open.processor), current);
        EXPECT_EQ (text (editor.getAbSlotState (0)), current);
    }
}

TEST (HeaderActions, UndoRedoButtonsFollowTheUndoManagerAndAct)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& processor = open.processor;
    auto& undoRedo = open.master().undoRedo;
    auto& undoManager = open.undoManager();
    // Cleared so the test starts with neither undo nor redo possible, whatever opening the editor
    // left in the history.
    undoManager.clearUndoHistory();

    tick (editor);
    EXPECT_FALSE (undoRedo.isUndoEnabled());
    EXPECT_FALSE (undoRedo.isRedoEnabled());
    clickUndo (open); // disabled: nothing happens
    EXPECT_FALSE (undoManager.canRedo());

    // The transaction is named as the undo tooltip is expected to show it; getName(64) caps the
    // parameter's name at 64 characters.
    const auto stepName = "Adjust " + param (processor, "low_gain_db").getName (64);
    undoManager.beginNewTransaction (stepName);
    setPlain (processor, "low_gain_db", 3.0f);
    processor.getValueTreeState().copyState(); // as the value-tree state's timer would

    // The timer picks the new step up.
    EXPECT_FALSE (undoRedo.isUndoEnabled());
    // Only after a tick does the button pick up the step that copyState put into the undo history.
    tick (editor);
    EXPECT_TRUE (undoRedo.isUndoEnabled());
    EXPECT_FALSE (undoRedo.isRedoEnabled());
    EXPECT_EQ (undoRedo.getUndoTooltip(), stepName);

    // Undo returns low_gain_db to 0 and moves the only step to the redo side, with the same name
    // in its tooltip.
    clickUndo (open);
    EXPECT_FLOAT_EQ (plain (processor, "low_gain_db"), 0.0f);
    EXPECT_FALSE (undoRedo.isUndoEnabled());
    EXPECT_TRUE (undoRedo.isRedoEnabled());
    EXPECT_EQ (undoRedo.getRedoTooltip(), stepName);

    clickRedo (open);
    EXPECT_FLOAT_EQ (plain (processor, "low_gain_db"), 3.0f);
    EXPECT_TRUE (undoRedo.isUndoEnabled());
    EXPECT_FALSE (undoRedo.isRedoEnabled());
}

TEST (HeaderActions, InitResetsEveryParameterAsOneUndoStep)
{
    OpenEditor open;
    auto& processor = open.processor;
    auto& master = open.master();
    auto& undoManager = open.undoManager();
    PresetTestFolder folder;
    // The editor uses a presets folder of the test's own, so no user presets from the machine
    // appear in the selector.
    open.editor->setPresetStoreLocation (folder.file ("Presets"));
    // Loading factory program 25 through the selector sets a preset name and a current row, both
    // of which Init must clear.
    master.presetSelector.onLoadPreset (25);
    ASSERT_EQ (processor.getCurrentPresetName(), "Kick - Deep Well");
    ASSERT_TRUE (master.presetSelector.getRows()[25].current);
    undoManager.clearUndoHistory();

    // Every parameter away from its default; the links go off first so lane B's trims are its own.
    undoManager.beginNewTransaction ("Everything moved");
    setPlain (processor, "input_gain_link", 0.0f);
    setPlain (processor, "output_gain_link", 0.0f);
    // Each parameter goes to 0.8 if its default lies below the middle and to 0.1 otherwise, so it
    // lands away from its default; for example, a default of 0 becomes 0.8 and a default of 1
    // becomes 0.1.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 0.8f : 0.1f);
    // Not yet copied into the value tree: Init must not swallow these changes into its own step.

    const auto moved = allValues (processor);
    int away = 0;
    for (auto* p : processor.getParameters())
        away += juce::exactlyEqual (p->getValue(), p->getDefaultValue()) ? 0 : 1;
    EXPECT_GE (away, 80); // all but the held quality mode
    EXPECT_EQ (plain (processor, "bypass"), 1.0f);
    EXPECT_NE (plain (processor, "processing_mode"), 0.0f);
    EXPECT_NE (plain (processor, "edit_target"), 0.0f);

    master.presetSelector.triggerInit();

    // Checked over every identifier in the schema's parameter groups, each looked up in the
    // value-tree state.
    for (const auto& entry : parameters::kParameterGroups)
    {
        const auto id = juce::String (entry.id.data(), entry.id.size());
        auto& p = param (processor, id);
        EXPECT_EQ (p.getValue(), p.getDefaultValue()) << id;
    }
    EXPECT_EQ (processor.getCurrentPresetName(), "-- Init --");
    // Init reports program 0 to the host while the selector shows no current index (-1) and marks
    // no row.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (master.presetSelector.getCurrentIndex(), -1);
    EXPECT_EQ (master.presetSelector.displayText(), "-- Init --");
    EXPECT_EQ (master.headerBar.getPresetText(), "-- Init --");
    for (const auto& row : master.presetSelector.getRows())
        EXPECT_FALSE (row.current) << row.name;
    // The whole reset is one transaction named Init, so the moves made before it remain a separate
    // step below it.
    EXPECT_EQ (undoManager.getUndoDescription(), "Init");
    tick (*open.editor);
    EXPECT_EQ (master.undoRedo.getUndoTooltip(), "Init");

    // One undo returns every parameter.
    clickUndo (open);
    // A single undo brings back every moved value, because Init did not merge the moves that were
    // not yet in the value tree into its own step.
    EXPECT_EQ (allValues (processor), moved);
    EXPECT_EQ (undoManager.getUndoDescription(), "Everything moved");
}

TEST (HeaderActions, PowerButtonFollowsAndSetsBypass)
{
    OpenEditor open;
    auto& button = open.master().bypassButton;
    auto& processor = open.processor;
    // The button never flips its own state; its toggle state only follows the bypass parameter.
    EXPECT_FALSE (button.getClickingTogglesState());
    EXPECT_TRUE (button.getToggleState()); // on while the plug-in is active

    // triggerClick posts its click as a message, so messages are pumped before bypass is read.
    button.triggerClick();
    ts::pumpMessages (20);
    // The power button reads on while bypass is 0, so a click that sets bypass to 1 turns it off.
    EXPECT_EQ (plain (processor, "bypass"), 1.0f);
    EXPECT_FALSE (button.getToggleState());

    button.triggerClick();
    ts::pumpMessages (20);
    EXPECT_EQ (plain (processor, "bypass"), 0.0f);
    EXPECT_TRUE (button.getToggleState());

    // The host or an undo changes bypass: the button follows.
    setPlain (processor, "bypass", 1.0f);
    // The button follows a bypass change at once, with no message pumped.
    EXPECT_FALSE (button.getToggleState());
    setPlain (processor, "bypass", 0.0f);
    EXPECT_TRUE (button.getToggleState());
}

TEST (HeaderActions, TheHeaderButtonsUnderTheMouseNameWhatTheyDo)
{
    using quenfold::vantel::controls::CopyPasteControl;
    using quenfold::vantel::controls::UndoRedoControl;

    OpenEditor open;
    auto& master = open.master();
    auto& undoManager = open.undoManager();
    undoManager.clearUndoHistory();
    const auto stepName = "Adjust " + param (open.processor, "low_gain_db").getName (64);
    undoManager.beginNewTransaction (stepName);
    setPlain (open.processor, "low_gain_db", 3.0f);
    open.processor.getValueTreeState().copyState();

    // The tooltip window asks the component under the mouse.
    const auto tooltipAt = [&master] (juce::Component& control, juce::Rectangle<int> button)
    {
        // The button centre is mapped from the control's coordinates into master's, so
        // getComponentAt finds whatever sits on top at that point; a child in front of the control
        // would fail the check.
        const auto centre = master.getLocalPoint (&control, button.getCentre());
        auto* found = master.getComponentAt (centre);
        EXPECT_EQ (found, &control);
        if (found == nullptr)
            return juce::String ("<nothing>");
        // The mouseMove tells the control which of its buttons is under the mouse, and that
        // decides which tooltip it returns.
        found->mouseMove (ts::mouseEventAt (*found, found->getLocalPoint (&master, centre).toFloat()));
        auto* client = dynamic_cast<juce::TooltipClient*> (found);
        return client != nullptr ? client->getTooltip() : juce::String ("<no tooltip client>");
    };

    EXPECT_EQ (tooltipAt (master.undoRedo, UndoRedoControl::undoBounds()), stepName);
    // Redo has no step yet, so its tooltip is empty.
    EXPECT_EQ (tooltipAt (master.undoRedo, UndoRedoControl::redoBounds()), "");
    EXPECT_EQ (tooltipAt (master.copyPaste, CopyPasteControl::copyBounds()), "Copy");
    EXPECT_EQ (tooltipAt (master.copyPaste, CopyPasteControl::pasteBounds()), "Paste");

    // After the undo the step moves to redo, so the two tooltips swap.
    clickUndo (open);
    EXPECT_EQ (tooltipAt (master.undoRedo, UndoRedoControl::redoBounds()), stepName);
    EXPECT_EQ (tooltipAt (master.undoRedo, UndoRedoControl::undoBounds()), "");
}
