#pragma once

// The biquad stages' vector kernels: a gain glide's steps designed several at a time.
#include "processor/dsp/SmoothedBiquad.h"
#include "processor/dsp/kernels/Dispatch.h"

#include <cstddef>

namespace quenfold::trell::processor::kernels
{
// A gain glide's steps in one call: each step's gain as a single step computes it, and the line of
// gains they lie on (startDb + slopeDb x position).
struct GainStepRun
{
    const float* gains; // padded to a multiple of four steps
    int steps;
    double startDb;
    double slopeDb;
    int first; // the position of the first step
    const BiquadShape* shape;
};

// Where a run's designs go: into `designs` (one per step), or where that is null, into rows written
// out per sample: b0, b1, b2, a1 and a2 of step i at rows[i * sampleStride + c * coefficientStride]
// for c = 0 to 4, and where `twice`, at the float after each too.
struct GainStepTarget
{
    BiquadCoefficients* designs;
    float* rows;
    std::size_t sampleStride;
    std::size_t coefficientStride;
    bool twice;
};

struct BiquadKernels
{
    // gains[k] = startDb + spanDb x (first + k) / length for k below `steps` (and up to the next
    // multiple of four), as a single step computes each.
    void (*gainLine) (float startDb, float spanDb, float length, int first, int steps, float* gains) noexcept;
    // The steps' designs of a bell, a low shelf and a high shelf, the same as a single step's
    // (computeCoefficients); `last` takes the last step's.
    using Design = void (*) (const GainStepRun& run, const GainStepTarget& target, BiquadCoefficients& last) noexcept;
    Design designPeaking;
    Design designLowShelf;
    Design designHighShelf;
};

template <>
struct Forms<BiquadKernels>
{
    static const BiquadKernels baseline;
    static const BiquadKernels avx2;
};
} // namespace quenfold::trell::processor::kernels
