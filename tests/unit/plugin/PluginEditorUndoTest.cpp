// Edits made in the editor become single named undo steps in the processor's undo manager, each
// bracketed by host change gestures, and undo and redo bring the values back.
#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <map>
#include <memory>
#include <vector>

using quenfold::trell::plugin::PluginEditor;
using quenfold::trell::plugin::PluginProcessor;
using quenfold::vantel::controls::KnobControl;
namespace ts = quenfold::testsupport;

namespace
{
// What the host hears: gesture begins and ends per parameter index, in order.
struct HostGestures final : juce::AudioProcessorListener
{
    // Gesture events in arrival order; each pairs a parameter index with true for a begin or false
    // for an end.
    std::vector<std::pair<int, bool>> events;

    // Value and processor changes are ignored; only gestures are recorded.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.emplace_back (index, true);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.emplace_back (index, false);
    }

    // Begins and ends strictly alternate per parameter, and none is left open.
    bool bracketed() const
    {
        std::map<int, int> depth;
        // Keeps an open count per index. A second begin before an end raises it to 2, and an end
        // with nothing open lowers it to −1; either fails the check at once.
        for (auto [index, begin] : events)
        {
            depth[index] += begin ? 1 : -1;
            if (depth[index] < 0 || depth[index] > 1)
                return false;
        }
        // After the walk, an index left at 1 has a begin without its end.
        for (auto [index, d] : depth)
            if (d != 0)
                return false;
        return true;
    }

    int beginsOf (int index) const
    {
        // Counts only begins for one index, so each gesture adds one: an edit, an undo or a redo.
        int n = 0;
        for (auto [i, begin] : events)
            n += (i == index && begin) ? 1 : 0;
        return n;
    }
};

// Holds a processor with an editor opened on it, a listener for host gestures, and the processor's
// undo manager. Members are destroyed in reverse order, so the editor goes before the processor it
// refers to.
struct UndoFixture
{
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;
    HostGestures host;
    // This reference needs processor declared, and so initialised, before it.
    juce::UndoManager& undo { *processor.getValueTreeState().undoManager };

    UndoFixture()
    {
        // The processor is prepared at 48 kHz with 512-sample blocks before the editor opens.
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));
        // Whatever the editor's opening recorded is cleared, and the listener is added only
        // afterwards, so every test counts from an empty history and an empty gesture list.
        undo.clearUndoHistory();
        processor.addListener (&host);
    }

    ~UndoFixture()
    {
        // Closing first lets the editor commit any open gesture while the listener still hears it.
        // The listener is then removed before host, a member, is destroyed.
        close();
        processor.removeListener (&host);
    }

    void close()
    {
        // The null check lets close run twice, because the destructor calls it again after tests
        // that already closed the editor.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor.getValueTreeState().getParameter (id);
    }

    float plain (const juce::String& id)
    {
        auto& p = parameter (id);
        // Maps the parameter's stored 0–1 value back to its own units.
        return p.convertFrom0to1 (p.getValue());
    }

    float normalised (const juce::String& id, float plainValue) { return parameter (id).convertTo0to1 (plainValue); }

    // The name a single-parameter edit's step is expected to carry: "Adjust " followed by the
    // parameter's name, cut to 64 characters.
    juce::String adjust (const juce::String& id) { return "Adjust " + parameter (id).getName (64); }

    // The descriptions come from JUCE's UndoManager, newest step first.
    juce::StringArray steps() const { return undo.getUndoDescriptions(); }

    // The values set so far are where the test starts: recorded as the state tree's timer would,
    // then forgotten.
    void settle()
    {
        // copyState writes pending parameter values into the state tree, which records them as a
        // flush would. Clearing the history afterwards makes those values the test's starting
        // point without a step.
        processor.getValueTreeState().copyState();
        undo.clearUndoHistory();
    }

    KnobControl& knob() { return editor->getBottomControls().loMidGainKnob; }

    // Press, move and (optionally) release the mouse on a knob, as a user drags it.
    static void dragKnob (KnobControl& k, float pixelsUp, bool release = true)
    {
        // Every drag starts at 40, 60 in the knob, and upward movement raises the value.
        const juce::Point<float> start { 40.0f, 60.0f };
        k.mouseDown (ts::mouseEventAt (k, start));
        for (int i = 1; i <= 4; ++i)
            k.mouseDrag (ts::mouseEventAt (k, start.translated (0.0f, -pixelsUp * static_cast<float> (i) / 4.0f)));
        // Without the release the gesture stays open, for tests of what ends it.
        if (release)
            k.mouseUp (ts::mouseEventAt (k, start.translated (0.0f, -pixelsUp)));
    }
};
} // namespace

