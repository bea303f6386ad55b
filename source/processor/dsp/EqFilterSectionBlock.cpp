#include "EqFilterSection.h"

#include "processor/dsp/BlockMath.h"
#include "processor/dsp/WideVectors.h"
#include "processor/dsp/kernels/BiquadFormulas.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace quenfold::trell::processor
{
namespace
{
// One lane per slot; the arithmetic is the per-sample path's, operation for operation.
using Vec = xsimd::make_sized_batch_t<float, 4>;
using Mask = Vec::batch_bool_type;
static_assert (Vec::size == EqFilterSection::kBlockSlots);

using Workspace = EqFilterSection::BlockWorkspace;
using Frame = float[Workspace::kLanes];
constexpr std::size_t kCoefficientStride = 5 * Workspace::kLanes;

// Stages run together over the samples, with their states in registers.
constexpr std::size_t kGroup = 4;

// A kernel whose steps are all inlined keeps its states in registers; one step left out of line
// takes their addresses, and every state then goes through memory on every sample.
#if defined(__GNUC__)
    #define QUENFOLD_FLATTEN __attribute__ ((flatten))
#else
    #define QUENFOLD_FLATTEN
#endif

struct GlideEnd
{
    int sample;
    std::size_t row;
    std::size_t lane;
};

// One row of stages in a run: its coefficients (a row per sample where `stride` is not 0) and its state.
// Without member initialisers, so that arrays of them are not cleared on every run: `RowRun {}` is
// the empty row.
struct RowRun
{
    const float* coefficients;
    std::size_t stride;
    Frame* state;
    // A row of lines: each sample's coefficients are `coefficients` + `lineDeltas` x its t, which at
    // sample i is (`linePositions` + i) / `lineLengths` in each lane, as the single steps compute it.
    const float* lineDeltas;
    const float* linePositions;
    const float* lineLengths;
};

constexpr BiquadCoefficients kIdentityCoefficients = BiquadCoefficients::identity();

// The position and length of a lane without a line (its slopes are 0).
alignas (16) constexpr float kNoLinePosition[4] {};
alignas (16) constexpr float kNoLineLength[4] { 1.0f, 1.0f, 1.0f, 1.0f };

// t of a row's lines at sample i (given as a float): positions and i are whole numbers, so their sum
// is exact and t is the quotient the single steps take.
inline Vec lineT (const float* positions, const float* lengths, Vec sample) noexcept
{
    return (Vec::load_aligned (positions) + sample) / Vec::load_aligned (lengths);
}

// A row from four lanes' coefficients, the lanes' b0 to a1 turned together.
void fillRow (Workspace::Row& row, const BiquadCoefficients* const* lanes) noexcept
{
    static_assert (sizeof (BiquadCoefficients) == 5 * sizeof (float));
#if XSIMD_WITH_SSE2
    auto r0 = _mm_loadu_ps (&lanes[0]->b0);
    auto r1 = _mm_loadu_ps (&lanes[1]->b0);
    auto r2 = _mm_loadu_ps (&lanes[2]->b0);
    auto r3 = _mm_loadu_ps (&lanes[3]->b0);
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    _mm_store_ps (row[0], r0);
    _mm_store_ps (row[1], r1);
    _mm_store_ps (row[2], r2);
    _mm_store_ps (row[3], r3);
    for (std::size_t lane = 0; lane < Workspace::kLanes; ++lane)
        row[4][lane] = lanes[lane]->a2;
#else
    for (std::size_t lane = 0; lane < Workspace::kLanes; ++lane)
    {
        row[0][lane] = lanes[lane]->b0;
        row[1][lane] = lanes[lane]->b1;
        row[2][lane] = lanes[lane]->b2;
        row[3][lane] = lanes[lane]->a1;
        row[4][lane] = lanes[lane]->a2;
    }
#endif
}

// A row from two lanes' coefficients, lanes 2 and 3 the identity.
void fillPairedRow (Workspace::Row& row, const BiquadCoefficients* first, const BiquadCoefficients* second) noexcept
{
#if XSIMD_WITH_SSE2
    const auto r0 = _mm_loadu_ps (&first->b0);
    const auto r1 = _mm_loadu_ps (&second->b0);
    const auto low = _mm_unpacklo_ps (r0, r1); // b0, b0, b1, b1
    const auto high = _mm_unpackhi_ps (r0, r1); // b2, b2, a1, a1
    const auto zero = _mm_setzero_ps();
    _mm_store_ps (row[0], _mm_movelh_ps (low, _mm_set1_ps (1.0f)));
    _mm_store_ps (row[1], _mm_movehl_ps (zero, low));
    _mm_store_ps (row[2], _mm_movelh_ps (high, zero));
    _mm_store_ps (row[3], _mm_movehl_ps (zero, high));
    _mm_store_ps (row[4], _mm_setr_ps (first->a2, second->a2, 0.0f, 0.0f));
#else
    const BiquadCoefficients* lanes[] { first, second, &kIdentityCoefficients, &kIdentityCoefficients };
    fillRow (row, lanes);
#endif
}

void copyFrames (const Frame* source, Frame* destination, std::size_t from, std::size_t to) noexcept
{
    std::copy_n (&source[0][0] + from * Workspace::kLanes, (to - from) * Workspace::kLanes,
                 &destination[0][0] + from * Workspace::kLanes);
}

// The stage's own flush of tiny values; a NaN passes, so the block still sees it.
inline Vec flushTiny (Vec v) noexcept
{
    return xsimd::select (xsimd::abs (v) < Vec (1.0e-20f), Vec (0.0f), v);
}

struct Biquad
{
    Vec b0, b1, b2, a1, a2;

    static Biquad load (const float* c) noexcept
    {
        return { Vec::load_aligned (c), Vec::load_aligned (c + 4), Vec::load_aligned (c + 8),
                 Vec::load_aligned (c + 12), Vec::load_aligned (c + 16) };
    }

    Vec run (Vec x, Vec& z1, Vec& z2) const noexcept
    {
        const auto y = kernels::biquadStep (b0, b1, b2, a1, a2, x, z1, z2);
        z1 = flushTiny (z1);
        z2 = flushTiny (z2);
        return flushTiny (y);
    }

    // Without the flushes: the same as run as long as no value falls below 1e-20 in magnitude.
    template <bool Flush>
    Vec runMaybeFlushing (Vec x, Vec& z1, Vec& z2) const noexcept
    {
        if constexpr (Flush)
            return run (x, z1, z2);
        return kernels::biquadStep (b0, b1, b2, a1, a2, x, z1, z2);
    }
};

// A gliding row's coefficients at sample i: written out, or on its lines (start + delta x t, as the
// single steps compute them; a lane without a line has delta 0).
inline Biquad coefficientsAt (const RowRun& row, std::size_t i) noexcept
{
    auto b = Biquad::load (row.coefficients + i * row.stride);
    if (row.lineDeltas != nullptr)
    {
        const auto t = lineT (row.linePositions, row.lineLengths, Vec (static_cast<float> (i)));
        const auto* d = row.lineDeltas;
        b.b0 = kernels::onLine (b.b0, Vec::load_aligned (d), t);
        b.b1 = kernels::onLine (b.b1, Vec::load_aligned (d + 4), t);
        b.b2 = kernels::onLine (b.b2, Vec::load_aligned (d + 8), t);
        b.a1 = kernels::onLine (b.a1, Vec::load_aligned (d + 12), t);
        b.a2 = kernels::onLine (b.a2, Vec::load_aligned (d + 16), t);
    }
    return b;
}

// `G` rows over samples [from, to) of `io`, in place.
template <std::size_t G, bool Gliding>
void runRows (const RowRun* rows, Frame* io, std::size_t from, std::size_t to) noexcept
{
    Vec z1[G], z2[G];
    Biquad constant[G];
    for (std::size_t g = 0; g < G; ++g)
    {
        z1[g] = Vec::load_aligned (rows[g].state[0]);
        z2[g] = Vec::load_aligned (rows[g].state[1]);
        if constexpr (! Gliding)
            constant[g] = Biquad::load (rows[g].coefficients);
    }

    for (auto i = from; i < to; ++i)
    {
        auto x = Vec::load_aligned (io[i]);
#pragma GCC unroll 4
        for (std::size_t g = 0; g < G; ++g)
        {
            if constexpr (Gliding)
                x = coefficientsAt (rows[g], i).run (x, z1[g], z2[g]);
            else
                x = constant[g].run (x, z1[g], z2[g]);
        }
        x.store_aligned (io[i]);
    }

    for (std::size_t g = 0; g < G; ++g)
    {
        z1[g].store_aligned (rows[g].state[0]);
        z2[g].store_aligned (rows[g].state[1]);
    }
}

template <bool Gliding>
void runGroup (const RowRun* rows, std::size_t count, Frame* io, std::size_t from, std::size_t to) noexcept
{
    static_assert (kGroup == 4);
    switch (count)
    {
        case 1:
            runRows<1, Gliding> (rows, io, from, to);
            break;
        case 2:
            runRows<2, Gliding> (rows, io, from, to);
            break;
        case 3:
            runRows<3, Gliding> (rows, io, from, to);
            break;
        default:
            runRows<4, Gliding> (rows, io, from, to);
            break;
    }
}

// The rows one group after another over [from, to).
void runCascade (const RowRun* rows, std::size_t numRows, Frame* io, std::size_t from, std::size_t to) noexcept
{
    for (std::size_t r = 0; r < numRows; r += kGroup)
    {
        const auto count = std::min (kGroup, numRows - r);
        auto gliding = false;
        for (std::size_t g = 0; g < count; ++g)
            gliding = gliding || rows[r + g].stride != 0 || rows[r + g].lineDeltas != nullptr;
        if (gliding)
            runGroup<true> (rows + r, count, io, from, to);
        else
            runGroup<false> (rows + r, count, io, from, to);
    }
}

#if XSIMD_WITH_SSE2
// Two slots' stages (in lanes 0 and 1) two rows at a time: in each step lanes 0 and 1 run row 2j at
// sample s - j and lanes 2 and 3 row 2j + 1 at sample s - j - 1, so one vector does two rows' work.
// The per-lane arithmetic is the single rows'.
struct PairRun
{
    RowRun low, high;
};

inline Vec loadPair (const float* low, const float* high) noexcept
{
    const auto lanes = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (low)));
    return _mm_loadh_pi (lanes, reinterpret_cast<const __m64*> (high));
}

inline void storePair (Vec v, float* low, float* high) noexcept
{
    _mm_storel_pi (reinterpret_cast<__m64*> (low), v);
    _mm_storeh_pi (reinterpret_cast<__m64*> (high), v);
}

// A row without a line (slopes of 0), and the stage that passes its input on (an odd row's partner).
alignas (16) constexpr float kNoLine[20] {};
alignas (16) constexpr float kPassThrough[20] { 1.0f, 1.0f, 1.0f, 1.0f };
constexpr std::size_t kMaxPairs = (EqFilterSection::kEqStages + 1) / 2;

// The rows in pairs, an odd one last with a stage that passes its input on (its state in
// `oddState`); gives the number of pairs.
std::size_t pairRows (const RowRun* rows, std::size_t numRows, PairRun* pairs, Frame* oddState) noexcept
{
    const auto numPairs = std::min ((numRows + 1) / 2, kMaxPairs);
    for (std::size_t j = 0; j < numPairs; ++j)
        pairs[j] = { rows[2 * j], 2 * j + 1 < numRows
                                      ? rows[2 * j + 1]
                                      : RowRun { kPassThrough, 0, oddState, nullptr, nullptr, nullptr } };
    return numPairs;
}

// A pair's line positions and lengths as its lanes take them (lanes 2 and 3 hold the high row's).
inline Vec pairPositions (const PairRun& pair) noexcept
{
    return loadPair (pair.low.lineDeltas != nullptr ? pair.low.linePositions : kNoLinePosition,
                     pair.high.lineDeltas != nullptr ? pair.high.linePositions : kNoLinePosition);
}

inline Vec pairLengths (const PairRun& pair) noexcept
{
    return loadPair (pair.low.lineDeltas != nullptr ? pair.low.lineLengths : kNoLineLength,
                     pair.high.lineDeltas != nullptr ? pair.high.lineLengths : kNoLineLength);
}

