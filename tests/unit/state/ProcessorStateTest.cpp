// The processor's state save and restore, programs, preset name and undo, through the real processor.
#include <gtest/gtest.h>

#include "processor/FactoryPrograms.h"
#include "processor/PluginProcessor.h"
#include "processor/StateText.h"
#include "processor/Tapers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

using quenfold::trell::plugin::PluginProcessor;
using namespace quenfold::trell;

namespace
{
// Serialises through getStateInformation and reads the block back as text, so the comparisons
// below are byte for byte on the saved state.
std::string saveText (PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block.toString().toStdString();
}

// checked picks the strict path; every restore here is made with the host as its origin.
bool restore (PluginProcessor& processor, const std::string& text, bool checked)
{
    return processor.restoreState (text.data(), static_cast<int> (text.size()), checked,
                                   PluginProcessor::StateOrigin::host);
}

// Looks the parameter up by id in the value-tree state, recording a failure that names the id if
// none is found.
juce::RangedAudioParameter& param (PluginProcessor& processor, const char* id)
{
    auto* p = processor.getValueTreeState().getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Maps the stored normalised value back into the parameter's own units, such as hertz for hpf_hz.
float plain (PluginProcessor& processor, const char* id)
{
    auto& p = param (processor, id);
    return p.convertFrom0to1 (p.getValue());
}

// Converts from the parameter's own units to normalised and notifies the host, as an edit from a
// control would.
void setPlain (PluginProcessor& processor, const char* id, float value)
{
    auto& p = param (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

// Matches id="..." quotes included, so hpf_hz does not also find lane_b_hpf_hz; returns the first
// matching line, or an empty string when there is none.
std::string lineOf (const std::string& text, std::string_view id)
{
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        if (line.find ("id=\"" + std::string (id) + "\"") != std::string::npos)
            return line;
    return {};
}

// Every parameter away from its default (links off so that lane B's trims are its own).
void moveEveryParameter (PluginProcessor& processor, int mode)
{
    setPlain (processor, "processing_mode", static_cast<float> (mode)); // first: leaving "Stereo" copies
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        if (id == "quality_mode" || id == "processing_mode")
            continue;
        const auto defaultValue = ranged->getDefaultValue();
        // Moves each parameter to whichever end of the normalised range is farther from its
        // default.
        ranged->setValueNotifyingHost (defaultValue > 0.5f ? 0.0f : 1.0f);
        // Lane B's continuous values differ from lane A's, so a copy between them would show.
        if (id.startsWith ("lane_b_") && ranged->getNumSteps() > 2)
            ranged->setValueNotifyingHost (0.61f);
        // If the value still equals the default, for instance when 0.61 is itself the default, it
        // falls back to 0.37.
        if (! (ranged->getValue() < defaultValue || ranged->getValue() > defaultValue))
            ranged->setValueNotifyingHost (0.37f);
    }
}
} // namespace

TEST (ProcessorState, FreshInstanceSavesTheDefaultTextStably)
{
    PluginProcessor processor;
    const auto text = saveText (processor);
    std::istringstream in (text);
    int lines = 0;
    for (std::string line; std::getline (in, line);)
        ++lines;
    // Eighty-seven lines is the whole default text, so any parameter added to or dropped from the
    // saved state changes this count.
    EXPECT_EQ (lines, 87);
    EXPECT_EQ (lineOf (text, "lpf_hz"), "    <parameter id=\"lpf_hz\" value=\"22000\"/>");
    // The default 0.1 is written as the float's exact value printed at double precision, so the
    // text reproduces the stored float exactly.
    EXPECT_EQ (lineOf (text, "comp_release"), "    <parameter id=\"comp_release\" value=\"0.10000000149011612\"/>");
    EXPECT_EQ (lineOf (text, "input_gain_link"), "    <parameter id=\"input_gain_link\" value=\"1\"/>");
    EXPECT_EQ (lineOf (text, "quality_mode"), "    <parameter id=\"quality_mode\" value=\"0\"/>");

    PluginProcessor other;
    // A strict restore of the default text into a second instance, saved again, must give back the
    // same bytes.
    EXPECT_TRUE (restore (other, text, true));
    EXPECT_EQ (saveText (other), text);
}

TEST (ProcessorState, EveryParameterAwayFromDefaultRoundTripsInEachMode)
{
    for (const int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        PluginProcessor source;
        moveEveryParameter (source, mode);
        const auto text = saveText (source);
        // The moved state must differ from a fresh instance's text, so the round trip cannot pass
        // on defaults alone.
        EXPECT_NE (text, saveText (*std::make_unique<PluginProcessor>()));

        PluginProcessor target;
        ASSERT_TRUE (restore (target, text, true));
        EXPECT_EQ (saveText (target), text);
        for (auto* p : source.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            // Compares normalised values exactly, parameter by parameter, on top of the byte
            // comparison of the saved text.
            EXPECT_EQ (param (target, ranged->getParameterID().toRawUTF8()).getValue(), ranged->getValue())
                << ranged->getParameterID();
        }
    }
}

namespace
{
// Positions next to a point of a parameter's mapping: offsets up to 3e-5, then single steps.
void addNeighbours (std::vector<float>& positions, float point)
{
    // Keeps only positions inside 0 to 1, so the neighbours of 0 and 1 lose the side that would
    // fall outside.
    const auto add = [&positions] (float n)
    {
        if (n >= 0.0f && n <= 1.0f)
            positions.push_back (n);
    };
    add (point);
    for (const auto offset : { 1.0e-7f, 1.0e-6f, 3.0e-6f, 1.0e-5f, 3.0e-5f })
    {
        add (point + offset);
        add (point - offset);
    }
    auto up = point;
    auto down = point;
    // nextafter towards 2 and towards -1 walks one representable float at a time, 16 steps each
    // way from the point.
    for (int step = 0; step < 16; ++step)
    {
        add (up = std::nextafter (up, 2.0f));
        add (down = std::nextafter (down, -1.0f));
    }
}

// Every position worth holding for a parameter: each choice; next to each point of a taper, or
// to the ends and the middle of a linear range; and a sweep.
std::vector<float> positionsToHold (const juce::RangedAudioParameter& parameter)
{
    std::vector<float> positions;
    // Each step of a choice or switch is held at its normalised value; three choices give 0, 0.5
    // and 1, and a switch gives 0 and 1.
    if (parameter.isBoolean() || parameter.isDiscrete())
    {
        for (int step = 0; step < parameter.getNumSteps(); ++step)
            positions.push_back (static_cast<float> (step) / static_cast<float> (parameter.getNumSteps() - 1));
        return positions;
    }

    const auto id = parameter.getParameterID();
    // The taper is picked by the end of the id, so lane B's comp_ratio and comp_release use the
    // same points as lane A's.
    const auto* taper = id.endsWith ("comp_ratio")     ? &parameters::getRatioTaper()
                        : id.endsWith ("comp_release") ? &parameters::getReleaseTaper()
                                                       : nullptr;
    if (taper != nullptr)
        for (const auto& point : taper->points)
            addNeighbours (positions, point.position);
    else
        for (const auto point : { 0.0f, 0.5f, 1.0f })
            addNeighbours (positions, point);

    // 510 evenly spaced positions from 0 to 1 inclusive, on top of the neighbours.
    constexpr int sweepSteps = 509;
    for (int i = 0; i <= sweepSteps; ++i)
        positions.push_back (static_cast<float> (i) / static_cast<float> (sweepSteps));
    return positions;
}
} // namespace

// Save, load, save gives the same bytes for every value a parameter can hold: values within about
// 1e-6 of a taper's point came back as the point (ratio 1.0000026 as 1, release 3.99999094 as 4),
// and a gate release a step off. Each round sets every parameter to its next position.
TEST (ProcessorState, SaveLoadSaveKeepsEveryValueAParameterCanHold)
{
    PluginProcessor source;
    PluginProcessor target;
    std::vector<std::pair<juce::RangedAudioParameter*, std::vector<float>>> plan;
    std::size_t rounds = 0;
    for (auto* base : source.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (parameter, nullptr);
        plan.emplace_back (parameter, positionsToHold (*parameter));
        // The number of rounds is the longest list of positions among all parameters.
        rounds = std::max (rounds, plan.back().second.size());
    }

    for (std::size_t round = 0; round < rounds; ++round)
    {
        for (const auto& [parameter, positions] : plan)
            parameter->setValueNotifyingHost (positions[round % positions.size()]);
        const auto saved = saveText (source);
        ASSERT_TRUE (restore (target, saved, true));
        const auto savedAgain = saveText (target);
        // On a mismatch, compares the texts line by line to name the parameter that changed, then
        // fails the round if no single line was found to differ.
        if (savedAgain != saved)
        {
            for (const auto& [parameter, positions] : plan)
            {
                const auto id = parameter->getParameterID().toStdString();
                ASSERT_EQ (lineOf (savedAgain, id), lineOf (saved, id))
                    << "round " << round << " position " << positions[round % positions.size()];
            }
            FAIL() << "round " << round;
        }
    }
}

TEST (ProcessorState, RefusalsAndResets)
{
    PluginProcessor processor;
    setPlain (processor, "hpf_hz", 120.0f);
    const auto before = saveText (processor);

    // Null data and zero size are both refused on the unchecked path too.
    EXPECT_FALSE (processor.restoreState (nullptr, 10, false, PluginProcessor::StateOrigin::host));
    EXPECT_FALSE (processor.restoreState (before.data(), 0, false, PluginProcessor::StateOrigin::host));
    const std::string future = "<TrellState schema_version=\"3\">\n</TrellState>\n";
    // A text declaring schema_version 3 is refused whether checked or not, and the state keeps the
    // hpf_hz edit made before.
    EXPECT_FALSE (restore (processor, future, false));
    EXPECT_FALSE (restore (processor, future, true));
    EXPECT_EQ (saveText (processor), before);

    // An unusable text: refused when checked, every parameter back to its default when not.
    const std::string garbage = "<TrellState schema_version=\"2x\"></TrellState>";
    EXPECT_FALSE (restore (processor, garbage, true));
    // The checked host entry point refuses the unusable text as well and leaves the state alone.
    EXPECT_FALSE (processor.setStateInformationChecked (garbage.data(), static_cast<int> (garbage.size())));
    EXPECT_EQ (saveText (processor), before);
    // The plain host entry point cannot report a refusal, so on the same text it resets every
    // parameter to its default.
    processor.setStateInformation (garbage.data(), static_cast<int> (garbage.size()));
    EXPECT_EQ (saveText (processor), saveText (*std::make_unique<PluginProcessor>()));
}

TEST (ProcessorState, LinkedTrimRestoresEqualToLaneA)
{
    // Starts from the default document, whose input_gain_link stays at its default of 1 while
    // output_gain_link is switched off.
    auto document = processor::makeDefaultStateDocument();
    for (auto& v : document.values)
    {
        if (v.id == "input_trim_db")
            v.value = 4.0;
        if (v.id == "lane_b_input_trim_db")
            v.value = -7.0;
        if (v.id == "output_gain_link")
            v.value = 0.0;
        if (v.id == "lane_b_output_trim_db")
            v.value = -3.0;
    }
    PluginProcessor processor;
    // With the input link on, lane B's input trim restores as lane A's 4 dB and the saved -7 is
    // not kept; with the output link off, lane B keeps its own -3.
    ASSERT_TRUE (restore (processor, processor::writeStateText (document), false));
    EXPECT_FLOAT_EQ (plain (processor, "lane_b_input_trim_db"), 4.0f);
    EXPECT_FLOAT_EQ (plain (processor, "lane_b_output_trim_db"), -3.0f);
    // The saved text must also carry lane B's input trim as 4, not only the live parameter.
    EXPECT_NE (lineOf (saveText (processor), "lane_b_input_trim_db").find ("value=\"4\""), std::string::npos);
}

TEST (ProcessorState, VersionOneTextMigratesThroughTheProcessor)
{
    // A version 1 text that sets only comp_ratio, at 2; the checks below expect comp_ratio 6,
    // comp_release 0.1, gate threshold -60 dB and eq_style 0 after migration.
    const std::string v1 = "<TrellState schema_version=\"1\">\n  <parameters>\n"
                           "    <parameter id=\"comp_ratio\" value=\"2\"/>\n"
                           "  </parameters>\n</TrellState>\n";
    PluginProcessor processor;
    // parseState reports the migration in its status without applying anything; the restore that
    // follows applies it.
    EXPECT_EQ (processor.parseState (v1).status, "ok_migrated_v1");
    ASSERT_TRUE (restore (processor, v1, true));
    EXPECT_FLOAT_EQ (plain (processor, "comp_ratio"), 6.0f);
    EXPECT_FLOAT_EQ (plain (processor, "comp_release"), 0.1f);
    EXPECT_FLOAT_EQ (plain (processor, "gate_threshold_db"), -60.0f);
    EXPECT_EQ (plain (processor, "eq_style"), 0.0f);
}

TEST (ProcessorPrograms, NamesAndIndexBounds)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 61);
    EXPECT_EQ (processor.getProgramName (60), "Lead Voice - Front Row");
    // Indexes outside 0 to 60 have an empty name.
    EXPECT_EQ (processor.getProgramName (61), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    setPlain (processor, "hpf_hz", 120.0f);
    const auto before = saveText (processor);
    // Out-of-range program indexes are ignored and leave the parameters as they were.
    processor.setCurrentProgram (61);
    processor.setCurrentProgram (-1);
    EXPECT_EQ (saveText (processor), before);
    // A fresh instance reports program 0 under the name "-- Init --", not program 0's own name.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getCurrentPresetName(), "-- Init --");
}

TEST (ProcessorPrograms, EveryProgramAppliesItsListAndDefaultsTheRest)
{
    for (int i = 0; i < processor::kNumFactoryPrograms; ++i)
    {
        const auto& program = processor::kFactoryPrograms[static_cast<std::size_t> (i)];
        SCOPED_TRACE (std::string (program.name));
        PluginProcessor processor;
        // Each of these settings lies outside every program's list, so the program load must put
        // all four back to their defaults.
        setPlain (processor, "comp_makeup_db", 6.0f);
        setPlain (processor, "processing_mode", 2.0f);
        setPlain (processor, "lane_b_hpf_hz", 300.0f);
        setPlain (processor, "input_gain_link", 0.0f);

        processor.setCurrentProgram (i);
        EXPECT_EQ (processor.getCurrentProgram(), i);
        EXPECT_EQ (processor.getCurrentPresetName(), juce::String (program.name.data(), program.name.size()));
        for (std::uint64_t v = 0; v < program.count; ++v)
        {
            const auto id = std::string (program.values[v].parameterId);
            auto& p = param (processor, id.c_str());
            // Compares normalised values exactly: a program value must land on precisely its own
            // conversion.
            EXPECT_EQ (p.getValue(), p.convertTo0to1 (program.values[v].value)) << id;
        }
        EXPECT_EQ (plain (processor, "comp_makeup_db"), 0.0f);
        EXPECT_EQ (plain (processor, "processing_mode"), 0.0f);
        EXPECT_EQ (plain (processor, "input_gain_link"), 1.0f);
        EXPECT_EQ (plain (processor, "edit_target"), 0.0f);
    }
}

TEST (ProcessorPrograms, ProgramIsOneNamedUndoStep)
{
    PluginProcessor processor;
    auto* undoManager = processor.getValueTreeState().undoManager;
    ASSERT_NE (undoManager, nullptr);

    // An ordinary edit in its own transaction, to be the undo step before the program.
    undoManager->beginNewTransaction ("Adjust HPF Frequency");
    setPlain (processor, "hpf_hz", 120.0f);
    processor.getValueTreeState().copyState(); // as the value-tree state's timer would

    // loadProgram takes the 0-based index, 25 being "Kick - Deep Well", and records one
    // transaction named "Preset: " plus the program name.
    processor.loadProgram (25, PluginProcessor::StateOrigin::user);
    EXPECT_EQ (undoManager->getUndoDescription(), "Preset: Kick - Deep Well");
    EXPECT_FLOAT_EQ (plain (processor, "hpf_hz"), 29.4f);

    // A single undo takes back the whole program and returns to the state after the hpf edit, with
    // low gain back at its default 0.
    EXPECT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (plain (processor, "hpf_hz"), 120.0f);
    EXPECT_FLOAT_EQ (plain (processor, "low_gain_db"), 0.0f);
    EXPECT_EQ (undoManager->getUndoDescription(), "Adjust HPF Frequency");

    EXPECT_TRUE (processor.redo());
    EXPECT_FLOAT_EQ (plain (processor, "hpf_hz"), 29.4f);
    // Redo brings back the lane B twins as well, lane B's low gain at the program's 9.5.
    EXPECT_FLOAT_EQ (plain (processor, "lane_b_low_gain_db"), 9.5f);

    processor.loadProgram (0, PluginProcessor::StateOrigin::user);
    EXPECT_EQ (undoManager->getUndoDescription(), "Preset: Blank Console");
    EXPECT_EQ (processor.getCurrentPresetName(), "Blank Console");
}

TEST (ProcessorPrograms, PresetNameRules)
{
    PluginProcessor processor;
    // Surrounding spaces are trimmed and the name matches program 25 exactly, so the index follows
    // it.
    processor.setCurrentPresetName ("  Kick - Deep Well ");
    EXPECT_EQ (processor.getCurrentProgram(), 25);
    EXPECT_EQ (processor.getCurrentPresetName(), "Kick - Deep Well");

    // Matching ignores case, but the name is kept as it was typed.
    processor.setCurrentPresetName ("kick - deep well");
    EXPECT_EQ (processor.getCurrentProgram(), 25);
    EXPECT_EQ (processor.getCurrentPresetName(), "kick - deep well");

    // A name that matches no program leaves the current program at 25.
    processor.setCurrentPresetName ("My Own Kick");
    EXPECT_EQ (processor.getCurrentProgram(), 25);

    // Init matches after trimming and ignoring case, and resets the index to 0 and the name to its
    // own spelling.
    processor.setCurrentPresetName ("  -- init --  ");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getCurrentPresetName(), "-- Init --");

