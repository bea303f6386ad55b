// Control bindings and the edit target: which parameter each control drives, per edited lane.
#include "plugin/EqNodeTable.h"
#include "plugin/PluginEditor.h"
#include "processor/ParameterSchema.h"
#include "vantel/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quenfold::trell::plugin
{
namespace
{
// Plain values of the "processing_mode" parameter once rounded: 0 drives both lanes together, 1 is
// "L/R" and 2 is "M/S"; the mode buttons and applyEditTarget compare against these.
constexpr int kLinked = 0;
constexpr int kLeftRight = 1;
constexpr int kMidSide = 2;

// Copies exactly text.size() characters from the view's pointer, so a view that is not
// null-terminated still converts correctly.
juce::String toString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}

int nearestWhole (float value)
{
    return static_cast<int> (std::nearbyint (value));
}

// The lane colour index of a lane in a processing mode: 0 linked, 1 / 2 "L/R", 3 / 4 "M/S".
int laneColourIndex (int mode, bool laneB)
{
    // Any mode other than 0 or 2 falls through to the "L/R" pair; for example mode 2 with lane B
    // gives 4, and mode 1 with lane A gives 1.
    if (mode == kLinked)
        return 0;
    if (mode == kMidSide)
        return laneB ? 4 : 3;
    return laneB ? 2 : 1;
}

// A control whose parameter is missing is greyed out; says whether the parameter is there.
bool enableFor (juce::Component& control, const juce::RangedAudioParameter* parameter)
{
    // Callers bail out on false, so a greyed control keeps whatever attachment or handler the
    // caller left on it.
    control.setEnabled (parameter != nullptr);
    return parameter != nullptr;
}
} // namespace

//==============================================================================
juce::RangedAudioParameter* PluginEditor::findLaneParameter (std::string_view id, bool laneB) const
{
    // Lane A parameters use the bare id and lane B's prepend kLaneBPrefix; an id with no such
    // parameter yields null from getParameter.
    auto text = toString (id);
    if (laneB)
        text = toString (parameters::kLaneBPrefix) + text;
    return processor.getValueTreeState().getParameter (text);
}

const parameters::ParameterSchemaEntry* PluginEditor::findSchemaEntry (std::string_view id)
{
    // Compares lengths first, then bytes, so no string is built per row; the first matching row
    // wins and null means the id is not in the schema.
    for (const auto& row : parameters::kParameterSchema)
        if (row.id.size() == id.size() && std::memcmp (row.id.data(), id.data(), id.size()) == 0)
            return &row;
    return nullptr;
}

int PluginEditor::currentProcessingMode() const
{
    // A missing "processing_mode" reads as 0, the linked mode.
    auto* parameter = processor.getValueTreeState().getParameter ("processing_mode");
    if (parameter == nullptr)
        return 0;
    return nearestWhole (currentPlainValue (*parameter));
}

float PluginEditor::currentPlainValue (const juce::RangedAudioParameter& parameter)
{
    // getValue is normalised to 0..1 and convertFrom0to1 maps it back to the plain range; on a
    // -24..24 dB linear range, 0.5 becomes 0 dB.
    return parameter.convertFrom0to1 (parameter.getValue());
}

juce::UndoManager* PluginEditor::undoManager() const
{
    // May be null when the state tree was built without an undo manager; startModeStep checks
    // before opening a transaction.
    return processor.getValueTreeState().undoManager;
}

juce::String PluginEditor::formatValueText (const juce::RangedAudioParameter& parameter, float normalisedValue)
{
    const auto text = parameter.getText (normalisedValue, 0);
    const auto label = parameter.getLabel();
    // The unit label follows after one space unless it is empty, so text "3" with label "dB" shows
    // "3 dB".
    return label.isEmpty() ? text : text + " " + label;
}