TEST (PluginEditorUndo, AKnobDragIsOneNamedStepThatUndoesAndRedoes)
{
    UndoFixture f;
    const auto index = f.parameter ("low_mid_gain_db").getParameterIndex();
    const auto before = f.plain ("low_mid_gain_db");

    UndoFixture::dragKnob (f.knob(), 35.0f); // a quarter of the knob's travel
    const auto after = f.plain ("low_mid_gain_db");
    // 35 px raises the gain by 10 dB.
    EXPECT_NEAR (after - before, 10.0f, 0.05f);
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("low_mid_gain_db")));
    EXPECT_EQ (f.host.beginsOf (index), 1);
    EXPECT_TRUE (f.host.bracketed());

    // The state tree's own flush adds nothing to the step.
    quenfold::testsupport::pumpMessages (300);
    EXPECT_EQ (f.steps().size(), 1);
    // The flush adds nothing to the current transaction, which still holds one action.
    EXPECT_EQ (f.undo.getNumActionsInCurrentTransaction(), 1);

    ASSERT_TRUE (f.processor.undo());
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), before);
    // The knob follows the parameter back to its earlier value.
    EXPECT_FLOAT_EQ (f.knob().getValue(), f.normalised ("low_mid_gain_db", before));
    // Undo is bracketed by a gesture of its own, so begins go from 1 to 2, and the redo takes them
    // to 3.
    EXPECT_EQ (f.host.beginsOf (index), 2);

    ASSERT_TRUE (f.processor.redo());
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), after);
    EXPECT_EQ (f.host.beginsOf (index), 3);
    EXPECT_TRUE (f.host.bracketed());
}

