/*
 * Checks the factory program table against fixed expectations: the names and their order in
 * kNames, numbering from 1, and one shared layout of 74 parameter ids that every program follows.
 * It also checks the exact lane A and lane B values of four programs listed in kGiven. The last
 * test runs every program value through the schema's sanitiser, which must find nothing to adjust.
 * It also requires each lane B value to equal its lane A twin, plus a few fixed values and bounds
 * that every program keeps.
 */
#include <gtest/gtest.h>

#include "processor/FactoryPrograms.h"
#include "processor/ParameterSchema.h"
#include "processor/StateText.h"

#include <map>
#include <set>
#include <string>

using namespace quenfold::trell::processor;
using quenfold::trell::parameters::findSchemaEntry;
using quenfold::trell::parameters::kLaneBPrefix;

namespace
{
// Sixty-one names in list order; index i is program number i + 1.
const char* const kNames[] = {
    "Blank Console",           "Acoustic - Oak Room",
    "Acoustic - Window Light", "Acoustic - Worn Timber",
    "Backing Voice - Halo",    "Backing Voice - Narrow Stack",
    "Bass - Iron And Velvet",  "Bass - Firm Ground",
    "Bass - Engine Room",      "Bass - Softened Strings",
    "Cymbals - Clear Skyline", "Drums - Workbench",
    "Drum Bus - Soft Bond",    "Drum Bus - Hard Bond",
    "Drums - Close-Mic Sweep", "Drums - Stone Chamber",
    "Bass - Electric Sheen",   "Guitar - Copper Amp",
    "Guitar - Silver Amp",     "Tom - Low Thunder",
    "Guitar - Glass Pick",     "Guitar - Rounded Pick",
    "Guitar - Rear Pocket",    "Guitar - Dusty Cabinet",
    "Hats - Fine Metal",       "Kick - Deep Well",
    "Kick - Driven Beater",    "Kick - Inner Skin",
    "Kick - Outer Shell",      "Kick - Warm Weight",
    "Kick - Centered",         "Kick - First Move",
    "Lead Voice - Clear Line", "Lead Voice - Feather Touch",
    "Utility - Clear Floor",   "Guitar - Steel Wall",
    "Overheads - Open Glass",  "Overheads - Dark Ribbon",
    "Overheads - Live Wire",   "Overheads - Soft Ceiling",
    "Utility - Open Presence", "Tom - Rack Strike",
    "Guitar - Rhythm Bed",     "Guitar - Layer Pocket",
    "Snare - Edge Smoother",   "Snare - Hard Crack",
    "Snare - Centered",        "Snare - First Move",
    "Snare - Top Drive",       "Utility - Firm Low End",
    "Room - Wide Walls",       "Synth - Satin Finish",
    "Kick - Short Leash",      "Snare - Short Leash",
    "Toms - Copper",           "Toms - Bronze",
    "Toms - Silver",           "Toms - Clean Drive",
    "Utility - Open Sky",      "Bass - Wooden Body",
    "Lead Voice - Front Row",
};

// Flattens a program into an id to value map; a repeated id would keep its last value, and the
// layout test rules that out by counting 74 distinct ids.
std::map<std::string, float> valuesOf (const FactoryProgram& program)
{
    std::map<std::string, float> values;
    for (std::uint64_t i = 0; i < program.count; ++i)
        values[std::string (program.values[i].parameterId)] = program.values[i].value;
    return values;
}

// Lane A values of the four programs given in full.
struct Given
{
    const char* id;
    // Columns are programs at indexes 0, 25, 44 and 21, read in that order by
    // TheFourGivenProgramsExactly.
    float blank, deepWell, edgeSmoother, roundedPick;
};

// clang-format off
const Given kGiven[] = {
    { "bypass", 0, 0, 0, 0 },                       { "input_trim_db", 0, 0, 0, 0 },
    { "phase_invert", 0, 0, 0, 0 },                 { "hpf_hz", 0, 29.4f, 500, 500 },
    { "lpf_hz", 22000, 22000, 14010, 13810 },       { "low_gain_db", 0, 9.5f, -16.5f, 3.1f },
    { "low_freq_hz", 185, 96, 600, 154 },           { "low_bell", 0, 0, 1, 0 },
    { "low_mid_gain_db", 0, -7.2f, -20, 5 },        { "low_mid_freq_hz", 800, 610, 1000, 1060 },
    { "low_mid_q", 1.5f, 1.5f, 0.5f, 1.7f },        { "high_mid_gain_db", 0, 1.6f, 14.8f, 3.4f },
    { "high_mid_freq_hz", 2500, 2500, 7000, 1560 }, { "high_mid_q", 1.5f, 1.5f, 2.5f, 1 },
    { "high_gain_db", 0, 2.9f, 18.7f, 0 },          { "high_freq_hz", 7500, 1880, 5310, 12400 },
    { "high_bell", 0, 0, 1, 0 },                    { "eq_in", 1, 1, 1, 1 },
    { "comp_threshold_db", 10, 2.2f, 3.4f, 2.3f },  { "comp_ratio", 6, 2.3f, 1.3f, 3 },
    { "comp_release", 0.1f, 0.1f, 0.1f, 0.1f },     { "comp_fast_attack", 0, 1, 1, 1 },
    { "comp_peak_mode", 0, 0, 1, 0 },               { "dynamics_in", 1, 1, 1, 1 },
    { "dynamics_pre_eq", 0, 0, 0, 1 },              { "gate_threshold_db", 10, -9.5f, 10, -30 },
    { "gate_range_db", 0, 5.4f, 0, 20 },            { "gate_release_s", 0.1f, 0.1f, 0.1f, 0.6f },
    { "gate_hold_s", 2, 1.2f, 2, 2 },               { "gate_fast_attack", 0, 1, 0, 1 },
    { "filters_to_input", 1, 1, 0, 0 },             { "filters_to_sidechain", 0, 0, 1, 1 },
    { "eq_to_sidechain", 0, 0, 1, 0 },              { "sidechain_listen", 0, 0, 0, 0 },
    { "output_trim_db", 0, 0, 0, 0 },               { "eq_style", 1, 1, 0, 1 },
    { "gate_mode", 1, 1, 1, 0 },                    { "gate_in", 1, 1, 1, 1 },
};
// clang-format on
} // namespace