void PluginEditor::writeParameterState (juce::AudioProcessorValueTreeState& state,
                                        juce::RangedAudioParameter& parameter)
{
    // Skips ids that have no parameter or no raw value; the child is found by its "id" property
    // and written with a null undo manager, so this write itself adds nothing to undo history, and
    // an id with no child is left alone.
    const auto writeOne = [&state] (const juce::String& id)
    {
        auto* target = state.getParameter (id);
        if (target == nullptr || state.getRawParameterValue (id) == nullptr)
            return;

        auto child = state.state.getChildWithProperty ("id", id);
        if (child.isValid())
            child.setProperty ("value", currentPlainValue (*target), nullptr);
    };

    // The gain links can move the other lane's trim along with this one.
    const auto id = parameter.getParameterID();
    // Both trims of a pair are written whichever one moved, because the link may have moved its
    // partner too.
    if (id == "input_trim_db" || id == "lane_b_input_trim_db")
    {
        writeOne ("input_trim_db");
        writeOne ("lane_b_input_trim_db");
    }
    else if (id == "output_trim_db" || id == "lane_b_output_trim_db")
    {
        writeOne ("output_trim_db");
        writeOne ("lane_b_output_trim_db");
    }
    else
    {
        writeOne (id);
    }
}

//==============================================================================
void PluginEditor::addRebinder (std::function<void()> rebinder)
{
    // Stores the rebinder and runs it at once, so the control is bound now with the current edit
    // lane and again each time applyEditTarget changes the lane.
    rebinders.push_back (std::move (rebinder));
    rebinders.back()();
}

void PluginEditor::bindLaneKnob (std::string_view id, vantel::controls::KnobControl& knob, ParameterAttachmentPtr& slot)
{
    // id is captured as a view, so its characters must live as long as the editor; every id passed
    // in this file is a string literal, which does. knob and slot are captured by reference and
    // must outlive the rebinder too.
    addRebinder (
        [this, id, &knob, &slot]
        {
            // Only edit lane 2 selects lane B; linked (0) and lane A (1) both bind lane A's
            // parameter.
            const auto laneB = editLane == 2;
            bindKnob (laneB ? toString (parameters::kLaneBPrefix) + toString (id) : toString (id), knob, slot);
        });
}

void PluginEditor::bindLaneButton (std::string_view id, juce::Button& button, ButtonAttachmentPtr& slot)
{
    addRebinder (
        [this, id, &button, &slot]
        {
            const auto laneB = editLane == 2;
            bindButton (laneB ? toString (parameters::kLaneBPrefix) + toString (id) : toString (id), button, slot);
        });
}

void PluginEditor::bindKnob (const juce::String& id, vantel::controls::KnobControl& knob, ParameterAttachmentPtr& slot)
{
    // A rebind never drops an edit still in progress on the knob.
    auto& gesture = knobGestures[&knob];
    // operator[] creates a closed gesture the first time a knob is seen; an open one is committed
    // under "Adjust <name>" before the knob changes parameter.
    if (gesture.open)
        closeGesture (gesture, "Adjust " + gesture.parameter->getName (kMaxNameLength), false);

    auto* parameter = processor.getValueTreeState().getParameter (id);
    // A missing parameter returns before the slot is touched.
    if (! enableFor (knob, parameter))
        return;

    // Destroying the old attachment first stops it from pushing its parameter's values into the
    // knob once the new one exists.
    slot.reset();
    slot =
        std::make_unique<juce::ParameterAttachment> (*parameter,
                                                     [&knob, parameter] (float value)
                                                     {
                                                         // The attachment hands over plain values; the knob
                                                         // works in 0..1, and its text is formatted from that
                                                         // same normalised value.
                                                         const auto normalised = parameter->convertTo0to1 (value);
                                                         knob.setValue (normalised);
                                                         knob.setValueText (formatValueText (*parameter, normalised));
                                                     });

    // Hooks the knob's drags to gestures so each drag becomes one undo step.
    installKnobGestureCallbacks (*parameter, knob, slot);

    // The knob carries its host parameter index under hostParameterIndexProperty, updated on each
    // rebind so it always names the parameter currently bound.
    knob.getProperties().set (hostParameterIndexProperty(), parameter->getParameterIndex());
    // Pushes the parameter's current value so the knob shows it before any change arrives.
    slot->sendInitialUpdate();
}

