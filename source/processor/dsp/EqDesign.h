#pragma once

#include "SmoothedBiquad.h"

#include <array>

namespace quenfold::trell::processor
{
// One stage of a band: in use with these parameters, or disabled.
struct StageDesign
{
    bool enabled = false;
    BiquadParameters parameters;
};

struct HighPassDesign
{
    BiquadParameters stage;
    float onePoleCutoffHz = 20.0f;
    float gainDb = 0.0f;
};

// Designers of the console model: an exact calibration point where one exists, else fitted formulas
// that place a main stage and its correction stages. Frequencies come in clamped to each band's
// range; every stage frequency that can pass it is capped at 0.49 x the rate.
[[nodiscard]] HighPassDesign designHighPass (float frequencyHz) noexcept;
[[nodiscard]] BiquadParameters designLowPass (float frequencyHz, float sampleRate) noexcept;
[[nodiscard]] std::array<StageDesign, 1> designLowBand (float sampleRate, bool tight, float frequencyHz, float gainDb,
                                                        bool bell) noexcept;
[[nodiscard]] std::array<StageDesign, 5> designLowMidBand (float sampleRate, bool tight, float frequencyHz,
                                                           float gainDb, float q) noexcept;
[[nodiscard]] std::array<StageDesign, 6> designHighMidBand (float sampleRate, bool tight, float frequencyHz,
                                                            float gainDb, float q) noexcept;
[[nodiscard]] std::array<StageDesign, 2> designHighBand (float sampleRate, bool tight, float frequencyHz, float gainDb,
                                                         bool bell) noexcept;

// q of the low-mid band's all-pass at `sampleRate`, chosen so that its phase at `frequencyHz`
// matches the 48 kHz all-pass of the same share.
[[nodiscard]] float allPassQ (float sampleRate, float frequencyHz, float share) noexcept;
} // namespace quenfold::trell::processor