// Both rows' line starts and slopes of each pair as its lanes take them (0 where a row has none), and
// the positions from which t of a step at sample s is (`bases` + s) / `lengths`, where pair j's lanes
// 0 and 1 take sample s - j and its lanes 2 and 3 sample s - j - 1.
void packLines (const PairRun* pairs, std::size_t numPairs, float (*starts)[5][4], float (*slopes)[5][4],
                float (*bases)[4], float (*lengths)[4]) noexcept
{
    for (std::size_t j = 0; j < numPairs; ++j)
    {
        const auto* d = pairs[j].low.lineDeltas != nullptr ? pairs[j].low.lineDeltas : kNoLine;
        const auto* e = pairs[j].high.lineDeltas != nullptr ? pairs[j].high.lineDeltas : kNoLine;
        for (std::size_t k = 0; k < 5; ++k)
        {
            loadPair (pairs[j].low.coefficients + 4 * k, pairs[j].high.coefficients + 4 * k)
                .store_aligned (starts[j][k]);
            loadPair (d + 4 * k, e + 4 * k).store_aligned (slopes[j][k]);
        }
        const auto back = static_cast<float> (j);
        (pairPositions (pairs[j]) - Vec (_mm_set_ps (back + 1.0f, back + 1.0f, back, back))).store_aligned (bases[j]);
        pairLengths (pairs[j]).store_aligned (lengths[j]);
    }
}

template <std::size_t P, bool Gliding>
void runPairedRows (const PairRun* pairs, Frame* io, std::size_t from, std::size_t to) noexcept
{
    Vec z1[P], z2[P], carry[P], y[P];
    Biquad constant[P];
    for (std::size_t j = 0; j < P; ++j)
    {
        z1[j] = loadPair (pairs[j].low.state[0], pairs[j].high.state[0]);
        z2[j] = loadPair (pairs[j].low.state[1], pairs[j].high.state[1]);
        carry[j] = Vec (0.0f);
        if constexpr (! Gliding)
        {
            const auto* low = pairs[j].low.coefficients;
            const auto* high = pairs[j].high.coefficients;
            constant[j] = { loadPair (low, high), loadPair (low + 4, high + 4), loadPair (low + 8, high + 8),
                            loadPair (low + 12, high + 12), loadPair (low + 16, high + 16) };
        }
    }

    // The lines' deltas of both rows (0 where a row has none), and their positions and lengths.
    Biquad deltas[P];
    Vec positions[P], lengths[P];
    bool lines[P] {};
    auto anyLines = false;
    for (std::size_t j = 0; j < P; ++j)
    {
        lines[j] = pairs[j].low.lineDeltas != nullptr || pairs[j].high.lineDeltas != nullptr;
        anyLines = anyLines || lines[j];
        const auto* low = pairs[j].low.lineDeltas != nullptr ? pairs[j].low.lineDeltas : kNoLine;
        const auto* high = pairs[j].high.lineDeltas != nullptr ? pairs[j].high.lineDeltas : kNoLine;
        deltas[j] = { loadPair (low, high), loadPair (low + 4, high + 4), loadPair (low + 8, high + 8),
                      loadPair (low + 12, high + 12), loadPair (low + 16, high + 16) };
        positions[j] = pairPositions (pairs[j]);
        lengths[j] = pairLengths (pairs[j]);
    }

    const auto coefficients = [pairs, &deltas, &lines, &positions, &lengths] (std::size_t j, std::size_t lowSample,
                                                                              std::size_t highSample) noexcept
    {
        const auto* low = pairs[j].low.coefficients + lowSample * pairs[j].low.stride;
        const auto* high = pairs[j].high.coefficients + highSample * pairs[j].high.stride;
        Biquad b { loadPair (low, high), loadPair (low + 4, high + 4), loadPair (low + 8, high + 8),
                   loadPair (low + 12, high + 12), loadPair (low + 16, high + 16) };
        if (lines[j])
        {
            const auto l = static_cast<float> (lowSample);
            const auto h = static_cast<float> (highSample);
            const auto t = (positions[j] + Vec (_mm_set_ps (h, h, l, l))) / lengths[j];
            const auto& d = deltas[j];
            b.b0 = kernels::onLine (b.b0, d.b0, t);
            b.b1 = kernels::onLine (b.b1, d.b1, t);
            b.b2 = kernels::onLine (b.b2, d.b2, t);
            b.a1 = kernels::onLine (b.a1, d.a1, t);
            b.a2 = kernels::onLine (b.a2, d.a2, t);
        }
        return b;
    };

    // The first and last P steps hold lanes outside [from, to): their states stay as they were.
    const auto step = [&] (std::size_t s, auto edge) noexcept
    {
        Vec input = s < to ? Vec (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (io[s])))) : Vec (0.0f);
        for (std::size_t j = 0; j < P; ++j)
        {
            const auto x = j == 0 ? Vec (_mm_shuffle_ps (input, carry[j], _MM_SHUFFLE (1, 0, 1, 0)))
                                  : Vec (_mm_shuffle_ps (input, carry[j], _MM_SHUFFLE (1, 0, 3, 2)));
            auto n1 = z1[j];
            auto n2 = z2[j];
            if constexpr (decltype (edge)::value)
            {
                // Samples s - j (lanes 0, 1) and s - j - 1 (lanes 2, 3), when inside the run.
                const auto lowValid = s >= from + j && s - j < to;
                const auto highValid = s >= from + j + 1 && s - j - 1 < to;
                const auto clampSample = [from, to] (std::size_t i, std::size_t back) noexcept
                { return i >= from + back ? std::min (i - back, to - 1) : from; };
                const auto b = Gliding ? coefficients (j, clampSample (s, j), clampSample (s, j + 1)) : constant[j];
                y[j] = b.run (x, n1, n2);
                const auto valid = _mm_castsi128_ps (
                    _mm_set_epi32 (highValid ? -1 : 0, highValid ? -1 : 0, lowValid ? -1 : 0, lowValid ? -1 : 0));
                z1[j] = _mm_or_ps (_mm_and_ps (valid, n1), _mm_andnot_ps (valid, z1[j]));
                z2[j] = _mm_or_ps (_mm_and_ps (valid, n2), _mm_andnot_ps (valid, z2[j]));
            }
            else
            {
                const auto b = Gliding ? coefficients (j, s - j, s - j - 1) : constant[j];
                y[j] = b.run (x, n1, n2);
                z1[j] = n1;
                z2[j] = n2;
            }
            carry[j] = y[j];
            input = y[j];
        }
        if (s >= from + P)
            _mm_storeh_pi (reinterpret_cast<__m64*> (io[s - P]), y[P - 1]);
    };

    const auto fastFrom = from + P;
    auto s = from;
    for (; s < std::min (fastFrom, to); ++s)
        step (s, std::true_type {});

    auto linesAlone = Gliding && anyLines;
    for (std::size_t j = 0; j < P; ++j)
        linesAlone = linesAlone && pairs[j].low.stride == 0 && pairs[j].high.stride == 0;
    if (linesAlone && s < to)
    {
        // Lines alone: both rows' starts and deltas as the lanes take them, so that each coefficient
        // is one multiply and one add from memory.
        alignas (16) float starts[P][5][4];
        alignas (16) float slopes[P][5][4];
        alignas (16) float bases[P][4];
        alignas (16) float spans[P][4];
        packLines (pairs, P, starts, slopes, bases, spans);

        for (; s < to; ++s)
        {
            Vec input = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (io[s])));
            const auto sample = Vec (static_cast<float> (s));
            for (std::size_t j = 0; j < P; ++j)
            {
                const auto x = j == 0 ? Vec (_mm_shuffle_ps (input, carry[j], _MM_SHUFFLE (1, 0, 1, 0)))
                                      : Vec (_mm_shuffle_ps (input, carry[j], _MM_SHUFFLE (1, 0, 3, 2)));
                const auto t = lineT (bases[j], spans[j], sample);
                const Biquad b {
                    kernels::onLine (Vec::load_aligned (starts[j][0]), Vec::load_aligned (slopes[j][0]), t),
                    kernels::onLine (Vec::load_aligned (starts[j][1]), Vec::load_aligned (slopes[j][1]), t),
                    kernels::onLine (Vec::load_aligned (starts[j][2]), Vec::load_aligned (slopes[j][2]), t),
                    kernels::onLine (Vec::load_aligned (starts[j][3]), Vec::load_aligned (slopes[j][3]), t),
                    kernels::onLine (Vec::load_aligned (starts[j][4]), Vec::load_aligned (slopes[j][4]), t)
                };
                y[j] = b.run (x, z1[j], z2[j]);
                carry[j] = y[j];
                input = y[j];
            }
            _mm_storeh_pi (reinterpret_cast<__m64*> (io[s - P]), y[P - 1]);
        }
    }
    for (; s < to; ++s)
        step (s, std::false_type {});
    for (; s < to + P; ++s)
        step (s, std::true_type {});

    for (std::size_t j = 0; j < P; ++j)
    {
        storePair (z1[j], pairs[j].low.state[0], pairs[j].high.state[0]);
        storePair (z2[j], pairs[j].low.state[1], pairs[j].high.state[1]);
    }
}

template <std::size_t P>
void runPairs (const PairRun* pairs, Frame* io, std::size_t from, std::size_t to) noexcept
{
    auto gliding = false;
    for (std::size_t j = 0; j < P; ++j)
        gliding = gliding || pairs[j].low.stride != 0 || pairs[j].high.stride != 0 || pairs[j].low.lineDeltas != nullptr
                  || pairs[j].high.lineDeltas != nullptr;
    if (gliding)
        runPairedRows<P, true> (pairs, io, from, to);
    else
        runPairedRows<P, false> (pairs, io, from, to);
}

// The rows of two slots in lanes 0 and 1, in pairs (an odd row with a stage that passes its input
// on), in groups of three pairs or four, so that no group's recurrences wait on their own latency alone.
void runPairedCascade (const RowRun* rows, std::size_t numRows, Frame* io, std::size_t from, std::size_t to) noexcept
{
    alignas (16) Frame oddState[2] {};
    PairRun pairs[kMaxPairs];
    const auto numPairs = pairRows (rows, numRows, pairs, oddState);

    std::size_t j = 0;
    while (j < numPairs)
    {
        const auto left = numPairs - j;
        const auto count = left == 4 ? left : std::min<std::size_t> (left, 3);
        switch (count)
        {
            case 1:
                runPairs<1> (pairs + j, io, from, to);
                break;
            case 2:
                runPairs<2> (pairs + j, io, from, to);
                break;
            case 3:
                runPairs<3> (pairs + j, io, from, to);
                break;
            default:
                runPairs<4> (pairs + j, io, from, to);
                break;
        }
        j += count;
    }
}
#endif

// The low-cut stage, its one-pole and gain, then the high-cut stage; a row no slot uses is left out.
// A lane without a row's stage takes the row's input as it is (the identity stage would flush tiny
// values, which the lane's own path leaves alone).
struct FilterRun
{
    RowRun highPass, lowPass;
    Vec pole, gain;
    Mask onePole;
    Vec previousInput, previousOutput;
    Mask highPassLanes = Mask (true), lowPassLanes = Mask (true);
    bool highPassEverywhere = true, lowPassEverywhere = true;

    static Vec pass (bool everywhere, Mask lanes, Vec y, Vec x) noexcept
    {
        return everywhere ? y : xsimd::select (lanes, y, x);
    }

    void run (Frame* io, std::size_t from, std::size_t to) noexcept
    {
        auto h1 = highPass.state != nullptr ? Vec::load_aligned (highPass.state[0]) : Vec (0.0f);
        auto h2 = highPass.state != nullptr ? Vec::load_aligned (highPass.state[1]) : Vec (0.0f);
        auto l1 = lowPass.state != nullptr ? Vec::load_aligned (lowPass.state[0]) : Vec (0.0f);
        auto l2 = lowPass.state != nullptr ? Vec::load_aligned (lowPass.state[1]) : Vec (0.0f);
        auto x1 = previousInput;
        auto y1 = previousOutput;
        for (auto i = from; i < to; ++i)
        {
            auto x = Vec::load_aligned (io[i]);
            if (highPass.state != nullptr)
                x = pass (highPassEverywhere, highPassLanes, coefficientsAt (highPass, i).run (x, h1, h2), x);
            const auto y = pole * y1 + (x - x1);
            x1 = x;
            y1 = y;
            x = xsimd::select (onePole, y, x) * gain;
            if (lowPass.state != nullptr)
                x = pass (lowPassEverywhere, lowPassLanes, coefficientsAt (lowPass, i).run (x, l1, l2), x);
            x.store_aligned (io[i]);
        }
        if (highPass.state != nullptr)
        {
            h1.store_aligned (highPass.state[0]);
            h2.store_aligned (highPass.state[1]);
        }
        if (lowPass.state != nullptr)
        {
            l1.store_aligned (lowPass.state[0]);
            l2.store_aligned (lowPass.state[1]);
        }
        previousInput = x1;
        previousOutput = y1;
    }
};

#if XSIMD_WITH_SSE2
// The filters' constant stages and one-pole, a sample at a time, with their states in registers.
struct StillFilters
{
    Biquad highPass, lowPass;
    bool withHighPass, withLowPass;
    Vec pole, gain;
    Mask onePole;
    Vec h1, h2, l1, l2;
    // The one-pole's state stays in the run, in memory: its recurrence is short enough to wait on a
    // load, which leaves the registers to the biquads' states, whose recurrences are not.
    FilterRun* onePoleState;
    Mask highPassLanes, lowPassLanes;
    bool highPassEverywhere, lowPassEverywhere;