void PluginEditor::bindButton (const juce::String& id, juce::Button& button, ButtonAttachmentPtr& slot)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    if (! enableFor (button, parameter))
        return;

    slot.reset();
    // The button toggles itself and the attachment turns each toggle into a parameter change
    // recorded through the undo manager.
    button.setClickingTogglesState (true);
    slot = std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, undoManager());
}

void PluginEditor::bindTextButton (std::string_view id, vantel::controls::OnOffButton& button,
                                   ParameterAttachmentPtr& slot, const juce::String& onText,
                                   const juce::String& offText, bool refreshChartsOnClick)
{
    // Unlike bindKnob, this resolves the lane itself, so it runs inside rebinders without a
    // prefixed id.
    auto* parameter = findLaneParameter (id, editLane == 2);
    slot.reset();
    // The old attachment and click handler go before the lookup, so a missing parameter leaves a
    // greyed button that does nothing.
    button.onClick = nullptr;

    if (! enableFor (button, parameter))
        return;

    slot = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [&button, onText, offText] (float value)
        {
            // Only a rounded value of 1 counts as on; every other value shows the off text.
            const auto on = nearestWhole (value) == 1;
            button.setText (on ? onText : offText);
            button.setToggleState (on, juce::dontSendNotification);
        },
        undoManager());

    // The click itself changes nothing; the parameter does, and the attachment shows it.
    button.setClickingTogglesState (false);
    button.onClick = [this, &button, &slot, refreshChartsOnClick]
    {
        // slot is read at click time through the reference, so the click always drives the
        // attachment currently bound; null after a failed rebind.
        if (slot == nullptr)
            return;
        // The attachment opens the click's own step; the tree records it there at once.
        recordPendingChanges();
        // Sends the opposite of what the button shows: shown on sends 0, shown off sends 1.
        slot->setValueAsCompleteGesture (button.getToggleState() ? 0.0f : 1.0f);
        // copyState is called for its flush of parameter values into the tree; the copy it returns
        // is dropped.
        processor.getValueTreeState().copyState();
        if (refreshChartsOnClick)
            refreshCharts();
    };

    slot->sendInitialUpdate();
}

//==============================================================================
void PluginEditor::bindIoSection()
{
    auto& in = master.inputPanel;
    auto& out = master.outputPanel;

    // The four trims are bound to fixed ids, not through rebinders, so both lanes' gains stay on
    // their own knobs whatever lane is edited; only the phase button follows the edit lane.
    bindKnob ("input_trim_db", in.firstGainKnob, inputTrimAttachment);
    bindKnob ("output_trim_db", out.firstGainKnob, outputTrimAttachment);
    bindKnob ("lane_b_input_trim_db", in.secondGainKnob, laneBInputTrimAttachment);
    bindKnob ("lane_b_output_trim_db", out.secondGainKnob, laneBOutputTrimAttachment);
    bindButton ("input_gain_link", in.linkButton, inputGainLinkAttachment);
    bindButton ("output_gain_link", out.linkButton, outputGainLinkAttachment);
    bindLaneButton ("phase_invert", in.phaseButton, phaseInvertAttachment);
}