TEST (FactoryPrograms, NamesNumbersAndListLayout)
{
    ASSERT_EQ (kFactoryPrograms.size(), std::size (kNames));
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < kFactoryPrograms.size(); ++i)
    {
        const auto& p = kFactoryPrograms[i];
        // Numbers are 1-based: index 0 is program 1.
        EXPECT_EQ (p.number, i + 1);
        EXPECT_EQ (p.name, kNames[i]);
        EXPECT_TRUE (seen.insert (p.name).second) << p.name;
        ASSERT_EQ (p.count, 74u);
        for (std::size_t v = 0; v < p.count; ++v)
            EXPECT_EQ (p.values[v].parameterId, kProgramParameterIds[v]) << p.name;
    }
    // findFactoryProgram takes the 0-based index and returns nullptr outside 0 to 60.
    EXPECT_EQ (findFactoryProgram (-1), nullptr);
    EXPECT_EQ (findFactoryProgram (61), nullptr);
    EXPECT_EQ (findFactoryProgram (60)->name, "Lead Voice - Front Row");

    // bypass, then each twinned parameter followed by its twin, sidechain_listen among them.
    EXPECT_EQ (kProgramParameterIds.front(), "bypass");
    // 74 ids is bypass and sidechain_listen plus 36 twinned pairs; sidechain_listen comes right
    // after the pair ending in lane_b_eq_to_sidechain.
    EXPECT_EQ (kProgramParameterIds[64], "lane_b_eq_to_sidechain");
    EXPECT_EQ (kProgramParameterIds[65], "sidechain_listen");
    EXPECT_EQ (kProgramParameterIds.back(), "lane_b_gate_in");
    std::set<std::string_view> ids (kProgramParameterIds.begin(), kProgramParameterIds.end());
    EXPECT_EQ (ids.size(), 74u);
    // None of these ids may appear in any program's list, including lane_b_comp_makeup_db.
    for (const auto* untouched :
         { "comp_makeup_db", "sidechain_source", "quality_mode", "processing_mode", "edit_target", "channel_listen",
           "lane_b_comp_makeup_db", "input_gain_link", "output_gain_link" })
        EXPECT_EQ (ids.count (untouched), 0u) << untouched;
}

