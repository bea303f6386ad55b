// Edits made with the mouse become named undo steps; gestures still open are committed here.
#include "plugin/EqNodeTable.h"
#include "plugin/PluginEditor.h"
#include "processor/ParameterSchema.h"

#include <algorithm>
#include <cmath>

namespace quenfold::trell::plugin
{
namespace
{
using ApplyFunction = std::function<void (juce::RangedAudioParameter*, float)>;

// One undo step of editor edits. The values are already in place when the step is recorded, so
// its first perform does nothing; redo and undo go through the apply function.
class ParameterEditUndoAction final : public juce::UndoableAction
{
public:
    // Takes ownership of the edits and the apply function. The edits stay in the order given,
    // which `perform` replays forwards and `undo` replays backwards.
    ParameterEditUndoAction (std::vector<PluginEditor::ParameterEdit> editsToKeep, ApplyFunction applyFunction)
        : edits (std::move (editsToKeep))
        , apply (std::move (applyFunction))
    {
    }

    ~ParameterEditUndoAction() override = default;

    // `UndoManager::perform` calls this as soon as the action is registered. At that moment the
    // editor has already set every value, so only later calls, which are redos, write each
    // `newValue` through `apply`.
    bool perform() override
    {
        if (! performedOnce)
        {
            performedOnce = true;
            return true;
        }

        for (const auto& edit : edits)
            apply (edit.parameter, edit.newValue);
        return true;
    }

    // Old values are applied in reverse so that repeated entries for one parameter end on the
    // earliest value. For example, edits 1→2 and 2→3 on the same parameter restore 2 and then 1.
    bool undo() override
    {
        for (auto it = edits.rbegin(); it != edits.rend(); ++it)
            apply (it->parameter, it->oldValue);
        return true;
    }

    // Reports one unit per edit, which the undo manager counts against its limit on how much
    // history it keeps.
    int getSizeInUnits() override { return static_cast<int> (edits.size()); }

private:
    std::vector<PluginEditor::ParameterEdit> edits;
    ApplyFunction apply;
    // False only until the first perform. It separates the recording call from later redos.
    bool performedOnce = false;
};

// Each wheel step moves Q by this much in plain units, so three steps from 0.7 give 0.85.
constexpr float kWheelQStep = 0.05f;
// Lane B ids are shifted past every lane A index, so both lanes' nodes get distinct wheel ids.
// With this offset, node 2 in lane B gets the id kNumEqNodes + 2.
constexpr int kLaneBWheelIdOffset = kNumEqNodes;

// Guards every indexing of `eqNodeTable` below.
bool isNodeIndex (int index)
{
    return index >= 0 && index < kNumEqNodes;
}

// The length is passed explicitly because a `string_view` need not end with a terminator.
juce::String toString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}

// Builds step names of the form "<verb> <band name> node". The caller must pass a valid node
// index.
juce::String nodeStepName (const juce::String& verb, int index)
{
    return verb + " " + toString (eqNodeTable[static_cast<size_t> (index)].bandName) + " node";
}
} // namespace

//==============================================================================
void PluginEditor::commitParameterEdits (juce::String name, std::vector<ParameterEdit> edits, bool force)
{
    // A NaN on either side counts as a change.
    edits.erase (std::remove_if (edits.begin(), edits.end(),
                                 [force] (const ParameterEdit& edit) {
                                     // Edits without a parameter are always dropped. Edits whose
                                     // value did not change are dropped unless `force` is set.
                                     return edit.parameter == nullptr
                                            || (! force && juce::exactlyEqual (edit.oldValue, edit.newValue));
                                 }),
                 edits.end());
    // Nothing left to record, so no empty undo step is created.
    if (edits.empty())
        return;

    // Without an undo manager the values stay as set but no step is recorded.
    auto* manager = undoManager();
    if (manager == nullptr)
        return;

    auto& state = processor.getValueTreeState();
    // Each replay is wrapped in its own begin/end gesture so the host sees a complete change. The
    // plain value is converted to normalised for the host and then copied into the state tree.
    // `state` is captured by reference and lives with the processor.
    ApplyFunction apply = [&state] (juce::RangedAudioParameter* parameter, float value)
    {
        if (parameter == nullptr)
            return;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
        writeParameterState (state, *parameter);
    };

    // Changes the state tree has not recorded yet (a click just before the gesture) belong to the
    // step before this one.
    recordPendingChanges();
    // The step is named before the action joins it. The action's first perform changes nothing,
    // because the values are already in place.
    manager->beginNewTransaction (name);
    manager->perform (new ParameterEditUndoAction (std::move (edits), std::move (apply)));
}

// Starts `newValue` equal to `oldValue`, so a gesture closed without movement is dropped unless it
// is forced.
void PluginEditor::openGesture (ParameterGesture& gesture, juce::RangedAudioParameter& parameter,
                                juce::ParameterAttachment& attachment)
{
    gesture.parameter = &parameter;
    gesture.attachment = &attachment;
    gesture.oldValue = currentPlainValue (parameter);
    gesture.newValue = gesture.oldValue;
    gesture.open = true;
    attachment.beginGesture();
}

