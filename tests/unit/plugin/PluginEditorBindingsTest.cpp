// The editor's controls bound to a real processor: which lane they follow, how the edit target
// stays consistent with the processing mode, the two-state text buttons and the state tree.
#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

#include <memory>

using quenfold::trell::plugin::PluginEditor;
using quenfold::trell::plugin::PluginProcessor;
using Selection = quenfold::vantel::controls::ChannelListenControl::Selection;

namespace
{
// Keeps one processor prepared at 48 kHz with 512-sample blocks, and opens the editor only on
// request so that a test can set parameters first.
struct EditorFixture
{
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;

    EditorFixture() { processor.prepareToPlay (48000.0, 512); }

    // Closing first tells the processor the editor is going, then destroys the editor before the
    // processor.
    ~EditorFixture() { close(); }

    PluginEditor& open()
    {
        editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));
        return *editor;
    }

    void close()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plain (const juce::String& id)
    {
        auto& p = parameter (id);
        // The parameter's current plain value, mapped from its 0..1 value.
        return p.convertFrom0to1 (p.getValue());
    }

    // A value set the way a host sets it on the message thread.
    void set (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        // Goes through the parameter's own 0..1 mapping and notifies listeners, so the open editor
        // reacts as it would to a host.
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float normalised (const juce::String& id, float plainValue) { return parameter (id).convertTo0to1 (plainValue); }

    juce::var treeValue (const juce::String& id)
    {
        // The value property of the state tree child whose id property matches, which lets a test
        // check what the tree holds apart from the parameter.
        return processor.getValueTreeState().state.getChildWithProperty ("id", id).getProperty ("value");
    }
};

int hostIndexOf (juce::Component& c)
{
    // Reads the host parameter index that the editor stores on a bound control; it is -1 when the
    // property is absent.
    return static_cast<int> (c.getProperties().getWithDefault (PluginEditor::hostParameterIndexProperty(), -1));
}

void click (juce::Button& button)
{
    button.triggerClick();
    // Pumping messages lets updates the click posts asynchronously reach the parameters.
    quenfold::testsupport::pumpMessages (10);
}
} // namespace

TEST (PluginEditorBindings, LaneKnobsFollowTheEditedLane)
{
    EditorFixture f;
    // Processing mode 1 splits the lanes and edit target 2 edits lane B; both are set before the
    // editor opens, so the first binding already follows lane B.
    f.set ("processing_mode", 1);
    f.set ("edit_target", 2);
    f.set ("low_gain_db", 2.0f);
    f.set ("lane_b_low_gain_db", -6.0f);

    auto& editor = f.open();
    auto& knob = editor.getBottomControls().lowGainKnob;

    EXPECT_FLOAT_EQ (knob.getValue(), f.normalised ("lane_b_low_gain_db", -6.0f));
    EXPECT_EQ (hostIndexOf (knob), f.parameter ("lane_b_low_gain_db").getParameterIndex());

    // The knob moves with its own parameter only.
    f.set ("lane_b_low_gain_db", 4.5f);
    EXPECT_FLOAT_EQ (knob.getValue(), f.normalised ("lane_b_low_gain_db", 4.5f));
    f.set ("low_gain_db", -1.0f);
    // A lane A change must not move a knob that is bound to lane B.
    EXPECT_FLOAT_EQ (knob.getValue(), f.normalised ("lane_b_low_gain_db", 4.5f));

    // The host switches to lane A: the knob is bound again and shows lane A's value.
    f.set ("edit_target", 1);
    EXPECT_FLOAT_EQ (knob.getValue(), f.normalised ("low_gain_db", -1.0f));
    EXPECT_EQ (hostIndexOf (knob), f.parameter ("low_gain_db").getParameterIndex());
    f.set ("low_gain_db", 3.0f);
    EXPECT_FLOAT_EQ (knob.getValue(), f.normalised ("low_gain_db", 3.0f));

    // A drag on the knob now moves lane A only.
    knob.onDragStart();
    knob.setValueFromGesture (f.normalised ("low_gain_db", 6.0f));
    knob.onDragEnd();
    EXPECT_NEAR (f.plain ("low_gain_db"), 6.0f, 0.01f);
    EXPECT_NEAR (f.plain ("lane_b_low_gain_db"), 4.5f, 0.01f);

    // Fixed bindings stay where they are.
    auto& in = editor.getMaster().inputPanel;
    // The input panel's two gain knobs stay bound to the two trims whatever lane is edited.
    EXPECT_EQ (hostIndexOf (in.firstGainKnob), f.parameter ("input_trim_db").getParameterIndex());
    EXPECT_EQ (hostIndexOf (in.secondGainKnob), f.parameter ("lane_b_input_trim_db").getParameterIndex());
}

