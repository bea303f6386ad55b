#pragma once

#include "processor/ParameterSchema.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

namespace quenfold::trell::parameters
{
// The lane's four routing switches, each 0 or 1.
struct RoutingSwitches
{
    std::int32_t dynamicsPreEq = 0;
    std::int32_t filtersToInput = 0;
    std::int32_t filtersToSidechain = 0;
    std::int32_t eqToSidechain = 0;
};

// One value per parameter, named by its identifier, plus the ratio and release steps of each lane.
// A plain record: copied by value on the audio thread every block.
struct SettingsSnapshot
{
    bool bypass = false;
    double input_trim_db = 0.0;
    std::int32_t phase_invert = 0;
    double hpf_hz = 0.0;
    double lpf_hz = 22000.0;
    double low_gain_db = 0.0;
    double low_freq_hz = 185.0;
    bool low_bell = false;
    double low_mid_gain_db = 0.0;
    double low_mid_freq_hz = 800.0;
    double low_mid_q = 1.5;
    double high_mid_gain_db = 0.0;
    double high_mid_freq_hz = 2500.0;
    double high_mid_q = 1.5;
    double high_gain_db = 0.0;
    double high_freq_hz = 7500.0;
    bool high_bell = false;
    bool eq_in = false;
    std::int32_t eq_style = 1;
    double comp_threshold_db = -8.0;
    double comp_ratio = 6.0;
    std::int32_t comp_ratio_step = 2;
    double comp_release = 0.1;
    std::int32_t comp_release_step = 0;
    double comp_makeup_db = 0.0;
    bool comp_fast_attack = false;
    bool comp_peak_mode = false;
    bool dynamics_in = false;
    std::int32_t dynamics_pre_eq = 0;
    std::int32_t sidechain_source = 0;
    double gate_threshold_db = 10.0;
    double gate_range_db = 0.0;
    double gate_release_s = 0.2;
    double gate_hold_s = 0.0;
    std::int32_t gate_mode = 0;
    bool gate_in = false;
    bool gate_fast_attack = false;
    std::int32_t filters_to_input = 0;
    std::int32_t filters_to_sidechain = 0;
    std::int32_t eq_to_sidechain = 0;
    std::int32_t sidechain_listen = 0;
    double output_trim_db = 0.0;
    std::int32_t quality_mode = 0;
    std::int32_t processing_mode = 0;
    std::int32_t edit_target = 0;
    std::int32_t channel_listen = 0;

    double lane_b_input_trim_db = 0.0;
    std::int32_t lane_b_phase_invert = 0;
    double lane_b_hpf_hz = 0.0;
    double lane_b_lpf_hz = 22000.0;
    double lane_b_low_gain_db = 0.0;
    double lane_b_low_freq_hz = 185.0;
    bool lane_b_low_bell = false;
    double lane_b_low_mid_gain_db = 0.0;
    double lane_b_low_mid_freq_hz = 800.0;
    double lane_b_low_mid_q = 1.5;
    double lane_b_high_mid_gain_db = 0.0;
    double lane_b_high_mid_freq_hz = 2500.0;
    double lane_b_high_mid_q = 1.5;
    double lane_b_high_gain_db = 0.0;
    double lane_b_high_freq_hz = 7500.0;
    bool lane_b_high_bell = false;
    bool lane_b_eq_in = false;
    std::int32_t lane_b_eq_style = 1;
    double lane_b_comp_threshold_db = -8.0;
    double lane_b_comp_ratio = 6.0;
    std::int32_t lane_b_comp_ratio_step = 2;
    double lane_b_comp_release = 0.1;
    std::int32_t lane_b_comp_release_step = 0;
    double lane_b_comp_makeup_db = 0.0;
    bool lane_b_comp_fast_attack = false;
    bool lane_b_comp_peak_mode = false;
    bool lane_b_dynamics_in = false;
    std::int32_t lane_b_dynamics_pre_eq = 0;
    double lane_b_gate_threshold_db = 10.0;
    double lane_b_gate_range_db = 0.0;
    double lane_b_gate_release_s = 0.2;
    double lane_b_gate_hold_s = 0.0;
    std::int32_t lane_b_gate_mode = 0;
    bool lane_b_gate_in = false;
    bool lane_b_gate_fast_attack = false;
    std::int32_t lane_b_filters_to_input = 0;
    std::int32_t lane_b_filters_to_sidechain = 0;
    std::int32_t lane_b_eq_to_sidechain = 0;
    double lane_b_output_trim_db = 0.0;

    bool input_gain_link = true;
    bool output_gain_link = true;

    // Stores a value into the field named by a parameter identifier; an unknown identifier changes
    // nothing. Switches take value >= 0.5, choices truncate, floats are stored unchanged, the ratio
    // and release also set their step, and the quality mode stays 0.
    void setById (std::string_view id, double value) noexcept;
    // The field named by a parameter identifier as a double; 0 for an unknown identifier.
    double getById (std::string_view id) const noexcept;

    // The same by schema row index (0..82); an index out of range changes nothing or reads 0.
    void setByIndex (std::size_t index, double value) noexcept;
    double getByIndex (std::size_t index) const noexcept;

    // Field by field, in declaration order: a NaN in a double makes a record unequal to itself.
    bool operator== (const SettingsSnapshot&) const = default;

    // The settings held by the realtime values (schema order; a null pointer reads the default),
    // each made valid for its row first.
    static SettingsSnapshot
        fromParameterValues (std::span<const std::atomic<float>* const, kNumParameters> values) noexcept;

    // fromParameterValues in two steps, so that a reader can tell that nothing moved: the values as
    // read (a null pointer or a row without a parameter reads its default), then the record.
    using RawValues = std::array<double, kNumParameters>;
    static RawValues readParameterValues (std::span<const std::atomic<float>* const, kNumParameters> values) noexcept;
    static SettingsSnapshot fromRawValues (const RawValues& raw) noexcept;
    // A record made by fromRawValues (previous) becomes the one it makes of raw: only the fields
    // whose value differs bit for bit are set again.
    void updateFromRawValues (const RawValues& previous, const RawValues& raw) noexcept;
    // readParameterValues for one row, and the setting of one field as fromRawValues sets it.
    static double readParameterValue (std::size_t index, const std::atomic<float>* value) noexcept;
    void updateFromRawValue (std::size_t index, double raw) noexcept;
};

// Lane B's settings in lane A's fields: every lane A field with a lane B twin (the steps too) takes
// the twin's value; bypass, the sidechain source and listen, the global fields and lane B stay.
SettingsSnapshot makeLaneBView (const SettingsSnapshot& settings) noexcept;

// The lane's routing switches from the lane-A-shaped fields; anything but 0 or 1 counts as 0.
void normaliseRoutingSwitches (RoutingSwitches& routing, const SettingsSnapshot& settings) noexcept;

// The step (0..4) of a ratio or release: four times its taper position, rounded.
std::int32_t ratioStep (double ratio) noexcept;
std::int32_t releaseStep (double seconds) noexcept;
} // namespace quenfold::trell::parameters