    processor.setCurrentPresetName ("Snare - Hard Crack");
    // A name of spaces only counts as Init, even directly after a program's name.
    processor.setCurrentPresetName ("   ");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getCurrentPresetName(), "-- Init --");
}

TEST (ProcessorPrograms, ProgramFromMidSideAndItsUndoCopyNothingIntoLaneB)
{
    PluginProcessor processor;
    auto* undoManager = processor.getValueTreeState().undoManager;
    setPlain (processor, "hpf_hz", 80.0f);
    setPlain (processor, "processing_mode", 2.0f); // leaving "Stereo" here copies lane A into lane B
    EXPECT_FLOAT_EQ (plain (processor, "lane_b_hpf_hz"), 80.0f);
    setPlain (processor, "lane_b_hpf_hz", 300.0f);
    setPlain (processor, "lane_b_low_gain_db", -4.0f);
    processor.getValueTreeState().copyState();

    // Program 44 sets processing_mode to Stereo and writes its own lane B values, replacing the
    // copied and edited ones.
    processor.loadProgram (44, PluginProcessor::StateOrigin::user);
    EXPECT_EQ (plain (processor, "processing_mode"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "lane_b_hpf_hz"), 500.0f);
    EXPECT_FLOAT_EQ (plain (processor, "lane_b_low_gain_db"), -16.5f);

    ASSERT_EQ (undoManager->getUndoDescription(), "Preset: Snare - Edge Smoother");
    // Undo must bring back mode 2 and lane B's own values without the mode change copying lane A
    // into lane B again.
    EXPECT_TRUE (processor.undo());
    EXPECT_EQ (plain (processor, "processing_mode"), 2.0f);
    EXPECT_FLOAT_EQ (plain (processor, "hpf_hz"), 80.0f);
    EXPECT_FLOAT_EQ (plain (processor, "lane_b_hpf_hz"), 300.0f);
    EXPECT_FLOAT_EQ (plain (processor, "lane_b_low_gain_db"), -4.0f);
}

