/*
 * Builds the factory programs at compile time from a table of channel settings, one row per
 * program. laneValues flattens a row into the lane values in parameter-list order. expand then
 * pairs those values position by position with kProgramParameterIds, writing each twinned value to
 * lane A and lane B alike and setting bypass and sidechain_listen to 0. expandAll and makePrograms
 * do this for every row, and kFactoryPrograms keeps each row's name with a pointer into the
 * expanded lists, which findFactoryProgram hands out by zero-based index. Reordering the id list,
 * the table's columns or laneValues' entries without changing the others moves values onto the
 * wrong parameters.
 */
#include "processor/FactoryPrograms.h"

#include <utility>

namespace quenfold::trell::processor
{
// clang-format off
constexpr std::array<std::string_view, kProgramValueCount> kProgramParameterIds {
    "bypass",
    "input_trim_db", "lane_b_input_trim_db",
    "phase_invert", "lane_b_phase_invert",
    "hpf_hz", "lane_b_hpf_hz",
    "lpf_hz", "lane_b_lpf_hz",
    "low_gain_db", "lane_b_low_gain_db",
    "low_freq_hz", "lane_b_low_freq_hz",
    "low_bell", "lane_b_low_bell",
    "low_mid_gain_db", "lane_b_low_mid_gain_db",
    "low_mid_freq_hz", "lane_b_low_mid_freq_hz",
    "low_mid_q", "lane_b_low_mid_q",
    "high_mid_gain_db", "lane_b_high_mid_gain_db",
    "high_mid_freq_hz", "lane_b_high_mid_freq_hz",
    "high_mid_q", "lane_b_high_mid_q",
    "high_gain_db", "lane_b_high_gain_db",
    "high_freq_hz", "lane_b_high_freq_hz",
    "high_bell", "lane_b_high_bell",
    "eq_in", "lane_b_eq_in",
    "comp_threshold_db", "lane_b_comp_threshold_db",
    "comp_ratio", "lane_b_comp_ratio",
    "comp_release", "lane_b_comp_release",
    "comp_fast_attack", "lane_b_comp_fast_attack",
    "comp_peak_mode", "lane_b_comp_peak_mode",
    "dynamics_in", "lane_b_dynamics_in",
    "dynamics_pre_eq", "lane_b_dynamics_pre_eq",
    "gate_threshold_db", "lane_b_gate_threshold_db",
    "gate_range_db", "lane_b_gate_range_db",
    "gate_release_s", "lane_b_gate_release_s",
    "gate_hold_s", "lane_b_gate_hold_s",
    "gate_fast_attack", "lane_b_gate_fast_attack",
    "filters_to_input", "lane_b_filters_to_input",
    "filters_to_sidechain", "lane_b_filters_to_sidechain",
    "eq_to_sidechain", "lane_b_eq_to_sidechain",
    "sidechain_listen",
    "output_trim_db", "lane_b_output_trim_db",
    "eq_style", "lane_b_eq_style",
    "gate_mode", "lane_b_gate_mode",
    "gate_in", "lane_b_gate_in",
};
// clang-format on

namespace
{
// One lane as a console channel is set. Programs set both lanes alike.
struct Shelf
{
    // Gain in dB and frequency in Hz, copied unchanged onto the band's gain and frequency
    // parameters.
    float gainDb, frequencyHz;
    // Goes through flag, so any nonzero value becomes 1.0 on low_bell or high_bell; the table only
    // uses 0 and 1.
    int bell;
};

// A mid band, written to the low_mid_* or high_mid_* parameters.
struct Peak
{
    // Gain in dB, frequency in Hz and q, each copied as it stands.
    float gainDb, frequencyHz, q;
};

struct Compressor
{
    // Threshold in dB, ratio and release in seconds, copied unchanged into comp_threshold_db,
    // comp_ratio and comp_release.
    float thresholdDb, ratio, releaseS;
    // Switches that flag turns into 0.0 or 1.0 for comp_fast_attack and comp_peak_mode.
    int fastAttack, peakMode;
};

struct Gate
{
    // Threshold and range in dB, release and hold in seconds, copied unchanged.
    float thresholdDb, rangeDb, releaseS, holdS;
    // fastAttack is flagged to 0.0 or 1.0. mode is kExpander or kGate and goes to gate_mode as a
    // plain float, not through flag.
    int fastAttack, mode;
};

struct Routing
{
    // All four are flagged. dynamicsPreEq lands among the dynamics parameters, just before the
    // gate values. The other three close the first twinned run, just before sidechain_listen.
    int dynamicsPreEq, filtersToInput, filtersToSidechain, eqToSidechain;
};

// One table row. The rows are positional aggregate initialisers, so field order here is the column
// order of kChannelSettings; swapping two fields of the same type would silently move numbers
// between columns.
struct ChannelSetting
{
    // Handed out through FactoryProgram. It must not be empty, which everyRowNamed checks.
    std::string_view name;
    // Per the note above the table, an hpf of 0 and an lpf of 22000 mean the filter is off; the
    // values are still written as they stand.
    float inputTrimDb, hpfHz, lpfHz;
    // Low shelf, then the two mid peaks, then the high shelf, matching the EQ columns from left to
    // right.
    Shelf low;
    Peak lowMid, highMid;
    Shelf high;
    // kTight or kBroad, written as 0.0 or 1.0 to eq_style.
    int eqStyle;
    // The compressor, gate and routing groups are brace groups in the table, and their inner order
    // is the one listed in the note above the table.
    Compressor comp;
    Gate gate;
    Routing routing;
    // Output trim in dB, written to output_trim_db and its lane B twin; the table uses 0, -1 and
    // -2.
    float outputTrimDb;
};

// The two eqStyle values, which reach eq_style as 0.0 and 1.0.
constexpr int kTight = 0, kBroad = 1;
// The two Gate::mode values, which reach gate_mode as 0.0 and 1.0.
constexpr int kExpander = 0, kGate = 1;

// A threshold of +10 dB leaves the compressor and the gate idle on any sensible level.
constexpr Compressor kCompIdle { 10.0f, 6.0f, 0.1f, 0, 0 };
// The gate counterpart of kCompIdle: the same +10 dB threshold, a range of 0 dB and gate mode.
constexpr Gate kGateIdle { 10.0f, 0.0f, 0.1f, 2.0f, 0, kGate };
// Zero-gain bands at set frequencies (and q for the peaks), shared by rows that leave a band
// untouched; their frequency and q are still written to the parameters.
constexpr Shelf kLowFlat { 0.0f, 185.0f, 0 };
constexpr Peak kLowMidFlat { 0.0f, 800.0f, 1.5f };
constexpr Peak kHighMidFlat { 0.0f, 2500.0f, 1.5f };
constexpr Shelf kHighFlat { 0.0f, 7500.0f, 0 };
// dynamicsPreEq 0, filtersToInput 1 and both sidechain switches 0. Most rows use it, and the rest
// spell out their own four values.
constexpr Routing kFiltersOnAudio { 0, 1, 0, 0 };

// hpf 0 = Off, lpf 22000 = Off. Compressor: threshold dB, ratio, release s, fast attack, peak.
// Gate: threshold dB, range dB, release s, hold s, fast attack, mode.
// Routing: dynamics pre-EQ, filters to input, filters to sidechain, EQ to sidechain.
// clang-format off
constexpr std::array<ChannelSetting, kNumFactoryPrograms> kChannelSettings { {
//   name                              in    hpf    lpf      low                    low-mid                 high-mid                high                   style   compressor                       gate                                        routing           out
    { "Blank Console",                 0,    0,     22000, kLowFlat,              kLowMidFlat,            kHighMidFlat,           kHighFlat,             kBroad, { 10,   6,   0.1f, 0, 0 },        { 10,    0,    0.1f,  2,    0, kGate },      { 0, 1, 0, 0 },   0 },
    { "Acoustic - Oak Room",           0,    80,    22000, { 1.5f, 120, 0 },      { -3,   280, 1.2f },    { 2,    3500, 1 },      { 2,    10000, 0 },    kBroad, { 0,    2.3f, 0.3f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Acoustic - Window Light",       0,    100,   22000, { -1,   150, 0 },      { -2,   320, 1 },       { 2.5f, 5000, 1.2f },   { 4,    12000, 0 },    kBroad, { 2,    1.9f, 0.4f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Acoustic - Worn Timber",        0,    60,    12000, { 2,    150, 0 },      { 1.5f, 450, 1 },       { -2,   3000, 1.5f },   { -1.5f, 8000, 0 },    kTight, { -2,   3,   0.5f, 0, 0 },       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Backing Voice - Halo",          0,    120,   22000, kLowFlat,              { -3,   350, 1.2f },    { -1.5f, 2500, 1.5f },  { 4,    12000, 0 },    kBroad, { -4,   3,   0.3f, 0, 0 },       { -30,   10,   0.3f,  0.5f, 0, kExpander },  kFiltersOnAudio, -1 },
    { "Backing Voice - Narrow Stack",  0,    180,   14000, { -3,   200, 0 },      { -4,   500, 1 },       { 2,    2000, 1.2f },   kHighFlat,             kTight, { -6,   4.9f, 0.2f, 1, 0 },      { -32,   8,    0.2f,  0.5f, 0, kExpander },  kFiltersOnAudio,  0 },
    { "Bass - Iron And Velvet",        0,    30,    8000,  { 3,    80,  0 },      { -3,   300, 1.5f },    { 2,    900,  1.5f },   { -2,   5000,  0 },    kBroad, { -2,   4,   0.3f, 0, 0 },       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Bass - Firm Ground",            0,    35,    22000, { 2.5f, 100, 0 },      { -2,   250, 1.5f },    { 1.5f, 1200, 1.5f },   kHighFlat,             kTight, { -4,   6,   0.2f, 0, 0 },       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Bass - Engine Room",            0,    40,    10000, { 3,    90,  0 },      { 2,    700, 1 },       { 3,    1800, 1.2f },   kHighFlat,             kTight, { -6,   9.5f, 0.2f, 1, 0 },      kGateIdle,                                  kFiltersOnAudio, -1 },
    { "Bass - Softened Strings",       0,    30,    6000,  { 2,    120, 0 },      { -2,   600, 1 },       { -3,   2500, 1.2f },   { -4,   5000,  0 },    kBroad, { 0,    2.3f, 0.5f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Cymbals - Clear Skyline",       0,    300,   22000, kLowFlat,              { -3,   500, 1 },       { -2,   3000, 2 },      { 3,    10000, 0 },    kBroad, { 5,    1.9f, 0.1f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Drums - Workbench",             0,    40,    22000, { 2,    100, 0 },      { -3,   400, 1.5f },    { 2,    3000, 1.5f },   { 1,    8000,  0 },    kBroad, { 0,    3,   0.2f, 1, 0 },       { -20,   15,   0.2f,  1,    1, kGate },      kFiltersOnAudio,  0 },
    { "Drum Bus - Soft Bond",          0,    25,    22000, { 1,    60,  0 },      kLowMidFlat,            kHighMidFlat,           { 1,    10000, 0 },    kBroad, { 0,    1.9f, 0.4f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Drum Bus - Hard Bond",          0,    30,    22000, { 1.5f, 80,  0 },      kLowMidFlat,            { 1.5f, 4000, 1 },      { 1.5f, 12000, 0 },    kBroad, { -4,   3,   0.1f, 1, 0 },       kGateIdle,                                  kFiltersOnAudio, -1 },
    { "Drums - Close-Mic Sweep",       0,    60,    16000, kLowFlat,              { -4,   450, 1.2f },    { 2.5f, 4500, 1.5f },   kHighFlat,             kTight, { 2,    2.3f, 0.2f, 1, 0 },      { -20,   20,   0.15f, 0.5f, 1, kGate },      kFiltersOnAudio,  0 },
    { "Drums - Stone Chamber",         0,    50,    12000, { 2,    100, 0 },      { 1.5f, 500, 1 },       { -2,   2500, 1 },      { -2,   8000,  0 },    kBroad, { -8,   9.5f, 0.3f, 1, 0 },      kGateIdle,                                  kFiltersOnAudio, -2 },
    { "Bass - Electric Sheen",         0,    35,    22000, { 1.5f, 80,  0 },      { -2.5f, 400, 1.2f },   { 3,    2200, 1.2f },   { 3,    6000,  0 },    kTight, { -2,   4,   0.2f, 0, 0 },       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Guitar - Copper Amp",           0,    80,    10000, kLowFlat,              { 1.5f, 700, 1 },       { 1.5f, 1800, 1.2f },   { -2,   8000,  0 },    kBroad, { 4,    1.9f, 0.3f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Guitar - Silver Amp",           0,    100,   16000, kLowFlat,              { -2.5f, 400, 1.2f },   { 3,    3200, 1.2f },   { 2,    9000,  0 },    kBroad, { 4,    1.9f, 0.2f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Tom - Low Thunder",             0,    50,    12000, { 4,    90,  1 },      { -5,   400, 1.2f },    { 3,    4000, 1.5f },   kHighFlat,             kBroad, { 2,    3,   0.2f, 0, 0 },       { -18,   25,   0.4f,  1,    1, kGate },      kFiltersOnAudio, -1 },
    { "Guitar - Glass Pick",           0,    120,   22000, kLowFlat,              { -3,   350, 1.2f },    { 2,    5000, 1.2f },   { 3.5f, 12000, 0 },    kBroad, { 2,    2.3f, 0.2f, 1, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Guitar - Rounded Pick",         0,    500,   13810, { 3.1f, 154, 0 },      { 5,    1060, 1.7f },   { 3.4f, 1560, 1 },      { 0,    12400, 0 },    kBroad, { 2.3f, 3,   0.1f, 1, 0 },       { -30,   20,   0.6f,  2,    1, kExpander },  { 1, 0, 1, 0 },   0 },
    { "Guitar - Rear Pocket",          0,    110,   9000,  kLowFlat,              { -2,   500, 1.2f },    { -2.5f, 2800, 1 },     { -2,   7000,  0 },    kBroad, { 0,    3,   0.4f, 0, 0 },       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Guitar - Dusty Cabinet",        0,    150,   6000,  { -2,   150, 0 },      { 3,    900, 1 },       { 2,    1800, 1.2f },   { -4,   5000,  0 },    kTight, { -2,   4,   0.3f, 0, 0 },       kGateIdle,                                  kFiltersOnAudio, -2 },
    { "Hats - Fine Metal",             0,    400,   22000, kLowFlat,              { -4,   800, 1 },       { -1.5f, 3500, 2 },     { 3,    12000, 0 },    kBroad, { 6,    1.9f, 0.1f, 1, 1 },      { -20,   10,   0.1f,  0.3f, 1, kExpander },  kFiltersOnAudio,  0 },
    { "Kick - Deep Well",              0,    29.4f, 22000, { 9.5f, 96,  0 },      { -7.2f, 610, 1.5f },   { 1.6f, 2500, 1.5f },   { 2.9f, 1880,  0 },    kBroad, { 2.2f, 2.3f, 0.1f, 1, 0 },      { -9.5f, 5.4f, 0.1f,  1.2f, 1, kGate },      { 0, 1, 0, 0 },   0 },
    { "Kick - Driven Beater",          0,    30,    22000, { 4,    60,  0 },      { -6,   400, 1.5f },    { 5,    3500, 1.5f },   kHighFlat,             kTight, { -2,   4,   0.1f, 1, 0 },       { -12,   20,   0.1f,  0.5f, 1, kGate },      kFiltersOnAudio, -2 },
    { "Kick - Inner Skin",             0,    35,    22000, { 3,    70,  1 },      { -7,   350, 1.5f },    { 4,    4000, 1.5f },   { -2,   9000,  0 },    kTight, { 0,    3,   0.1f, 1, 0 },       { -10,   25,   0.1f,  0.4f, 1, kGate },      kFiltersOnAudio, -1 },
    { "Kick - Outer Shell",            0,    25,    9000,  { 4,    55,  0 },      { -5,   300, 1.2f },    { 1,    2000, 1.5f },   kHighFlat,             kBroad, { 2,    2.3f, 0.2f, 0, 0 },      { -14,   15,   0.2f,  1,    1, kGate },      kFiltersOnAudio, -1 },
    { "Kick - Warm Weight",            0,    28,    10000, { 5,    80,  0 },      { -3,   500, 1.2f },    { 1,    2500, 1.5f },   kHighFlat,             kBroad, { 0,    3,   0.3f, 0, 0 },       { -16,   12,   0.3f,  1,    1, kGate },      kFiltersOnAudio, -2 },
    { "Kick - Centered",               0,    30,    22000, { 3,    70,  0 },      { -4,   400, 1.5f },    { 2.5f, 3000, 1.5f },   kHighFlat,             kBroad, { 0,    4,   0.1f, 1, 0 },       { -12,   20,   0.15f, 0.8f, 1, kGate },      kFiltersOnAudio, -1 },
    { "Kick - First Move",             0,    30,    22000, { 2.5f, 75,  0 },      { -3,   450, 1.5f },    { 2,    2800, 1.5f },   kHighFlat,             kBroad, { 3,    2.3f, 0.2f, 1, 0 },      { -14,   12,   0.2f,  1,    1, kGate },      kFiltersOnAudio,  0 },
    { "Lead Voice - Clear Line",       0,    90,    22000, kLowFlat,              { -2,   300, 1.2f },    { 2.5f, 3000, 1.2f },   { 3,    10000, 0 },    kBroad, { -4,   3,   0.3f, 0, 0 },       { -35,   8,    0.3f,  0.5f, 0, kExpander },  kFiltersOnAudio,  0 },
    { "Lead Voice - Feather Touch",    0,    80,    22000, kLowFlat,              { -1.5f, 250, 1 },      { -1,   3500, 2 },      { 2,    12000, 0 },    kBroad, { 0,    1.9f, 0.5f, 0, 0 },      { -40,   6,    0.4f,  0.5f, 0, kExpander },  kFiltersOnAudio,  0 },
    { "Utility - Clear Floor",         0,    40,    22000, kLowFlat,              kLowMidFlat,            kHighMidFlat,           kHighFlat,             kBroad, kCompIdle,                       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Guitar - Steel Wall",           0,    90,    11000, { 1.5f, 110, 0 },      { -4,   450, 1.2f },    { 2,    2500, 1.2f },   { -1,   9000,  0 },    kBroad, { 2,    1.9f, 0.4f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Overheads - Open Glass",        0,    150,   22000, kLowFlat,              { -2.5f, 400, 1 },      { -1,   3000, 2 },      { 3.5f, 12000, 0 },    kBroad, { 4,    1.9f, 0.3f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Overheads - Dark Ribbon",       0,    80,    12000, { 1,    120, 0 },      { 1,    600, 1 },       { -2,   4000, 1.2f },   { -3,   8000,  0 },    kBroad, { 3,    1.9f, 0.4f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Overheads - Live Wire",         0,    120,   22000, kLowFlat,              { -3,   500, 1.2f },    { 3,    4000, 1.2f },   { 3,    10000, 0 },    kTight, { -2,   4,   0.1f, 1, 0 },       kGateIdle,                                  kFiltersOnAudio, -1 },
    { "Overheads - Soft Ceiling",      0,    100,   16000, kLowFlat,              kLowMidFlat,            { -2.5f, 3500, 1.5f },  { 1,    12000, 0 },    kBroad, { 0,    1.9f, 0.5f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Utility - Open Presence",       0,    0,     22000, kLowFlat,              kLowMidFlat,            { 3,    3000, 1 },      kHighFlat,             kBroad, kCompIdle,                       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Tom - Rack Strike",             0,    70,    22000, { 3,    150, 1 },      { -4,   500, 1.2f },    { 3,    4000, 1.5f },   kHighFlat,             kBroad, { 2,    3,   0.2f, 0, 0 },       { -16,   25,   0.3f,  1,    1, kGate },      kFiltersOnAudio, -1 },
    { "Guitar - Rhythm Bed",           0,    100,   12000, kLowFlat,              { -2,   400, 1.2f },    { 1,    2000, 1.2f },   kHighFlat,             kBroad, { 2,    2.3f, 0.3f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Guitar - Layer Pocket",         0,    160,   9000,  kLowFlat,              { -3,   500, 1.2f },    { 1.5f, 1500, 1.2f },   { -2,   7000,  0 },    kBroad, { 0,    3,   0.3f, 0, 0 },       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Snare - Edge Smoother",         0,    500,   14010, { -16.5f, 600, 1 },    { -20,  1000, 0.5f },   { 14.8f, 7000, 2.5f },  { 18.7f, 5310, 1 },    kTight, { 3.4f, 1.3f, 0.1f, 1, 1 },      { 10,    0,    0.1f,  2,    0, kGate },      { 0, 0, 1, 1 },   0 },
    { "Snare - Hard Crack",            0,    100,   22000, { 2,    200, 1 },      { -4,   700, 1.5f },    { 4,    4500, 1.2f },   { 2,    9000,  0 },    kTight, { -2,   4.9f, 0.1f, 1, 0 },      { -15,   20,   0.15f, 0.4f, 1, kGate },      kFiltersOnAudio, -2 },
    { "Snare - Centered",              0,    80,    22000, { 1.5f, 200, 1 },      { -3,   600, 1.5f },    { 2.5f, 4000, 1.5f },   { 1.5f, 10000, 0 },    kBroad, { 0,    3,   0.2f, 1, 0 },       { -18,   15,   0.2f,  0.5f, 1, kGate },      kFiltersOnAudio, -1 },
    { "Snare - First Move",            0,    80,    22000, kLowFlat,              { -2.5f, 600, 1.5f },   { 2,    3500, 1.5f },   kHighFlat,             kBroad, { 3,    2.3f, 0.2f, 0, 0 },      { -20,   12,   0.25f, 1,    0, kGate },      kFiltersOnAudio,  0 },
    { "Snare - Top Drive",             0,    120,   22000, { 2.5f, 220, 1 },      { -3,   800, 1.5f },    { 3.5f, 5000, 1.2f },   { 3,    10000, 0 },    kTight, { -4,   6,   0.1f, 1, 0 },       { -16,   18,   0.15f, 0.4f, 1, kGate },      kFiltersOnAudio, -2 },
    { "Utility - Firm Low End",        0,    25,    22000, { 2.5f, 90,  0 },      { -2,   300, 1.2f },    kHighMidFlat,           kHighFlat,             kBroad, kCompIdle,                       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Room - Wide Walls",             0,    60,    14000, { 1,    100, 0 },      { -2,   500, 1 },       { -1.5f, 3000, 1.2f },  { 1.5f, 10000, 0 },    kBroad, { -8,   9.5f, 0.5f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio, -2 },
    { "Synth - Satin Finish",          0,    30,    22000, kLowFlat,              { -1.5f, 400, 1 },      { -1,   3000, 1.5f },   { 2,    14000, 0 },    kBroad, { 2,    1.9f, 0.4f, 0, 0 },      kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Kick - Short Leash",            0,    35,    22000, { 3,    65,  0 },      { -5,   380, 1.5f },    { 3,    3500, 1.5f },   kHighFlat,             kTight, { -2,   6,   0.1f, 1, 0 },       { -8,    35,   0.1f,  0.2f, 1, kGate },      kFiltersOnAudio, -2 },
    { "Snare - Short Leash",           0,    100,   22000, { 2,    200, 1 },      { -4,   700, 1.5f },    { 3,    4500, 1.5f },   kHighFlat,             kTight, { -2,   4.9f, 0.1f, 1, 0 },      { -10,   35,   0.1f,  0.2f, 1, kGate },      kFiltersOnAudio, -1 },
    { "Toms - Copper",                 0,    60,    12000, { 3,    110, 1 },      { -4,   450, 1.2f },    { 1.5f, 3500, 1.5f },   kHighFlat,             kBroad, { 2,    2.3f, 0.3f, 0, 0 },      { -18,   20,   0.4f,  1.2f, 1, kGate },      kFiltersOnAudio, -1 },
    { "Toms - Bronze",                 0,    60,    22000, { 2.5f, 120, 1 },      { -3.5f, 500, 1.2f },   { 2.5f, 4000, 1.5f },   { 1,    9000,  0 },    kBroad, { 0,    3,   0.3f, 0, 0 },       { -18,   20,   0.35f, 1,    1, kGate },      kFiltersOnAudio, -1 },
    { "Toms - Silver",                 0,    80,    22000, { 2,    130, 1 },      { -4,   550, 1.2f },    { 3.5f, 5000, 1.5f },   { 2.5f, 10000, 0 },    kTight, { 0,    3,   0.2f, 1, 0 },       { -16,   22,   0.3f,  1,    1, kGate },      kFiltersOnAudio, -1 },
    { "Toms - Clean Drive",            0,    70,    22000, { 2,    120, 1 },      { -5,   450, 1.2f },    { 2,    3500, 1.5f },   kHighFlat,             kBroad, { -2,   4.9f, 0.2f, 1, 0 },      { -14,   30,   0.25f, 0.8f, 1, kGate },      kFiltersOnAudio, -1 },
    { "Utility - Open Sky",            0,    0,     22000, kLowFlat,              kLowMidFlat,            kHighMidFlat,           { 4,    12000, 0 },    kBroad, kCompIdle,                       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Bass - Wooden Body",            0,    35,    8000,  { 2,    100, 0 },      { 1.5f, 250, 1.2f },    { 1.5f, 1500, 1.2f },   { -2,   6000,  0 },    kBroad, { 0,    3,   0.4f, 0, 0 },       kGateIdle,                                  kFiltersOnAudio,  0 },
    { "Lead Voice - Front Row",        0,    100,   22000, kLowFlat,              { -3,   350, 1 },       { 3.5f, 2800, 1.2f },   { 3,    9000,  0 },    kBroad, { -6,   4.9f, 0.2f, 1, 0 },      { -30,   10,   0.2f,  0.3f, 0, kExpander },  kFiltersOnAudio, -1 },
} };
// clang-format on

constexpr bool everyRowNamed()
{
    // A std::array given fewer initialisers than kNumFactoryPrograms value-initialises the
    // remaining rows, which leaves them with empty names. An empty name therefore shows the table
    // is short, while a row too many already fails to compile.
    for (const auto& s : kChannelSettings)
        if (s.name.empty())
            return false;
    return true;
}
// Evaluated at compile time, so a table that is a row short stops the build instead of producing
// an unnamed program.
static_assert (everyRowNamed(), "one row per program");

// Turns the table's int switches into parameter values: 0 gives 0.0 and any other value gives 1.0,
// so a stray 2 still reads as on.
constexpr float flag (int v)
{
    return v != 0 ? 1.0f : 0.0f;
}

// The lane A value of every parameter that comes in twins, in list order.
constexpr std::array<float, 36> laneValues (const ChannelSetting& s)
{
    // Follows the id list's order, leaving out every lane_b_ id plus bypass and sidechain_listen:
    // 32 entries up to eq_to_sidechain, then 4 after sidechain_listen, which expand's loop bounds
    // depend on. phase_invert is fixed at 0 and eq_in, dynamics_in and gate_in at 1, so no program
    // inverts phase or switches those sections out.
    return { s.inputTrimDb,
             0.0f, // phase_invert
             s.hpfHz, s.lpfHz, s.low.gainDb, s.low.frequencyHz, flag (s.low.bell), s.lowMid.gainDb,
             s.lowMid.frequencyHz, s.lowMid.q, s.highMid.gainDb, s.highMid.frequencyHz, s.highMid.q, s.high.gainDb,
             s.high.frequencyHz, flag (s.high.bell),
             1.0f, // eq_in
             s.comp.thresholdDb, s.comp.ratio, s.comp.releaseS, flag (s.comp.fastAttack), flag (s.comp.peakMode),
             1.0f, // dynamics_in
             flag (s.routing.dynamicsPreEq), s.gate.thresholdDb, s.gate.rangeDb, s.gate.releaseS, s.gate.holdS,
             flag (s.gate.fastAttack), flag (s.routing.filtersToInput), flag (s.routing.filtersToSidechain),
             flag (s.routing.eqToSidechain),
             // after sidechain_listen
             s.outputTrimDb, static_cast<float> (s.eqStyle), static_cast<float> (s.gate.mode), 1.0f }; // gate_in
}

using ValueList = std::array<ProgramValue, kProgramValueCount>;

// Writes 74 entries: bypass, 32 twin pairs, sidechain_listen, then 4 twin pairs. For example,
// Acoustic - Oak Room's hpf of 80 is lane[2] and is put at n 5 and 6, which are hpf_hz and
// lane_b_hpf_hz.
constexpr ValueList expand (const ChannelSetting& s)
{
    // Computed once per row; both lanes of each twin read the same entry.
    const auto lane = laneValues (s);
    ValueList list {};
    // n walks the output list and the id list together. i walks lane and carries on from 32 into
    // the second loop.
    std::size_t n = 0, i = 0;
    // Each put pairs kProgramParameterIds[n] with the value before advancing n, so a value's
    // position in the list always decides its id.
    auto put = [&] (float v) { list[n] = { kProgramParameterIds[n], v }, ++n; };
    // Position 0; no program is stored bypassed.
    put (0.0f); // bypass
    // The 32 twins up to eq_to_sidechain. The bound must equal the number of twinned ids before
    // sidechain_listen in the id list.
    for (; i < 32; ++i)
    {
        // In each twin the lane A id comes first and the lane_b_ id next, and both receive the
        // same value.
        put (lane[i]);
        put (lane[i]);
    }
    // Position 65, between the two twin runs. sidechain_listen has no lane B twin and is always
    // set to 0.
    put (0.0f); // sidechain_listen
    // i runs from 32 to 35: output trim, eq style, gate mode and gate_in, ending with n at 74.
    for (; i < lane.size(); ++i)
    {
        put (lane[i]);
        put (lane[i]);
    }
    return list;
}

// The pack expansion over 0 to kNumFactoryPrograms - 1 builds one value list per row, in table
// order, inside a constant expression.
template <std::size_t... I>
constexpr std::array<ValueList, kNumFactoryPrograms> expandAll (std::index_sequence<I...>)
{
    return { expand (kChannelSettings[I])... };
}

// The lists are taken by reference, so the data pointers stored below point into the array passed
// in, not into a copy.
template <std::size_t... I>
constexpr std::array<FactoryProgram, kNumFactoryPrograms>
    makePrograms (const std::array<ValueList, kNumFactoryPrograms>& lists, std::index_sequence<I...>)
{
    return { FactoryProgram { I + 1, kChannelSettings[I].name, lists[I].data(), kProgramValueCount }... };
}

// A namespace-scope constant with static storage, so the value pointers in kFactoryPrograms stay
// valid for the whole run.
constexpr auto kValueLists = expandAll (std::make_index_sequence<kNumFactoryPrograms> {});
} // namespace

// Constant-initialised, so building the list runs no code and allocates nothing at start-up.
constexpr std::array<FactoryProgram, kNumFactoryPrograms> kFactoryPrograms =
    makePrograms (kValueLists, std::make_index_sequence<kNumFactoryPrograms> {});

// Takes a zero-based index into the table, so index 0 returns the program whose first field is 1.
const FactoryProgram* findFactoryProgram (int index) noexcept
{
    // A negative or past-the-end index gives null instead of reading outside the array; callers
    // must check for it.
    if (index < 0 || index >= kNumFactoryPrograms)
        return nullptr;
    // The index is known to be non-negative here, so converting it to size_t keeps its value.
    return &kFactoryPrograms[static_cast<std::size_t> (index)];
}
} // namespace quenfold::trell::processor