    explicit StillFilters (FilterRun& run) noexcept
        : withHighPass (run.highPass.state != nullptr)
        , withLowPass (run.lowPass.state != nullptr)
        , pole (run.pole)
        , gain (run.gain)
        , onePole (run.onePole)
        , onePoleState (&run)
        , highPassLanes (run.highPassLanes)
        , lowPassLanes (run.lowPassLanes)
        , highPassEverywhere (run.highPassEverywhere)
        , lowPassEverywhere (run.lowPassEverywhere)
    {
        highPass = withHighPass ? Biquad::load (run.highPass.coefficients) : Biquad {};
        lowPass = withLowPass ? Biquad::load (run.lowPass.coefficients) : Biquad {};
        h1 = withHighPass ? Vec::load_aligned (run.highPass.state[0]) : Vec (0.0f);
        h2 = withHighPass ? Vec::load_aligned (run.highPass.state[1]) : Vec (0.0f);
        l1 = withLowPass ? Vec::load_aligned (run.lowPass.state[0]) : Vec (0.0f);
        l2 = withLowPass ? Vec::load_aligned (run.lowPass.state[1]) : Vec (0.0f);
    }

    template <bool Flush>
    Vec run (Vec x) noexcept
    {
        // Without the flushes the identity stage passes its input on as it is.
        if (withHighPass)
            x = Flush ? FilterRun::pass (highPassEverywhere, highPassLanes,
                                         highPass.runMaybeFlushing<Flush> (x, h1, h2), x)
                      : highPass.runMaybeFlushing<Flush> (x, h1, h2);
        auto& x1 = onePoleState->previousInput;
        auto& y1 = onePoleState->previousOutput;
        const auto y = pole * y1 + (x - x1);
        x1 = x;
        y1 = y;
        x = xsimd::select (onePole, y, x) * gain;
        if (withLowPass)
            x = Flush
                    ? FilterRun::pass (lowPassEverywhere, lowPassLanes, lowPass.runMaybeFlushing<Flush> (x, l1, l2), x)
                    : lowPass.runMaybeFlushing<Flush> (x, l1, l2);
        return x;
    }

    void finish (FilterRun& run) const noexcept
    {
        if (withHighPass)
        {
            h1.store_aligned (run.highPass.state[0]);
            h2.store_aligned (run.highPass.state[1]);
        }
        if (withLowPass)
        {
            l1.store_aligned (run.lowPass.state[0]);
            l2.store_aligned (run.lowPass.state[1]);
        }
    }
};

struct NoFilters
{
};

template <bool Filters>
auto startFilters (FilterRun* run) noexcept
{
    if constexpr (Filters)
        return StillFilters { *run };
    else
        return NoFilters {};
}

// One pair's state in a still pass. Each pair's values are locals of their own (an array of them
// would be kept in memory), so that they stay in registers.
struct StillPair
{
    Biquad coefficients;
    Vec z1, z2, carry;

    void load (const PairRun& pair) noexcept
    {
        z1 = loadPair (pair.low.state[0], pair.high.state[0]);
        z2 = loadPair (pair.low.state[1], pair.high.state[1]);
        carry = Vec (0.0f);
        const auto* low = pair.low.coefficients;
        const auto* high = pair.high.coefficients;
        coefficients = { loadPair (low, high), loadPair (low + 4, high + 4), loadPair (low + 8, high + 8),
                         loadPair (low + 12, high + 12), loadPair (low + 16, high + 16) };
    }

    void store (const PairRun& pair) const noexcept
    {
        storePair (z1, pair.low.state[0], pair.high.state[0]);
        storePair (z2, pair.low.state[1], pair.high.state[1]);
    }

    // Lanes 0 and 1 take the previous row's output (the input's lanes 0 and 1 for the first pair,
    // lanes 2 and 3 for the others), lanes 2 and 3 this pair's low row's output of the step before.
    template <bool First, bool Flush>
    Vec step (const Biquad& b, Vec input) noexcept
    {
        const auto x = First ? Vec (_mm_shuffle_ps (input, carry, _MM_SHUFFLE (1, 0, 1, 0)))
                             : Vec (_mm_shuffle_ps (input, carry, _MM_SHUFFLE (1, 0, 3, 2)));
        carry = b.runMaybeFlushing<Flush> (x, z1, z2);
        return carry;
    }

    // A step in which only the lanes of `valid` lie inside the run: the others keep their states.
    template <bool First, bool Flush>
    Vec step (const Biquad& b, Vec input, Vec valid) noexcept
    {
        const auto previous1 = z1;
        const auto previous2 = z2;
        const auto y = step<First, Flush> (b, input);
        z1 = _mm_or_ps (_mm_and_ps (valid, z1), _mm_andnot_ps (valid, previous1));
        z2 = _mm_or_ps (_mm_and_ps (valid, z2), _mm_andnot_ps (valid, previous2));
        return y;
    }
};

// The filters (when given) and P pairs of constant rows in one pass over [from, to): `source` into
// `io` (they may be one), the filters' output also into `filtered`. Run together, the filters'
// recurrences overlap the rows' instead of each waiting on its own latency; the arithmetic per lane
// is the separate runs'. With `Lines`, rows may glide on their lines.
template <std::size_t P, bool Filters, bool Flush, bool Lines>
QUENFOLD_FLATTEN void runStillPass (FilterRun* filterRun, const PairRun* pairs, const Frame* source, Frame* filtered,
                                    Frame* io, std::size_t from, std::size_t to) noexcept
{
    static_assert (P > 0 && P <= 4);
    StillPair pair0, pair1, pair2, pair3;
    pair0.load (pairs[0]);
    if constexpr (P > 1)
        pair1.load (pairs[1]);
    if constexpr (P > 2)
        pair2.load (pairs[2]);
    if constexpr (P > 3)
        pair3.load (pairs[3]);
    [[maybe_unused]] auto filters = startFilters<Filters> (filterRun);

    // Rows on lines: both rows' starts and slopes as the lanes take them (0 where a row has none), so
    // that a coefficient is one multiply and one add from memory. (t outside the run is discarded
    // with the steps there.)
    alignas (16) float starts[Lines ? P : 1][5][4];
    alignas (16) float slopes[Lines ? P : 1][5][4];
    alignas (16) float bases[Lines ? P : 1][4];
    alignas (16) float lengths[Lines ? P : 1][4];
    if constexpr (Lines)
        packLines (pairs, P, starts, slopes, bases, lengths);
    // Constant rows' coefficients are read where they are, not copied each step.
    const auto coefficients = [&] (const StillPair& pair, std::size_t j, Vec sample) noexcept -> decltype (auto)
    {
        if constexpr (Lines)
        {
            const auto t = lineT (bases[j], lengths[j], sample);
            return Biquad { kernels::onLine (Vec::load_aligned (starts[j][0]), Vec::load_aligned (slopes[j][0]), t),
                            kernels::onLine (Vec::load_aligned (starts[j][1]), Vec::load_aligned (slopes[j][1]), t),
                            kernels::onLine (Vec::load_aligned (starts[j][2]), Vec::load_aligned (slopes[j][2]), t),
                            kernels::onLine (Vec::load_aligned (starts[j][3]), Vec::load_aligned (slopes[j][3]), t),
                            kernels::onLine (Vec::load_aligned (starts[j][4]), Vec::load_aligned (slopes[j][4]), t) };
        }
        else
        {
            return (pair.coefficients);
        }
    };

    const auto load = [&] (std::size_t s) noexcept
    {
        auto input = Vec::load_aligned (source[s]);
        if constexpr (Filters)
        {
            input = filters.template run<Flush> (input);
            input.store_aligned (filtered[s]);
        }
        // Lanes 0 and 1 are the rows' input, taken over by their output P steps later.
        input.store_aligned (io[s]);
        return input;
    };

    // The first and last P steps hold lanes outside [from, to): their states stay as they were. A
    // pair with neither of its samples inside skips the step (its output reaches only samples
    // outside too); one with one of them runs with the other's lanes kept.
    const auto edgeStep = [&] (std::size_t s) noexcept
    {
        const auto sample = Vec (static_cast<float> (s));
        const Vec lowLanes = _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1));
        const Vec highLanes = _mm_castsi128_ps (_mm_set_epi32 (-1, -1, 0, 0));
        const auto part = [&] (StillPair& pair, std::size_t j, auto first, Vec input) noexcept
        {
            // Samples s - j (lanes 0, 1) and s - j - 1 (lanes 2, 3).
            const auto low = s >= from + j && s - j < to;
            const auto high = s >= from + j + 1 && s - j - 1 < to;
            constexpr auto kFirst = decltype (first)::value;
            if (low && high)
                return pair.step<kFirst, Flush> (coefficients (pair, j, sample), input);
            if (low || high)
                return pair.step<kFirst, Flush> (coefficients (pair, j, sample), input, low ? lowLanes : highLanes);
            return input;
        };
        auto y = part (pair0, 0, std::true_type {}, s < to ? load (s) : Vec (0.0f));
        if constexpr (P > 1)
            y = part (pair1, 1, std::false_type {}, y);
        if constexpr (P > 2)
            y = part (pair2, 2, std::false_type {}, y);
        if constexpr (P > 3)
            y = part (pair3, 3, std::false_type {}, y);
        if (s >= from + P)
            _mm_storeh_pi (reinterpret_cast<__m64*> (io[s - P]), y);
    };

    // With P samples or more in the run, which lanes of an edge step lie inside follows from where
    // the step stands among the first (or last) P alone: known here, so each step is straight code.
    const auto knownEdgeStep = [&] (auto atEnd, auto index) noexcept
    {
        constexpr auto kEnd = decltype (atEnd)::value;
        constexpr auto kIndex = decltype (index)::value;
        const auto s = (kEnd ? to : from) + kIndex;
        [[maybe_unused]] const auto sample = Vec (static_cast<float> (s));
        const auto part = [&] (StillPair& pair, auto row, Vec input) noexcept
        {
            constexpr auto j = decltype (row)::value;
            // Samples s - j (lanes 0, 1) and s - j - 1 (lanes 2, 3).
            constexpr auto low = kEnd ? kIndex < j : kIndex >= j;
            constexpr auto high = kEnd ? kIndex <= j : kIndex > j;
            if constexpr (low && high)
                return pair.step<j == 0, Flush> (coefficients (pair, j, sample), input);
            else if constexpr (low || high)
                return pair.step<j == 0, Flush> (
                    coefficients (pair, j, sample), input,
                    Vec (_mm_castsi128_ps (low ? _mm_set_epi32 (0, 0, -1, -1) : _mm_set_epi32 (-1, -1, 0, 0))));
            else
                return input;
        };
        auto y = part (pair0, std::integral_constant<std::size_t, 0> {}, kEnd ? Vec (0.0f) : load (s));
        if constexpr (P > 1)
            y = part (pair1, std::integral_constant<std::size_t, 1> {}, y);
        if constexpr (P > 2)
            y = part (pair2, std::integral_constant<std::size_t, 2> {}, y);
        if constexpr (P > 3)
            y = part (pair3, std::integral_constant<std::size_t, 3> {}, y);
        if constexpr (kEnd)
            _mm_storeh_pi (reinterpret_cast<__m64*> (io[s - P]), y);
    };
    const auto knownEdge = [&knownEdgeStep] (auto atEnd) noexcept
    {
        [&]<std::size_t... K> (std::index_sequence<K...>) noexcept
        {
            (knownEdgeStep (atEnd, std::integral_constant<std::size_t, K> {}), ...);
        }
        (std::make_index_sequence<P> {});
    };
    const auto longRun = to - from >= P;

    auto s = from;
    if (longRun)
    {
        knownEdge (std::false_type {});
        s = from + P;
    }
    for (; s < std::min (from + P, to); ++s)
        edgeStep (s);
    for (; s < to; ++s)
    {
        [[maybe_unused]] const auto sample = Vec (static_cast<float> (s));
        auto y = pair0.step<true, Flush> (coefficients (pair0, 0, sample), load (s));
        if constexpr (P > 1)
            y = pair1.step<false, Flush> (coefficients (pair1, 1, sample), y);
        if constexpr (P > 2)
            y = pair2.step<false, Flush> (coefficients (pair2, 2, sample), y);
        if constexpr (P > 3)
            y = pair3.step<false, Flush> (coefficients (pair3, 3, sample), y);
        _mm_storeh_pi (reinterpret_cast<__m64*> (io[s - P]), y);
    }
    if (longRun)
        knownEdge (std::true_type {});
    else
        for (; s < to + P; ++s)
            edgeStep (s);

    pair0.store (pairs[0]);
    if constexpr (P > 1)
        pair1.store (pairs[1]);
    if constexpr (P > 2)
        pair2.store (pairs[2]);
    if constexpr (P > 3)
        pair3.store (pairs[3]);
    if constexpr (Filters)
        filters.finish (*filterRun);
}