void PluginEditor::bindEqSection()
{
    auto& c = bottomControls;

    // Every EQ knob and button here follows the edit lane through its rebinder.
    bindLaneKnob ("low_gain_db", c.lowGainKnob, lowGainAttachment);
    bindLaneKnob ("low_freq_hz", c.lowFreqKnob, lowFreqAttachment);
    bindLaneKnob ("low_mid_gain_db", c.loMidGainKnob, lowMidGainAttachment);
    bindLaneKnob ("low_mid_freq_hz", c.loMidFreqKnob, lowMidFreqAttachment);
    bindLaneKnob ("low_mid_q", c.loMidQKnob, lowMidQAttachment);
    bindLaneKnob ("high_mid_gain_db", c.hiMidGainKnob, highMidGainAttachment);
    bindLaneKnob ("high_mid_freq_hz", c.hiMidFreqKnob, highMidFreqAttachment);
    bindLaneKnob ("high_mid_q", c.hiMidQKnob, highMidQAttachment);
    bindLaneKnob ("high_gain_db", c.highGainKnob, highGainAttachment);
    bindLaneKnob ("high_freq_hz", c.highFreqKnob, highFreqAttachment);
    bindLaneButton ("low_bell", c.lowBellButton, lowBellAttachment);
    bindLaneButton ("high_bell", c.highBellButton, highBellAttachment);
    bindLaneButton ("eq_in", c.eqInButton, eqInAttachment);
    bindLaneButton ("eq_to_sidechain", c.eqScButton, eqToSidechainAttachment);

    // On shows "BROAD", off "TIGHT"; the click refreshes the charts since the style changes the
    // drawn response.
    addRebinder (
        [this]
        { bindTextButton ("eq_style", bottomControls.eqStyleButton, eqStyleAttachment, "BROAD", "TIGHT", true); });
}

void PluginEditor::bindCompSection()
{
    auto& c = bottomControls;

    bindLaneKnob ("comp_threshold_db", c.compThresholdKnob, compThresholdAttachment);
    bindLaneKnob ("comp_ratio", c.compRatioKnob, compRatioAttachment);
    bindLaneKnob ("comp_release", c.compReleaseKnob, compReleaseAttachment);
    bindLaneKnob ("comp_makeup_db", c.compMakeupKnob, compMakeupAttachment);
    bindLaneButton ("comp_fast_attack", c.compFastAttackButton, compFastAttackAttachment);
    bindLaneButton ("comp_peak_mode", c.compPeakButton, compPeakAttachment);
    bindLaneButton ("dynamics_in", c.compInButton, dynamicsInAttachment);
    bindLaneButton ("dynamics_pre_eq", c.signalOrderButton, dynamicsPreEqAttachment);

    // The signal-order button's text follows the edited lane.
    addRebinder (
        [this]
        {
            // Rebinds the text to the edited lane's parameter; plain values at or above 0.5 mean
            // dynamics come first.
            auto* parameter = findLaneParameter ("dynamics_pre_eq", editLane == 2);
            if (parameter == nullptr)
                return;

            signalOrderTextAttachment.reset();
            signalOrderTextAttachment = std::make_unique<juce::ParameterAttachment> (
                *parameter, [this] (float value) { bottomControls.setDynamicsFirst (value >= 0.5f); });
            signalOrderTextAttachment->sendInitialUpdate();
        });

    // The chart rows follow both lanes' signal order, whichever lane is edited.
    laneADynamicsOrderAttachment.reset();
    laneBDynamicsOrderAttachment.reset();
    if (auto* laneA = findLaneParameter ("dynamics_pre_eq", false))
        laneADynamicsOrderAttachment =
            std::make_unique<juce::ParameterAttachment> (*laneA, [this] (float) { showChartSignalOrder(); });
    if (auto* laneB = findLaneParameter ("dynamics_pre_eq", true))
        laneBDynamicsOrderAttachment =
            std::make_unique<juce::ParameterAttachment> (*laneB, [this] (float) { showChartSignalOrder(); });
    // Shows the current order at once rather than waiting for a change.
    showChartSignalOrder();
}

void PluginEditor::showChartSignalOrder()
{
    const auto valueOf = [this] (bool laneB)
    {
        auto* parameter = findLaneParameter ("dynamics_pre_eq", laneB);
        // A lane missing the parameter counts as 0, dynamics not first.
        return parameter != nullptr ? currentPlainValue (*parameter) : 0.0f;
    };
    chartArea.setSignalOrder (valueOf (false) >= 0.5f, valueOf (true) >= 0.5f);
}