// An undo or redo of a whole setting (a program, Init) writes the values one at a time; the audio
// thread, looking in between, must see the setting before or the setting after, never a mix.
TEST (ProcessorPrograms, UndoAndRedoOfAWholeSettingAreSeenWhole)
{
    // Takes a settings snapshot on each parameter change, standing in for an audio block that runs
    // between two of the undo's writes.
    struct SnapshotProbe final : juce::AudioProcessorParameter::Listener
    {
        explicit SnapshotProbe (PluginProcessor& p)
            : processor (p)
        {
        }
        void parameterValueChanged (int, float) override { taken.push_back (processor.refreshSettingsSnapshot()); }
        void parameterGestureChanged (int, bool) override {}

        PluginProcessor& processor;
        std::vector<parameters::SettingsSnapshot> taken;
    };

    // Resets every parameter to its default inside one transaction named "Init", then flushes as
    // the value-tree state's timer would.
    const auto applyInit = [] (PluginProcessor& processor)
    {
        auto& state = processor.getValueTreeState();
        state.undoManager->beginNewTransaction ("Init");
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        state.copyState();
    };
    const auto applyProgram = [] (PluginProcessor& processor)
    { processor.loadProgram (44, PluginProcessor::StateOrigin::user); };

    const std::function<void (PluginProcessor&)> applies[] { applyInit, applyProgram };
    for (const auto& apply : applies)
    {
        PluginProcessor processor;
        setPlain (processor, "hpf_hz", 120.0f);
        setPlain (processor, "comp_threshold_db", -3.0f);
        setPlain (processor, "lane_b_low_gain_db", 4.0f);
        setPlain (processor, "output_trim_db", -6.0f);
        setPlain (processor, "gate_range_db", 12.0f);
        processor.getValueTreeState().copyState();
        // The snapshot before the step, against which every snapshot taken during the undo is
        // compared.
        const auto before = processor.refreshSettingsSnapshot();

        apply (processor);
        const auto after = processor.refreshSettingsSnapshot();
        ASSERT_NE (before, after);

        SnapshotProbe probe (processor);
        // Listeners are added only after the step, so the probe records only the writes made by
        // undo and redo.
        for (auto* parameter : processor.getParameters())
            parameter->addListener (&probe);

        EXPECT_TRUE (processor.undo());
        const auto duringUndo = probe.taken;
        EXPECT_EQ (processor.refreshSettingsSnapshot(), before);
        probe.taken.clear();
        EXPECT_TRUE (processor.redo());
        const auto duringRedo = probe.taken;
        EXPECT_EQ (processor.refreshSettingsSnapshot(), after);

        for (auto* parameter : processor.getParameters())
            parameter->removeListener (&probe);

        // More than four callbacks for each direction shows the values really were replayed one at
        // a time, so the snapshots were taken between writes.
        EXPECT_GT (duringUndo.size(), 4u);
        EXPECT_GT (duringRedo.size(), 4u);
        for (const auto& taken : duringUndo)
            EXPECT_TRUE (taken == before || taken == after) << "a block ran on a half-undone setting";
        for (const auto& taken : duringRedo)
            EXPECT_TRUE (taken == before || taken == after) << "a block ran on a half-redone setting";
        // The snapshot generation counter must end even once the undo and the redo have both
        // finished.
        EXPECT_EQ (processor.getSnapshotGeneration().get() % 2, 0u);
    }
}