template <bool Filters, bool Flush, bool Lines>
void runStillPass (std::size_t numPairs, FilterRun* filterRun, const PairRun* pairs, const Frame* source,
                   Frame* filtered, Frame* io, std::size_t from, std::size_t to) noexcept
{
    switch (numPairs)
    {
        case 0:
            if constexpr (Filters)
            {
                StillFilters filters { *filterRun };
                for (auto s = from; s < to; ++s)
                {
                    const auto x = filters.run<Flush> (Vec::load_aligned (source[s]));
                    x.store_aligned (filtered[s]);
                    x.store_aligned (io[s]);
                }
                filters.finish (*filterRun);
            }
            else
            {
                copyFrames (source, io, from, to);
            }
            break;
        case 1:
            runStillPass<1, Filters, Flush, Lines> (filterRun, pairs, source, filtered, io, from, to);
            break;
        case 2:
            runStillPass<2, Filters, Flush, Lines> (filterRun, pairs, source, filtered, io, from, to);
            break;
        case 3:
            runStillPass<3, Filters, Flush, Lines> (filterRun, pairs, source, filtered, io, from, to);
            break;
        default:
            if constexpr (! Filters)
                runStillPass<4, false, Flush, Lines> (filterRun, pairs, source, filtered, io, from, to);
            break;
    }
}

// Values well clear of the stages' flush of tiny values (below 1e-20): each 0, or finite and at
// least 1e-8 in magnitude.
// The lanes in which v is not: tiny and not 0, or not finite.
inline __m128 notClearOfFlushes (__m128 v) noexcept
{
    const auto magnitude = _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    const auto tiny =
        _mm_and_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (1.0e-8f)), _mm_cmpgt_ps (magnitude, _mm_setzero_ps()));
    return _mm_or_ps (tiny, _mm_cmpnle_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max())));
}

inline Mask clearOfFlushes (Vec v) noexcept
{
    return _mm_cmpeq_ps (notClearOfFlushes (v), _mm_setzero_ps());
}

    #if defined(QUENFOLD_AVX2)
namespace wide
{
// notClearOfFlushes lane for lane.
QUENFOLD_AVX2 inline __m256 notClearOfFlushes8 (__m256 v) noexcept
{
    const auto magnitude = _mm256_and_ps (v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)));
    const auto tiny = _mm256_and_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (1.0e-8f), _CMP_LT_OQ),
                                     _mm256_cmp_ps (magnitude, _mm256_setzero_ps(), _CMP_GT_OQ));
    return _mm256_or_ps (tiny,
                         _mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::max()), _CMP_NLE_UQ));
}

// The values of n frames not clear of the flushes (every lane, or lanes 0 and 1 alone with
// `LowLanes`), folded into the lanes of one frame: two frames at a time, or the low lanes of four.
template <bool LowLanes>
QUENFOLD_AVX2 __m128 notClearIn (const Frame* frames, std::size_t n) noexcept
{
    auto a = _mm256_setzero_ps();
    std::size_t i = 0;
    if constexpr (LowLanes)
    {
        for (; i + 4 <= n; i += 4)
        {
            const auto first = _mm256_loadu_ps (frames[i]);
            const auto second = _mm256_loadu_ps (frames[i + 2]);
            a = _mm256_or_ps (a, notClearOfFlushes8 (_mm256_shuffle_ps (first, second, _MM_SHUFFLE (1, 0, 1, 0))));
        }
    }
    else
    {
        for (; i + 2 <= n; i += 2)
            a = _mm256_or_ps (a, notClearOfFlushes8 (_mm256_loadu_ps (frames[i])));
    }
    auto folded = _mm_or_ps (_mm256_castps256_ps128 (a), _mm256_extractf128_ps (a, 1));
    for (; i < n; ++i)
    {
        const auto v = _mm_load_ps (frames[i]);
        folded = _mm_or_ps (folded, notClearOfFlushes (LowLanes ? _mm_movelh_ps (v, _mm_setzero_ps()) : v));
    }
    return folded;
}
} // namespace wide
    #endif

// Which lanes of n frames are clear of the flushes, folded into one frame (what each caller takes
// is whether all are).
inline Mask clearOfFlushes (const Frame* frames, std::size_t n) noexcept
{
    #if defined(QUENFOLD_AVX2)
    if (blockmath::wideVectors())
        return _mm_cmpeq_ps (wide::notClearIn<false> (frames, n), _mm_setzero_ps());
    #endif
    // Two chains, so that neither waits on the other.
    auto a = _mm_setzero_ps();
    auto b = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2)
    {
        a = _mm_or_ps (a, notClearOfFlushes (_mm_load_ps (frames[i])));
        b = _mm_or_ps (b, notClearOfFlushes (_mm_load_ps (frames[i + 1])));
    }
    if (i < n)
        a = _mm_or_ps (a, notClearOfFlushes (_mm_load_ps (frames[i])));
    return _mm_cmpeq_ps (_mm_or_ps (a, b), _mm_setzero_ps());
}

// The same over lanes 0 and 1 alone, two frames in one step: where lanes 2 and 3 hold 0 or values
// checked elsewhere.
inline Mask lowLanesClearOfFlushes (const Frame* frames, std::size_t n) noexcept
{
    #if defined(QUENFOLD_AVX2)
    if (blockmath::wideVectors())
        return _mm_cmpeq_ps (wide::notClearIn<true> (frames, n), _mm_setzero_ps());
    #endif
    auto a = _mm_setzero_ps();
    auto b = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        a = _mm_or_ps (a, notClearOfFlushes (_mm_movelh_ps (_mm_load_ps (frames[i]), _mm_load_ps (frames[i + 1]))));
        b = _mm_or_ps (b, notClearOfFlushes (_mm_movelh_ps (_mm_load_ps (frames[i + 2]), _mm_load_ps (frames[i + 3]))));
    }
    for (; i < n; ++i)
        a = _mm_or_ps (a, notClearOfFlushes (_mm_movelh_ps (_mm_load_ps (frames[i]), _mm_setzero_ps())));
    return _mm_cmpeq_ps (_mm_or_ps (a, b), _mm_setzero_ps());
}

    #if defined(QUENFOLD_AVX2)
// Where the processor has AVX2, the still rows of two slots run four rows to a vector: in step s,
// row r = 4j + m runs in lanes 2m and 2m + 1 of vector j at sample s - lag (r), taking the row
// before's output of the step before (and row 0 the filters' or the input), so that no vector of a
// step waits on another. Every lane goes through the four-lane steps' operations one for one (no
// fused multiply-adds), so every value is the same.
namespace wide
{
using vec8::V;

constexpr std::size_t kMaxQuads = (EqFilterSection::kEqStages + 3) / 4;
// How many samples row r lags behind the step (with the filters, which take one step of their own).
constexpr std::size_t lag (std::size_t r, bool filters) noexcept
{
    return (filters ? 2 : 1) + r;
}

struct QuadRun
{
    RowRun rows[4];
};

// Lanes 0 and 1 of four rows' values.
QUENFOLD_AVX2 inline V gather (const float* r0, const float* r1, const float* r2, const float* r3) noexcept
{
    return _mm256_set_m128 (loadPair (r2, r3), loadPair (r0, r1));
}

QUENFOLD_AVX2 inline void scatter (V v, float* r0, float* r1, float* r2, float* r3) noexcept
{
    storePair (_mm256_castps256_ps128 (v), r0, r1);
    storePair (_mm256_extractf128_ps (v, 1), r2, r3);
}

QUENFOLD_AVX2 inline V flushTiny8 (V v) noexcept
{
    const auto tiny =
        _mm256_cmp_ps (_mm256_andnot_ps (_mm256_set1_ps (-0.0f), v), _mm256_set1_ps (1.0e-20f), _CMP_LT_OQ);
    return _mm256_andnot_ps (tiny, v);
}

struct Biquad8
{
    V b0, b1, b2, a1, a2;

    // Biquad::runMaybeFlushing lane for lane.
    template <bool Flush>
    QUENFOLD_AVX2 V run (V x, V& z1, V& z2) const noexcept
    {
        const auto y = _mm256_add_ps (_mm256_mul_ps (b0, x), z1);
        const auto n1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1, x), _mm256_mul_ps (a1, y)), z2);
        const auto n2 = _mm256_sub_ps (_mm256_mul_ps (b2, x), _mm256_mul_ps (a2, y));
        if constexpr (Flush)
        {
            z1 = flushTiny8 (n1);
            z2 = flushTiny8 (n2);
            return flushTiny8 (y);
        }
        z1 = n1;
        z2 = n2;
        return y;
    }
};

// One vector's states in a pass; each vector's values are locals of their own, so that they stay
// in registers.
struct Quad
{
    V z1, z2, carry;

    QUENFOLD_AVX2 void load (const QuadRun& q) noexcept
    {
        const auto* r = q.rows;
        z1 = gather (r[0].state[0], r[1].state[0], r[2].state[0], r[3].state[0]);
        z2 = gather (r[0].state[1], r[1].state[1], r[2].state[1], r[3].state[1]);
        carry = _mm256_setzero_ps();
    }

    QUENFOLD_AVX2 void store (const QuadRun& q) const noexcept
    {
        const auto* r = q.rows;
        scatter (z1, r[0].state[0], r[1].state[0], r[2].state[0], r[3].state[0]);
        scatter (z2, r[0].state[1], r[1].state[1], r[2].state[1], r[3].state[1]);
    }

    // Groups 1 to 3 take groups 0 to 2 of the step before; group 0 takes lanes 2 and 3 of `feed`'s
    // low half.
    template <bool Flush>
    QUENFOLD_AVX2 V step (const Biquad8& b, V feed) noexcept
    {
        const auto x =
            _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (carry), _mm256_castps_si256 (feed), 8));
        carry = b.run<Flush> (x, z1, z2);
        return carry;
    }

    // Group 0 from the vector before's output of the step before (its lanes 6 and 7).
    template <bool Flush>
    QUENFOLD_AVX2 V after (const Biquad8& b, V previous) noexcept
    {
        return step<Flush> (b, _mm256_permute2f128_ps (previous, carry, 0x21));
    }

    // Group 0 from the input's lanes 0 and 1.
    template <bool Flush>
    QUENFOLD_AVX2 V first (const Biquad8& b, __m128 input) noexcept
    {
        return step<Flush> (b, _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_movelh_ps (input, input)),
                                                     _mm256_castps256_ps128 (carry), 1));
    }
};

// The lanes of vector j that lie inside the run in edge step `step` (counted from the run's start,
// or from its end), eight bits.
template <bool End, bool Filters>
constexpr int edgeLanes (std::size_t step, std::size_t j) noexcept
{
    auto lanes = 0;
    for (std::size_t m = 0; m < 4; ++m)
        if (End ? step < lag (4 * j + m, Filters) : step >= lag (4 * j + m, Filters))
            lanes |= 3 << (2 * m);
    return lanes;
}

// The filters' two stages in one vector: the low-cut stage in lanes 0 to 3 at sample s, the
// high-cut stage in lanes 4 to 7 at sample s - 1, taking the one-pole's and the gain's output of the
// step before, so that neither waits on the other. Lane for lane as StillFilters.
template <bool Flush>
struct Filters8
{
    Biquad8 stages;
    V z1, z2;
    V passes; // the lanes that pass their input on as it is
    bool anyPasses;
    bool withHighPass, withLowPass;
    Vec pole, gain;
    Mask onePole;
    FilterRun* run;
    __m128 next; // the high-cut stage's input in the next step

    QUENFOLD_AVX2 explicit Filters8 (FilterRun& r) noexcept
        : withHighPass (r.highPass.state != nullptr)
        , withLowPass (r.lowPass.state != nullptr)
        , pole (r.pole)
        , gain (r.gain)
        , onePole (r.onePole)
        , run (&r)
        , next (_mm_setzero_ps())
    {
        const auto both = [&r, this] (std::size_t k) noexcept QUENFOLD_AVX2
        {
            return _mm256_set_m128 (withLowPass ? _mm_load_ps (r.lowPass.coefficients + 4 * k) : _mm_setzero_ps(),
                                    withHighPass ? _mm_load_ps (r.highPass.coefficients + 4 * k) : _mm_setzero_ps());
        };
        stages = { both (0), both (1), both (2), both (3), both (4) };
        const auto state = [&r, this] (std::size_t i) noexcept QUENFOLD_AVX2
        {
            return _mm256_set_m128 (withLowPass ? _mm_load_ps (r.lowPass.state[i]) : _mm_setzero_ps(),
                                    withHighPass ? _mm_load_ps (r.highPass.state[i]) : _mm_setzero_ps());
        };
        z1 = state (0);
        z2 = state (1);
        // A stage no lane runs passes its input on everywhere; with the flushes, so does every lane
        // without the stage (as FilterRun::pass), while without them the identity stage passes it on.
        const auto passing = [] (bool with, bool everywhere, Mask lanes) noexcept QUENFOLD_AVX2
        {
            const auto all = _mm_castsi128_ps (_mm_set1_epi32 (-1));
            if (! with)
                return all;
            return Flush && ! everywhere ? _mm_xor_ps (__m128 (lanes), all) : _mm_setzero_ps();
        };
        passes = _mm256_set_m128 (passing (withLowPass, r.lowPassEverywhere, r.lowPassLanes),
                                  passing (withHighPass, r.highPassEverywhere, r.highPassLanes));
        anyPasses = _mm256_movemask_ps (passes) != 0;
    }

