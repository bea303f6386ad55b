/*
 * Tests for the static parameter schema and the value-tree layout built from it. They check the
 * row count, that ids are unique, that the id and group arrays line up with the rows, and that
 * lookup finds each row. They also check that every lane B row mirrors a lane A row, a few key
 * rows, the choice lists and the sanitising of plain values. Finally they check the parameters and
 * ranges that the bridge makes, including off ends and skewed ranges.
 */
#include <gtest/gtest.h>

#include "processor/ParameterSchema.h"
#include "processor/TrellApvtsParameterBridge.h"

#include <cmath>
#include <set>
#include <string>

using namespace quenfold::trell::parameters;
using quenfold::trell::processor::TrellApvtsParameterBridge;

namespace
{
// Looks a row up by id and records a test failure that names the id if it is not found.
const ParameterSchemaEntry& entryOf (std::string_view id)
{
    const auto* entry = findSchemaEntry (id);
    EXPECT_NE (entry, nullptr) << id;
    return *entry;
}

// A bare processor that holds the layout, as the plug-in's value-tree state does.
struct LayoutHost final : juce::AudioProcessor
{
    // The value-tree state registers the bridge's parameters on this processor, with no undo
    // manager. The other overrides are stubs that let the abstract processor be built.
    LayoutHost()
        : state (*this, nullptr, "TrellState", TrellApvtsParameterBridge::createParameterLayout())
    {
    }
    const juce::String getName() const override { return "LayoutHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};
} // namespace

TEST (ParameterSchema, IdentifiersAreUniqueAndFoundInSchemaOrder)
{
    // For each index, the row, kParameterIds and kParameterGroups must hold the same id, and
    // findParameterIndex must return that index.
    ASSERT_EQ (kParameterSchema.size(), 83u);
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < kNumParameters; ++i)
    {
        const auto& entry = kParameterSchema[i];
        EXPECT_TRUE (seen.insert (entry.id).second) << entry.id;
        EXPECT_EQ (kParameterIds[i], entry.id);
        EXPECT_EQ (kParameterGroups[i].id, entry.id);
        EXPECT_EQ (findParameterIndex (entry.id), i) << entry.id;
        EXPECT_TRUE (entry.makesParameter());
    }
    // Lookup is exact and case-sensitive. The bare prefix, a misspelling, a trailing space,
    // capitals, a lane B form of an id that has no twin, and an unknown id all fail.
    for (std::string_view unknown : { "", "lane_b_", "bypas", "bypass ", "BYPASS", "lane_b_bypass", "comp_ratio_step" })
        EXPECT_FALSE (findParameterIndex (unknown).has_value()) << unknown;
    EXPECT_EQ (kParameterIds.front(), "bypass");
    EXPECT_EQ (kParameterIds[44], "lane_b_input_trim_db");
    EXPECT_EQ (kParameterIds[80], "lane_b_output_trim_db");
    EXPECT_EQ (kParameterIds[81], "input_gain_link");
    EXPECT_EQ (kParameterIds[82], "output_gain_link");
}

TEST (ParameterSchema, LaneBRowsAreTheTwinsOfLaneA)
{
    std::size_t previousTwinIndex = 0;
    // Each lane B id must be the prefix plus a lane A id whose index lies before the lane B block.
    // Those indices must rise strictly, so the twins keep lane A's order.
    for (std::size_t i = kFirstLaneBIndex; i < kFirstLaneBIndex + kNumLaneBParameters; ++i)
    {
        const auto& twin = kParameterSchema[i];
        ASSERT_TRUE (twin.id.starts_with (kLaneBPrefix)) << twin.id;
        const auto laneAId = twin.id.substr (kLaneBPrefix.size());
        const auto laneAIndex = findParameterIndex (laneAId);
        ASSERT_TRUE (laneAIndex.has_value()) << twin.id;
        ASSERT_LT (*laneAIndex, kFirstLaneBIndex);
        EXPECT_GT (*laneAIndex, previousTwinIndex) << "twins follow lane A order";
        previousTwinIndex = *laneAIndex;

        const auto& laneA = kParameterSchema[*laneAIndex];
        // A twin differs only by the "Lane B " prefix on its name and its "lane_b" group. Kind,
        // format, range, default, off end, choices and update class are all identical.
        EXPECT_EQ (std::string (twin.name), "Lane B " + std::string (laneA.name));
        EXPECT_EQ (twin.kind, laneA.kind);
        EXPECT_EQ (twin.textFormat, laneA.textFormat);
        EXPECT_EQ (twin.minimum, laneA.minimum);
        EXPECT_EQ (twin.maximum, laneA.maximum);
        EXPECT_EQ (twin.defaultValue, laneA.defaultValue);
        EXPECT_EQ (twin.offEnd.hasOffEnd, laneA.offEnd.hasOffEnd);
        EXPECT_EQ (twin.offEnd.offAtMaximum, laneA.offEnd.offAtMaximum);
        EXPECT_EQ (twin.choiceList, laneA.choiceList);
        EXPECT_EQ (twin.updateClass, laneA.updateClass);
        EXPECT_EQ (kParameterGroups[i].group, "lane_b");
    }

    std::set<std::string_view> withoutTwin;
    // The lane A rows with no twin are collected by trying to look up a lane B form of each id.
    for (std::size_t i = 0; i < kFirstLaneBIndex; ++i)
        if (! findParameterIndex (std::string ("lane_b_") + std::string (kParameterIds[i])))
            withoutTwin.insert (kParameterIds[i]);
    const std::set<std::string_view> expected { "bypass",        "sidechain_source", "sidechain_listen",
                                                "quality_mode",  "processing_mode",  "edit_target",
                                                "channel_listen" };
    EXPECT_EQ (withoutTwin, expected);
    EXPECT_EQ (entryOf ("lane_b_comp_ratio").name, "Lane B Compressor Ratio");
}

TEST (ParameterSchema, AnchorRows)
{
    const auto& ratio = entryOf ("comp_ratio");
    EXPECT_EQ (ratio.kind, ParameterKind::continuous);
    EXPECT_EQ (ratio.textFormat, 8);
    EXPECT_EQ (ratio.minimum, 1.0);
    EXPECT_EQ (ratio.maximum, 1000.0);
    EXPECT_EQ (ratio.defaultValue, 6.0);

    // The HPF is off at its minimum end: its default of 0 is the off value, and 16 Hz is its
    // lowest real cutoff. The LPF is off at its maximum end, and that is also its default.
    const auto& hpf = entryOf ("hpf_hz");
    EXPECT_EQ (hpf.kind, ParameterKind::continuousWithOffEnd);
    EXPECT_TRUE (hpf.offEnd.hasOffEnd);
    EXPECT_FALSE (hpf.offEnd.offAtMaximum);
    EXPECT_EQ (hpf.minimum, 16.0);
    EXPECT_EQ (hpf.defaultValue, 0.0);

    const auto& lpf = entryOf ("lpf_hz");
    EXPECT_TRUE (lpf.offEnd.offAtMaximum);
    EXPECT_EQ (lpf.defaultValue, 22000.0);

    EXPECT_EQ (entryOf ("low_gain_db").minimum, -16.5);
    EXPECT_EQ (entryOf ("gate_threshold_db").defaultValue, 10.0);
    EXPECT_EQ (entryOf ("gate_mode").name, "Expander/Gate");
    EXPECT_EQ (entryOf ("quality_mode").maximum, 3.0);
    EXPECT_EQ (entryOf ("input_gain_link").defaultValue, 1.0);

    // Groups are checked for one row in each section.
    EXPECT_EQ (kParameterGroups[*findParameterIndex ("quality_mode")].group, "global");
    EXPECT_EQ (kParameterGroups[*findParameterIndex ("input_gain_link")].group, "input");
    EXPECT_EQ (kParameterGroups[*findParameterIndex ("eq_style")].group, "eq");
    EXPECT_EQ (kParameterGroups[*findParameterIndex ("dynamics_in")].group, "dynamics");
    EXPECT_EQ (kParameterGroups[*findParameterIndex ("gate_fast_attack")].group, "gate");
    EXPECT_EQ (kParameterGroups[*findParameterIndex ("channel_listen")].group, "routing");
    EXPECT_EQ (kParameterGroups[*findParameterIndex ("output_gain_link")].group, "output");
}

TEST (ParameterSchema, ChoiceListsByKey)
{
    EXPECT_EQ (TrellApvtsParameterBridge::makeChoices ("quality_mode"),
               juce::StringArray ({ "Live (1x)", "Legacy Design (1x)", "Legacy Mix (1x)", "Legacy Master (1x)" }));
    EXPECT_EQ (TrellApvtsParameterBridge::makeChoices ("processing_mode"),
               juce::StringArray ({ "Stereo", "L/R", "M/S" }));
    // An unknown or empty key gives an empty list.
    EXPECT_TRUE (getChoiceList ("no_such_list").empty());
    EXPECT_TRUE (getChoiceList ("").empty());

    for (const auto& entry : kParameterSchema)
    {
        if (entry.kind == ParameterKind::choice)
        {
            // A choice row's maximum is its last index, so its list holds maximum + 1 names.
            EXPECT_EQ (getChoiceList (entry.choiceList).size(), static_cast<std::size_t> (entry.maximum) + 1)
                << entry.id;
        }
    }
}

TEST (ParameterSchema, SanitisedPlainValues)
{
    struct Case
    {
        std::string_view id;
        double in;
        double out;
    };
    const double nan = std::nan ("");
    // Toggles round at 0.5, and NaN gives 0. Choices clamp into range. For the HPF, 0 and 0.5 stay
    // off at 0, 1 and 8 rise to 16, and 900 clamps to 500. For the LPF, 0 and 1e9 give 22000 while
    // 10 gives 3000. An infinite ratio gives its default of 6.
    const Case cases[] = {
        { "bypass", 0.49, 0 },       { "bypass", 0.5, 1 },         { "bypass", nan, 0 },
        { "eq_style", 0.0, 0 },      { "eq_style", 0.5, 1 },       { "eq_style", 2, 1 },
        { "processing_mode", 2, 2 }, { "processing_mode", -1, 0 }, { "hpf_hz", 0, 0 },
        { "hpf_hz", 0.5, 0 },        { "hpf_hz", 1, 16 },          { "hpf_hz", 8, 16 },
        { "hpf_hz", 100, 100 },      { "hpf_hz", 900, 500 },       { "lpf_hz", 0, 22000 },
        { "lpf_hz", 10, 3000 },      { "lpf_hz", 1e9, 22000 },     { "input_trim_db", 50, 20 },
        { "input_trim_db", nan, 0 }, { "comp_ratio", 0, 1 },       { "comp_ratio", INFINITY, 6 },
        { "gate_hold_s", -1, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sanitisePlainValue (entryOf (c.id), c.in), c.out) << c.id << " " << c.in;
}

TEST (ParameterLayout, MakesEveryParameterInSchemaOrder)
{
    LayoutHost host;
    const auto& params = host.getParameters();
    // The layout must hold all 83 rows in schema order, each with version hint 1 and with the
    // schema name intact at a length of 100.
    ASSERT_EQ (params.size(), 83);
    for (int i = 0; i < params.size(); ++i)
    {
        const auto& entry = kParameterSchema[static_cast<std::size_t> (i)];
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (entry.id.data(), entry.id.size()));
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_EQ (withId->getName (100), juce::String (entry.name.data(), entry.name.size()));
        // quality_mode is the only parameter that cannot be automated.
        EXPECT_EQ (params[i]->isAutomatable(), entry.id != "quality_mode") << entry.id;

        // getDefaultValue is normalised, so it is converted back to a plain value before being
        // compared with the schema default.
        const auto plainDefault = withId->convertFrom0to1 (withId->getDefaultValue());
        EXPECT_NEAR (plainDefault, entry.defaultValue, 1e-4) << entry.id;

        // The row kind picks the class: a toggle becomes a bool, a choice becomes a choice, and
        // both continuous kinds become floats.
        switch (entry.kind)
        {
            case ParameterKind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[i]), nullptr);
                break;
            case ParameterKind::choice:
                EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (params[i]), nullptr);
                break;
            case ParameterKind::continuous:
            case ParameterKind::continuousWithOffEnd:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (params[i]), nullptr);
                break;
        }
    }
    auto* eqStyle = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("eq_style"));
    ASSERT_NE (eqStyle, nullptr);
    EXPECT_EQ (eqStyle->getCurrentChoiceName(), "Broad");
}