TEST (FactoryPrograms, TheFourGivenProgramsExactly)
{
    const auto blank = valuesOf (kFactoryPrograms[0]);
    const auto deepWell = valuesOf (kFactoryPrograms[25]);
    const auto edgeSmoother = valuesOf (kFactoryPrograms[44]);
    const auto roundedPick = valuesOf (kFactoryPrograms[21]);
    for (const auto& g : kGiven)
    {
        // Each row is checked under its own id and under its lane B twin; ids without a twin, such
        // as bypass, skip the second pass.
        for (const auto& id : { std::string (g.id), std::string (kLaneBPrefix) + g.id })
        {
            if (! blank.contains (id))
                continue; // no twin
            EXPECT_EQ (blank.at (id), g.blank) << id;
            EXPECT_EQ (deepWell.at (id), g.deepWell) << id;
            EXPECT_EQ (edgeSmoother.at (id), g.edgeSmoother) << id;
            EXPECT_EQ (roundedPick.at (id), g.roundedPick) << id;
        }
    }
}

TEST (FactoryPrograms, EveryProgramWithinRangesAndThePattern)
{
    for (const auto& p : kFactoryPrograms)
    {
        SCOPED_TRACE (std::string (p.name));
        const auto values = valuesOf (p);
        for (const auto& [id, value] : values)
        {
            const auto* row = findSchemaEntry (id);
            ASSERT_NE (row, nullptr) << id;
            bool adjusted = false, invalid = false;
            // adjusted reports whether the sanitiser had to change the value, so every stored
            // value must already sit inside its schema range and steps; invalid is not looked at.
            sanitiseParameterValue (*row, static_cast<double> (value), adjusted, invalid);
            EXPECT_FALSE (adjusted) << id << " = " << value;
            if (id == "hpf_hz")
            {
                // The high-pass filter is either off at 0 or at 16 Hz or more, never in between.
                EXPECT_TRUE (value <= 0.0f || value >= 16.0f) << value;
            }
            if (id.starts_with (kLaneBPrefix))
            {
                // Strips the prefix to find the lane A twin, so every program stores the same
                // setting for both lanes.
                EXPECT_EQ (value, values.at (id.substr (kLaneBPrefix.size()))) << id;
            }
        }
        EXPECT_EQ (values.at ("bypass"), 0.0f);
        EXPECT_EQ (values.at ("phase_invert"), 0.0f);
        EXPECT_EQ (values.at ("eq_in"), 1.0f);
        EXPECT_EQ (values.at ("sidechain_listen"), 0.0f);
        // Ratios stay within 1.2 to 46.2, and both release times within 0.1 to 0.7, in every
        // program.
        EXPECT_GE (values.at ("comp_ratio"), 1.2f);
        EXPECT_LE (values.at ("comp_ratio"), 46.2f);
        EXPECT_GE (values.at ("comp_release"), 0.1f);
        EXPECT_LE (values.at ("comp_release"), 0.7f);
        EXPECT_GE (values.at ("gate_release_s"), 0.1f);
        EXPECT_LE (values.at ("gate_release_s"), 0.7f);
    }
}