// Does nothing for a gesture that was never opened. `newValue` is read back from the parameter, so
// it holds the value after the parameter's range has applied, not the raw `plainValue`.
void PluginEditor::updateGesture (ParameterGesture& gesture, float plainValue)
{
    if (gesture.attachment == nullptr || gesture.parameter == nullptr)
        return;

    gesture.attachment->setValueAsPartOfGesture (plainValue);
    gesture.newValue = currentPlainValue (*gesture.parameter);
    writeParameterState (processor.getValueTreeState(), *gesture.parameter);
}

// The gesture is marked closed before committing, even without an attachment. A gesture whose
// parameter is null commits nothing.
void PluginEditor::closeGesture (ParameterGesture& gesture, const juce::String& name, bool force)
{
    if (gesture.attachment != nullptr)
        gesture.attachment->endGesture();
    gesture.open = false;
    gesture.attachment = nullptr;
    commitParameterEdits (name, { { gesture.parameter, gesture.oldValue, gesture.newValue } }, force);
}

// Gives just "Adjust " when the gesture has no parameter.
juce::String PluginEditor::adjustStepName (const ParameterGesture& gesture)
{
    return "Adjust " + (gesture.parameter != nullptr ? gesture.parameter->getName (kMaxNameLength) : juce::String());
}

//==============================================================================
void PluginEditor::installKnobGestureCallbacks (juce::RangedAudioParameter& parameter,
                                                vantel::controls::KnobControl& knob, ParameterAttachmentPtr& slot)
{
    // `operator[]` creates the gesture entry for this knob on first install, and the callbacks
    // below share it through this pointer.
    auto* p = &parameter;
    auto* gesture = &knobGestures[&knob];
    const auto name = parameter.getName (kMaxNameLength);

    // `slot` is captured by reference, so it must outlive these callbacks. A null slot turns every
    // callback into a no-op.
    knob.onDragStart = [this, p, gesture, &slot]
    {
        if (slot != nullptr && ! gesture->open)
            openGesture (*gesture, *p, *slot);
    };

    knob.onValueChange = [this, p, gesture, &knob, &slot] (float normalised)
    {
        if (slot == nullptr)
            return;
        knob.setValueText (formatValueText (*p, normalised));
        // A wheel turn has no drag start.
        if (! gesture->open)
            openGesture (*gesture, *p, *slot);
        // The knob reports normalised values, but gestures hold plain ones.
        updateGesture (*gesture, p->convertFrom0to1 (normalised));
    };

    // The name is fixed when the callbacks are installed.
    knob.onDragEnd = [this, gesture, name]
    {
        if (gesture->open)
            closeGesture (*gesture, "Adjust " + name, false);
    };

    // Resets to the parameter's normalised default as one "Reset" step. A knob already at its
    // default records nothing, because `force` is false.
    knob.onDoubleClick = [this, p, name, &knob, &slot]
    {
        if (slot == nullptr)
            return;
        const auto oldValue = currentPlainValue (*p);
        const auto defaultValue = p->getDefaultValue();
        knob.setValue (defaultValue);
        knob.setValueText (formatValueText (*p, defaultValue));
        // Begins and ends its own host gesture, separate from any drag gesture.
        slot->setValueAsCompleteGesture (p->convertFrom0to1 (defaultValue));
        writeParameterState (processor.getValueTreeState(), *p);
        commitParameterEdits ("Reset " + name, { { p, oldValue, currentPlainValue (*p) } }, false);
    };

    knob.onTextEntered = [this, p, name, &knob, &slot] (const juce::String& text)
    {
        if (slot == nullptr)
            return;
        const auto oldValue = currentPlainValue (*p);
        // The parsed value is normalised. Out-of-range input is clamped, so typing a value that
        // parses to 1.3 sets 1.
        const auto parsed = p->getValueForText (text);
        if (! std::isfinite (parsed))
        {
            // Unreadable text changes nothing; the knob shows the value it had.
            knob.setValueText (formatValueText (*p, p->getValue()));
            return;
        }
        const auto value = std::clamp (parsed, 0.0f, 1.0f);
        knob.setValue (value);
        knob.setValueText (formatValueText (*p, value));
        slot->setValueAsCompleteGesture (p->convertFrom0to1 (value));
        writeParameterState (processor.getValueTreeState(), *p);
        commitParameterEdits ("Set " + name, { { p, oldValue, currentPlainValue (*p) } }, false);
    };
}

// Each gesture still open becomes its own step.
void PluginEditor::closeKnobGestures()
{
    for (auto& [knob, gesture] : knobGestures)
        if (gesture.open)
            closeGesture (gesture, adjustStepName (gesture), false);
}

void PluginEditor::closeKneeGestures()
{
    for (auto& gesture : kneeGestures)
        if (gesture.open)
            closeGesture (gesture, adjustStepName (gesture), false);
}