    // One step, the low-cut stage's lanes only where `Low` and the high-cut stage's only where `High`
    // (the others keep their states, and without the low-cut stage the one-pole keeps its own);
    // gives the high-cut stage's output.
    template <bool Low, bool High>
    QUENFOLD_AVX2 __m128 step (__m128 input) noexcept
    {
        const auto x = _mm256_set_m128 (next, input);
        const auto old1 = z1;
        const auto old2 = z2;
        auto y = stages.run<Flush> (x, z1, z2);
        if (anyPasses)
            y = _mm256_blendv_ps (y, x, passes);
        if constexpr (! Low || ! High)
        {
            constexpr auto kKept = Low ? 0xf0 : 0x0f;
            z1 = _mm256_blend_ps (z1, old1, kKept);
            z2 = _mm256_blend_ps (z2, old2, kKept);
        }
        if constexpr (Low)
        {
            const Vec h = _mm256_castps256_ps128 (y);
            auto& x1 = run->previousInput;
            auto& y1 = run->previousOutput;
            const auto o = pole * y1 + (h - x1);
            x1 = h;
            y1 = o;
            next = xsimd::select (onePole, o, h) * gain;
        }
        return _mm256_extractf128_ps (y, 1);
    }

    QUENFOLD_AVX2 void finish() const noexcept
    {
        if (withHighPass)
        {
            _mm_store_ps (run->highPass.state[0], _mm256_castps256_ps128 (z1));
            _mm_store_ps (run->highPass.state[1], _mm256_castps256_ps128 (z2));
        }
        if (withLowPass)
        {
            _mm_store_ps (run->lowPass.state[0], _mm256_extractf128_ps (z1, 1));
            _mm_store_ps (run->lowPass.state[1], _mm256_extractf128_ps (z2, 1));
        }
    }
};

template <bool Filters, bool Flush>
QUENFOLD_AVX2 auto startFilters8 (FilterRun* run) noexcept
{
    if constexpr (Filters)
        return Filters8<Flush> { *run };
    else
        return NoFilters {};
}

// The filters (when given) and Q vectors of rows in one pass over [from, to), as runStillPass runs
// its pairs: `source` into `io`, the filters' output also into `filtered`. The last row is in group
// `lastGroup` of the last vector (the groups after it pass their input on, into nothing). The run
// holds lag (4 Q - 1, true) samples at least.
template <std::size_t Q, bool Filters, bool Flush, bool Lines>
QUENFOLD_AVX2 QUENFOLD_FLATTEN void runPass (FilterRun* filterRun, const QuadRun* quads, std::size_t lastGroup,
                                             const Frame* source, Frame* filtered, Frame* io, std::size_t from,
                                             std::size_t to) noexcept
{
    static_assert (Q > 0 && Q <= kMaxQuads);
    constexpr auto kEdge = lag (4 * Q - 1, Filters);
    Quad q0, q1, q2, q3;
    q0.load (quads[0]);
    if constexpr (Q > 1)
        q1.load (quads[1]);
    if constexpr (Q > 2)
        q2.load (quads[2]);
    if constexpr (Q > 3)
        q3.load (quads[3]);
    [[maybe_unused]] auto filters = startFilters8<Filters, Flush> (filterRun);

    // Constant rows' coefficients, or the rows' line starts and slopes (0 where a row has none) with
    // the positions from which t of a step at sample s is (`bases` + s) / `lengths`.
    Biquad8 constant[Lines ? 1 : Q];
    Biquad8 starts[Lines ? Q : 1], slopes[Lines ? Q : 1];
    V bases[Lines ? Q : 1], lengths[Lines ? Q : 1];
    for (std::size_t j = 0; j < Q; ++j)
    {
        const auto* r = quads[j].rows;
        const auto row = [r] (std::size_t k) noexcept QUENFOLD_AVX2
        {
            return gather (r[0].coefficients + 4 * k, r[1].coefficients + 4 * k, r[2].coefficients + 4 * k,
                           r[3].coefficients + 4 * k);
        };
        const Biquad8 present { row (0), row (1), row (2), row (3), row (4) };
        if constexpr (! Lines)
        {
            constant[j] = present;
        }
        else
        {
            starts[j] = present;
            const auto* d0 = r[0].lineDeltas != nullptr ? r[0].lineDeltas : kNoLine;
            const auto* d1 = r[1].lineDeltas != nullptr ? r[1].lineDeltas : kNoLine;
            const auto* d2 = r[2].lineDeltas != nullptr ? r[2].lineDeltas : kNoLine;
            const auto* d3 = r[3].lineDeltas != nullptr ? r[3].lineDeltas : kNoLine;
            const auto slope = [d0, d1, d2, d3] (std::size_t k) noexcept QUENFOLD_AVX2
            { return gather (d0 + 4 * k, d1 + 4 * k, d2 + 4 * k, d3 + 4 * k); };
            slopes[j] = { slope (0), slope (1), slope (2), slope (3), slope (4) };
            const auto position = [r] (std::size_t m) noexcept
            { return r[m].lineDeltas != nullptr ? r[m].linePositions : kNoLinePosition; };
            const auto length = [r] (std::size_t m) noexcept
            { return r[m].lineDeltas != nullptr ? r[m].lineLengths : kNoLineLength; };
            const auto back = static_cast<float> (lag (4 * j, Filters));
            bases[j] = _mm256_sub_ps (gather (position (0), position (1), position (2), position (3)),
                                      _mm256_setr_ps (back, back, back + 1.0f, back + 1.0f, back + 2.0f, back + 2.0f,
                                                      back + 3.0f, back + 3.0f));
            lengths[j] = gather (length (0), length (1), length (2), length (3));
        }
    }
    const auto coefficients = [&] (std::size_t j, V sample) noexcept QUENFOLD_AVX2 -> decltype (auto)
    {
        if constexpr (Lines)
        {
            const auto t = _mm256_div_ps (_mm256_add_ps (bases[j], sample), lengths[j]);
            const auto& s = starts[j];
            const auto& d = slopes[j];
            return Biquad8 { _mm256_add_ps (s.b0, _mm256_mul_ps (d.b0, t)),
                             _mm256_add_ps (s.b1, _mm256_mul_ps (d.b1, t)),
                             _mm256_add_ps (s.b2, _mm256_mul_ps (d.b2, t)),
                             _mm256_add_ps (s.a1, _mm256_mul_ps (d.a1, t)),
                             _mm256_add_ps (s.a2, _mm256_mul_ps (d.a2, t)) };
        }
        else
        {
            return (constant[j]);
        }
    };

    // Row 0's input in the next step: the filters' output, or the input.
    auto filtersOut = _mm_setzero_ps();
    // The step's first stage: with the filters, their low-cut stage at sample s where `Low` and their
    // high-cut stage at sample s - 1 where `High` (its output going out); without them, sample s of
    // the input where `Low`. Lanes 0 and 1 of what goes out are the rows' input, taken over by their
    // output `delay` steps later.
    const auto firstStage = [&] (std::size_t s, auto low, auto high) noexcept QUENFOLD_AVX2
    {
        constexpr auto kLow = decltype (low)::value;
        constexpr auto kHigh = decltype (high)::value;
        if constexpr (Filters)
        {
            filtersOut = filters.template step<kLow, kHigh> (kLow ? _mm_load_ps (source[s]) : _mm_setzero_ps());
            if constexpr (kHigh)
            {
                _mm_store_ps (filtered[s - 1], filtersOut);
                _mm_store_ps (io[s - 1], filtersOut);
            }
        }
        else if constexpr (kLow)
        {
            filtersOut = _mm_load_ps (source[s]);
            _mm_store_ps (io[s], filtersOut);
        }
    };

    const auto delay = lag (4 * (Q - 1) + lastGroup, Filters);
    const auto out =
        _mm256_setr_epi32 (static_cast<int> (2 * lastGroup), static_cast<int> (2 * lastGroup + 1), 0, 0, 0, 0, 0, 0);
    const auto store = [io, out] (std::size_t s, V y) noexcept QUENFOLD_AVX2
    { _mm_storel_pi (reinterpret_cast<__m64*> (io[s]), _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (y, out))); };

    // The last vector's output.
    const auto last = [&]() noexcept -> const V&
    {
        if constexpr (Q == 1)
            return q0.carry;
        else if constexpr (Q == 2)
            return q1.carry;
        else if constexpr (Q == 3)
            return q2.carry;
        else
            return q3.carry;
    };

    // Steps with every lane inside the run: the vectors from the last to the first, each taking the
    // one before's output of the step before.
    const auto inside = [&] (std::size_t s) noexcept QUENFOLD_AVX2
    {
        [[maybe_unused]] const auto sample = _mm256_set1_ps (static_cast<float> (s));
        const auto input = filtersOut;
        firstStage (s, std::true_type {}, std::true_type {});
        if constexpr (Q > 3)
            q3.after<Flush> (coefficients (3, sample), q2.carry);
        if constexpr (Q > 2)
            q2.after<Flush> (coefficients (2, sample), q1.carry);
        if constexpr (Q > 1)
            q1.after<Flush> (coefficients (1, sample), q0.carry);
        q0.first<Flush> (coefficients (0, sample), input);
        store (s - delay, last());
    };

    // The first and last steps hold lanes outside [from, to): their states stay as they were, and a
    // vector with none of its samples inside skips the step (its output reaches only samples outside
    // too). With the run at least as long as the longest delay, which lanes lie inside follows from
    // where the step stands among the first (or last) ones alone: known here, so each step is
    // straight code. (The steps past the delay where the last row lies in an earlier group run only
    // lanes whose output goes nowhere.)
    const auto knownEdgeStep = [&] (auto atEnd, auto index) noexcept QUENFOLD_AVX2
    {
        constexpr auto kEnd = decltype (atEnd)::value;
        constexpr auto kIndex = decltype (index)::value;
        const auto s = (kEnd ? to : from) + kIndex;
        [[maybe_unused]] const auto sample = _mm256_set1_ps (static_cast<float> (s));
        const auto part = [&] (Quad& quad, auto row, V feed) noexcept QUENFOLD_AVX2
        {
            constexpr auto j = decltype (row)::value;
            constexpr auto lanes = edgeLanes<kEnd, Filters> (kIndex, j);
            if constexpr (lanes != 0)
            {
                const auto z1 = quad.z1;
                const auto z2 = quad.z2;
                if constexpr (j == 0)
                    quad.first<Flush> (coefficients (j, sample), _mm256_castps256_ps128 (feed));
                else
                    quad.after<Flush> (coefficients (j, sample), feed);
                if constexpr (lanes != 0xff)
                {
                    quad.z1 = _mm256_blend_ps (z1, quad.z1, lanes);
                    quad.z2 = _mm256_blend_ps (z2, quad.z2, lanes);
                }
            }
        };
        const auto input = filtersOut;
        if constexpr (! kEnd)
            firstStage (s, std::true_type {}, std::bool_constant<kIndex != 0> {});
        else if constexpr (kIndex == 0)
            firstStage (s, std::false_type {}, std::true_type {});
        if constexpr (Q > 3)
            part (q3, std::integral_constant<std::size_t, 3> {}, q2.carry);
        if constexpr (Q > 2)
            part (q2, std::integral_constant<std::size_t, 2> {}, q1.carry);
        if constexpr (Q > 1)
            part (q1, std::integral_constant<std::size_t, 1> {}, q0.carry);
        part (q0, std::integral_constant<std::size_t, 0> {}, _mm256_castps128_ps256 (input));
        if (kEnd ? kIndex < delay : kIndex >= delay)
            store (s - delay, last());
    };
    const auto knownEdge = [&knownEdgeStep] (auto atEnd) noexcept QUENFOLD_AVX2
    {
        [&]<std::size_t... K> (std::index_sequence<K...>) noexcept QUENFOLD_AVX2
        {
            (knownEdgeStep (atEnd, std::integral_constant<std::size_t, K> {}), ...);
        }
        (std::make_index_sequence<kEdge> {});
    };

    knownEdge (std::false_type {});
    for (auto s = from + kEdge; s < to; ++s)
        inside (s);
    knownEdge (std::true_type {});

    q0.store (quads[0]);
    if constexpr (Q > 1)
        q1.store (quads[1]);
    if constexpr (Q > 2)
        q2.store (quads[2]);
    if constexpr (Q > 3)
        q3.store (quads[3]);
    if constexpr (Filters)
        filters.finish();
}