void PluginEditor::bindGateSection()
{
    // On shows "GATE", off "EXP"; these clicks leave the charts alone.
    addRebinder (
        [this]
        { bindTextButton ("gate_mode", bottomControls.gateModeButton, gateModeAttachment, "GATE", "EXP", false); });
}

void PluginEditor::bindSidechainButtons()
{
    // These two are bound once to shared ids and never follow the edit lane.
    bindButton ("sidechain_source", bottomControls.extScButton, sidechainSourceAttachment);
    bindButton ("sidechain_listen", bottomControls.listenButton, sidechainListenAttachment);
}

//==============================================================================
void PluginEditor::bindLaneBand()
{
    auto& state = processor.getValueTreeState();
    auto* processingMode = state.getParameter ("processing_mode");
    auto* editTarget = state.getParameter ("edit_target");
    auto* channelListen = state.getParameter ("channel_listen");
    // All three parameters are needed; without any one of them the lane band stays unbound and no
    // edit target is applied.
    if (processingMode == nullptr || editTarget == nullptr || channelListen == nullptr)
        return;

    // A change to mode or target, from the host or an undo, reapplies the whole edit target.
    processingModeAttachment =
        std::make_unique<juce::ParameterAttachment> (*processingMode, [this] (float) { applyEditTarget(); });
    editTargetAttachment =
        std::make_unique<juce::ParameterAttachment> (*editTarget, [this] (float) { applyEditTarget(); });
    channelListenAttachment = std::make_unique<juce::ParameterAttachment> (
        *channelListen,
        [this] (float value)
        {
            // Clamped to the three selections 0..2 before the cast to the control's enum; false
            // stops the control from reporting the change back.
            const auto selection = std::clamp (nearestWhole (value), 0, 2);
            bottomControls.channelListen.setSelection (
                static_cast<vantel::controls::ChannelListenControl::Selection> (selection), false);
        });

    bottomControls.channelListen.onSelectionChange = [this] (vantel::controls::ChannelListenControl::Selection pick)
    {
        if (channelListenAttachment == nullptr)
            return;
        // Each pick becomes its own undo step, recorded at once by the flush.
        startModeStep ("channel_listen");
        channelListenAttachment->setValueAsCompleteGesture (static_cast<float> (static_cast<int> (pick)));
        processor.getValueTreeState().copyState();
    };
    channelListenAttachment->sendInitialUpdate();

    bottomControls.linkButton.onClick = [this]
    {
        if (processingModeAttachment == nullptr || editTargetAttachment == nullptr)
            return;
        startModeStep ("processing_mode");

        // Link on sets the linked mode with target 0; link off picks "M/S" or "L/R" from the
        // mid-side button and edits lane A (target 1).
        if (bottomControls.linkButton.getToggleState())
        {
            processingModeAttachment->setValueAsCompleteGesture (static_cast<float> (kLinked));
            editTargetAttachment->setValueAsCompleteGesture (0.0f);
        }
        else
        {
            const auto mode = bottomControls.midSideButton.getToggleState() ? kMidSide : kLeftRight;
            processingModeAttachment->setValueAsCompleteGesture (static_cast<float> (mode));
            editTargetAttachment->setValueAsCompleteGesture (1.0f);
        }
        processor.getValueTreeState().copyState();
    };

    bottomControls.midSideButton.onClick = [this]
    {
        if (processingModeAttachment == nullptr || editTargetAttachment == nullptr)
            return;
        startModeStep ("processing_mode");

        const auto mode = bottomControls.midSideButton.getToggleState() ? kMidSide : kLeftRight;
        auto* target = processor.getValueTreeState().getParameter ("edit_target");
        // The current lane is kept when it is 1 or 2 and lane A is taken otherwise; editing lane B
        // in "L/R" and switching to "M/S" keeps lane B.
        const auto current = target != nullptr ? nearestWhole (currentPlainValue (*target)) : 0;
        processingModeAttachment->setValueAsCompleteGesture (static_cast<float> (mode));
        editTargetAttachment->setValueAsCompleteGesture (current == 1 || current == 2 ? static_cast<float> (current)
                                                                                      : 1.0f);
        processor.getValueTreeState().copyState();
    };

    chartArea.onLaneClicked = [this] (int lane) { selectEditLane (lane == 1); };

    applyEditTarget();
}