TEST (PluginEditorBindings, LaneButtonsFollowTheEditedLane)
{
    EditorFixture f;
    f.set ("processing_mode", 2);
    f.set ("edit_target", 2);
    f.set ("lane_b_comp_peak_mode", 1);
    auto& editor = f.open();
    auto& peak = editor.getBottomControls().compPeakButton;
    EXPECT_TRUE (peak.getToggleState());

    click (peak);
    // The click clears lane B's peak mode, and lane A's peak mode is 0 afterwards as well.
    EXPECT_FLOAT_EQ (f.plain ("lane_b_comp_peak_mode"), 0.0f);
    EXPECT_FLOAT_EQ (f.plain ("comp_peak_mode"), 0.0f);

    f.set ("edit_target", 1);
    f.set ("comp_peak_mode", 1);
    EXPECT_TRUE (peak.getToggleState());
    click (peak);
    EXPECT_FLOAT_EQ (f.plain ("comp_peak_mode"), 0.0f);
}

TEST (PluginEditorBindings, EditTargetStaysConsistentWithTheProcessingMode)
{
    struct Case
    {
        const char* name;
        int modeBefore, targetBefore, modeAfter;
        int expectedTarget;
        const char* boundId;
    };
    // Per the case names: mode 0 is Stereo or Linked, 1 is L/R and 2 is M/S; target 0 is Linked, 1
    // is lane A and 2 is lane B. Entering Stereo forces target 0, leaving Linked for a split mode
    // gives lane A, and moving between split modes keeps the target.
    for (const auto& c : { Case { "Stereo from lane B gives Linked", 1, 2, 0, 0, "low_gain_db" },
                           Case { "M/S from Linked gives lane A", 0, 0, 2, 1, "low_gain_db" },
                           Case { "M/S from L/R keeps lane B", 1, 2, 2, 2, "lane_b_low_gain_db" },
                           Case { "L/R from Stereo gives lane A", 0, 0, 1, 1, "low_gain_db" } })
    {
        SCOPED_TRACE (c.name);
        EditorFixture f;
        f.set ("processing_mode", static_cast<float> (c.modeBefore));
        f.set ("edit_target", static_cast<float> (c.targetBefore));
        auto& editor = f.open();
        auto& controls = editor.getBottomControls();

        f.set ("processing_mode", static_cast<float> (c.modeAfter));
        EXPECT_EQ (static_cast<int> (f.plain ("edit_target")), c.expectedTarget);
        EXPECT_EQ (hostIndexOf (controls.lowGainKnob), f.parameter (c.boundId).getParameterIndex());
        EXPECT_EQ (hostIndexOf (controls.gateHoldKnob),
                   f.parameter (juce::String (c.boundId).replace ("low_gain_db", "gate_hold_s")).getParameterIndex());

        // The lane controls and charts show the mode.
        EXPECT_EQ (controls.isLinked(), c.modeAfter == 0);
        EXPECT_EQ (controls.linkButton.getToggleState(), c.modeAfter == 0);
        EXPECT_EQ (controls.midSideButton.getToggleState(), c.modeAfter == 2);
        EXPECT_EQ (controls.channelListen.getChannelMode(), c.modeAfter);
        EXPECT_EQ (editor.getChartArea().getLaneMode(), c.modeAfter);
        // The chart selects no lane (-1) when linked, and otherwise selects the edited lane's
        // index, target minus 1.
        EXPECT_EQ (editor.getChartArea().getSelectedLane(), c.modeAfter == 0 ? -1 : c.expectedTarget - 1);
        // Worked accents: M/S with lane B gives 2 + 2 = 4, L/R with lane A gives 0 + 1 = 1, and
        // Linked gives 0.
        const auto accent = c.modeAfter == 0 ? 0 : (c.modeAfter == 1 ? 0 : 2) + c.expectedTarget;
        EXPECT_EQ (controls.getLaneAccent(), accent);
        // The lane selector counts the same way but from 3 in M/S, so M/S with lane B gives 5.
        const auto laneMode = c.modeAfter == 0 ? 0 : (c.modeAfter == 1 ? 0 : 3) + c.expectedTarget;
        EXPECT_EQ (controls.laneSelector.getLane(), laneMode);
    }
}