TEST (ParameterLayout, RangesAndOffEnds)
{
    // The HPF range starts at the off value 0, not at 16, and it is linear and unstepped.
    const auto hpf = TrellApvtsParameterBridge::makeRange (entryOf ("hpf_hz"));
    EXPECT_EQ (hpf.start, 0.0f);
    EXPECT_EQ (hpf.end, 500.0f);
    EXPECT_EQ (hpf.interval, 0.0f);
    EXPECT_EQ (hpf.skew, 1.0f);

    // The LPF range ends on its off value, 22000.
    const auto lpf = TrellApvtsParameterBridge::makeRange (entryOf ("lpf_hz"));
    EXPECT_EQ (lpf.start, 3000.0f);
    EXPECT_EQ (lpf.end, 22000.0f);

    // The ratio range is skewed so that its midpoint maps exactly to the default of 6. Snapping
    // clamps 5000 to 1000 and 0 to 1, and lane B behaves the same.
    for (std::string_view id : { "comp_ratio", "lane_b_comp_ratio" })
    {
        const auto range = TrellApvtsParameterBridge::makeRange (entryOf (id));
        EXPECT_EQ (range.convertFrom0to1 (0.5f), 6.0f);
        EXPECT_EQ (range.convertTo0to1 (6.0f), 0.5f);
        EXPECT_EQ (range.snapToLegalValue (5000.0f), 1000.0f);
        EXPECT_EQ (range.snapToLegalValue (0.0f), 1.0f);
    }
    for (std::string_view id : { "comp_release", "lane_b_comp_release" })
    {
        // The release range places 1.0 at the midpoint and 2.1 at three quarters, and snapping
        // clamps to 4.
        const auto range = TrellApvtsParameterBridge::makeRange (entryOf (id));
        EXPECT_EQ (range.convertFrom0to1 (0.5f), 1.0f);
        EXPECT_EQ (range.convertTo0to1 (2.1f), 0.75f);
        EXPECT_EQ (range.snapToLegalValue (9.0f), 4.0f);
    }
}
