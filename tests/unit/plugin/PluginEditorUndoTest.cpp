// Edits made in the editor become single named undo steps in the processor's undo manager, each
// bracketed by host change gestures, and undo and redo bring the values back.
#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/MouseEvents.h"
#include "unit/plugin/MessagePump.h"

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
    std::vector<std::pair<int, bool>> events;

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
        for (auto [index, begin] : events)
        {
            depth[index] += begin ? 1 : -1;
            if (depth[index] < 0 || depth[index] > 1)
                return false;
        }
        for (auto [index, d] : depth)
            if (d != 0)
                return false;
        return true;
    }

    int beginsOf (int index) const
    {
        int n = 0;
        for (auto [i, begin] : events)
            n += (i == index && begin) ? 1 : 0;
        return n;
    }
};

struct UndoFixture
{
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;
    HostGestures host;
    juce::UndoManager& undo { *processor.getValueTreeState().undoManager };

    UndoFixture()
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));
        undo.clearUndoHistory();
        processor.addListener (&host);
    }

    ~UndoFixture()
    {
        close();
        processor.removeListener (&host);
    }

    void close()
    {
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
        return p.convertFrom0to1 (p.getValue());
    }

    float normalised (const juce::String& id, float plainValue) { return parameter (id).convertTo0to1 (plainValue); }

    juce::String adjust (const juce::String& id) { return "Adjust " + parameter (id).getName (64); }

    juce::StringArray steps() const { return undo.getUndoDescriptions(); }

    KnobControl& knob() { return editor->getBottomControls().loMidGainKnob; }

    // Press, move and (optionally) release the mouse on a knob, as a user drags it.
    static void dragKnob (KnobControl& k, float pixelsUp, bool release = true)
    {
        const juce::Point<float> start { 40.0f, 60.0f };
        k.mouseDown (ts::mouseEventAt (k, start));
        for (int i = 1; i <= 4; ++i)
            k.mouseDrag (ts::mouseEventAt (k, start.translated (0.0f, -pixelsUp * static_cast<float> (i) / 4.0f)));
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
    EXPECT_NEAR (after - before, 10.0f, 0.05f);
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("low_mid_gain_db")));
    EXPECT_EQ (f.host.beginsOf (index), 1);
    EXPECT_TRUE (f.host.bracketed());

    // The state tree's own flush adds nothing to the step.
    quenfold::testsupport::pumpMessages (300);
    EXPECT_EQ (f.steps().size(), 1);
    EXPECT_EQ (f.undo.getNumActionsInCurrentTransaction(), 1);

    ASSERT_TRUE (f.processor.undo());
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), before);
    EXPECT_FLOAT_EQ (f.knob().getValue(), f.normalised ("low_mid_gain_db", before));
    EXPECT_EQ (f.host.beginsOf (index), 2);

    ASSERT_TRUE (f.processor.redo());
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), after);
    EXPECT_EQ (f.host.beginsOf (index), 3);
    EXPECT_TRUE (f.host.bracketed());
}

TEST (PluginEditorUndo, KnobEditsAndTheStepsTheyRecord)
{
    struct Case
    {
        const char* name;
        float startDb;
        std::function<void (UndoFixture&)> edit;
        const char* stepVerb; // empty: no step
        float expectedDb;
    };
    const auto setByText = [] (const char* text) { return [text] (UndoFixture& f) { f.knob().onTextEntered (text); }; };
    const std::vector<Case> cases {
        { "drag back to the start", 2.0f,
          [] (UndoFixture& f)
          {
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
        p.setValueNotifyingHost (p.convertTo0to1 (c.startDb));
        f.undo.clearUndoHistory();
        f.host.events.clear();

        c.edit (f);
        EXPECT_NEAR (f.plain ("low_mid_gain_db"), c.expectedDb, 0.02f);
        EXPECT_TRUE (f.host.bracketed());

        if (juce::String (c.stepVerb).isEmpty())
        {
            EXPECT_FALSE (f.undo.canUndo()) << f.steps().joinIntoString (", ");
            continue;
        }

        EXPECT_EQ (f.steps(), juce::StringArray (c.stepVerb + p.getName (64)));
        ASSERT_TRUE (f.processor.undo());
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
    mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f));
    f.undo.clearUndoHistory();

    UndoFixture::dragKnob (f.knob(), 35.0f, false);
    const auto dragged = f.plain ("low_mid_gain_db");
    ASSERT_NE (dragged, 0.0f);

    // The host switches the edited lane while the mouse is still down.
    auto& target = f.parameter ("edit_target");
    target.setValueNotifyingHost (target.convertTo0to1 (2.0f));
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("low_mid_gain_db")));

    // The rest of the drag belongs to nobody: the knob's new binding has no open edit.
    f.knob().mouseUp (ts::mouseEventAt (f.knob(), { 40.0f, 25.0f }));
    EXPECT_EQ (f.steps().size(), 1);
    EXPECT_FLOAT_EQ (f.plain ("lane_b_low_mid_gain_db"), 0.0f);
    EXPECT_TRUE (f.host.bracketed());
}

TEST (PluginEditorUndo, ClosingTheEditorMidDragRecordsTheDrag)
{
    UndoFixture f;
    UndoFixture::dragKnob (f.knob(), 70.0f, false);
    const auto dragged = f.plain ("low_mid_gain_db");
    EXPECT_NEAR (dragged, 20.0f, 0.05f);
    EXPECT_FALSE (f.undo.canUndo());

    f.close();
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("low_mid_gain_db")));
    EXPECT_TRUE (f.host.bracketed());

    // The step outlives the editor.
    ASSERT_TRUE (f.processor.undo());
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), 0.0f);
    ASSERT_TRUE (f.processor.redo());
    EXPECT_FLOAT_EQ (f.plain ("low_mid_gain_db"), dragged);
}

TEST (PluginEditorUndo, InputTrimUndoBringsBackTheLinkedTrim)
{
    UndoFixture f;
    auto& trim = f.editor->getMaster().inputPanel.firstGainKnob;
    UndoFixture::dragKnob (trim, 35.0f);
    EXPECT_NEAR (f.plain ("input_trim_db"), 10.0f, 0.05f);
    EXPECT_NEAR (f.plain ("lane_b_input_trim_db"), 10.0f, 0.05f);
    EXPECT_EQ (f.steps(), juce::StringArray (f.adjust ("input_trim_db")));

    ASSERT_TRUE (f.processor.undo());
    EXPECT_FLOAT_EQ (f.plain ("input_trim_db"), 0.0f);
    EXPECT_FLOAT_EQ (f.plain ("lane_b_input_trim_db"), 0.0f);
    const auto tree = f.processor.getValueTreeState().state;
    EXPECT_EQ (tree.getChildWithProperty ("id", "lane_b_input_trim_db").getProperty ("value"), juce::var (0.0f));
}
