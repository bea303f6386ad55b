#pragma once

#include "processor/dsp/kernels/Dispatch.h"

// The dynamics' conversions between levels and gains, one value at a time (the per-sample paths)
// and over whole arrays (the block paths). Both forms give bit-identical results, so a block path
// matches the per-sample path exactly; they are within a few float steps of the exact values (far
// inside 0.001 dB).
namespace quenfold::trell::processor::kernels
{
struct LevelKernels
{
    // 20 log10 (max (x, 1e-20)): decibels of a magnitude.
    void (*decibels) (const float* in, float* out, int count) noexcept;
    // 10 log10 (p) for p > 0, else -400: decibels of a power (the square root left out).
    void (*powerDecibels) (const float* in, float* out, int count) noexcept;
    // 10^(dB / 20) as exp (dB x ln 10 / 20), exactly 1 at 0 dB.
    void (*gains) (const float* in, float* out, int count) noexcept;
};

template <>
struct Forms<LevelKernels>
{
    static const LevelKernels baseline;
    static const LevelKernels avx2;
};

inline const LevelKernels& levelKernels() noexcept
{
    return active<LevelKernels>();
}

// The same conversions for one value, through the baseline form, so that single samples and blocks
// agree bit for bit.
float decibelsOfOne (float x) noexcept;
float powerDecibelsOfOne (float p) noexcept;
float gainOfOne (float db) noexcept;
} // namespace quenfold::trell::processor::kernels
