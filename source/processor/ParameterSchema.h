/*
 * Builds the parameter schema as compile-time tables: 44 hand-written lane A rows, a lane B twin
 * for each of the 37 rows marked as twinned, and two gain-link rows, in that order, for 83
 * entries. makeLaneBTexts writes the prefixed lane B identifiers and names into fixed character
 * arrays, and makeSchemaTables copies the rows, pointing each twin's id and name into those
 * arrays. The public arrays kParameterSchema, kParameterIds, kParameterGroups and kLaneTwinPairs
 * are all read out of that result, so schema index i names the same row in every one of them. The
 * lookup and sanitising functions declared at the end are defined in the matching source file.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quenfold::trell::parameters
{
// The explicit int32 values fix the number stored for each kind.
enum class ParameterKind : std::int32_t
{
    toggle = 0,
    continuous = 1,
    continuousWithOffEnd = 2,
    choice = 3
};

// Marks a continuous row whose range has a setting meaning Off at one end; sanitisePlainValue
// reads both flags, and the reserved bytes pad the struct to the 8 bytes asserted below.
struct OffEnd
{
    bool hasOffEnd = false;
    bool offAtMaximum = false;
    std::uint8_t reserved[6] {};
};
static_assert (sizeof (OffEnd) == 8);

// One schema row; the member defaults describe a continuous 0..1 parameter with default 0, and
// row() overwrites every member except flags.
struct ParameterSchemaEntry
{
    std::string_view id;
    std::string_view name;
    ParameterKind kind = ParameterKind::continuous;
    std::int32_t textFormat = 0;
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    OffEnd offEnd;
    std::string_view choiceList;
    std::uint32_t updateClass = 0;
    // Only the second byte is read: the row makes a host parameter with a realtime value.
    std::uint8_t flags[4] { 0, 1, 1, 0 };

    // row() never writes flags, so every row built through it keeps flags[1] = 1 and makes a
    // parameter.
    constexpr bool makesParameter() const noexcept { return flags[1] != 0; }
    // Both continuous kinds count as float; toggles and choices do not.
    constexpr bool isFloat() const noexcept
    {
        return kind == ParameterKind::continuous || kind == ParameterKind::continuousWithOffEnd;
    }
};

// 44 lane A rows + 37 lane B twins + 2 gain links = 83; kFirstLaneBIndex is 44 because the twins
// follow the lane A rows directly.
inline constexpr std::size_t kNumParameters = 83;
// Equals the number of lane A rows with hasLaneBTwin set; bypass, sidechain_source,
// sidechain_listen, quality_mode, processing_mode, edit_target and channel_listen are the seven
// without a twin.
inline constexpr std::size_t kNumLaneBParameters = 37;
inline constexpr std::size_t kFirstLaneBIndex = 44;
// Stripping this prefix from a lane B identifier gives its lane A identifier, e.g. "lane_b_eq_in"
// gives "eq_in".
inline constexpr std::string_view kLaneBPrefix = "lane_b_";
inline constexpr std::string_view kLaneBNamePrefix = "Lane B ";

namespace detail
{
// Rows 0..43 and the two gain links; the lane B rows are derived from the rows marked as twinned.
struct BaseRow
{
    ParameterSchemaEntry entry;
    std::string_view group;
    bool hasLaneBTwin;
};

// Fills an entry field by field; choice list, off-end flags and flags keep their defaults unless
// passed.
constexpr ParameterSchemaEntry row (std::string_view id, std::string_view name, ParameterKind kind, int format,
                                    double minimum, double maximum, double defaultValue, std::uint32_t updateClass,
                                    std::string_view choiceList = {}, bool hasOffEnd = false, bool offAtMaximum = false)
{
    ParameterSchemaEntry e;
    e.id = id;
    e.name = name;
    e.kind = kind;
    e.textFormat = format;
    e.minimum = minimum;
    e.maximum = maximum;
    e.defaultValue = defaultValue;
    e.offEnd.hasOffEnd = hasOffEnd;
    e.offEnd.offAtMaximum = offAtMaximum;
    e.choiceList = choiceList;
    e.updateClass = updateClass;
    return e;
}

// One-letter aliases for the four kinds, used only to keep each table row on one line.
inline constexpr auto T = ParameterKind::toggle;
inline constexpr auto F = ParameterKind::continuous;
inline constexpr auto O = ParameterKind::continuousWithOffEnd;
inline constexpr auto C = ParameterKind::choice;

// clang-format off
inline constexpr BaseRow kLaneARows[] = {
    { row ("bypass", "Bypass", T, 0, 0, 1, 0, 3), "global", false },
    { row ("input_trim_db", "Input Trim", F, 1, -20, 20, 0, 1), "input", true },
    { row ("phase_invert", "Phase", C, 6, 0, 1, 0, 0, "phase_polarity"), "input", true },
    { row ("hpf_hz", "HPF Frequency", O, 3, 16, 500, 0, 2, {}, true, false), "filters", true },
    { row ("lpf_hz", "LPF Frequency", O, 3, 3000, 22000, 22000, 2, {}, true, true), "filters", true },
    { row ("low_gain_db", "Low EQ Gain", F, 1, -16.5, 16.5, 0, 1), "eq", true },
    { row ("low_freq_hz", "Low EQ Frequency", F, 3, 40, 600, 185, 2), "eq", true },
    { row ("low_bell", "Low EQ Bell", T, 0, 0, 1, 0, 4), "eq", true },
    { row ("low_mid_gain_db", "Low-Mid EQ Gain", F, 1, -20, 20, 0, 1), "eq", true },
    { row ("low_mid_freq_hz", "Low-Mid EQ Frequency", F, 3, 200, 2000, 800, 2), "eq", true },
    { row ("low_mid_q", "Low-Mid EQ Q", F, 4, 0.5, 2.5, 1.5, 2), "eq", true },
    { row ("high_mid_gain_db", "High-Mid EQ Gain", F, 1, -20, 20, 0, 1), "eq", true },
    { row ("high_mid_freq_hz", "High-Mid EQ Frequency", F, 3, 600, 7000, 2500, 2), "eq", true },
    { row ("high_mid_q", "High-Mid EQ Q", F, 4, 0.5, 2.5, 1.5, 2), "eq", true },
    { row ("high_gain_db", "High EQ Gain", F, 1, -20, 20, 0, 1), "eq", true },
    { row ("high_freq_hz", "High EQ Frequency", F, 3, 1500, 22000, 7500, 2), "eq", true },
    { row ("high_bell", "High EQ Bell", T, 0, 0, 1, 0, 4), "eq", true },
    { row ("eq_in", "EQ In", T, 0, 0, 1, 0, 3), "eq", true },
    { row ("eq_style", "EQ Style", C, 7, 0, 1, 1, 0, "eq_style"), "eq", true },
    { row ("comp_threshold_db", "Compressor Threshold", F, 2, -20, 10, -8, 1), "compressor", true },
    { row ("comp_ratio", "Compressor Ratio", F, 8, 1, 1000, 6, 4), "compressor", true },
    { row ("comp_release", "Compressor Release", F, 5, 0.1, 4, 0.1, 4), "compressor", true },
    { row ("comp_makeup_db", "Compressor Makeup", F, 1, -20, 20, 0, 1), "compressor", true },
    { row ("comp_fast_attack", "Compressor Fast Attack", T, 0, 0, 1, 0, 4), "compressor", true },
    { row ("comp_peak_mode", "Compressor Peak Mode", T, 0, 0, 1, 0, 4), "compressor", true },
    { row ("dynamics_in", "Dynamics In", T, 0, 0, 1, 0, 3), "dynamics", true },
    { row ("dynamics_pre_eq", "Dynamics Pre-EQ", C, 10, 0, 1, 0, 4, "routing_switch"), "routing", true },
    { row ("sidechain_source", "Sidechain Source", C, 11, 0, 1, 0, 4, "sidechain_source"), "routing", false },
    { row ("gate_threshold_db", "Gate Threshold", F, 2, -60, 10, 10, 1), "gate", true },
    { row ("gate_range_db", "Gate Range", F, 1, 0, 40, 0, 1), "gate", true },
    { row ("gate_release_s", "Gate Release", F, 5, 0.05, 4, 0.2, 4), "gate", true },
    { row ("gate_hold_s", "Gate Hold", F, 5, 0, 4, 0, 4), "gate", true },
    { row ("gate_mode", "Expander/Gate", C, 9, 0, 1, 0, 4, "gate_mode"), "gate", true },
    { row ("gate_in", "Gate In", T, 0, 0, 1, 0, 3), "gate", true },
    { row ("gate_fast_attack", "Gate Fast Attack", T, 0, 0, 1, 0, 4), "gate", true },
    { row ("filters_to_input", "Filters To Input", C, 10, 0, 1, 0, 4, "routing_switch"), "routing", true },
    { row ("filters_to_sidechain", "Filters To Sidechain", C, 10, 0, 1, 0, 4, "routing_switch"), "routing", true },
    { row ("eq_to_sidechain", "EQ To Sidechain", C, 10, 0, 1, 0, 4, "routing_switch"), "routing", true },
    { row ("sidechain_listen", "Sidechain Listen", C, 10, 0, 1, 0, 4, "routing_switch"), "routing", false },
    { row ("output_trim_db", "Output Trim", F, 1, -20, 20, 0, 1), "output", true },
    { row ("quality_mode", "Legacy Quality Mode", C, 9, 0, 3, 0, 0, "quality_mode"), "global", false },
    { row ("processing_mode", "Processing Mode", C, 10, 0, 2, 0, 4, "processing_mode"), "routing", false },
    { row ("edit_target", "Edit Target", C, 10, 0, 2, 0, 4, "edit_target"), "routing", false },
    { row ("channel_listen", "Channel Listen", C, 10, 0, 2, 0, 4, "channel_listen"), "routing", false },
};

// Both gain links default to 1 (on) and sit after the lane B rows, at schema indices 81 and 82.
inline constexpr BaseRow kGainLinkRows[] = {
    { row ("input_gain_link", "Input Gain Link", T, 0, 0, 1, 1, 0), "input", false },
    { row ("output_gain_link", "Output Gain Link", T, 0, 0, 1, 1, 0), "output", false },
};
// clang-format on

inline constexpr std::size_t kMaxDerivedLength = 48;

// Storage for the derived lane B identifiers and display names, built at compile time.
struct LaneBTexts
{
    // One 48-character slot per twin; the longest derived text here, the name "Lane B Compressor
    // Fast Attack", is 29 characters. No terminator is written, and the length arrays carry each
    // size.
    char ids[kNumLaneBParameters][kMaxDerivedLength] {};
    std::size_t idLengths[kNumLaneBParameters] {};
    char names[kNumLaneBParameters][kMaxDerivedLength] {};
    std::size_t nameLengths[kNumLaneBParameters] {};
};

// Copies a and then b into out and returns the combined length; out must have room for a.size() +
// b.size() characters.
constexpr std::size_t concat (char* out, std::string_view a, std::string_view b)
{
    std::size_t n = 0;
    for (auto c : a)
        out[n++] = c;
    for (auto c : b)
        out[n++] = c;
    return n;
}

// Walks the lane A rows in order and fills slot k for the k-th twinned row, the same order
// makeSchemaTables and kLaneTwinPairs use, so slot k becomes schema row 44 + k.
constexpr LaneBTexts makeLaneBTexts()
{
    LaneBTexts t;
    std::size_t k = 0;
    for (const auto& r : kLaneARows)
    {
        if (! r.hasLaneBTwin)
            continue;
        t.idLengths[k] = concat (t.ids[k], kLaneBPrefix, r.entry.id);
        t.nameLengths[k] = concat (t.names[k], kLaneBNamePrefix, r.entry.name);
        ++k;
    }
    return t;
}

// A single static object, so the string_views that the schema takes from it stay valid for the
// life of the program.
inline constexpr LaneBTexts kLaneBTexts = makeLaneBTexts();

struct SchemaTables
{
    std::array<ParameterSchemaEntry, kNumParameters> entries {};
    std::array<std::string_view, kNumParameters> groups {};
};

// Fills three runs: the lane A rows at 0..43, their twins at 44..80 with group "lane_b", and the
// gain links at 81..82. Example: input_trim_db at index 1 gets the twin lane_b_input_trim_db at
// index 44.
constexpr SchemaTables makeSchemaTables()
{
    SchemaTables t;
    std::size_t n = 0, k = 0;
    for (const auto& r : kLaneARows)
    {
        t.entries[n] = r.entry;
        t.groups[n++] = r.group;
    }
    for (const auto& r : kLaneARows)
    {
        if (! r.hasLaneBTwin)
            continue;
        // A twin copies every field of its lane A row, including range, default, kind and choice
        // list, and replaces only the id and the name.
        auto twin = r.entry;
        twin.id = std::string_view (kLaneBTexts.ids[k], kLaneBTexts.idLengths[k]);
        twin.name = std::string_view (kLaneBTexts.names[k], kLaneBTexts.nameLengths[k]);
        t.entries[n] = twin;
        t.groups[n++] = "lane_b";
        ++k;
    }
    for (const auto& r : kGainLinkRows)
    {
        t.entries[n] = r.entry;
        t.groups[n++] = r.group;
    }
    return t;
}

inline constexpr SchemaTables kSchemaTables = makeSchemaTables();
} // namespace detail

// Schema order, not sorted order; findParameterIndex maps an identifier back to an index here.
inline constexpr std::array<ParameterSchemaEntry, kNumParameters> kParameterSchema = detail::kSchemaTables.entries;

// Identifiers in schema order; the source file sorts indices into this array rather than
// reordering it.
inline constexpr std::array<std::string_view, kNumParameters> kParameterIds = []
{
    std::array<std::string_view, kNumParameters> ids {};
    for (std::size_t i = 0; i < kNumParameters; ++i)
        ids[i] = kParameterSchema[i].id;
    return ids;
}();

// flags start at the same default as a schema row and are never changed by the builder below.
struct ParameterGroupEntry
{
    std::string_view id;
    std::string_view group;
    std::uint8_t flags[4] { 0, 1, 1, 0 };
};

// Groups come from each BaseRow, with "lane_b" for every twin.
inline constexpr std::array<ParameterGroupEntry, kNumParameters> kParameterGroups = []
{
    std::array<ParameterGroupEntry, kNumParameters> groups {};
    for (std::size_t i = 0; i < kNumParameters; ++i)
    {
        groups[i].id = kParameterSchema[i].id;
        groups[i].group = detail::kSchemaTables.groups[i];
    }
    return groups;
}();

// The lane A row of each lane B row, in schema order: {lane A index, lane B index}.
struct LaneTwinPair
{
    std::size_t laneA;
    std::size_t laneB;
};

// Example: bypass (0) has no twin, so input_trim_db (1) pairs with 44 and phase_invert (2) with
// 45; the loop covers all 44 lane A rows.
inline constexpr std::array<LaneTwinPair, kNumLaneBParameters> kLaneTwinPairs = []
{
    std::array<LaneTwinPair, kNumLaneBParameters> pairs {};
    std::size_t k = 0;
    for (std::size_t i = 0; i < kFirstLaneBIndex; ++i)
        if (detail::kLaneARows[i].hasLaneBTwin)
        {
            pairs[k] = { i, kFirstLaneBIndex + k };
            ++k;
        }
    return pairs;
}();

// The choices of a choice list by its key; an unknown key gives an empty list.
std::span<const std::string_view> getChoiceList (std::string_view key) noexcept;

// The schema row index of an identifier (length first, then bytes), or nothing.
std::optional<std::size_t> findParameterIndex (std::string_view id) noexcept;

// The schema row of an identifier, or null.
const ParameterSchemaEntry* findSchemaEntry (std::string_view id) noexcept;

// A plain value made valid for its row: non-finite values take the default, switches become 0 or 1,
// choices must be whole indices in range, the Off end of a filter is kept, other floats are clamped.
double sanitisePlainValue (const ParameterSchemaEntry& entry, double value) noexcept;
} // namespace quenfold::trell::parameters
