#pragma once

#include <array>
#include <cstdint>

namespace quenfold::trell::processor
{
// A measured equaliser setting and the single stage that reproduces it.
struct EqCalibrationRow
{
    std::int32_t tight; // 1 "Tight", 0 "Broad"
    std::int32_t band; // 0 low, 1 low-mid, 2 high-mid, 3 high
    std::int32_t shape; // low band: 1 shelf, 0 bell; high band: 2 shelf, 0 bell; mid bands: 0
    float frequencyHz;
    float gainDb;
    float q; // 0.707 for the low and high bands
    float stageFrequencyHz;
    float stageQ;
    float stageGainDb;
};

struct HpfCalibrationRow
{
    float keyHz;
    float biquadHz;
    float onePoleHz;
    float biquadQ;
    float gainDb;
};

struct LpfCalibrationRow
{
    float keyHz;
    float biquadHz;
    float biquadQ;
};

extern const std::array<EqCalibrationRow, 4> kEqCalibration;
extern const std::array<HpfCalibrationRow, 36> kHpfCalibration;
extern const std::array<LpfCalibrationRow, 24> kLpfCalibration48k;
extern const std::array<LpfCalibrationRow, 24> kLpfCalibration96k;

// The first row of the same tight/band/shape whose frequency is within 0.001 Hz, gain within
// 0.0001 dB and q within 0.0001 of the request; nullptr when no row matches.
[[nodiscard]] const EqCalibrationRow* lookupEqCalibration (int tight, int band, int shape, float frequencyHz,
                                                           float gainDb, float q) noexcept;
} // namespace quenfold::trell::processor
