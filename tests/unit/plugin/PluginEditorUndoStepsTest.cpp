// Sequences of user actions and host changes with the state tree's own timer running between them:
// every user action is one undo step of its own, the host's changes are none, and undoing a step
// also brings back the preset bar or the active A/B slot that went with it.
#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "plugin/PresetFiles.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "unit/plugin/OpenEditor.h"
#include "unit/presets/PresetTestFolder.h"

#include <functional>
#include <vector>

using quenfold::testsupport::OpenEditor;
using quenfold::trell::plugin::PluginProcessor;
namespace ts = quenfold::testsupport;
namespace controls = quenfold::vantel::controls;

namespace
{
constexpr int kTreeFlush = 600; // longer than the state tree's slowest timer interval
constexpr int kQuick = 60; // enough for a click to arrive, far less than the tree's interval

enum class Action
{
    knob, // drags LO MID GAIN 10 dB up
    bypass, // the power button
    slotA, // the A/B control
    slotB, //
    paste, // pastes a setting with LO CUT at 90 Hz
    loadWarm, // the user preset "Warm": LO CUT at 150 Hz
    loadKick, // factory program 25
    mode, // the lane link button: "Stereo" to "L/R"
    hostMakeup, // host automation of the makeup gain to 5 dB
    hostLoad // the host loads a state with LO CUT at 300 Hz and LO MID GAIN at 3 dB
};

struct Step
{
    Action action;
    int waitMs = kTreeFlush;
};

// What must hold after one undo; an empty bar name or a slot of -1 is not checked.
struct Shown
{
    std::vector<std::pair<const char*, float>> values;
    juce::String bar;
    int slot = -1;
};

struct Case
{
    const char* name;
    std::vector<Step> steps;
    juce::StringArray history; // newest first
    std::vector<Shown> afterEachUndo;
};

juce::MemoryBlock stateWith (std::vector<std::pair<const char*, float>> values)
{
    PluginProcessor scratch;
    for (const auto& [id, value] : values)
    {
        auto* p = scratch.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    juce::MemoryBlock state;
    scratch.getStateInformation (state);
    return state;
}

struct UndoSteps
{
    OpenEditor open;
    PresetTestFolder folder;
    juce::File presets = folder.file ("Presets");
    juce::String knobStep;
    juce::String modeStep;
    juce::MemoryBlock hostState = stateWith ({ { "hpf_hz", 300.0f }, { "low_mid_gain_db", 3.0f } });

    UndoSteps()
    {
        presets.createDirectory();
        EXPECT_TRUE (quenfold::trell::plugin::writeUserPresetFile (presets.getChildFile ("Warm.qfpreset"),
                                                                   "VelmoraChannelStrip", "Warm",
                                                                   stateWith ({ { "hpf_hz", 150.0f } })));
        open.editor->setPresetStoreLocation (presets);
        open.editor->getCopyBuffer() = stateWith ({ { "hpf_hz", 90.0f } });
        knobStep = "Adjust " + open.processor.getValueTreeState().getParameter ("low_mid_gain_db")->getName (64);
        modeStep = "Set " + open.processor.getValueTreeState().getParameter ("processing_mode")->getName (64);
        ts::pumpMessages (kTreeFlush);
        open.undoManager().clearUndoHistory();
    }

    float plain (const char* id)
    {
        auto* p = open.processor.getValueTreeState().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void releaseOn (juce::Component& c, juce::Rectangle<int> part)
    {
        c.mouseUp (ts::mouseEventAt (c, part.getCentre().toFloat(),
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    }

    void perform (Action action)
    {
        auto& master = open.master();
        switch (action)
        {
            case Action::knob:
            {
                auto& k = open.editor->getBottomControls().loMidGainKnob;
                const juce::Point<float> start { 40.0f, 60.0f };
                k.mouseDown (ts::mouseEventAt (k, start));
                for (int i = 1; i <= 4; ++i)
                    k.mouseDrag (ts::mouseEventAt (k, start.translated (0.0f, -35.0f * (float) i / 4.0f)));
                k.mouseUp (ts::mouseEventAt (k, start.translated (0.0f, -35.0f)));
                break;
            }
            case Action::bypass:
                master.bypassButton.triggerClick();
                break;
            case Action::slotA:
                releaseOn (*master.abControl, controls::ABControl::partABounds());
                break;
            case Action::slotB:
                releaseOn (*master.abControl, controls::ABControl::partBBounds());
                break;
            case Action::paste:
                releaseOn (master.copyPaste, controls::CopyPasteControl::pasteBounds());
                break;
            case Action::loadWarm:
                master.presetSelector.onLoadPreset (open.processor.getNumPrograms());
                break;
            case Action::loadKick:
                master.presetSelector.onLoadPreset (25);
                break;
            case Action::mode:
                open.editor->getBottomControls().linkButton.triggerClick();
                break;
            case Action::hostMakeup:
            {
                auto* p = open.processor.getValueTreeState().getParameter ("comp_makeup_db");
                p->setValueFromHost (p->convertTo0to1 (5.0f), true);
                break;
            }
            case Action::hostLoad:
                open.processor.setStateInformation (hostState.getData(), (int) hostState.getSize());
                break;
        }
    }
};
} // namespace

TEST (PluginEditorUndoSteps, EveryUserActionIsOneStepAndTheHostsChangesAreNone)
{
    const char* const knob = "<knob>"; // the knob's step, named after its parameter below
    const char* const mode = "<mode>"; // the mode click's step, likewise
    const std::vector<Case> cases {
        { "each action in turn",
          { { Action::knob },
            { Action::bypass },
            { Action::slotB },
            { Action::paste },
            { Action::loadWarm },
            { Action::mode } },
          { mode, "Preset: Warm", "Paste", "Switch to B", "Bypass", knob },
          {
              { { { "processing_mode", 0.0f }, { "hpf_hz", 150.0f } }, "Warm", 1 },
              { { { "hpf_hz", 90.0f } }, "-- Init --", 1 },
              { { { "hpf_hz", 0.0f }, { "bypass", 0.0f }, { "low_mid_gain_db", 0.0f } }, "-- Init --", 1 },
              { { { "bypass", 1.0f }, { "low_mid_gain_db", 10.0f } }, "-- Init --", 0 },
              { { { "bypass", 0.0f }, { "low_mid_gain_db", 10.0f } }, {}, 0 },
              { { { "low_mid_gain_db", 0.0f } }, {}, 0 },
          } },
        { "a paste just before a knob gesture",
          { { Action::paste, kQuick }, { Action::knob } },
          { knob, "Paste" },
          {
              { { { "low_mid_gain_db", 0.0f }, { "hpf_hz", 90.0f } }, {}, -1 },
              { { { "hpf_hz", 0.0f } }, {}, -1 },
          } },
        { "a mode click just before a knob gesture",
          { { Action::mode, kQuick }, { Action::knob } },
          { knob, mode },
          {
              { { { "low_mid_gain_db", 0.0f }, { "processing_mode", 1.0f } }, {}, -1 },
              { { { "processing_mode", 0.0f } }, {}, -1 },
          } },
        { "host automation after a knob gesture",
          { { Action::knob }, { Action::hostMakeup } },
          { knob },
          {
              { { { "low_mid_gain_db", 0.0f }, { "comp_makeup_db", 5.0f } }, {}, -1 },
          } },
        { "a host state load between two user actions",
          { { Action::knob }, { Action::hostLoad }, { Action::bypass } },
          { "Bypass", knob },
          {
              { { { "bypass", 0.0f }, { "hpf_hz", 300.0f }, { "low_mid_gain_db", 3.0f } }, {}, -1 },
              { { { "low_mid_gain_db", 0.0f }, { "hpf_hz", 300.0f } }, {}, -1 },
          } },
        { "a preset load, host automation, then bypass",
          { { Action::loadWarm }, { Action::hostMakeup }, { Action::bypass } },
          { "Bypass", "Preset: Warm" },
          {
              { { { "bypass", 0.0f }, { "comp_makeup_db", 5.0f } }, "Warm", -1 },
              { { { "hpf_hz", 0.0f }, { "comp_makeup_db", 5.0f } }, "-- Init --", -1 },
          } },
        { "switching back and forth around an edit",
          { { Action::slotB }, { Action::knob }, { Action::slotA } },
          { "Switch to A", knob, "Switch to B" },
          {
              { { { "low_mid_gain_db", 10.0f } }, {}, 1 },
              { { { "low_mid_gain_db", 0.0f } }, {}, 1 },
              { { { "low_mid_gain_db", 0.0f } }, {}, 0 },
          } },
        { "a user preset, then a factory program",
          { { Action::loadWarm }, { Action::loadKick } },
          { "Preset: Kick - Deep Well", "Preset: Warm" },
          {
              { { { "hpf_hz", 150.0f } }, "Warm", -1 },
              { { { "hpf_hz", 0.0f } }, "-- Init --", -1 },
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UndoSteps f;
        auto history = c.history;
        for (auto& name : history)
            if (name == knob)
                name = f.knobStep;
            else if (name == mode)
                name = f.modeStep;

        for (const auto& step : c.steps)
        {
            f.perform (step.action);
            ts::pumpMessages (step.waitMs);
        }

        EXPECT_EQ (f.open.undoManager().getUndoDescriptions(), history);

        for (size_t i = 0; i < c.afterEachUndo.size(); ++i)
        {
            SCOPED_TRACE ("undo " + std::to_string (i + 1));
            const auto& shown = c.afterEachUndo[i];
            auto& undoRedo = f.open.master().undoRedo;
            undoRedo.mouseUp (ts::mouseEventAt (undoRedo, controls::UndoRedoControl::undoBounds().getCentre().toFloat(),
                                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
            for (const auto& [id, value] : shown.values)
                EXPECT_NEAR (f.plain (id), value, 0.05f) << id;
            if (shown.bar.isNotEmpty())
            {
                EXPECT_EQ (f.open.master().presetSelector.getCurrentName(), shown.bar);
                EXPECT_EQ (f.open.master().headerBar.getPresetText(), shown.bar);
                EXPECT_EQ (f.open.processor.getCurrentPresetName(), shown.bar);
            }
            if (shown.slot >= 0)
            {
                EXPECT_EQ (f.open.editor->getActiveAbSlot(), shown.slot);
                EXPECT_EQ (f.open.master().abControl->getActiveSlot(),
                           shown.slot == 0 ? controls::ABSlot::A : controls::ABSlot::B);
            }
        }

        // The tree's own flush after the undos records nothing new: every step can be redone.
        ts::pumpMessages (kTreeFlush);
        EXPECT_FALSE (f.open.undoManager().canUndo());
        EXPECT_EQ (f.open.undoManager().getRedoDescriptions().size(), history.size());
    }
}

// The host's program list is the host's, like its automation: a program it chooses opens no step
// of the user's, and an undo never leaves the processor naming a program whose settings it undid.
TEST (PluginEditorUndoSteps, AProgramTheHostChoosesIsNoStep)
{
    UndoSteps f;
    f.perform (Action::loadWarm);
    ts::pumpMessages (kTreeFlush);

    f.open.processor.setCurrentProgram (25);
    ts::pumpMessages (kTreeFlush);

    EXPECT_EQ (f.open.undoManager().getUndoDescriptions().joinIntoString ("|"), "Preset: Warm");

    auto& undoRedo = f.open.master().undoRedo;
    undoRedo.mouseUp (ts::mouseEventAt (undoRedo, controls::UndoRedoControl::undoBounds().getCentre().toFloat(),
                                        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (f.open.processor.getCurrentPresetName(), f.open.master().presetSelector.getCurrentName());
}

// The undo button names every step it would undo, a lane mode click too.
TEST (PluginEditorUndoSteps, AModeClickStepHasAName)
{
    UndoSteps f;
    f.perform (Action::mode);
    ts::pumpMessages (kTreeFlush);

    ASSERT_TRUE (f.open.undoManager().canUndo());
    EXPECT_TRUE (f.open.undoManager().getUndoDescription().isNotEmpty());
}
