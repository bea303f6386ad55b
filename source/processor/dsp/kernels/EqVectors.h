#pragma once

// What the equaliser kernels' two sources share (only they include this): the biquad step over the
// baseline vector, the rows' lines, two slots' values of two rows in one vector, and the filters'
// settings as vectors.
#include "processor/dsp/EqFilterSection.h"
#include "processor/dsp/kernels/BiquadFormulas.h"
#include "processor/dsp/kernels/EqKernels.h"
#include "processor/dsp/kernels/Values.h"

#include <xsimd/xsimd.hpp>

#include <cstddef>
#include <limits>

// A kernel whose steps are all inlined keeps its states in registers; one step left out of line
// takes their addresses, and every state then goes through memory on every sample.
#if defined(__GNUC__)
    #define QUENFOLD_FLATTEN __attribute__ ((flatten))
#else
    #define QUENFOLD_FLATTEN
#endif

namespace quenfold::trell::processor::kernels::eq
{
// One section per slot of the baseline vector; the arithmetic is the per-sample path's, operation for
// operation.
static_assert (Batch::size == kEqSlots);

using Frame = EqFrame;
using RowRun = EqRowRun;

constexpr BiquadCoefficients kIdentityCoefficients = BiquadCoefficients::identity();

// The position and length of a slot without a line (its slopes are 0).
alignas (16) constexpr float kNoLinePosition[4] {};
alignas (16) constexpr float kNoLineLength[4] { 1.0f, 1.0f, 1.0f, 1.0f };

// t of a row's lines at sample i (given as a float): positions and i are whole numbers, so their sum
// is exact and t is the quotient the single steps take.
inline Batch lineT (const float* positions, const float* lengths, Batch sample) noexcept
{
    return (Batch::load_aligned (positions) + sample) / Batch::load_aligned (lengths);
}

// The stage's own flush of tiny values; a NaN passes, so the block still sees it.
template <typename V>
inline V flushTiny (V v) noexcept
{
    return select (absOf (v) < V (1.0e-20f), V (0.0f), v);
}

// The slots in which v is clear of the flushes: 0, or finite and at least 1e-8 in magnitude.
template <typename V>
inline auto slotsClearOfFlushes (V v) noexcept
{
    const auto magnitude = absOf (v);
    return (magnitude == V (0.0f)) | both (magnitude >= V (1.0e-8f), magnitude <= V (kLargestFinite));
}

struct Biquad
{
    Batch b0, b1, b2, a1, a2;

    static Biquad load (const float* c) noexcept
    {
        return { Batch::load_aligned (c), Batch::load_aligned (c + 4), Batch::load_aligned (c + 8),
                 Batch::load_aligned (c + 12), Batch::load_aligned (c + 16) };
    }

    Batch run (Batch x, Batch& z1, Batch& z2) const noexcept
    {
        const auto y = kernels::biquadStep (b0, b1, b2, a1, a2, x, z1, z2);
        z1 = flushTiny (z1);
        z2 = flushTiny (z2);
        return flushTiny (y);
    }

    // Without the flushes: the same as run as long as no value falls below 1e-20 in magnitude.
    template <bool Flush>
    Batch runMaybeFlushing (Batch x, Batch& z1, Batch& z2) const noexcept
    {
        if constexpr (Flush)
            return run (x, z1, z2);
        return kernels::biquadStep (b0, b1, b2, a1, a2, x, z1, z2);
    }
};

// A gliding row's coefficients at sample i: written out, or on its lines (start + delta x t, as the
// single steps compute them; a slot without a line has delta 0).
inline Biquad coefficientsAt (const RowRun& row, std::size_t i) noexcept
{
    auto b = Biquad::load (row.coefficients + i * row.stride);
    if (row.lineDeltas != nullptr)
    {
        const auto t = lineT (row.linePositions, row.lineLengths, Batch (static_cast<float> (i)));
        const auto* d = row.lineDeltas;
        b.b0 = kernels::onLine (b.b0, Batch::load_aligned (d), t);
        b.b1 = kernels::onLine (b.b1, Batch::load_aligned (d + 4), t);
        b.b2 = kernels::onLine (b.b2, Batch::load_aligned (d + 8), t);
        b.a1 = kernels::onLine (b.a1, Batch::load_aligned (d + 12), t);
        b.a2 = kernels::onLine (b.a2, Batch::load_aligned (d + 16), t);
    }
    return b;
}

// The filters' settings as vectors. The one-pole's states stay in the caller's run, in memory: the
// still passes read them there on every sample, as their recurrence is short enough to wait on a
// load, which leaves the registers to the biquads' states, whose recurrences are not.
struct FilterRun
{
    RowRun highPass, lowPass;
    Batch pole, gain;
    BatchMask onePole;
    BatchMask highPassSlots, lowPassSlots;
    bool highPassEverywhere, lowPassEverywhere;
    float* previousInput;
    float* previousOutput;