TEST (PluginEditorBindings, ChannelListenFollowsItsParameterAndResetsOnAModeChange)
{
    EditorFixture f;
    f.set ("processing_mode", 1);
    f.set ("edit_target", 1);
    f.set ("channel_listen", 1);

    // Opening the editor changes nothing.
    auto& editor = f.open();
    auto& listen = editor.getBottomControls().channelListen;
    EXPECT_FLOAT_EQ (f.plain ("channel_listen"), 1.0f);
    // channel_listen 1 shows as the first channel.
    EXPECT_EQ (listen.getSelection(), Selection::first);

    f.set ("channel_listen", 2);
    EXPECT_EQ (listen.getSelection(), Selection::second);

    ASSERT_TRUE (listen.onSelectionChange != nullptr);
    // The selection callback writes the parameter back.
    listen.onSelectionChange (Selection::first);
    EXPECT_FLOAT_EQ (f.plain ("channel_listen"), 1.0f);

    // A mode change resets it; a change of the edit target alone does not.
    f.set ("edit_target", 2);
    EXPECT_FLOAT_EQ (f.plain ("channel_listen"), 1.0f);
    f.set ("processing_mode", 2);
    EXPECT_FLOAT_EQ (f.plain ("channel_listen"), 0.0f);
    EXPECT_EQ (listen.getSelection(), Selection::both);
    EXPECT_EQ (listen.getChannelMode(), 2);
}

TEST (PluginEditorBindings, LinkAndMidSideButtonsSetModeAndTarget)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& controls = editor.getBottomControls();

    // Unlinking edits lane A in "L/R".
    click (controls.linkButton);
    EXPECT_FLOAT_EQ (f.plain ("processing_mode"), 1.0f);
    EXPECT_FLOAT_EQ (f.plain ("edit_target"), 1.0f);
    EXPECT_TRUE (controls.midSideButton.isVisible());

    f.set ("edit_target", 2);
    // The M/S button toggles between modes 2 and 1 while keeping lane B as the target.
    click (controls.midSideButton);
    EXPECT_FLOAT_EQ (f.plain ("processing_mode"), 2.0f);
    EXPECT_FLOAT_EQ (f.plain ("edit_target"), 2.0f);

    click (controls.midSideButton);
    EXPECT_FLOAT_EQ (f.plain ("processing_mode"), 1.0f);
    EXPECT_FLOAT_EQ (f.plain ("edit_target"), 2.0f);

    // Linking again resets both mode and target to 0 and hides the M/S button.
    click (controls.linkButton);
    EXPECT_FLOAT_EQ (f.plain ("processing_mode"), 0.0f);
    EXPECT_FLOAT_EQ (f.plain ("edit_target"), 0.0f);
    EXPECT_FALSE (controls.midSideButton.isVisible());
}

TEST (PluginEditorBindings, ALaneClickPicksTheEditedLaneOnlyWhenUnlinked)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& area = editor.getChartArea();
    ASSERT_TRUE (area.onLaneClicked != nullptr);

    // While linked, a lane click leaves the edit target at 0.
    area.onLaneClicked (1);
    EXPECT_FLOAT_EQ (f.plain ("edit_target"), 0.0f);

    f.set ("processing_mode", 1);
    // In L/R, lane index 1 selects target 2 (index + 1). The new target reaches the state tree and
    // rebinds the hi-cut knob to lane B's lpf.
    area.onLaneClicked (1);
    EXPECT_FLOAT_EQ (f.plain ("edit_target"), 2.0f);
    EXPECT_EQ (f.treeValue ("edit_target"), juce::var (2.0f));
    EXPECT_EQ (hostIndexOf (editor.getBottomControls().hiCutKnob), f.parameter ("lane_b_lpf_hz").getParameterIndex());
    area.onLaneClicked (0);
    EXPECT_FLOAT_EQ (f.plain ("edit_target"), 1.0f);
}

TEST (PluginEditorBindings, TwoStateTextButtons)
{
    EditorFixture f;
    f.set ("eq_style", 1);
    f.set ("gate_mode", 1);
    auto& editor = f.open();
    auto& controls = editor.getBottomControls();

    // eq_style 1 shows BROAD with the toggle on, and 0 shows TIGHT with it off; each click flips
    // the value.
    EXPECT_EQ (controls.eqStyleButton.getText(), "BROAD");
    EXPECT_TRUE (controls.eqStyleButton.getToggleState());
    click (controls.eqStyleButton);
    EXPECT_FLOAT_EQ (f.plain ("eq_style"), 0.0f);
    EXPECT_EQ (controls.eqStyleButton.getText(), "TIGHT");
    EXPECT_FALSE (controls.eqStyleButton.getToggleState());
    click (controls.eqStyleButton);
    EXPECT_FLOAT_EQ (f.plain ("eq_style"), 1.0f);

    // gate_mode 1 shows GATE and 0 shows EXP; a click from EXP sets it to 1.
    EXPECT_EQ (controls.gateModeButton.getText(), "GATE");
    f.set ("gate_mode", 0);
    EXPECT_EQ (controls.gateModeButton.getText(), "EXP");
    EXPECT_FALSE (controls.gateModeButton.getToggleState());
    click (controls.gateModeButton);
    EXPECT_FLOAT_EQ (f.plain ("gate_mode"), 1.0f);

    // In lane B the buttons show and set lane B's values.
    f.set ("processing_mode", 1);
    f.set ("lane_b_gate_mode", 0);
    f.set ("edit_target", 2);
    EXPECT_EQ (controls.gateModeButton.getText(), "EXP");
    click (controls.gateModeButton);
    EXPECT_FLOAT_EQ (f.plain ("lane_b_gate_mode"), 1.0f);
    EXPECT_FLOAT_EQ (f.plain ("gate_mode"), 1.0f);
}