TEST (PluginEditorUndo, KnobEditsAndTheStepsTheyRecord)
{
    // Each case starts the gain at startDb, runs one edit, and expects expectedDb. An empty verb
    // means no step; any other verb plus the parameter's name is the expected step.
    struct Case
    {
        const char* name;
        float startDb;
        std::function<void (UndoFixture&)> edit;
        const char* stepVerb; // empty: no step
        float expectedDb;
    };
    // Builds an edit that passes the given text to the knob's text-entry handler.
    const auto setByText = [] (const char* text) { return [text] (UndoFixture& f) { f.knob().onTextEntered (text); }; };
    // Edits that leave the value where it was record nothing: double-clicking at the default and
    // typing the current value. Typing 99 is clamped to the 20 dB top of the range.
    const std::vector<Case> cases {
        { "drag back to the start", 2.0f,
          [] (UndoFixture& f)
          {
              // Dragging 30 px up and back again ends at the starting 2 dB, so there is no step.
              auto& k = f.knob();
              k.mouseDown (ts::mouseEventAt (k, { 40.0f, 60.0f }));
              k.mouseDrag (ts::mouseEventAt (k, { 40.0f, 30.0f }));
              k.mouseDrag (ts::mouseEventAt (k, { 40.0f, 60.0f }));
              k.mouseUp (ts::mouseEventAt (k, { 40.0f, 60.0f }));
          },
          "", 2.0f },
        { "double-click away from the default", 7.0f, [] (UndoFixture& f) { f.knob().performDoubleClickAction(); },
          "Reset ", 0.0f },
        { "double-click at the default", 0.0f, [] (UndoFixture& f) { f.knob().performDoubleClickAction(); }, "", 0.0f },
        { "typed value", 0.0f, setByText ("-4.5"), "Set ", -4.5f },
        { "typed value equal to the current one", -4.5f, setByText ("-4.5"), "", -4.5f },
        { "typed value beyond the range", 0.0f, setByText ("99"), "Set ", 20.0f },
        { "a run of wheel turns", 0.0f,
          [] (UndoFixture& f)
          {
              auto& k = f.knob();
              // Five wheel events of 0.25 each raise the gain by 5 dB, 1 dB each. The gesture
              // stays open until the idle timer is expired directly instead of waited for.
              for (int i = 0; i < 5; ++i)
                  k.mouseWheelMove (ts::mouseEventAt (k, { 40.0f, 40.0f }), ts::wheel (0.0f, 0.25f));
              ASSERT_TRUE (k.isWheelGestureActive());
              k.expireWheelIdleTimer();
          },
          "Adjust ", 5.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UndoFixture f;
        auto& p = f.parameter ("low_mid_gain_db");
        // The start value is set outside any gesture, then the history and the host events are
        // cleared, so only the edit itself counts.
        p.setValueNotifyingHost (p.convertTo0to1 (c.startDb));
        f.undo.clearUndoHistory();
        f.host.events.clear();

        c.edit (f);
        EXPECT_NEAR (f.plain ("low_mid_gain_db"), c.expectedDb, 0.02f);
        EXPECT_TRUE (f.host.bracketed());

        // Wrapping the C string in juce::String lets the empty verb "" be tested.
        if (juce::String (c.stepVerb).isEmpty())
        {
            EXPECT_FALSE (f.undo.canUndo()) << f.steps().joinIntoString (", ");
            continue;
        }

        EXPECT_EQ (f.steps(), juce::StringArray (c.stepVerb + p.getName (64)));
        ASSERT_TRUE (f.processor.undo());
        // Undo returns the gain to startDb within 1e-4, and redo brings back the edited value.
        EXPECT_NEAR (f.plain ("low_mid_gain_db"), c.startDb, 1.0e-4f);
        ASSERT_TRUE (f.processor.redo());
        EXPECT_NEAR (f.plain ("low_mid_gain_db"), c.expectedDb, 0.02f);
        EXPECT_TRUE (f.host.bracketed());
    }
}

TEST (PluginEditorUndo, ARebindCommitsTheEditInProgress)
{
    UndoFixture f;
    auto& mode = f.parameter ("processing_mode");
    // Mode 1 makes lane B's parameters separate from lane A's, so a rebind to lane B points the
    // knob at other parameters.
    mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f));
    f.settle();

    UndoFixture::dragKnob (f.knob(), 35.0f, false);
    const auto dragged = f.plain ("low_mid_gain_db");
    ASSERT_NE (dragged, 0.0f);

    // The host switches the edited lane while the mouse is still down.
    auto& target = f.parameter ("edit_target");
    // The host moves the edited lane to lane B mid-drag, and the lane A drag is committed as one
    // step at once.
    target.setValueFromHost (target.convertTo0to1 (2.0f), false);
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("low_mid_gain_db")));

    // The rest of the drag belongs to nobody: the knob's new binding has no open edit.
    f.knob().mouseUp (ts::mouseEventAt (f.knob(), { 40.0f, 25.0f }));
    EXPECT_EQ (f.steps().size(), 1);
    // The release after the rebind adds no step, and lane B's gain stays at 0.
    EXPECT_FLOAT_EQ (f.plain ("lane_b_low_mid_gain_db"), 0.0f);
    EXPECT_TRUE (f.host.bracketed());
}

TEST (PluginEditorUndo, ClosingTheEditorMidDragRecordsTheDrag)
{
    UndoFixture f;
    UndoFixture::dragKnob (f.knob(), 70.0f, false);
    const auto dragged = f.plain ("low_mid_gain_db");
    // 70 px is twice the 10 dB of 35 px, reaching the 20 dB top of the range.
    EXPECT_NEAR (dragged, 20.0f, 0.05f);
    // While the drag is open nothing is recorded.
    EXPECT_FALSE (f.undo.canUndo());

    f.close();
    // Closing the editor commits the open drag as its named step, bracketed for the host.
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("low_mid_gain_db")));
    EXPECT_TRUE (f.host.bracketed());

    // The step outlives the editor.
    ASSERT_TRUE (f.processor.undo());
    // The step stays in the processor's undo manager, so undo and redo still work after the editor
    // has gone.
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), 0.0f);
    ASSERT_TRUE (f.processor.redo());
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), dragged);
}

