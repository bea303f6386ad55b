#pragma once

#include "processor/dsp/kernels/Dispatch.h"

namespace quenfold::trell::processor::blockmath
{
// The dynamics' conversions between levels and gains, sample by sample and over whole blocks.
// Both forms give bit-identical results, so a block path matches the per-sample path exactly;
// they are within a few float steps of the exact values (far inside 0.001 dB).

// 20 log10 (max (x, 1e-20)): decibels of a magnitude.
float decibels (float x) noexcept;
void decibels (const float* in, float* out, int count) noexcept;

// 10 log10 (p) for p > 0, else -400: decibels of a power (the square root left out).
float powerDecibels (float p) noexcept;
void powerDecibels (const float* in, float* out, int count) noexcept;

// 10^(dB / 20) as exp (dB x ln 10 / 20), exactly 1 at 0 dB.
float gainFromDecibels (float db) noexcept;
void gainsFromDecibels (const float* in, float* out, int count) noexcept;
} // namespace quenfold::trell::processor::blockmath