// Selecting the program the host shows changes nothing, except on an instance that still holds
// the defaults it was made with (nothing restored, applied, named, undone or edited): those are
// not program 0's, so there the host's choice of program 0 applies it.
TEST (ProcessorPrograms, OnlyAnUntouchedInstanceTakesTheShownProgramAgain)
{
    {
        PluginProcessor processor;
        // A fresh instance's defaults do not count as program 0 being in force.
        EXPECT_FALSE (processor.isCurrentProgramInForce()) << "a fresh instance holds the defaults, not program 0";
        setPlain (processor, "hpf_hz", 120.0f);
        EXPECT_TRUE (processor.isCurrentProgramInForce()) << "an edit";
        setPlain (processor, "hpf_hz", 0.0f);
        // Returning hpf_hz to its default 0 returns the instance to untouched.
        EXPECT_FALSE (processor.isCurrentProgramInForce()) << "the edit taken back";
    }

    // Each leaves the settings at the defaults or sets them itself: from then on they are the user's.
    const std::vector<std::pair<const char*, std::function<void (PluginProcessor&)>>> writes {
        { "a restore of the defaults", [] (PluginProcessor& p) { EXPECT_TRUE (restore (p, saveText (p), true)); } },
        { "an unchecked restore", [] (PluginProcessor& p) { EXPECT_TRUE (restore (p, saveText (p), false)); } },
        { "a program", [] (PluginProcessor& p) { p.setCurrentProgram (0); } },
        { "a user preset's name", [] (PluginProcessor& p) { p.setCurrentPresetName ("My Own Kick"); } },
        { "Init", [] (PluginProcessor& p) { p.setCurrentPresetName ("-- Init --"); } },
        { "an undo",
          [] (PluginProcessor& p)
          {
              // Loads program 3 and undoes it, which ends at the defaults but still marks the
              // settings as the user's.
              p.loadProgram (3, PluginProcessor::StateOrigin::user);
              EXPECT_TRUE (p.undo());
          } },
    };
    for (const auto& [what, write] : writes)
    {
        PluginProcessor processor;
        write (processor);
        EXPECT_TRUE (processor.isCurrentProgramInForce()) << what;
    }
}