TEST (PluginEditorUndo, InputTrimUndoBringsBackTheLinkedTrim)
{
    UndoFixture f;
    auto& trim = f.editor->getMaster().inputPanel.firstGainKnob;
    UndoFixture::dragKnob (trim, 35.0f);
    // Dragging the input trim moves lane B's trim by the same 10 dB in the same step.
    EXPECT_NEAR (f.plain ("input_trim_db"), 10.0f, 0.05f);
    EXPECT_NEAR (f.plain ("lane_b_input_trim_db"), 10.0f, 0.05f);
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("input_trim_db")));

    ASSERT_TRUE (f.processor.undo());
    EXPECT_FLOAT_EQ (f.plain ("input_trim_db"), 0.0f);
    EXPECT_FLOAT_EQ (f.plain ("lane_b_input_trim_db"), 0.0f);
    const auto tree = f.processor.getValueTreeState().state;
    // Undo restores the state tree's stored value for lane B's trim as well, not only the
    // parameter.
    EXPECT_EQ (tree.getChildWithProperty ("id", "lane_b_input_trim_db").getProperty ("value"), juce::var (0.0f));
}

//==============================================================================
// Chart gestures, raised the way the charts raise them.
namespace
{
using quenfold::vantel::controls::CompressorChartComponent;
using quenfold::vantel::controls::SpectrumChart;

// Sets a value in plain units outside any gesture, as a host does.
void setPlain (UndoFixture& f, const juce::String& id, float value)
{
    auto& p = f.parameter (id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

SpectrumChart& spectrum (UndoFixture& f, bool laneB)
{
    // Picks lane A's spectrum chart, or lane B's when laneB is true.
    return f.editor->getChartArea().spectrumChart (laneB);
}

// Selects the node, starts the drag, passes through 0.9 of the frequency and half the gain, then
// ends on the target values. The release is optional.
void dragNode (SpectrumChart& chart, int index, double frequencyHz, float gainDb, bool release = true)
{
    chart.onNodeSelected (index);
    chart.onNodeDragStarted (index);
    chart.onNodeDragged (index, frequencyHz * 0.9, gainDb * 0.5f);
    chart.onNodeDragged (index, frequencyHz, gainDb);
    if (release)
        chart.onNodeDragEnded (index);
}

// Drags handle 0 through a point 1 dB above the target before ending on it.
void dragThreshold (CompressorChartComponent& chart, float thresholdDb, bool release = true)
{
    chart.onThresholdDragStarted (0);
    chart.onThresholdDragged (0, thresholdDb + 1.0f);
    chart.onThresholdDragged (0, thresholdDb);
    if (release)
        chart.onThresholdDragEnded (0);
}

// Wheel steps over a node, each followed by the chart's activity call.
void wheelNode (SpectrumChart& chart, int index, int clicks)
{
    for (int i = 0; i < clicks; ++i)
    {
        // Each click moves the node by one step.
        chart.onNodeWheel (index, 1);
        chart.onWheelActivity();
    }
}

// Values set as a host sets them reach the state tree at its next flush, which records them in the
// undo manager; let that happen before a test starts counting steps.
void settle (UndoFixture& f)
{
    // 300 ms of messages lets the tree's flush record the values; clearing the history then makes
    // them the starting point.
    quenfold::testsupport::pumpMessages (300);
    f.undo.clearUndoHistory();
}

// Longer than the wheel grouper's 300 ms of quiet.
void letTheWheelRest()
{
    quenfold::testsupport::pumpMessages (450);
}
} // namespace

TEST (PluginEditorUndo, ANodeDragIsOneStepForBothValues)
{
    UndoFixture f;
    // Node 2 is the LO MID node, so its frequency and gain change in one named step with one
    // gesture each.
    dragNode (spectrum (f, false), 2, 1200.0, 6.0f);
    EXPECT_NEAR (f.plain ("low_mid_freq_hz"), 1200.0f, 0.5f);
    EXPECT_NEAR (f.plain ("low_mid_gain_db"), 6.0f, 0.01f);
    EXPECT_EQ (f.steps(), juce::StringArray ("Move LO MID node"));
    EXPECT_EQ (f.host.beginsOf (f.parameter ("low_mid_freq_hz").getParameterIndex()), 1);
    EXPECT_EQ (f.host.beginsOf (f.parameter ("low_mid_gain_db").getParameterIndex()), 1);
    EXPECT_TRUE (f.host.bracketed());

    // The knobs of the lane show the node's values.
    EXPECT_FLOAT_EQ (f.knob().getValue(), f.normalised ("low_mid_gain_db", f.plain ("low_mid_gain_db")));

    ASSERT_TRUE (f.processor.undo());
    // Undo returns to 800 Hz and 0 dB, the values before the drag.
    EXPECT_FLOAT_EQ (f.plain ("low_mid_freq_hz"), 800.0f);
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), 0.0f);
    ASSERT_TRUE (f.processor.redo());
    EXPECT_NEAR (f.plain ("low_mid_freq_hz"), 1200.0f, 0.5f);
    EXPECT_NEAR (f.plain ("low_mid_gain_db"), 6.0f, 0.01f);
    EXPECT_TRUE (f.host.bracketed());