void PluginEditor::startModeStep (const juce::String& parameterId)
{
    // The mode attachments carry no undo manager, so the state tree's later flush of a mode click
    // would join whatever step came last (undoing a knob drag would then also switch the lanes).
    // A fresh transaction keeps the click a step of its own; the click's handler records it there
    // at once, before a gesture that follows can open its step.
    recordPendingChanges();
    // Without an undo manager the pending changes are still recorded, but no transaction opens.
    auto* manager = undoManager();
    if (manager == nullptr)
        return;
    const auto* parameter = processor.getValueTreeState().getParameter (parameterId);
    // The step is named "Set " plus the parameter's name cut to kMaxNameLength, or just "Set "
    // when the parameter is missing.
    manager->beginNewTransaction ("Set "
                                  + (parameter != nullptr ? parameter->getName (kMaxNameLength) : juce::String()));
}

void PluginEditor::applyEditTarget()
{
    auto& state = processor.getValueTreeState();
    auto* processingMode = state.getParameter ("processing_mode");
    auto* editTarget = state.getParameter ("edit_target");
    auto* channelListen = state.getParameter ("channel_listen");
    if (processingMode == nullptr || editTarget == nullptr || channelListen == nullptr)
        return;

    const auto mode = nearestWhole (currentPlainValue (*processingMode));
    const auto target = nearestWhole (currentPlainValue (*editTarget));

    // In "Stereo" both lanes are edited together; in "L/R" and "M/S" always one of them.
    const auto effective = mode == kLinked ? 0 : (target == 0 ? 1 : target);
    // Writes the corrected target back through the host, so the stored value matches what is
    // edited.
    if (effective != target)
        editTarget->setValueNotifyingHost (editTarget->convertTo0to1 (static_cast<float> (effective)));

    // A mode change resets channel listen to 0, but not on the first call, so the editor opening
    // keeps the stored listen choice.
    if (processingModeSeen && mode != lastProcessingMode && channelListenAttachment != nullptr)
        channelListenAttachment->setValueAsCompleteGesture (0.0f);
    lastProcessingMode = mode;
    processingModeSeen = true;

    auto& listen = bottomControls.channelListen;
    // The listen control's mode and shown selection are both clamped to 0..2.
    listen.setChannelMode (std::clamp (mode, 0, 2));
    listen.setSelection (static_cast<vantel::controls::ChannelListenControl::Selection> (
                             std::clamp (nearestWhole (currentPlainValue (*channelListen)), 0, 2)),
                         false);

    // Rebinders run only when the edited lane actually changes, since each rebind closes open knob
    // gestures.
    if (effective != editLane)
    {
        editLane = effective;
        // A rebinder may add nothing while running, but iterate by index all the same.
        for (size_t i = 0; i < rebinders.size(); ++i)
            rebinders[i]();
    }

    bottomControls.linkButton.setToggleState (mode == kLinked, juce::dontSendNotification);
    bottomControls.midSideButton.setToggleState (mode == kMidSide, juce::dontSendNotification);
    bottomControls.setLinked (mode == kLinked);

    const auto laneBWasShown = chartArea.getLaneMode() != 0;
    chartArea.setLaneMode (mode);
    const auto laneBShown = chartArea.getLaneMode() != 0;
    // The EQ display is refreshed only when lane B is shown before or after the change.
    if (laneBWasShown || laneBShown)
        refreshEqDisplay();

    // Wheel ids at or above kNumEqNodes belong to lane B's chart, so a wheel gesture there ends
    // once lane B is hidden.
    if (! laneBShown && wheelGrouper.getActiveId() >= kNumEqNodes)
        wheelGrouper.endGesture();

    // -1 in linked mode, else 0 for lane A and 1 for lane B.
    chartArea.setSelectedLane (mode == kLinked ? -1 : (effective == 1 ? 0 : 1));

    const auto accent = mode == kLinked ? 0 : laneColourIndex (mode, effective == 2);
    bottomControls.setLaneAccent (accent);
    master.setIoAccentColour (vantel::bandColour (accent));

    // 0 in linked mode; "L/R" gives 1 for lane A, 2 for lane B and 3 for any other effective
    // target; "M/S" gives 4, 5 and 6 the same way.
    auto laneMode = 0;
    if (mode == kLeftRight)
        laneMode = effective == 1 ? 1 : (effective == 2 ? 2 : 3);
    else if (mode == kMidSide)
        laneMode = effective == 1 ? 4 : (effective == 2 ? 5 : 6);
    master.setIoGainLaneMode (laneMode);
    bottomControls.laneSelector.setLane (laneMode);
    bottomControls.laneSelector.refresh();
}

