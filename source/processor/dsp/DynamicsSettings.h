#pragma once

#include <cstdint>

namespace quenfold::trell::processor
{
/** The lane settings the compressor and the gate read, named and typed like the settings
    snapshot's lane-A-shaped fields and defaulting to the same values. */
struct DynamicsSettings
{
    double input_trim_db = 0.0;
    double low_gain_db = 0.0;
    double low_freq_hz = 185.0;
    bool low_bell = false;
    double low_mid_gain_db = 0.0;
    double low_mid_freq_hz = 800.0;
    double comp_threshold_db = -8.0;
    double comp_ratio = 6.0;
    double comp_release = 0.1;
    double comp_makeup_db = 0.0;
    bool comp_fast_attack = false;
    bool comp_peak_mode = false;
    bool dynamics_in = false;
    int32_t dynamics_pre_eq = 0;
    double gate_threshold_db = 10.0;
    double gate_range_db = 0.0;
    double gate_release_s = 0.2;
    double gate_hold_s = 0.0;
    int32_t gate_mode = 0;
    bool gate_in = false;
    bool gate_fast_attack = false;
    int32_t filters_to_input = 0;
    int32_t filters_to_sidechain = 0;
    int32_t eq_to_sidechain = 0;

    bool operator== (const DynamicsSettings&) const = default;
};
} // namespace quenfold::trell::processor