    // A cut node moves its frequency only; a press without movement records nothing.
    f.undo.clearUndoHistory();
    auto& chart = spectrum (f, false);
    chart.onNodeSelected (0);
    // Selecting and releasing without a move records no step.
    chart.onNodeDragEnded (0);
    EXPECT_FALSE (f.undo.canUndo());
    // Node 0 is the LO CUT node: only hpf_hz moves, and the gain argument has no effect.
    dragNode (chart, 0, 120.0, 0.0f);
    EXPECT_NEAR (f.plain ("hpf_hz"), 120.0f, 0.1f);
    EXPECT_EQ (f.steps(), juce::StringArray ("Move LO CUT node"));
}

TEST (PluginEditorUndo, ANodeDoubleClickResetsTheNodeAsOneStep)
{
    UndoFixture f;
    // Mode 1 gives lane B values of its own, and settle keeps this setup out of the history.
    setPlain (f, "processing_mode", 1);
    setPlain (f, "lane_b_high_mid_freq_hz", 4000.0f);
    setPlain (f, "lane_b_high_mid_gain_db", -5.0f);
    setPlain (f, "lane_b_high_mid_q", 2.0f);
    f.settle();

    // Node 3 on lane B resets frequency, gain and Q together: 4000 → 2500 Hz, −5 → 0 dB, 2 → 1.5.
    spectrum (f, true).onNodeDoubleClicked (3);
    EXPECT_FLOAT_EQ (f.plain ("lane_b_high_mid_freq_hz"), 2500.0f);
    EXPECT_FLOAT_EQ (f.plain ("lane_b_high_mid_gain_db"), 0.0f);
    EXPECT_FLOAT_EQ (f.plain ("lane_b_high_mid_q"), 1.5f);
    EXPECT_EQ (f.steps(), juce::StringArray ("Reset HI MID node"));
    ASSERT_TRUE (f.processor.undo());
    EXPECT_FLOAT_EQ (f.plain ("lane_b_high_mid_freq_hz"), 4000.0f);
    EXPECT_FLOAT_EQ (f.plain ("lane_b_high_mid_gain_db"), -5.0f);
    EXPECT_FLOAT_EQ (f.plain ("lane_b_high_mid_q"), 2.0f);

    // A node already at its defaults still records a step; the high cut goes off.
    f.undo.clearUndoHistory();
    // Node 5 records a step even at its defaults, and the lane's low-pass frequency goes to 22000
    // Hz.
    spectrum (f, true).onNodeDoubleClicked (5);
    EXPECT_FLOAT_EQ (f.plain ("lane_b_lpf_hz"), 22000.0f);
    EXPECT_EQ (f.steps(), juce::StringArray ("Reset HI CUT node"));

    spectrum (f, true).onNodeDoubleClicked (6);
    // Node 6 adds no step, so the count stays at 1.
    EXPECT_EQ (f.steps().size(), 1);
    EXPECT_TRUE (f.host.bracketed());
}

