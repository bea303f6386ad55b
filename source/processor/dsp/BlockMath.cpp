/*
 * Routes each single-value conversion to its per-sample kernel and each block conversion to the
 * LevelKernels set that kernels::active picks, so callers never choose kernels themselves.
 */
#include "processor/dsp/BlockMath.h"

#include "processor/dsp/kernels/LevelKernels.h"

namespace quenfold::trell::processor::blockmath
{
float decibels (float x) noexcept
{
    return kernels::decibelsOfOne (x);
}

void decibels (const float* in, float* out, int count) noexcept
{
    kernels::active<kernels::LevelKernels>().decibels (in, out, count);
}

float powerDecibels (float p) noexcept
{
    return kernels::powerDecibelsOfOne (p);
}

void powerDecibels (const float* in, float* out, int count) noexcept
{
    kernels::active<kernels::LevelKernels>().powerDecibels (in, out, count);
}

float gainFromDecibels (float db) noexcept
{
    return kernels::gainOfOne (db);
}

void gainsFromDecibels (const float* in, float* out, int count) noexcept
{
    // The block form of gainFromDecibels, which the kernel set names gains.
    kernels::active<kernels::LevelKernels>().gains (in, out, count);
}
} // namespace quenfold::trell::processor::blockmath