template <bool Filters, bool Flush, bool Lines>
void runPass (std::size_t numQuads, FilterRun* filterRun, const QuadRun* quads, std::size_t lastGroup,
              const Frame* source, Frame* filtered, Frame* io, std::size_t n) noexcept
{
    static_assert (kMaxQuads == 4);
    switch (numQuads)
    {
        case 1:
            runPass<1, Filters, Flush, Lines> (filterRun, quads, lastGroup, source, filtered, io, 0, n);
            break;
        case 2:
            runPass<2, Filters, Flush, Lines> (filterRun, quads, lastGroup, source, filtered, io, 0, n);
            break;
        case 3:
            runPass<3, Filters, Flush, Lines> (filterRun, quads, lastGroup, source, filtered, io, 0, n);
            break;
        default:
            runPass<4, Filters, Flush, Lines> (filterRun, quads, lastGroup, source, filtered, io, 0, n);
            break;
    }
}

// Whether runStillCascade below takes that many rows over that many samples: more than two rows
// (two take one pair), and the run as long as the lag of their last vector's group 3 at least
// (shorter ones would be edge steps throughout).
inline bool takes (std::size_t numRows, std::size_t n) noexcept
{
    return numRows > 2 && n >= lag (4 * ((std::min (numRows, 4 * kMaxQuads) + 3) / 4) - 1, true);
}

// runStillCascade's rows four to a vector, in one pass with the filters.
template <bool Flush, bool Lines>
void runStillCascade (FilterRun* filters, const RowRun* rows, std::size_t numRows, const Frame* input, Frame* filtered,
                      Frame* output, std::size_t n) noexcept
{
    numRows = std::min (numRows, 4 * kMaxQuads);
    // The groups after the last row pass their input on, their states in `spare`.
    alignas (16) Frame spare[3][2] {};
    QuadRun quads[kMaxQuads];
    const auto numQuads = (numRows + 3) / 4;
    for (std::size_t r = 0; r < 4 * numQuads; ++r)
        quads[r / 4].rows[r % 4] =
            r < numRows ? rows[r] : RowRun { kPassThrough, 0, spare[r - numRows], nullptr, nullptr, nullptr };
    const auto lastGroup = (numRows - 1) % 4;
    if (filters != nullptr)
        runPass<true, Flush, Lines> (numQuads, filters, quads, lastGroup, input, filtered, output, n);
    else
        runPass<false, Flush, Lines> (numQuads, nullptr, quads, lastGroup, input, filtered, output, n);
}
} // namespace wide
    #endif

// Constant rows of two slots (lanes 0 and 1) after the filters (when given), from `input` into
// `output` over [0, n): the rows in pairs, an odd one last with a stage that passes its input on,
// in two passes at most so that their states stay in registers.
template <bool Flush, bool Lines>
void runStillCascade (FilterRun* filters, const RowRun* rows, std::size_t numRows, const Frame* input, Frame* filtered,
                      Frame* output, std::size_t n) noexcept
{
    #if defined(QUENFOLD_AVX2)
    if (blockmath::wideVectors() && wide::takes (numRows, n))
    {
        wide::runStillCascade<Flush, Lines> (filters, rows, numRows, input, filtered, output, n);
        return;
    }
    #endif
    alignas (16) Frame oddState[2] {};
    PairRun pairs[kMaxPairs];
    const auto numPairs = pairRows (rows, numRows, pairs, oddState);

    const auto first =
        filters != nullptr ? (numPairs <= 2 ? numPairs : numPairs / 2) : (numPairs <= 4 ? numPairs : numPairs / 2);
    if (filters != nullptr)
        runStillPass<true, Flush, Lines> (first, filters, pairs, input, filtered, output, 0, n);
    else
        runStillPass<false, Flush, Lines> (first, nullptr, pairs, input, filtered, output, 0, n);
    if (numPairs > first)
        runStillPass<false, Flush, Lines> (numPairs - first, nullptr, pairs + first, output, filtered, output, 0, n);
}
#endif

// Four lanes' samples into frames; a lane without samples reads 0.
void toFrames (const float* const* lanes, Frame* frames, std::size_t n) noexcept
{
    constexpr auto kLanes = Workspace::kLanes;
    alignas (16) static constexpr float kSilence[Workspace::kSamples] {};
    const float* from[kLanes];
    for (std::size_t lane = 0; lane < kLanes; ++lane)
        from[lane] = lanes[lane] != nullptr ? lanes[lane] : kSilence;
    std::size_t i = 0;
#if XSIMD_WITH_SSE2
    for (; i + 4 <= n; i += 4)
    {
        auto r0 = _mm_loadu_ps (from[0] + i);
        auto r1 = _mm_loadu_ps (from[1] + i);
        auto r2 = _mm_loadu_ps (from[2] + i);
        auto r3 = _mm_loadu_ps (from[3] + i);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_store_ps (frames[i], r0);
        _mm_store_ps (frames[i + 1], r1);
        _mm_store_ps (frames[i + 2], r2);
        _mm_store_ps (frames[i + 3], r3);
    }
#endif
    for (; i < n; ++i)
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            frames[i][lane] = from[lane][i];
}

// Frames back into the lanes that have somewhere to go, each from `wet` or, where `takesDry` is
// set, from `dry`.
void fromFrames (const Frame* wet, const Frame* dry, const std::int32_t* takesDry, float* const* lanes,
                 std::size_t n) noexcept
{
    constexpr auto kLanes = Workspace::kLanes;
    alignas (16) float discard[Workspace::kSamples];
    float* to[kLanes];
    auto any = false;
    for (std::size_t lane = 0; lane < kLanes; ++lane)
    {
        to[lane] = lanes[lane] != nullptr ? lanes[lane] : discard;
        any = any || lanes[lane] != nullptr;
    }
    if (! any)
        return;
    std::size_t i = 0;
#if XSIMD_WITH_SSE2
    const auto mask = _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (takesDry)));
    const auto frame = [wet, dry, mask] (std::size_t k) noexcept
    { return _mm_or_ps (_mm_and_ps (mask, _mm_load_ps (dry[k])), _mm_andnot_ps (mask, _mm_load_ps (wet[k]))); };
    for (; i + 4 <= n; i += 4)
    {
        auto r0 = frame (i);
        auto r1 = frame (i + 1);
        auto r2 = frame (i + 2);
        auto r3 = frame (i + 3);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_storeu_ps (to[0] + i, r0);
        _mm_storeu_ps (to[1] + i, r1);
        _mm_storeu_ps (to[2] + i, r2);
        _mm_storeu_ps (to[3] + i, r3);
    }
#endif
    for (; i < n; ++i)
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            to[lane][i] = takesDry[lane] != 0 ? dry[i][lane] : wet[i][lane];
}
} // namespace

void EqFilterSection::processBlock (const BlockSlot* slots, int numSlots, int count, BlockWorkspace& workspace) noexcept
{
    numSlots = std::clamp (numSlots, 0, kBlockSlots);
    for (int offset = 0; offset < count;)
    {
        // The whole chunk while every glide stays on its line (the kernels compute lines as they go);
        // sub-blocks while a stage steps or a line ends, as those coefficients are written out.
        auto run = std::min (kStillRun, count - offset);
        const auto kept = keepsStillSetup (slots, numSlots, workspace);
        // A run of a sub-block or less is taken whole whatever the glides do.
        for (int s = 0; s < numSlots && ! kept && run > kSubBlock; ++s)
            if (slots[s].section != nullptr)
                run = slots[s].section->lineRun (slots[s].filters, slots[s].eq, run);
        if (run < kSubBlock)
            run = std::min (kSubBlock, count - offset);
        processSubBlock (slots, numSlots, offset, run, kept, workspace);
        offset += run;
    }
}

bool EqFilterSection::keepsStillSetup (const BlockSlot* slots, int numSlots, const BlockWorkspace& workspace) noexcept
{
    const auto& still = workspace.still;
    if (still.numSlots != numSlots)
        return false;
    for (int s = 0; s < numSlots; ++s)
    {
        const auto& slot = slots[s];
        const auto& key = still.keys[s];
        if (slot.section != key.section || slot.filters != key.filters || slot.eq != key.eq
            || (slot.samples != nullptr) != key.samples
            || (slot.section != nullptr && slot.section->stamp.get() != key.stamp))
            return false;
    }
    return true;
}

int EqFilterSection::lineRun (bool filters, bool eq, int limit) const noexcept
{
    // The rules by which processSubBlock makes the glides lines: each coefficient glide alone is one,
    // wherever it stands.
    auto run = limit;
    auto lines = true;
    const auto visit = [&run, &lines] (const SmoothedBiquad& stage) noexcept
    {
        if (! stage.isGliding())
            return;
        if (! stage.isCoefficientGlideAlone())
        {
            lines = false;
            return;
        }
        run = std::min (run, stage.getGlideLength() - stage.getCoefficientPosition() - 1);
    };
    if (filters)
    {
        visit (hpfStage);
        visit (lpfStage);
    }
    if (eq)
    {
        visit (lowStage);
        for (const auto& stage : lowMidStages)
            visit (stage);
        for (const auto& stage : highMidStages)
            visit (stage);
        for (const auto& stage : highStages)
            visit (stage);
    }
    return lines ? run : 0;
}

void EqFilterSection::processPerSample (bool filters, bool eq, float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto v = samples[i];
        if (filters)
            v = processFilterSample (v);
        if (eq)
            v = processEqSample (v);
        samples[i] = v;
    }
}

namespace
{
// How a stage's coefficients move over a run. A coefficient glide alone is a line in each
// coefficient, wherever it stands: those lanes are written together from their lines, or computed as
// the kernels go. Any other glide steps its stage sample by sample, unless it glides exactly as the
// stage of an earlier lane in its row (a linked pair): then it follows that lane's coefficients.
enum class Glide : std::uint8_t
{
    none,
    line,
    steps,
    follows,
};

// A stage on a line, with its row and lane; one that ends within the run steps there.
struct LineStage
{
    SmoothedBiquad* stage;
    std::uint8_t row;
    std::uint8_t lane;
    bool ends;
};
} // namespace

// One sub-block of processBlock, in the order its steps run: map the slots to lanes and list their
// stages (unless the kept setup stands), read the input and states, plan each row's coefficients
// (constant, lines or written out per sample), write the rows that glide, run the cascade, find the
// lanes that met a non-finite value, move the lines on and write each lane's states and output back.
struct EqFilterSection::SubBlockRun
{
    using W = BlockWorkspace;
    static constexpr auto kLanes = W::kLanes;

    SubBlockRun (const BlockSlot* s, int slotCount, int sampleOffset, int sampleCount, bool kept,
                 BlockWorkspace& workspace) noexcept
        : slots (s)
        , numSlots (slotCount)
        , offset (sampleOffset)
        , count (sampleCount)
        , keptSetup (kept)
        , n (static_cast<std::size_t> (sampleCount))
        , ws (workspace)
        , still (workspace.still)
    {
    }

    void run() noexcept;

    void mapLanes() noexcept;
    void listStages() noexcept;
    void readInput() noexcept;
    void readStates() noexcept;
    void useKeptRows() noexcept;
    void setLine (std::size_t lane, const BiquadCoefficients& from, const BiquadCoefficients& to) noexcept;
    void fill (Workspace::Row& row, const BiquadCoefficients* const* lanes, std::size_t r) noexcept;
    void planLane (std::size_t r, std::size_t lane) noexcept;
    void planRow (std::size_t r) noexcept;
    void keepIfStill() noexcept;
    void writeLineRow (std::size_t r) noexcept;
    void writeStepRow (std::size_t r) noexcept;
    void startFilters() noexcept;
    void runWithoutFlushes() noexcept;
    void runStretches() noexcept;
    void findNonFinite() noexcept;
    void advanceLines() noexcept;
    void writeBack() noexcept;

    const BlockSlot* slots;
    int numSlots, offset, count;
    bool keptSetup;
    std::size_t n;
    BlockWorkspace& ws;
    BlockWorkspace::StillSetup& still;

    // The lanes' slots, and the high-pass one-poles' states where they are on.
    const BlockSlot* laneSlots[kLanes] {};
    bool used[kLanes] {};
    alignas (16) float previousInput[kLanes] {};
    alignas (16) float previousOutput[kLanes] {};
    std::size_t eqRows = 0, endRow = 0;