TEST (PluginEditorUndo, ARunOfWheelTurnsOnANodeIsOneStep)
{
    UndoFixture f;
    auto& chart = spectrum (f, false);
    // Five clicks raise Q from 1.5 to 1.75, 0.05 per click. The step is recorded only after the
    // wheel rests.
    wheelNode (chart, 3, 5);
    EXPECT_NEAR (f.plain ("high_mid_q"), 1.75f, 1.0e-4f);
    EXPECT_FALSE (f.undo.canUndo()); // still turning
    letTheWheelRest();
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("high_mid_q")));
    EXPECT_EQ (f.host.beginsOf (f.parameter ("high_mid_q").getParameterIndex()), 1);
    EXPECT_TRUE (f.host.bracketed());

    ASSERT_TRUE (f.processor.undo());
    EXPECT_FLOAT_EQ (f.plain ("high_mid_q"), 1.5f);
    ASSERT_TRUE (f.processor.redo());
    EXPECT_NEAR (f.plain ("high_mid_q"), 1.75f, 1.0e-4f);

    // Against the limit nothing changes and nothing is recorded.
    setPlain (f, "high_mid_q", 2.5f);
    settle (f);
    wheelNode (chart, 3, 3);
    letTheWheelRest();
    EXPECT_FLOAT_EQ (f.plain ("high_mid_q"), 2.5f);
    EXPECT_FALSE (f.undo.canUndo());

    // Nodes without Q ignore the wheel.
    wheelNode (chart, 1, 2);
    letTheWheelRest();
    EXPECT_FALSE (f.undo.canUndo());
}

TEST (PluginEditorUndo, WheelTurnsOnTheSameBandOfBothLanesAreTwoSteps)
{
    UndoFixture f;
    // Mode 2 is set before the wheel turns, and settle keeps it out of the counted steps.
    setPlain (f, "processing_mode", 2);
    settle (f);

    wheelNode (spectrum (f, false), 2, 2);
    wheelNode (spectrum (f, true), 2, 3);
    letTheWheelRest();
    // Two clicks on lane A give 1.6 and three on lane B give 1.65, each as a step of its own; lane
    // B's, the newer, is listed first.
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("lane_b_low_mid_q"), f.adjust ("low_mid_q")))
        << f.steps().joinIntoString (" | ");
    EXPECT_NEAR (f.plain ("low_mid_q"), 1.6f, 1.0e-4f);
    EXPECT_NEAR (f.plain ("lane_b_low_mid_q"), 1.65f, 1.0e-4f);
    // Turning lane B's node made lane B the edited lane.
    EXPECT_FLOAT_EQ (f.plain ("edit_target"), 2.0f);
    EXPECT_TRUE (f.host.bracketed());
}

TEST (PluginEditorUndo, AThresholdHandleDragIsOneStepOnItsChartsLane)
{
    UndoFixture f;
    setPlain (f, "processing_mode", 1);
    f.settle();
    auto& area = f.editor->getChartArea();

    // Dragging on lane A's gate chart sets its threshold to −30 dB in one step; undo returns it to
    // 10 dB.
    dragThreshold (area.gateChart (false), -30.0f);
    EXPECT_NEAR (f.plain ("gate_threshold_db"), -30.0f, 1.0e-3f);
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("gate_threshold_db")));
    ASSERT_TRUE (f.processor.undo());
    EXPECT_FLOAT_EQ (f.plain ("gate_threshold_db"), 10.0f);

    // Lane B's compressor chart edits lane B's threshold, whichever handle is dragged; a press
    // while a drag is open commits that drag first.
    f.undo.clearUndoHistory();
    auto& comp = area.compressorChart (true);
    // The press on handle 2 stays open at −12 dB. dragThreshold's press on handle 0 commits it
    // first and then records its own drag to −15 dB, so there are two steps, both on lane B. Lane
    // A's threshold stays at −8 dB.
    comp.onThresholdDragStarted (2);
    comp.onThresholdDragged (2, -12.0f);
    dragThreshold (comp, -15.0f);
    EXPECT_NEAR (f.plain ("lane_b_comp_threshold_db"), -15.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (f.plain ("comp_threshold_db"), -8.0f);
    EXPECT_EQ (f.steps(),
               juce::StringArray (f.adjust ("lane_b_comp_threshold_db"), f.adjust ("lane_b_comp_threshold_db")));
    EXPECT_TRUE (f.host.bracketed());
}