    explicit FilterRun (EqFilterRun& r) noexcept
        : highPass (r.highPass)
        , lowPass (r.lowPass)
        , pole (Batch::load_aligned (r.pole))
        , gain (Batch::load_aligned (r.gain))
        , onePole (Batch::load_aligned (r.onePoleOn) != Batch (0.0f))
        , highPassSlots (Batch::load_aligned (r.highPassSlots) != Batch (0.0f))
        , lowPassSlots (Batch::load_aligned (r.lowPassSlots) != Batch (0.0f))
        , highPassEverywhere (r.highPassEverywhere)
        , lowPassEverywhere (r.lowPassEverywhere)
        , previousInput (r.onePoleState[0])
        , previousOutput (r.onePoleState[1])
    {
    }

    static Batch pass (bool everywhere, BatchMask slots, Batch y, Batch x) noexcept
    {
        return everywhere ? y : select (slots, y, x);
    }
};

struct NoFilters
{
};

#if XSIMD_WITH_SSE2
// The two parts' stages in slots 0 and 1, two rows at a time: in each step slots 0 and 1 run row 2j at
// sample s - j and slots 2 and 3 row 2j + 1 at sample s - j - 1, so one vector does two rows' work.
// The per-slot arithmetic is the single rows'.
struct PairRun
{
    RowRun low, high;
};

inline Batch loadPair (const float* low, const float* high) noexcept
{
    const auto slots = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (low)));
    return _mm_loadh_pi (slots, reinterpret_cast<const __m64*> (high));
}

inline void storePair (Batch v, float* low, float* high) noexcept
{
    _mm_storel_pi (reinterpret_cast<__m64*> (low), v);
    _mm_storeh_pi (reinterpret_cast<__m64*> (high), v);
}

// A row without a line (slopes of 0), and the stage that passes its input on (an odd row's partner).
alignas (16) constexpr float kNoLine[20] {};
alignas (16) constexpr float kPassThrough[20] { 1.0f, 1.0f, 1.0f, 1.0f };
constexpr std::size_t kMaxPairs = (EqFilterSection::kEqStages + 1) / 2;

// The table entries one form takes from the other or names in its table (EqKernels.cpp,
// EqKernelsAvx2.cpp).
namespace baseline
{
void runStillCascade (EqFilterRun* filters, const RowRun* rows, std::size_t numRows, bool flush, bool lines,
                      const Frame* input, Frame* filtered, Frame* output, std::size_t n) noexcept;
}
    #if QUENFOLD_KERNELS_HAVE_AVX2
namespace wide
{
bool clearOfFlushes (const Frame* frames, std::size_t n) noexcept;
bool lowSlotsClearOfFlushes (const Frame* frames, std::size_t n) noexcept;
void runStillCascade (EqFilterRun* filters, const RowRun* rows, std::size_t numRows, bool flush, bool lines,
                      const Frame* input, Frame* filtered, Frame* output, std::size_t n) noexcept;
} // namespace wide
    #endif
#endif
} // namespace quenfold::trell::processor::kernels::eq