    // Each row's run and how its lanes glide; a gliding stage that steps is saved in ws.saved in case
    // the slot has to run again.
    RowRun runs[W::kRows];
    bool saved[W::kRows][kLanes] {};
    Glide glide[W::kRows][kLanes] {};
    std::size_t leader[W::kRows][kLanes]; // set with each lane that follows
    int stepsEnded[W::kRows][kLanes]; // set with each lane that steps or follows
    bool gliding[W::kRows] {};
    // Each gliding row's lines: where they stand after the run's first step and how long they are
    // (0 and 1 in a lane without one), and whether one ends within the run.
    alignas (16) float linePositions[W::kRows][kLanes];
    alignas (16) float lineLengths[W::kRows][kLanes];
    bool lineEnds[W::kRows] {};
    LineStage lineStages[W::kRows * kLanes];
    std::size_t numLineStages = 0;
    bool rowLines[W::kRows] {};
    // The lanes of each row that step (or follow a lane that does), one bit each.
    unsigned stepping[W::kRows] {};
    GlideEnd glideEnds[W::kRows * kLanes];
    std::size_t numGlideEnds = 0;
    // A gliding row's lines, from each lane's start and target (the same where a lane does not run
    // on a line), filled four lanes at a time once the row's lanes are known.
    const BiquadCoefficients* lineFrom[kLanes];
    const BiquadCoefficients* lineTo[kLanes];
    // Whether some row's coefficients are written out per sample (an equaliser row's among them),
    // and whether an equaliser row runs on lines alone.
    bool written = false, eqWritten = false, eqLines = false;
    // Equaliser rows of two slots at most (in lanes 0 and 1) run in pairs.
    bool paired = false, pairedRows = false;
    bool copied[W::kRows][kLanes] {};

    FilterRun filters;
    // Whether the run without the flushes stood (the cascade is then done), and whether the run is
    // known to hold nothing non-finite.
    bool stillRun = false, finite = false;
    alignas (16) float badLanes[kLanes];
};

void EqFilterSection::processSubBlock (const BlockSlot* slots, int numSlots, int offset, int count, bool keptSetup,
                                       BlockWorkspace& ws) noexcept
{
    SubBlockRun { slots, numSlots, offset, count, keptSetup, ws }.run();
}

void EqFilterSection::SubBlockRun::run() noexcept
{
    if (! keptSetup)
    {
        mapLanes();
        listStages();
    }
    readInput();
    readStates();

    // Coefficient rows: constant, or written out per sample where a stage glides; the glides
    // advance here, keeping each gliding stage as it was in case the slot has to run again. A row
    // no slot uses is left out.
    endRow = 2 + eqRows;
    std::fill_n (runs, endRow, RowRun {});
    if (keptSetup)
        useKeptRows();
    for (std::size_t r = 0; r < endRow && ! keptSetup; ++r)
        if (still.rowInUse[r])
            planRow (r);
    if (! keptSetup)
        keepIfStill();

    paired = eqRows >= 2 && still.pairable;
#if XSIMD_WITH_SSE2
    pairedRows = paired;
#endif
    for (std::size_t r = 0; r < endRow && written; ++r)
    {
        // Rows of lines alone are set up already.
        if (! gliding[r] || runs[r].stride == 0)
            continue;
        writeLineRow (r);
        writeStepRow (r);
    }
    std::sort (glideEnds, glideEnds + numGlideEnds,
               [] (const GlideEnd& a, const GlideEnd& b) { return a.sample < b.sample; });

    startFilters();
    runWithoutFlushes();
    runStretches();
    findNonFinite();
    advanceLines();
    writeBack();
}

// The stages each lane runs and the filters' settings, kept for the runs after this one if no stage
// glides in it. Slots with the equaliser take the first lanes, so that two of them can run two rows
// at once.
void EqFilterSection::SubBlockRun::mapLanes() noexcept
{
    still.numSlots = -1;
    for (auto& row : ws.stages)
        for (auto& stage : row)
            stage = nullptr;
    std::fill_n (still.pole, kLanes, 0.0f);
    std::fill_n (still.gain, kLanes, 1.0f);
    std::fill_n (still.onePoleOn, kLanes, 0.0f);
    still.anyFilters = false;
    still.eqRows = 0;

    std::fill_n (still.laneSlot, kLanes, std::int8_t { -1 });
    std::size_t next = 0;
    for (const auto withEq : { true, false })
        for (int s = 0; s < numSlots; ++s)
            if (slots[s].eq == withEq)
            {
                if (slots[s].section != nullptr && slots[s].samples != nullptr)
                    still.laneSlot[next] = static_cast<std::int8_t> (s);
                ++next;
            }
}

// Each lane's stages in row order, as its states stand in `state`.
void EqFilterSection::SubBlockRun::listStages() noexcept
{
    std::fill_n (still.rowInUse, W::kRows, false);
    std::size_t e = 0;
    for (std::size_t lane = 0; lane < kLanes; ++lane)
    {
        still.laneEntries[lane] = e;
        if (still.laneSlot[lane] < 0)
            continue;
        const auto& slot = slots[still.laneSlot[lane]];
        auto& section = *slot.section;
        const auto put = [this, &e, lane] (std::size_t r, SmoothedBiquad& stage) noexcept
        {
            ws.stages[r][lane] = &stage;
            still.entries[e] = &stage;
            still.entryState[e++] = static_cast<std::uint16_t> (2 * kLanes * r + lane);
            still.rowInUse[r] = true;
        };
        if (slot.filters)
        {
            still.anyFilters = true;
            if (section.hpfStage.isActive())
                put (0, section.hpfStage);
            if (section.hpfOn)
            {
                still.onePoleOn[lane] = 1.0f;
                still.pole[lane] = section.hpfOnePole.getPole();
            }
            if (section.hpfOn || section.hpfStage.isGliding())
                still.gain[lane] = section.hpfGain;
            if (section.lpfStage.isActive())
                put (1, section.lpfStage);
        }
        if (slot.eq)
        {
            auto row = std::size_t { 2 };
            const auto add = [&put, &row] (SmoothedBiquad& stage) noexcept
            {
                if (stage.isActive())
                    put (row++, stage);
            };
            add (section.lowStage);
            for (auto& stage : section.lowMidStages)
                add (stage);
            for (auto& stage : section.highMidStages)
                add (stage);
            for (auto& stage : section.highStages)
                add (stage);
            still.eqRows = std::max (still.eqRows, row - 2);
        }
    }
    still.laneEntries[kLanes] = e;
    // Equaliser rows in lanes 0 and 1 alone (the lanes after them hold filters at most) run in pairs.
    auto pairable = true;
    for (auto k = still.laneEntries[2]; k < e; ++k)
        pairable = pairable && still.entryState[k] < 2 * 2 * kLanes;
    still.pairable = pairable;
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            still.withStage[r][lane] = still.laneSlot[lane] < 0 || ws.stages[r][lane] != nullptr ? 1.0f : 0.0f;
}

// The lanes' input into frames, and the high-pass one-poles' states.
void EqFilterSection::SubBlockRun::readInput() noexcept
{
    for (std::size_t lane = 0; lane < kLanes; ++lane)
    {
        used[lane] = still.laneSlot[lane] >= 0;
        if (! used[lane])
            continue;
        laneSlots[lane] = slots + still.laneSlot[lane];
        const auto& section = *laneSlots[lane]->section;
        if (laneSlots[lane]->filters && section.hpfOn)
        {
            previousInput[lane] = section.hpfOnePole.getPreviousInput();
            previousOutput[lane] = section.hpfOnePole.getPreviousOutput();
        }
    }
    eqRows = still.eqRows;

    const float* laneInput[kLanes] {};
    for (std::size_t lane = 0; lane < kLanes; ++lane)
        if (used[lane])
            laneInput[lane] =
                (laneSlots[lane]->source != nullptr ? laneSlots[lane]->source : laneSlots[lane]->samples) + offset;
    toFrames (laneInput, ws.input, n);
}

// The states, 0 in the lanes without a stage.
void EqFilterSection::SubBlockRun::readStates() noexcept
{
    auto* states = &ws.state[0][0][0];
    std::fill_n (states, (2 + eqRows) * 2 * kLanes, 0.0f);
    for (std::size_t e = 0; e < still.laneEntries[kLanes]; ++e)
    {
        auto* z = states + still.entryState[e];
        z[0] = still.entries[e]->getState1();
        z[kLanes] = still.entries[e]->getState2();
    }
}

void EqFilterSection::SubBlockRun::useKeptRows() noexcept
{
    for (std::size_t r = 0; r < endRow; ++r)
        if (still.rowInUse[r])
        {
            runs[r].state = ws.state[r];
            runs[r].coefficients = &ws.constantRows[r][0][0];
        }
}

void EqFilterSection::SubBlockRun::setLine (std::size_t lane, const BiquadCoefficients& from,
                                            const BiquadCoefficients& to) noexcept
{
    lineFrom[lane] = &from;
    lineTo[lane] = &to;
}

// A row of paired equaliser stages from its lanes 0 and 1 (the others pass their input on).
void EqFilterSection::SubBlockRun::fill (Workspace::Row& row, const BiquadCoefficients* const* lanes,
                                         std::size_t r) noexcept
{
    if (r >= 2 && still.pairable)
        fillPairedRow (row, lanes[0], lanes[1]);
    else
        fillRow (row, lanes);
}

// How the stage of row r in that lane glides, and where its line runs from and to.
void EqFilterSection::SubBlockRun::planLane (std::size_t r, std::size_t lane) noexcept
{
    auto* stage = ws.stages[r][lane];
    if (stage == nullptr || ! stage->isGliding())
    {
        const auto& c = stage != nullptr ? stage->getCurrent() : kIdentityCoefficients;
        setLine (lane, c, c);
        return;
    }

    gliding[r] = true;

    if (stage->isCoefficientGlideAlone())
    {
        // A line's stage takes its steps once the run stands, so that a lane run again finds it as
        // it was.
        const auto position = stage->getCoefficientPosition();
        const auto length = stage->getGlideLength();
        glide[r][lane] = Glide::line;
        linePositions[r][lane] = static_cast<float> (position + 1);
        lineLengths[r][lane] = static_cast<float> (length);
        setLine (lane, stage->getStart(), stage->getTarget());
        const auto ends = length - position - 1 < count;
        lineStages[numLineStages++] = { stage, static_cast<std::uint8_t> (r), static_cast<std::uint8_t> (lane), ends };
        rowLines[r] = true;
        if (ends)
        {
            lineEnds[r] = true;
            if (stage->isDisabled())
                glideEnds[numGlideEnds++] = { length - position - 1, r, lane };
        }
        return;
    }

    ws.saved[r][lane] = *stage;
    saved[r][lane] = true;
    setLine (lane, ws.saved[r][lane].getCurrent(), ws.saved[r][lane].getCurrent());
    glide[r][lane] = Glide::steps;
    stepping[r] |= 1u << lane;
    for (std::size_t other = 0; other < lane; ++other)
        if (glide[r][other] == Glide::steps && stage->glidesAs (ws.saved[r][other]))
        {
            glide[r][lane] = Glide::follows;
            leader[r][lane] = other;
            break;
        }
}

// A row's coefficients: constant, lines the kernels compute as they go, or written out per sample.
void EqFilterSection::SubBlockRun::planRow (std::size_t r) noexcept
{
    runs[r].state = ws.state[r];

    // A row in which nothing glides keeps its present coefficients (the lines' starts).
    Vec (0.0f).store_aligned (linePositions[r]);
    Vec (1.0f).store_aligned (lineLengths[r]);
    // Equaliser rows that run in pairs have stages in lanes 0 and 1 alone.
    const auto rowLanes = r >= 2 && still.pairable ? std::size_t { 2 } : kLanes;
    if (r == 2 && rowLanes < kLanes)
        for (auto lane = rowLanes; lane < kLanes; ++lane)
            setLine (lane, kIdentityCoefficients, kIdentityCoefficients);
    for (std::size_t lane = 0; lane < rowLanes; ++lane)
        planLane (r, lane);
    fill (ws.constantRows[r], lineFrom, r);
    if (! gliding[r])
    {
        runs[r].coefficients = &ws.constantRows[r][0][0];
        return;
    }
    fill (ws.lineTargets[r], lineTo, r);
    for (std::size_t k = 0; k < 5; ++k)
        (Vec::load_aligned (ws.lineTargets[r][k]) - Vec::load_aligned (ws.constantRows[r][k]))
            .store_aligned (ws.lineDeltas[r][k]);
    if (stepping[r] == 0 && ! lineEnds[r])
    {
        // Lines alone (and constants): the kernel computes them as it goes.
        runs[r].coefficients = &ws.constantRows[r][0][0];
        runs[r].lineDeltas = &ws.lineDeltas[r][0][0];
        runs[r].linePositions = linePositions[r];
        runs[r].lineLengths = lineLengths[r];
        eqLines = eqLines || r >= 2;
        return;
    }
    runs[r].coefficients = &ws.glideRows[r][0][0][0];
    runs[r].stride = kCoefficientStride;
    written = true;
    eqWritten = eqWritten || r >= 2;
}