// A host's state carries the program the host showed when it was saved (outside the state text):
// the restore makes it the current program again without applying it. A state that does not say,
// or names no program, leaves the index; a refused one changes nothing.
TEST (ProcessorPrograms, AHostStateBringsBackTheProgramItWasSavedUnder)
{
    PluginProcessor source;
    // The program index is set before the edit, so the saved text carries the edit while index 5
    // is only what the host shows.
    source.setCurrentProgram (5);
    setPlain (source, "hpf_hz", 120.0f);
    const auto saved = saveText (source);
    const auto size = static_cast<int> (saved.size());

    PluginProcessor target;
    // The third argument is the program the host showed; it becomes the current program without
    // being applied, so the text comes back unchanged.
    EXPECT_TRUE (target.setHostStateInformation (saved.data(), size, 5));
    EXPECT_EQ (target.getCurrentProgram(), 5);
    EXPECT_EQ (saveText (target), saved);
    EXPECT_TRUE (target.isCurrentProgramInForce());

    // -1 and 61 name no program, so the restore applies the text but keeps index 5.
    for (const auto shown : { -1, 61 })
    {
        EXPECT_TRUE (target.setHostStateInformation (saved.data(), size, shown));
        EXPECT_EQ (target.getCurrentProgram(), 5) << shown;
    }

    // Half of the text cannot be parsed, so the restore is refused and neither the index nor the
    // settings change.
    const std::string damaged = saved.substr (0, saved.size() / 2);
    EXPECT_FALSE (target.setHostStateInformation (damaged.data(), static_cast<int> (damaged.size()), 9));
    EXPECT_EQ (target.getCurrentProgram(), 5);
    EXPECT_EQ (saveText (target), saved);
}

