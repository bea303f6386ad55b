#pragma once

#include "processor/dsp/kernels/Dispatch.h"

// The dynamics' conversions between levels and gains (see blockmath), as kernels over arrays.
namespace quenfold::trell::processor::kernels
{
struct LevelKernels
{
    void (*decibels) (const float* in, float* out, int count) noexcept;
    void (*powerDecibels) (const float* in, float* out, int count) noexcept;
    void (*gains) (const float* in, float* out, int count) noexcept;
};

template <>
struct Forms<LevelKernels>
{
    static const LevelKernels baseline;
    static const LevelKernels avx2;
};

// One value through the baseline form, so that single samples and blocks agree bit for bit.
float decibelsOfOne (float x) noexcept;
float powerDecibelsOfOne (float p) noexcept;
float gainOfOne (float db) noexcept;
} // namespace quenfold::trell::processor::kernels