// Nothing glides: the rows stay as they are until a section changes.
void EqFilterSection::SubBlockRun::keepIfStill() noexcept
{
    for (std::size_t r = 0; r < endRow; ++r)
        if (gliding[r])
            return;
    still.numSlots = numSlots;
    for (int s = 0; s < numSlots; ++s)
    {
        const auto& slot = slots[s];
        still.keys[s] = { slot.section, slot.section != nullptr ? slot.section->stamp.get() : 0, slot.filters, slot.eq,
                          slot.samples != nullptr };
    }
}

// The lanes the kernels read of a written row (lanes 0 and 1 alone where two equaliser slots run in
// pairs): those that do not step take their lines.
void EqFilterSection::SubBlockRun::writeLineRow (std::size_t r) noexcept
{
    const auto readLanes = r >= 2 && pairedRows ? 0x3u : 0xfu;
    const auto fromLines = (readLanes & ~stepping[r]) != 0;

    Vec from[5], delta[5], to[5];
    for (std::size_t k = 0; k < 5; ++k)
    {
        from[k] = Vec::load_aligned (ws.constantRows[r][k]);
        delta[k] = Vec::load_aligned (ws.lineDeltas[r][k]);
        to[k] = Vec::load_aligned (ws.lineTargets[r][k]);
    }
    // The sample from which a lane's line has reached its target.
    const auto end = Vec::load_aligned (lineLengths[r]) - Vec::load_aligned (linePositions[r]);
    for (std::size_t i = 0; i < n && fromLines; ++i)
    {
        const auto t = lineT (linePositions[r], lineLengths[r], Vec (static_cast<float> (i)));
        auto& row = ws.glideRows[r][i];
        if (lineEnds[r])
        {
            const auto ended = Vec (static_cast<float> (i)) >= end;
            for (std::size_t k = 0; k < 5; ++k)
                xsimd::select (ended, to[k], kernels::onLine (from[k], delta[k], t)).store_aligned (row[k]);
        }
        else
        {
            for (std::size_t k = 0; k < 5; ++k)
                kernels::onLine (from[k], delta[k], t).store_aligned (row[k]);
        }
    }
}

// The stages of a written row that step, their coefficients written into their followers' lanes
// too, and those that follow them.
void EqFilterSection::SubBlockRun::writeStepRow (std::size_t r) noexcept
{
    for (std::size_t lane = 0; lane < kLanes; ++lane)
    {
        auto* stage = ws.stages[r][lane];
        if (glide[r][lane] == Glide::steps)
        {
            // A linked pair's two lanes side by side are written together.
            const auto pair = lane + 1 < kLanes && glide[r][lane + 1] == Glide::follows && leader[r][lane + 1] == lane;
            stepsEnded[r][lane] =
                stage->writeGlides (count, &ws.glideRows[r][0][0][lane], kCoefficientStride, kLanes, pair);
            if (pair)
                copied[r][lane + 1] = true;
        }
        else if (glide[r][lane] == Glide::follows)
        {
            const auto other = leader[r][lane];
            stage->followGlides (*ws.stages[r][other]);
            for (std::size_t i = 0; i < n && ! copied[r][lane]; ++i)
                for (auto& coefficient : ws.glideRows[r][i])
                    coefficient[lane] = coefficient[other];
            stepsEnded[r][lane] = stepsEnded[r][other];
        }
        else
        {
            continue;
        }
        if (stepsEnded[r][lane] >= 0)
            glideEnds[numGlideEnds++] = { stepsEnded[r][lane], r, lane };
    }
}

void EqFilterSection::SubBlockRun::startFilters() noexcept
{
    filters = FilterRun { runs[0],
                          runs[1],
                          Vec::load_aligned (still.pole),
                          Vec::load_aligned (still.gain),
                          Vec::load_aligned (still.onePoleOn) != Vec (0.0f),
                          Vec::load_aligned (previousInput),
                          Vec::load_aligned (previousOutput) };
    if (still.anyFilters)
    {
        filters.highPassLanes = Vec::load_aligned (still.withStage[0]) != Vec (0.0f);
        filters.lowPassLanes = Vec::load_aligned (still.withStage[1]) != Vec (0.0f);
        filters.highPassEverywhere = xsimd::all (filters.highPassLanes);
        filters.lowPassEverywhere = xsimd::all (filters.lowPassLanes);
    }
}

// Nothing glides, or only equaliser rows on their lines: one run over the whole stretch, the filters
// together with the rows.
//
// Without the flushes where they change nothing: the run goes without them when its states and
// one-pole start clear of them, and stands when its states end and all its outputs come out clear
// too. A value could then have fallen under the flush only on its way through 0, where what the flush
// changes is lost in the rounding of the values around it. Any other run goes again, with them, from
// the saved states.
void EqFilterSection::SubBlockRun::runWithoutFlushes() noexcept
{
#if XSIMD_WITH_SSE2
    const auto anyFilters = still.anyFilters;
    stillRun = ! gliding[0] && ! gliding[1] && ! eqWritten && still.pairable;
    if (! stillRun)
        return;
    const auto startInput = filters.previousInput;
    const auto startOutput = filters.previousOutput;
    // The equaliser rows run in lanes 0 and 1 (lanes 2 and 3 of their states stay 0), and the
    // outputs' lanes 2 and 3 are the filters' where there are filters.
    const auto onePoleClear = [this]
    { return clearOfFlushes (filters.previousInput) && clearOfFlushes (filters.previousOutput); };
    const auto statesClear = [this]
    { return clearOfFlushes (&ws.state[0][0], 4) && lowLanesClearOfFlushes (&ws.state[2][0], 2 * eqRows); };
    auto clear = xsimd::all (onePoleClear() && statesClear());
    const auto cascade = [this, anyFilters] (auto flush)
    {
        auto* withFilters = anyFilters ? &filters : nullptr;
        if (eqLines)
            runStillCascade<decltype (flush)::value, true> (withFilters, runs + 2, eqRows, ws.input, ws.filtered,
                                                            ws.output, n);
        else
            runStillCascade<decltype (flush)::value, false> (withFilters, runs + 2, eqRows, ws.input, ws.filtered,
                                                             ws.output, n);
    };
    if (clear)
    {
        cascade (std::false_type {});
        clear = xsimd::all (onePoleClear() && statesClear()
                            && (anyFilters ? lowLanesClearOfFlushes (ws.output, n) && clearOfFlushes (ws.filtered, n)
                                           : clearOfFlushes (ws.output, n)));
    }
    if (! clear)
    {
        // The stages still hold the states the run started from.
        readStates();
        filters.previousInput = startInput;
        filters.previousOutput = startOutput;
        cascade (std::true_type {});
    }
    // A clear run holds nothing non-finite.
    finite = clear;
#endif
}

// The cascade stage by stage over the samples with every slot in one vector, in stretches between
// the samples at which a glide ends on a disabled stage: that clears its state before the sample, as
// the stage itself does.
void EqFilterSection::SubBlockRun::runStretches() noexcept
{
    std::size_t nextEnd = 0;
    std::size_t from = stillRun ? n : 0;
    while (from < n)
    {
        while (nextEnd < numGlideEnds && static_cast<std::size_t> (glideEnds[nextEnd].sample) == from)
        {
            const auto& e = glideEnds[nextEnd++];
            ws.state[e.row][0][e.lane] = 0.0f;
            ws.state[e.row][1][e.lane] = 0.0f;
            // From here on the disabled filter passes its input on as it is, tiny values included.
            if (e.row < 2)
            {
                auto& lanes = e.row == 0 ? filters.highPassLanes : filters.lowPassLanes;
                alignas (16) float with[kLanes];
                for (std::size_t lane = 0; lane < kLanes; ++lane)
                    with[lane] = lane != e.lane && lanes.get (lane) ? 1.0f : 0.0f;
                lanes = Vec::load_aligned (with) != Vec (0.0f);
                (e.row == 0 ? filters.highPassEverywhere : filters.lowPassEverywhere) = xsimd::all (lanes);
            }
        }
        const auto to = nextEnd < numGlideEnds ? static_cast<std::size_t> (glideEnds[nextEnd].sample) : n;

        if (still.anyFilters)
        {
            copyFrames (ws.input, ws.filtered, from, to);
            filters.run (ws.filtered, from, to);
            copyFrames (ws.filtered, ws.output, from, to);
        }
        else
        {
            copyFrames (ws.input, ws.output, from, to);
        }
#if XSIMD_WITH_SSE2
        if (paired)
            runPairedCascade (runs + 2, eqRows, ws.output, from, to);
        else
#endif
            runCascade (runs + 2, eqRows, ws.output, from, to);
        from = to;
    }
}

// Anything non-finite shows as a NaN here: in the outputs, or in a state left for the next block.
void EqFilterSection::SubBlockRun::findNonFinite() noexcept
{
    auto bad = (filters.previousInput - filters.previousInput) + (filters.previousOutput - filters.previousOutput);
    for (std::size_t i = 0; i < n && ! finite; ++i)
    {
        const auto y = Vec::load_aligned (ws.output[i]);
        bad += y - y;
        if (still.anyFilters)
        {
            const auto f = Vec::load_aligned (ws.filtered[i]);
            bad += f - f;
        }
    }
    for (std::size_t r = 0; r < endRow && ! finite; ++r)
    {
        const auto z1 = Vec::load_aligned (ws.state[r][0]);
        const auto z2 = Vec::load_aligned (ws.state[r][1]);
        bad += (z1 - z1) + (z2 - z2);
    }
    bad.store_aligned (badLanes);
    filters.previousInput.store_aligned (previousInput);
    filters.previousOutput.store_aligned (previousOutput);
}

// A lane run again below finds its stages on lines as they were; the others take their steps before
// their states are set (a disabled stage's glide that ends clears its state).
void EqFilterSection::SubBlockRun::advanceLines() noexcept
{
    // Where the lines stand after the run's last step, as the steps compute it.
    alignas (16) Workspace::Row reached[W::kRows];
    for (std::size_t r = 0; r < endRow && numLineStages > 0; ++r)
    {
        if (! rowLines[r])
            continue;
        const auto t = lineT (linePositions[r], lineLengths[r], Vec (static_cast<float> (count - 1)));
        for (std::size_t k = 0; k < 5; ++k)
            kernels::onLine (Vec::load_aligned (ws.constantRows[r][k]), Vec::load_aligned (ws.lineDeltas[r][k]), t)
                .store_aligned (reached[r][k]);
    }

    for (std::size_t k = 0; k < numLineStages; ++k)
    {
        const auto& line = lineStages[k];
        if (! finite && std::isnan (badLanes[line.lane]))
            continue;
        if (line.ends)
        {
            line.stage->skipCoefficientGlide (count);
            continue;
        }
        const auto& c = reached[line.row];
        const auto l = line.lane;
        line.stage->skipCoefficientGlide (count, { c[0][l], c[1][l], c[2][l], c[3][l], c[4][l] });
    }
}

// Each lane's states and output: a lane that met a non-finite value runs again sample by sample from
// its saved stages; the equaliser's in/out fade runs over its own input (the filtered or the incoming
// sample).
void EqFilterSection::SubBlockRun::writeBack() noexcept
{
    const auto* dry = still.anyFilters ? ws.filtered : ws.input;
    float* laneOutput[kLanes] {};
    alignas (16) std::int32_t takesDry[kLanes] {};
    for (std::size_t lane = 0; lane < kLanes; ++lane)
    {
        if (! used[lane])
            continue;
        const auto& slot = *laneSlots[lane];
        auto& section = *slot.section;
        auto* out = slot.samples + offset;

        if (std::isnan (badLanes[lane]))
        {
            for (std::size_t r = 0; r < endRow; ++r)
                if (saved[r][lane])
                    *ws.stages[r][lane] = ws.saved[r][lane];
            if (slot.source != nullptr)
                std::copy_n (slot.source + offset, count, out);
            section.processPerSample (slot.filters, slot.eq, out, count);
            continue;
        }

        const auto* states = &ws.state[0][0][0];
        for (auto e = still.laneEntries[lane]; e < still.laneEntries[lane + 1]; ++e)
        {
            const auto* z = states + still.entryState[e];
            still.entries[e]->setState (z[0], z[kLanes]);
        }
        if (slot.filters && section.hpfOn)
            section.hpfOnePole.setState (previousInput[lane], previousOutput[lane]);

        // A lane not fading takes one of the two, with the others below.
        auto& fade = section.eqFade;
        if (slot.eq && fade.isFading())
            for (std::size_t k = 0; k < n; ++k)
                out[k] = fade.process (dry[k][lane], ws.output[k][lane]);
        else
            laneOutput[lane] = out;
        if (slot.eq && ! fade.isFading() && fade.getCurrent())
            takesDry[lane] = -1;
    }
    fromFrames (ws.output, dry, takesDry, laneOutput, n);
}
} // namespace quenfold::trell::processor