TEST (PluginEditorBindings, SignalOrderShowsTheEditedLaneAndBothChartRows)
{
    EditorFixture f;
    f.set ("processing_mode", 1);
    f.set ("edit_target", 1);
    // Only lane B runs dynamics first, so with lane A edited the button shows lane A's order,
    // while the chart rows (0 for lane A, 1 for lane B) each show their own lane.
    f.set ("lane_b_dynamics_pre_eq", 1);
    auto& editor = f.open();
    auto& controls = editor.getBottomControls();

    EXPECT_FALSE (controls.isDynamicsFirst());
    EXPECT_EQ (controls.signalOrderButton.getText(), "EQ > DYN");
    EXPECT_FALSE (editor.getChartArea().isDynamicsFirst (0));
    EXPECT_TRUE (editor.getChartArea().isDynamicsFirst (1));

    f.set ("edit_target", 2);
    EXPECT_TRUE (controls.isDynamicsFirst());
    EXPECT_EQ (controls.signalOrderButton.getText(), "DYN > EQ");

    f.set ("dynamics_pre_eq", 1);
    // Chart row 0 follows lane A's parameter even while lane B is being edited.
    EXPECT_TRUE (editor.getChartArea().isDynamicsFirst (0));
}

TEST (PluginEditorBindings, KnobValueTextsAreTheParameterTexts)
{
    EditorFixture f;
    f.set ("comp_ratio", 4.0f);
    f.set ("low_mid_freq_hz", 1200.0f);
    auto& editor = f.open();
    auto& controls = editor.getBottomControls();

    for (auto [knob, id] : { std::pair { &controls.compRatioKnob, "comp_ratio" },
                             std::pair { &controls.loMidFreqKnob, "low_mid_freq_hz" },
                             std::pair { &controls.gateReleaseKnob, "gate_release_s" } })
    {
        SCOPED_TRACE (id);
        auto& p = f.parameter (id);
        const auto label = p.getLabel();
        const auto text = p.getText (p.getValue(), 0);
        // A knob's text is the parameter's own text, followed by its label after a space when the
        // label is not empty.
        EXPECT_EQ (knob->getValueText(), label.isEmpty() ? text : text + " " + label);
        EXPECT_TRUE (knob->getValueText().isNotEmpty());
    }
}

TEST (PluginEditorBindings, EditsReachTheStateTreeAtOnce)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& knob = editor.getBottomControls().loMidGainKnob;

    knob.onDragStart();
    knob.setValueFromGesture (f.normalised ("low_mid_gain_db", 5.0f));
    // Before onDragEnd the state tree already holds the dragged value, equal to the parameter
    // within 1e-6.
    EXPECT_NEAR (static_cast<float> (f.treeValue ("low_mid_gain_db")), f.plain ("low_mid_gain_db"), 1.0e-6f);
    EXPECT_NEAR (static_cast<float> (f.treeValue ("low_mid_gain_db")), 5.0f, 0.05f);
    knob.onDragEnd();

    // Input trim writes both trims: the gain link moved lane B's with it.
    auto& trim = editor.getMaster().inputPanel.firstGainKnob;
    trim.onDragStart();
    trim.setValueFromGesture (f.normalised ("input_trim_db", -4.0f));
    trim.onDragEnd();
    // Input gain link is on by default, so one drag on lane A's trim carries lane B's trim to -4
    // dB too, and both values reach the tree.
    EXPECT_NEAR (static_cast<float> (f.treeValue ("input_trim_db")), -4.0f, 0.05f);
    EXPECT_NEAR (static_cast<float> (f.treeValue ("lane_b_input_trim_db")), f.plain ("lane_b_input_trim_db"), 1.0e-6f);
    EXPECT_NEAR (f.plain ("lane_b_input_trim_db"), -4.0f, 0.05f);
}