// The recorded step holds both lanes' trims, so undo and redo must give back exactly the values
// before and after it, whatever order the link switches and the trims are replayed in.
TEST (ProcessorPrograms, UndoAndRedoGiveBackTheTrimsAroundALinkChange)
{
    using Edits = std::vector<std::pair<const char*, float>>;
    struct Case
    {
        const char* name;
        Edits setup;
        // Each edit is an id and a value in the parameter's own units; the setup runs before the
        // transaction, and the step runs inside it.
        Edits step; // "init" sets every parameter to its default
    };
    const Case cases[] {
        { "input link off, lane B trim moved, then Init",
          { { "input_gain_link", 0.0f }, { "lane_b_input_trim_db", -6.0f } },
          { { "init", 0.0f } } },
        { "output link off, lane B trim moved, then Init",
          { { "output_gain_link", 0.0f }, { "lane_b_output_trim_db", -6.0f } },
          { { "init", 0.0f } } },
        { "both links off, all four trims apart, then Init",
          { { "input_gain_link", 0.0f },
            { "output_gain_link", 0.0f },
            { "input_trim_db", 3.0f },
            { "lane_b_input_trim_db", -6.0f },
            { "output_trim_db", -2.5f },
            { "lane_b_output_trim_db", 7.0f } },
          { { "init", 0.0f } } },
        { "input link on, lane A trim moved", {}, { { "input_trim_db", 4.5f } } },
        { "output link on, lane B trim moved", {}, { { "lane_b_output_trim_db", -9.0f } } },
        { "input link switched on inside the step",
          { { "input_gain_link", 0.0f }, { "input_trim_db", 2.0f }, { "lane_b_input_trim_db", -6.0f } },
          { { "input_gain_link", 1.0f }, { "input_trim_db", 5.0f } } },
        { "output link switched on inside the step",
          { { "output_gain_link", 0.0f }, { "output_trim_db", 2.0f }, { "lane_b_output_trim_db", -6.0f } },
          { { "output_gain_link", 1.0f }, { "lane_b_output_trim_db", 5.0f } } },
        { "input link switched off inside the step",
          { { "input_trim_db", 3.0f } },
          { { "input_gain_link", 0.0f }, { "lane_b_input_trim_db", -6.0f } } },
        { "output link switched off and on inside the step",
          { { "output_gain_link", 0.0f }, { "lane_b_output_trim_db", -6.0f } },
          { { "output_trim_db", 4.0f }, { "output_gain_link", 1.0f }, { "output_gain_link", 0.0f } } },
    };

    // Applies the edits in order and then flushes, so each step reaches the undo manager before it
    // is compared.
    const auto apply = [] (PluginProcessor& processor, const Edits& edits)
    {
        for (const auto& [id, value] : edits)
        {
            if (std::string_view (id) == "init")
            {
                for (auto* parameter : processor.getParameters())
                    parameter->setValueNotifyingHost (parameter->getDefaultValue());
            }
            else
            {
                setPlain (processor, id, value);
            }
        }
        processor.getValueTreeState().copyState(); // as the value-tree state's timer would
    };
    // Reads every parameter in its own units, in the processor's parameter order; the entries are
    // compared by position, not by id.
    const auto values = [] (PluginProcessor& processor)
    {
        std::vector<std::pair<juce::String, float>> all;
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            all.emplace_back (ranged != nullptr ? ranged->getParameterID() : juce::String(),
                              ranged != nullptr ? ranged->convertFrom0to1 (ranged->getValue()) : 0.0f);
        }
        return all;
    };
    // 1e-4 in the parameters' own units absorbs conversion rounding while still catching a trim
    // off by any audible step.
    const auto expectValues = [] (const auto& actual, const auto& expected, const char* when)
    {
        ASSERT_EQ (actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i].second, expected[i].second, 1.0e-4f) << when << ": " << actual[i].first;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor processor;
        auto* undoManager = processor.getValueTreeState().undoManager;
        ASSERT_NE (undoManager, nullptr);
        apply (processor, c.setup);
        const auto before = values (processor);
        // The snapshot of values must cover every parameter the schema defines.
        ASSERT_EQ (before.size(), parameters::kNumParameters);
        const auto snapshotBefore = processor.refreshSettingsSnapshot();

        undoManager->beginNewTransaction ("Step");
        apply (processor, c.step);
        const auto after = values (processor);
        const auto snapshotAfter = processor.refreshSettingsSnapshot();
        // The whole step, link switches included, must be a single transaction named "Step", so
        // one undo takes it all back.
        ASSERT_EQ (undoManager->getUndoDescription(), "Step");

        ASSERT_TRUE (processor.undo());
        expectValues (values (processor), before, "after undo");
        // The settings snapshot must match too, not just the parameter values, so the audio side
        // sees exactly the state from before the step.
        EXPECT_EQ (processor.refreshSettingsSnapshot(), snapshotBefore);

        ASSERT_TRUE (processor.redo());
        expectValues (values (processor), after, "after redo");
        // Redo must return both the values and the snapshot taken after the step, whatever order
        // the link changes were replayed in.
        EXPECT_EQ (processor.refreshSettingsSnapshot(), snapshotAfter);
    }
}