TEST (PluginEditorUndo, ClosingTheEditorMidGestureRecordsIt)
{
    struct Case
    {
        const char* name;
        std::function<void (UndoFixture&)> start;
        juce::String id;
        float expected;
        juce::String step; // empty: the parameter's "Adjust " step
    };
    // In each case a gesture is left open and the editor is closed. For the wheel case, four
    // clicks take Q from 1.5 to 1.7.
    const std::vector<Case> cases {
        { "node drag", [] (UndoFixture& f) { dragNode (spectrum (f, false), 4, 9000.0, 3.0f, false); }, "high_gain_db",
          3.0f, "Move HIGH node" },
        { "wheel", [] (UndoFixture& f) { wheelNode (spectrum (f, false), 2, 4); }, "low_mid_q", 1.7f, {} },
        { "threshold",
          [] (UndoFixture& f) { dragThreshold (f.editor->getChartArea().compressorChart (false), -3.0f, false); },
          "comp_threshold_db",
          -3.0f,
          {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UndoFixture f;
        c.start (f);
        EXPECT_FALSE (f.undo.canUndo());
        f.close();
        EXPECT_NEAR (f.plain (c.id), c.expected, 1.0e-3f);
        EXPECT_EQ (f.steps(), juce::StringArray (c.step.isEmpty() ? f.adjust (c.id) : c.step));
        EXPECT_TRUE (f.host.bracketed());
        ASSERT_TRUE (f.processor.undo());
        // After undo the value equals the parameter's default, converted to plain units.
        EXPECT_FLOAT_EQ (f.plain (c.id), f.parameter (c.id).convertFrom0to1 (f.parameter (c.id).getDefaultValue()));
    }
}

TEST (PluginEditorUndo, ANodeOnLaneBsChartPicksLaneBOnlyWhenUnlinked)
{
    UndoFixture f;
    spectrum (f, true).onNodeSelected (1);
    // In mode 0 the lanes are linked, and selecting a node on lane B's chart leaves the edited
    // lane at 0.
    EXPECT_FLOAT_EQ (f.plain ("edit_target"), 0.0f);
    spectrum (f, true).onNodeDragEnded (1);

    setPlain (f, "processing_mode", 1);
    spectrum (f, true).onNodeSelected (1);
    // With the lanes unlinked, selecting a node on lane B's chart makes lane B the edited lane.
    // The low gain knob's host index then points at lane B's parameter.
    EXPECT_FLOAT_EQ (f.plain ("edit_target"), 2.0f);
    EXPECT_EQ (f.editor->getBottomControls().lowGainKnob.getProperties()[PluginEditor::hostParameterIndexProperty()],
               juce::var (f.parameter ("lane_b_low_gain_db").getParameterIndex()));
    spectrum (f, true).onNodeDragEnded (1);
    // Selecting and releasing records nothing.
    EXPECT_FALSE (f.undo.canUndo());
}

TEST (PluginEditorUndo, ALaneModeClickIsNotPartOfTheStepBeforeIt)
{
    UndoFixture f;
    UndoFixture::dragKnob (f.knob(), 35.0f);
    const auto dragged = f.plain ("low_mid_gain_db");

    f.editor->getBottomControls().linkButton.triggerClick();
    // 400 ms covers the click's delivery and then the tree's flush.
    quenfold::testsupport::pumpMessages (400); // the click, then the state tree's flush
    ASSERT_FLOAT_EQ (f.plain ("processing_mode"), 1.0f);

    // Undoing the knob drag leaves the lanes as they are.
    EXPECT_EQ (f.steps().size(), 2) << f.steps().joinIntoString (" | ");
    EXPECT_EQ (f.steps()[1], f.adjust ("low_mid_gain_db"));
    ASSERT_TRUE (f.processor.undo());
    // The first undo takes back only the mode; the gain keeps its dragged value until the second
    // undo.
    EXPECT_FLOAT_EQ (f.plain ("processing_mode"), 0.0f);
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), dragged);
    ASSERT_TRUE (f.processor.undo());
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), 0.0f);
}