//==============================================================================
void PluginEditor::endEqNodeDrag()
{
    // Frequency and gain are collected so that one drag becomes a single step. `force` keeps even
    // a drag that returned to its start.
    std::vector<ParameterEdit> edits;
    for (auto* gesture : { &nodeFrequencyGesture, &nodeGainGesture })
    {
        if (! gesture->open)
            continue;
        if (gesture->attachment != nullptr)
            gesture->attachment->endGesture();
        gesture->open = false;
        gesture->attachment = nullptr;
        edits.push_back ({ gesture->parameter, gesture->oldValue, gesture->newValue });
    }

    // With no valid selected node there is no name for the step, so the edits are discarded.
    if (! edits.empty() && isNodeIndex (selectedNode))
        commitParameterEdits (nodeStepName ("Move", selectedNode), std::move (edits), true);

    // The node attachments and the selection are cleared in every case, including when nothing was
    // committed.
    nodeFrequencyAttachment.reset();
    nodeGainAttachment.reset();
    selectedNode = -1;
}

// Pending wheel and drag steps are closed first, so they are recorded as steps before the reset
// step.
void PluginEditor::resetEqNode (bool laneB, int index)
{
    wheelGrouper.endGesture();
    endEqNodeDrag();

    if (! isNodeIndex (index))
        return;

    const auto& row = eqNodeTable[static_cast<size_t> (index)];
    std::vector<ParameterEdit> edits;
    // Table rows leave an id empty when the band lacks that control, and such ids are skipped.
    for (auto id : { row.frequencyId, row.gainId, row.qId })
    {
        if (id.empty())
            continue;
        auto* parameter = findLaneParameter (id, laneB);
        if (parameter == nullptr)
            continue;

        const auto oldValue = currentPlainValue (*parameter);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        parameter->endChangeGesture();
        writeParameterState (processor.getValueTreeState(), *parameter);
        edits.push_back ({ parameter, oldValue, currentPlainValue (*parameter) });
    }

    // Forced, so the step is kept even if the node was already at its defaults. If no parameter
    // was found, the commit records nothing.
    commitParameterEdits (nodeStepName ("Reset", index), std::move (edits), true);
}

void PluginEditor::turnEqNodeQ (bool laneB, int index, int steps)
{
    if (! isNodeIndex (index) || steps == 0)
        return;

    const auto& row = eqNodeTable[static_cast<size_t> (index)];
    if (row.qId.empty())
        return;
    auto* parameter = findLaneParameter (row.qId, laneB);
    if (parameter == nullptr)
        return;

    // The step count may be negative, which lowers Q.
    auto q = currentPlainValue (*parameter) + static_cast<float> (steps) * kWheelQStep;
    const auto* entry = findSchemaEntry (row.qId);
    const auto& range = parameter->getNormalisableRange();
    // The schema's limits take precedence over the parameter's range whenever the schema has an
    // entry.
    const auto minimum = entry != nullptr ? static_cast<float> (entry->minimum) : range.start;
    const auto maximum = entry != nullptr ? static_cast<float> (entry->maximum) : range.end;
    q = q < minimum ? minimum : std::min (q, maximum);

    // For example, node 3 gives id 3 in lane A and kNumEqNodes + 3 in lane B.
    const auto id = index + (laneB ? kLaneBWheelIdOffset : 0);

    // Pushing against a limit keeps the gesture alive without changing anything.
    if (juce::exactlyEqual (parameter->convertTo0to1 (q), parameter->getValue()))
    {
        wheelGrouper.continueGesture (id);
        return;
    }

    // Stored for `beginWheelGesture`, which reads them to find the parameter.
    wheelBand = index;
    wheelLaneB = laneB;
    wheelGrouper.beginGesture (id);
    // The update only happens when this node owns the active wheel gesture and that gesture
    // actually opened.
    if (wheelGrouper.getActiveId() == id && wheelGesture.open)
        updateGesture (wheelGesture, q);
}

// The id is stored even when no parameter is found. In that case `wheelGesture` stays closed and
// later turns do not update it.
void PluginEditor::beginWheelGesture (int id)
{
    wheelGestureId = id;
    if (! isNodeIndex (wheelBand))
        return;

    const auto& row = eqNodeTable[static_cast<size_t> (wheelBand)];
    auto* parameter = row.qId.empty() ? nullptr : findLaneParameter (row.qId, wheelLaneB);
    if (parameter == nullptr)
        return;

    selectEditLane (wheelLaneB);
    wheelColourIndex = laneColourIndexFor (wheelLaneB);
    // The attachment's change callback does nothing. It exists only to carry the gesture to the
    // host.
    wheelAttachment = std::make_unique<juce::ParameterAttachment> (
        *parameter, [] (float) {}, undoManager());
    openGesture (wheelGesture, *parameter, *wheelAttachment);
}

// Forced, so a wheel gesture is always recorded as a step. The attachment and the id are cleared
// in every case.
void PluginEditor::endWheelGesture (int)
{
    if (wheelGesture.open)
        closeGesture (wheelGesture, adjustStepName (wheelGesture), true);
    wheelAttachment.reset();
    wheelGestureId = -1;
}
} // namespace quenfold::trell::plugin