void PluginEditor::selectEditLane (bool laneB)
{
    // Lane clicks do nothing while both lanes are linked.
    if (currentProcessingMode() == kLinked)
        return;

    auto* editTarget = processor.getValueTreeState().getParameter ("edit_target");
    if (editTarget == nullptr || editTargetAttachment == nullptr)
        return;

    const auto wanted = laneB ? 2 : 1;
    // Clicking the lane already edited changes nothing.
    if (wanted == nearestWhole (currentPlainValue (*editTarget)))
        return;

    // The target change becomes one complete gesture and is mirrored into the tree at once.
    editTargetAttachment->setValueAsCompleteGesture (static_cast<float> (wanted));
    writeParameterState (processor.getValueTreeState(), *editTarget);
}

void PluginEditor::bindEqNodeOverlay (bool laneB)
{
    auto& chart = laneB ? chartArea.spectrumB : chartArea.spectrumA;
    // A node counts as selected only when both its index and its lane match the last
    // onNodeSelected.
    const auto isSelected = [this, laneB] (int index) { return index == selectedNode && laneB == selectedNodeLaneB; };

    chart.onNodeSelected = [this, laneB] (int index)
    {
        // Any wheel gesture and node drag end before the selection changes, even when the new
        // index is out of range; an index outside 0..kNumEqNodes-1 returns after that.
        wheelGrouper.endGesture();
        endEqNodeDrag();
        if (index < 0 || index >= kNumEqNodes)
            return;

        // The node's lane becomes the edited lane first, so the knobs follow the node being
        // dragged.
        selectEditLane (laneB);
        selectedNode = index;
        selectedNodeLaneB = laneB;
        selectedNodeColourIndex = laneColourIndexFor (laneB);

        const auto& row = eqNodeTable[static_cast<size_t> (index)];
        // These attachments carry empty callbacks; they only send the drag's values through the
        // undo manager. A row with an empty gainId gets no new gain attachment.
        if (auto* frequency = findLaneParameter (row.frequencyId, laneB))
            nodeFrequencyAttachment = std::make_unique<juce::ParameterAttachment> (
                *frequency, [] (float) {}, undoManager());
        if (! row.gainId.empty())
            if (auto* gain = findLaneParameter (row.gainId, laneB))
                nodeGainAttachment = std::make_unique<juce::ParameterAttachment> (
                    *gain, [] (float) {}, undoManager());
    };

    chart.onNodeDragStarted = [this, laneB, isSelected] (int index)
    {
        if (! isSelected (index))
            return;
        const auto& row = eqNodeTable[static_cast<size_t> (index)];
        // A gesture opens only when its attachment exists and it is not already open, so a
        // repeated start does not restart the step.
        if (nodeFrequencyAttachment != nullptr && ! nodeFrequencyGesture.open)
            if (auto* frequency = findLaneParameter (row.frequencyId, laneB))
                openGesture (nodeFrequencyGesture, *frequency, *nodeFrequencyAttachment);
        if (nodeGainAttachment != nullptr && ! nodeGainGesture.open)
            if (auto* gain = findLaneParameter (row.gainId, laneB))
                openGesture (nodeGainGesture, *gain, *nodeGainAttachment);
    };

    chart.onNodeDragged = [this, isSelected] (int index, double frequencyHz, float gainDb)
    {
        if (! isSelected (index))
            return;
        // The chart reports plain values: Hz for frequency and dB for gain.
        if (nodeFrequencyGesture.open)
            updateGesture (nodeFrequencyGesture, static_cast<float> (frequencyHz));
        if (nodeGainGesture.open)
            updateGesture (nodeGainGesture, gainDb);
    };

    chart.onNodeDragEnded = [this, isSelected] (int index)
    {
        if (isSelected (index))
            endEqNodeDrag();
    };

    // A wheel turn over a node steps its Q.
    chart.onNodeWheel = [this, laneB] (int index, int steps) { turnEqNodeQ (laneB, index, steps); };

    chart.onWheelActivity = [this, laneB, &chart]
    {
        const auto node = chart.getWheelNode();
        // Lane B's node ids are offset by kNumEqNodes, so node 2 of lane B becomes 2 + kNumEqNodes
        // in the grouper and never shares an id with lane A's node 2.
        if (node >= 0)
            wheelGrouper.continueGesture (node + (laneB ? kNumEqNodes : 0));
    };

    chart.onNodeDoubleClicked = [this, laneB] (int index) { resetEqNode (laneB, index); };
}

