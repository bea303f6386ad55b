#pragma once

// The filters' and equaliser's vector kernels: up to four sections' stages side by side, one
// section to a slot, over frames (one sample of every slot) and rows (one stage of every slot).
#include "processor/dsp/SmoothedBiquad.h"
#include "processor/dsp/kernels/Dispatch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quenfold::trell::processor::kernels
{
inline constexpr std::size_t kEqSlots = 4;
// One sample of every slot.
using EqFrame = float[kEqSlots];
// One stage of every slot: b0, b1, b2, a1 and a2, each for every slot.
using EqRow = float[5][kEqSlots];

// One row of stages in a run: its coefficients (a row per sample where `stride` is not 0) and its
// state. Without member initialisers, so that arrays of them are not cleared on every run:
// `EqRowRun {}` is the empty row.
struct EqRowRun
{
    const float* coefficients;
    std::size_t stride;
    EqFrame* state;
    // A row of lines: each sample's coefficients are `coefficients` + `lineDeltas` x its t, which at
    // sample i is (`linePositions` + i) / `lineLengths` in each slot, as the single steps compute it.
    const float* lineDeltas;
    const float* linePositions;
    const float* lineLengths;
};

// Samples [from, to) of one run of frames into another.
inline void copyEqFrames (const EqFrame* source, EqFrame* destination, std::size_t from, std::size_t to) noexcept
{
    std::copy_n (&source[0][0] + from * kEqSlots, (to - from) * kEqSlots, &destination[0][0] + from * kEqSlots);
}

// The low-cut stage, the high-pass one-pole and gain, then the high-cut stage; a row no slot uses
// has no state. A slot without a row's stage takes the row's input as it is (the identity stage
// would flush tiny values, which the section's own path leaves alone).
struct EqFilterRun
{
    EqRowRun highPass, lowPass;
    alignas (16) EqFrame pole;
    alignas (16) EqFrame gain;
    alignas (16) EqFrame onePoleOn; // not 0: the slot runs the one-pole
    alignas (16) EqFrame onePoleState[2]; // the one-pole's previous input and previous output
    alignas (16) EqFrame highPassSlots; // not 0: the slot runs the row's stage
    alignas (16) EqFrame lowPassSlots;
    bool highPassEverywhere, lowPassEverywhere; // every slot runs the row's stage
};

// A row's lines from `from` to `to` (`deltas` = to - from), at `positions` after a run's first step
// and `lengths` long in each slot; with `ends`, a slot whose line ends within the run takes `to`
// from there.
struct EqLines
{
    const EqRow* from;
    const EqRow* deltas;
    const EqRow* to;
    const float* positions;
    const float* lengths;
    bool ends;
};

struct EqKernels
{
    // Whether the paired forms below exist (they need SSE2); without them every run takes
    // runCascade and none goes without the flushes.
    bool pairs;

    // Four slots' samples into frames (a null source reads 0), and frames back into the outputs
    // that are not null, each from `wet` or, where `takesDry` is set, from `dry`.
    void (*toFrames) (const float* const* sources, EqFrame* frames, std::size_t n) noexcept;
    void (*fromFrames) (const EqFrame* wet, const EqFrame* dry, const std::int32_t* takesDry, float* const* outputs,
                        std::size_t n) noexcept;

    // A row from four slots' coefficients; a paired row from two, slots 2 and 3 the identity.
    void (*fillRow) (EqRow& row, const BiquadCoefficients* const* slots) noexcept;
    void (*fillPairedRow) (EqRow& row, const BiquadCoefficients* first, const BiquadCoefficients* second) noexcept;
    // The coefficients on a row's lines at samples first to first + n - 1 of the run, into rows[0]
    // to rows[n - 1].
    void (*lineRows) (const EqLines& lines, std::size_t first, std::size_t n, EqRow* rows) noexcept;

    // In place over samples [from, to) of io: the filters (their states moved on in `filters`), and
    // the equaliser's rows stage by stage with every slot in one vector, or the rows of the two parts
    // in slots 0 and 1 in pairs.
    void (*runFilters) (EqFilterRun& filters, EqFrame* io, std::size_t from, std::size_t to) noexcept;
    void (*runCascade) (const EqRowRun* rows, std::size_t numRows, EqFrame* io, std::size_t from,
                        std::size_t to) noexcept;
    void (*runPairedCascade) (const EqRowRun* rows, std::size_t numRows, EqFrame* io, std::size_t from,
                              std::size_t to) noexcept;
    // Constant rows (or rows on lines alone, with `lines`) of the two parts in slots 0 and 1 after
    // the filters (when given), from `input` into `output` over [0, n) in as few passes as keep
    // their states in registers, the filters' output also into `filtered`; without the flushes
    // unless `flush`.
    void (*runStillCascade) (EqFilterRun* filters, const EqRowRun* rows, std::size_t numRows, bool flush, bool lines,
                             const EqFrame* input, EqFrame* filtered, EqFrame* output, std::size_t n) noexcept;

    // Whether every value of n frames (or of their slots 0 and 1) is clear of the stages' flush of
    // tiny values: 0, or finite and at least 1e-8 in magnitude.
    bool (*clearOfFlushes) (const EqFrame* frames, std::size_t n) noexcept;
    bool (*lowSlotsClearOfFlushes) (const EqFrame* frames, std::size_t n) noexcept;
    // Makes `bad` NaN in each slot where one of n frames holds a value that is not finite.
    void (*markNonFinite) (const EqFrame* frames, std::size_t n, EqFrame& bad) noexcept;
};

template <>
struct Forms<EqKernels>
{
    static const EqKernels baseline;
    static const EqKernels avx2;
};
} // namespace quenfold::trell::processor::kernels
