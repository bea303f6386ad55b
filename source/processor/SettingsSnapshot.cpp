/*
 * Maps each parameter's row index to a field of SettingsSnapshot through a table of member
 * pointers, which is checked when compiling to follow the schema's order and ids. Reads and writes
 * by index or id switch on the field's type: ratio and release rows also keep a step from 0 to 4,
 * and the quality row always holds 0. Raw values come from the parameters' atomic values, or the
 * schema default for a row that makes no parameter, and pass through sanitisePlainValue before
 * they are stored; updateFromRawValues rewrites only rows whose raw bits moved. makeLaneBView puts
 * each lane B twin into its lane A field, and normaliseRoutingSwitches folds the routing integers
 * to 0 or 1.
 */
#include "processor/SettingsSnapshot.h"

#include "processor/Tapers.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace quenfold::trell::parameters
{
namespace
{
using S = SettingsSnapshot;

// Chooses which member pointer of a FieldAccess is used and how a double is turned into that
// field; ratio and release are doubles that carry a step field as well.
enum class FieldType
{
    boolean,
    integer,
    real,
    ratio,
    release,
    quality
};

// Only the pointers that match the type are set; stepField is set only for ratio and release rows.
struct FieldAccess
{
    std::string_view id;
    FieldType type;
    bool S::*boolField = nullptr;
    std::int32_t S::*intField = nullptr;
    double S::*realField = nullptr;
    std::int32_t S::*stepField = nullptr;
};

constexpr FieldAccess boolean (std::string_view id, bool S::*f)
{
    return { id, FieldType::boolean, f, nullptr, nullptr, nullptr };
}
constexpr FieldAccess integer (std::string_view id, std::int32_t S::*f)
{
    return { id, FieldType::integer, nullptr, f, nullptr, nullptr };
}
constexpr FieldAccess real (std::string_view id, double S::*f)
{
    return { id, FieldType::real, nullptr, nullptr, f, nullptr };
}
// The type passed here picks the step function setByIndex uses, so it is meant to be ratio or
// release.
constexpr FieldAccess stepped (std::string_view id, FieldType type, double S::*f, std::int32_t S::*step)
{
    return { id, type, nullptr, nullptr, f, step };
}

// The id is the member's name made into a string, so a row's member must be named as its schema
// id; fieldsFollowSchema enforces that match.
#define TRELL_B(name) boolean (#name, &S::name)
#define TRELL_I(name) integer (#name, &S::name)
#define TRELL_D(name) real (#name, &S::name)

// Schema order: the row index of a parameter is its index here.
constexpr FieldAccess kFields[] = {
    TRELL_B (bypass),
    TRELL_D (input_trim_db),
    TRELL_I (phase_invert),
    TRELL_D (hpf_hz),
    TRELL_D (lpf_hz),
    TRELL_D (low_gain_db),
    TRELL_D (low_freq_hz),
    TRELL_B (low_bell),
    TRELL_D (low_mid_gain_db),
    TRELL_D (low_mid_freq_hz),
    TRELL_D (low_mid_q),
    TRELL_D (high_mid_gain_db),
    TRELL_D (high_mid_freq_hz),
    TRELL_D (high_mid_q),
    TRELL_D (high_gain_db),
    TRELL_D (high_freq_hz),
    TRELL_B (high_bell),
    TRELL_B (eq_in),
    TRELL_I (eq_style),
    TRELL_D (comp_threshold_db),
    stepped ("comp_ratio", FieldType::ratio, &S::comp_ratio, &S::comp_ratio_step),
    stepped ("comp_release", FieldType::release, &S::comp_release, &S::comp_release_step),
    TRELL_D (comp_makeup_db),
    TRELL_B (comp_fast_attack),
    TRELL_B (comp_peak_mode),
    TRELL_B (dynamics_in),
    TRELL_I (dynamics_pre_eq),
    TRELL_I (sidechain_source),
    TRELL_D (gate_threshold_db),
    TRELL_D (gate_range_db),
    TRELL_D (gate_release_s),
    TRELL_D (gate_hold_s),
    TRELL_I (gate_mode),
    TRELL_B (gate_in),
    TRELL_B (gate_fast_attack),
    TRELL_I (filters_to_input),
    TRELL_I (filters_to_sidechain),
    TRELL_I (eq_to_sidechain),
    TRELL_I (sidechain_listen),
    TRELL_D (output_trim_db),
    { "quality_mode", FieldType::quality, nullptr, &S::quality_mode, nullptr, nullptr },
    TRELL_I (processing_mode),
    TRELL_I (edit_target),
    TRELL_I (channel_listen),
    TRELL_D (lane_b_input_trim_db),
    TRELL_I (lane_b_phase_invert),
    TRELL_D (lane_b_hpf_hz),
    TRELL_D (lane_b_lpf_hz),
    TRELL_D (lane_b_low_gain_db),
    TRELL_D (lane_b_low_freq_hz),
    TRELL_B (lane_b_low_bell),
    TRELL_D (lane_b_low_mid_gain_db),
    TRELL_D (lane_b_low_mid_freq_hz),
    TRELL_D (lane_b_low_mid_q),
    TRELL_D (lane_b_high_mid_gain_db),
    TRELL_D (lane_b_high_mid_freq_hz),
    TRELL_D (lane_b_high_mid_q),
    TRELL_D (lane_b_high_gain_db),
    TRELL_D (lane_b_high_freq_hz),
    TRELL_B (lane_b_high_bell),
    TRELL_B (lane_b_eq_in),
    TRELL_I (lane_b_eq_style),
    TRELL_D (lane_b_comp_threshold_db),
    stepped ("lane_b_comp_ratio", FieldType::ratio, &S::lane_b_comp_ratio, &S::lane_b_comp_ratio_step),
    stepped ("lane_b_comp_release", FieldType::release, &S::lane_b_comp_release, &S::lane_b_comp_release_step),
    TRELL_D (lane_b_comp_makeup_db),
    TRELL_B (lane_b_comp_fast_attack),
    TRELL_B (lane_b_comp_peak_mode),
    TRELL_B (lane_b_dynamics_in),
    TRELL_I (lane_b_dynamics_pre_eq),
    TRELL_D (lane_b_gate_threshold_db),
    TRELL_D (lane_b_gate_range_db),
    TRELL_D (lane_b_gate_release_s),
    TRELL_D (lane_b_gate_hold_s),
    TRELL_I (lane_b_gate_mode),
    TRELL_B (lane_b_gate_in),
    TRELL_B (lane_b_gate_fast_attack),
    TRELL_I (lane_b_filters_to_input),
    TRELL_I (lane_b_filters_to_sidechain),
    TRELL_I (lane_b_eq_to_sidechain),
    TRELL_D (lane_b_output_trim_db),
    TRELL_B (input_gain_link),
    TRELL_B (output_gain_link),
};

#undef TRELL_B
#undef TRELL_I
#undef TRELL_D

// A count that differs from kNumParameters, or any id out of place against kParameterIds, fails
// the static_assert below and stops the build.
constexpr bool fieldsFollowSchema()
{
    if (std::size (kFields) != kNumParameters)
        return false;
    for (std::size_t i = 0; i < kNumParameters; ++i)
        if (kFields[i].id != kParameterIds[i])
            return false;
    return true;
}
static_assert (fieldsFollowSchema(), "the snapshot's field table must follow the parameter schema");

std::int32_t stepFromPosition (float position) noexcept
{
    const auto step = std::round (4.0f * position);
    return static_cast<std::int32_t> (std::fmin (std::fmax (step, 0.0f), 4.0f));
}
} // namespace

// The ratio is placed on its taper's 0 to 1 scale first, so the steps are even along the taper,
// not along the ratio itself.
std::int32_t ratioStep (double ratio) noexcept
{
    return stepFromPosition (ratioTaperToNormalised (static_cast<float> (ratio)));
}

std::int32_t releaseStep (double seconds) noexcept
{
    return stepFromPosition (releaseTaperToNormalised (static_cast<float> (seconds)));
}

// An index past the table is ignored. A boolean is true from 0.5 up (0.49 is false), and a NaN
// compares false, so it stores false.
void SettingsSnapshot::setByIndex (std::size_t index, double value) noexcept
{
    if (index >= kNumParameters)
        return;

    const auto& field = kFields[index];
    switch (field.type)
    {
        case FieldType::boolean:
            this->*field.boolField = value >= 0.5;
            break;
        case FieldType::integer:
            // Truncation of a value outside int32 (or NaN) is undefined: such a value reads as 0.
            this->*field.intField =
                (value > -2147483648.0 && value < 2147483648.0) ? static_cast<std::int32_t> (value) : 0;
            break;
        case FieldType::real:
            this->*field.realField = value;
            break;
        // The step is recomputed on every store, so the value and its step never disagree.
        case FieldType::ratio:
            this->*field.realField = value;
            this->*field.stepField = ratioStep (value);
            break;
        case FieldType::release:
            this->*field.realField = value;
            this->*field.stepField = releaseStep (value);
            break;
        // The value passed is ignored: this row is always stored as 0.
        case FieldType::quality:
            this->*field.intField = 0;
            break;
    }
}

// The inverse of setByIndex: an index past the table and the quality row read 0, and ratio and
// release give their double, not their step.
double SettingsSnapshot::getByIndex (std::size_t index) const noexcept
{
    if (index >= kNumParameters)
        return 0.0;

    const auto& field = kFields[index];
    switch (field.type)
    {
        case FieldType::boolean:
            return this->*field.boolField ? 1.0 : 0.0;
        case FieldType::integer:
            return static_cast<double> (this->*field.intField);
        case FieldType::real:
        case FieldType::ratio:
        case FieldType::release:
            return this->*field.realField;
        case FieldType::quality:
            return 0.0;
    }
    // Reached only for a type value outside the enumerators.
    return 0.0;
}

// An unknown id changes nothing; getById then reads 0, which cannot be told from a stored 0.
void SettingsSnapshot::setById (std::string_view id, double value) noexcept
{
    if (const auto index = findParameterIndex (id))
        setByIndex (*index, value);
}

double SettingsSnapshot::getById (std::string_view id) const noexcept
{
    const auto index = findParameterIndex (id);
    return index ? getByIndex (*index) : 0.0;
}

SettingsSnapshot
    SettingsSnapshot::fromParameterValues (std::span<const std::atomic<float>* const, kNumParameters> values) noexcept
{
    return fromRawValues (readParameterValues (values));
}

SettingsSnapshot::RawValues
    SettingsSnapshot::readParameterValues (std::span<const std::atomic<float>* const, kNumParameters> values) noexcept
{
    RawValues raw;
    for (std::size_t i = 0; i < kNumParameters; ++i)
        raw[i] = readParameterValue (i, values[i]);
    return raw;
}

// A row that makes no parameter reads its schema default even when a value is given, and so does a
// row whose value pointer is null.
double SettingsSnapshot::readParameterValue (std::size_t index, const std::atomic<float>* value) noexcept
{
    if (index >= kNumParameters)
        return 0.0;
    const auto& entry = kParameterSchema[index];
    const auto* source = entry.makesParameter() ? value : nullptr;
    return source != nullptr ? static_cast<double> (source->load (std::memory_order_relaxed)) : entry.defaultValue;
}

// Rows that make no parameter are left as they are.
void SettingsSnapshot::updateFromRawValue (std::size_t index, double raw) noexcept
{
    if (index < kNumParameters && kParameterSchema[index].makesParameter())
        setByIndex (index, sanitisePlainValue (kParameterSchema[index], raw));
}

// Starts from a default-constructed snapshot: rows that make no parameter keep the struct's own
// defaults, whatever raw holds for them.
SettingsSnapshot SettingsSnapshot::fromRawValues (const RawValues& raw) noexcept
{
    SettingsSnapshot snapshot;
    for (std::size_t i = 0; i < kNumParameters; ++i)
    {
        const auto& entry = kParameterSchema[i];
        if (entry.makesParameter())
            snapshot.setByIndex (i, sanitisePlainValue (entry, raw[i]));
    }
    return snapshot;
}

// Compared by bits, not by ==: a NaN repeated with the same bits counts as unchanged, while a move
// between -0 and +0 counts as a change and is applied.
void SettingsSnapshot::updateFromRawValues (const RawValues& previous, const RawValues& raw) noexcept
{
    for (std::size_t i = 0; i < kNumParameters; ++i)
        if (std::memcmp (&previous[i], &raw[i], sizeof (double)) != 0)
            updateFromRawValue (i, raw[i]);
}

namespace
{
// One twin pair, field to field: its fields are known when compiling, so the copy is a plain move
// rather than a walk through the field table. A ratio's or release's step comes with it.
template <std::size_t P>
void copyTwin (SettingsSnapshot& view, const SettingsSnapshot& settings) noexcept
{
    // The pair and both fields are constants, so each if constexpr below keeps one branch and the
    // copy needs no switch at run time.
    constexpr auto pair = kLaneTwinPairs[P];
    constexpr auto a = kFields[pair.laneA];
    constexpr auto b = kFields[pair.laneB];
    if constexpr (a.type == FieldType::boolean)
    {
        view.*a.boolField = settings.*b.boolField;
    }
    else if constexpr (a.type == FieldType::integer)
    {
        view.*a.intField = settings.*b.intField;
    }
    else if constexpr (a.type == FieldType::quality)
    {
        // Goes through the table, so the lane A quality field ends up 0 like any stored quality
        // value.
        view.setByIndex (pair.laneA, settings.getByIndex (pair.laneB));
    }
    else if constexpr (a.type == FieldType::real)
    {
        view.*a.realField = settings.*b.realField;
    }
    else
    {
        // Ratio and release: the step is copied with the value, not recomputed from it.
        view.*a.realField = settings.*b.realField;
        view.*a.stepField = settings.*b.stepField;
    }
}

template <std::size_t... P>
void copyTwins (SettingsSnapshot& view, const SettingsSnapshot& settings, std::index_sequence<P...>) noexcept
{
    (copyTwin<P> (view, settings), ...);
}
} // namespace

// The whole snapshot is copied first, so fields without a twin keep the settings' values; only
// lane A fields that have a lane B twin are then overwritten.
SettingsSnapshot makeLaneBView (const SettingsSnapshot& settings) noexcept
{
    // The twins have one type (checked below).
    auto view = settings;
    copyTwins (view, settings, std::make_index_sequence<kLaneTwinPairs.size()> {});
    return view;
}

namespace
{
// copyTwin picks its branch by the lane A field's type alone, so both members of a pair must be of
// that type for its member pointers to apply.
constexpr bool twinsShareTheirType()
{
    for (const auto& pair : kLaneTwinPairs)
        if (kFields[pair.laneA].type != kFields[pair.laneB].type)
            return false;
    return true;
}
static_assert (twinsShareTheirType(), "a lane B row must hold what its lane A twin holds");
} // namespace

void normaliseRoutingSwitches (RoutingSwitches& routing, const SettingsSnapshot& settings) noexcept
{
    // Anything other than 0 or 1 becomes 0: 2 and -1 both fold to 0.
    const auto normalise = [] (std::int32_t v) { return (v == 0 || v == 1) ? v : 0; };
    routing.dynamicsPreEq = normalise (settings.dynamics_pre_eq);
    routing.filtersToInput = normalise (settings.filters_to_input);
    routing.filtersToSidechain = normalise (settings.filters_to_sidechain);
    routing.eqToSidechain = normalise (settings.eq_to_sidechain);
}
} // namespace quenfold::trell::parameters