void PluginEditor::bindEqNodeWheel()
{
    // The grouper turns runs of wheel activity into one begin and one end, bracketing each wheel
    // gesture.
    wheelGrouper.onGestureBegin = [this] (int id) { beginWheelGesture (id); };
    wheelGrouper.onGestureEnd = [this] (int id) { endWheelGesture (id); };
}

void PluginEditor::bindDynamicsKneeControl (vantel::controls::CompressorChartComponent& chart, bool laneB,
                                            std::string_view id, int slot)
{
    // Only slots 0..3 exist, one per entry of kneeAttachments and kneeGestures.
    if (slot < 0 || slot > 3)
        return;
    auto* parameter = findLaneParameter (id, laneB);
    if (parameter == nullptr)
        return;

    const auto index = static_cast<size_t> (slot);
    auto& gesture = kneeGestures[index];
    // Rebinding commits a gesture still open on this slot before its attachment is replaced.
    if (gesture.open)
        closeGesture (gesture, adjustStepName (gesture), false);
    kneeAttachments[index].reset();
    // No undo manager and an empty callback: the attachment only carries gesture values to the
    // parameter.
    kneeAttachments[index] = std::make_unique<juce::ParameterAttachment> (*parameter, [] (float) {});

    // Every threshold handle of a chart drives the one threshold of that chart's lane.
    chart.onThresholdDragStarted = [this, index, parameter] (int)
    {
        auto& g = kneeGestures[index];
        // A start closes any gesture left open on this slot first, so two drags never merge into
        // one step.
        if (g.open)
            closeGesture (g, adjustStepName (g), false);
        if (kneeAttachments[index] != nullptr)
            openGesture (g, *parameter, *kneeAttachments[index]);
    };
    chart.onThresholdDragged = [this, index] (int, float thresholdDb)
    {
        auto& g = kneeGestures[index];
        if (g.open)
            updateGesture (g, thresholdDb);
    };
    chart.onThresholdDragEnded = [this, index] (int)
    {
        auto& g = kneeGestures[index];
        if (g.open)
            closeGesture (g, adjustStepName (g), false);
    };
}

int PluginEditor::laneColourIndexFor (bool laneB) const
{
    // Follows the current processing mode, so the same lane can get a different colour after a
    // mode switch.
    return laneColourIndex (currentProcessingMode(), laneB);
}
} // namespace quenfold::trell::plugin
