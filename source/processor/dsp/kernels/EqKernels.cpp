#include "processor/dsp/kernels/EqVectors.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace quenfold::trell::processor::kernels
{
namespace eq
{
namespace
{
// Stages run together over the samples, with their states in registers.
constexpr std::size_t kGroup = 4;
constexpr auto kMaxSamples = EqFilterSection::BlockWorkspace::kSamples;

// A row from four slots' coefficients, the slots' b0 to a1 turned together.
void fillRow (EqRow& row, const BiquadCoefficients* const* slots) noexcept
{
    static_assert (sizeof (BiquadCoefficients) == 5 * sizeof (float));
#if XSIMD_WITH_SSE2
    auto r0 = _mm_loadu_ps (&slots[0]->b0);
    auto r1 = _mm_loadu_ps (&slots[1]->b0);
    auto r2 = _mm_loadu_ps (&slots[2]->b0);
    auto r3 = _mm_loadu_ps (&slots[3]->b0);
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    _mm_store_ps (row[0], r0);
    _mm_store_ps (row[1], r1);
    _mm_store_ps (row[2], r2);
    _mm_store_ps (row[3], r3);
    for (std::size_t slot = 0; slot < kEqSlots; ++slot)
        row[4][slot] = slots[slot]->a2;
#else
    for (std::size_t slot = 0; slot < kEqSlots; ++slot)
    {
        row[0][slot] = slots[slot]->b0;
        row[1][slot] = slots[slot]->b1;
        row[2][slot] = slots[slot]->b2;
        row[3][slot] = slots[slot]->a1;
        row[4][slot] = slots[slot]->a2;
    }
#endif
}

// A row from two slots' coefficients, slots 2 and 3 the identity.
void fillPairedRow (EqRow& row, const BiquadCoefficients* first, const BiquadCoefficients* second) noexcept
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
    const BiquadCoefficients* slots[] { first, second, &kIdentityCoefficients, &kIdentityCoefficients };
    fillRow (row, slots);
#endif
}

// `G` rows over samples [from, to) of `io`, in place.
template <std::size_t G, bool Gliding>
void runRows (const RowRun* rows, Frame* io, std::size_t from, std::size_t to) noexcept
{
    Batch z1[G], z2[G];
    Biquad constant[G];
    for (std::size_t g = 0; g < G; ++g)
    {
        z1[g] = Batch::load_aligned (rows[g].state[0]);
        z2[g] = Batch::load_aligned (rows[g].state[1]);
        if constexpr (! Gliding)
            constant[g] = Biquad::load (rows[g].coefficients);
    }

    for (auto i = from; i < to; ++i)
    {
        auto x = Batch::load_aligned (io[i]);
#if defined(__GNUC__)
    #pragma GCC unroll 4
#endif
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

// A pair's line positions and lengths as its slots take them (slots 2 and 3 hold the high row's).
inline Batch pairPositions (const PairRun& pair) noexcept
{
    return loadPair (pair.low.lineDeltas != nullptr ? pair.low.linePositions : kNoLinePosition,
                     pair.high.lineDeltas != nullptr ? pair.high.linePositions : kNoLinePosition);
}

inline Batch pairLengths (const PairRun& pair) noexcept
{
    return loadPair (pair.low.lineDeltas != nullptr ? pair.low.lineLengths : kNoLineLength,
                     pair.high.lineDeltas != nullptr ? pair.high.lineLengths : kNoLineLength);
}

// The pairs' lines packed as their slots take them, so that a coefficient is one multiply and one
// add from memory: both rows' line starts and slopes (0 where a row has none), and the positions
// from which t of a step at sample s is (`bases` + s) / `lengths`, where pair j's slots 0 and 1 take
// sample s - j and its slots 2 and 3 sample s - j - 1.
template <std::size_t P>
struct PackedLines
{
    alignas (16) float starts[P][5][4];
    alignas (16) float slopes[P][5][4];
    alignas (16) float bases[P][4];
    alignas (16) float lengths[P][4];

    void pack (const PairRun* pairs) noexcept
    {
        for (std::size_t j = 0; j < P; ++j)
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
            (pairPositions (pairs[j]) - Batch (_mm_set_ps (back + 1.0f, back + 1.0f, back, back)))
                .store_aligned (bases[j]);
            pairLengths (pairs[j]).store_aligned (lengths[j]);
        }
    }

    // Pair j's coefficients in a step at `sample`.
    Biquad at (std::size_t j, Batch sample) const noexcept
    {
        const auto t = lineT (bases[j], lengths[j], sample);
        return { kernels::onLine (Batch::load_aligned (starts[j][0]), Batch::load_aligned (slopes[j][0]), t),
                 kernels::onLine (Batch::load_aligned (starts[j][1]), Batch::load_aligned (slopes[j][1]), t),
                 kernels::onLine (Batch::load_aligned (starts[j][2]), Batch::load_aligned (slopes[j][2]), t),
                 kernels::onLine (Batch::load_aligned (starts[j][3]), Batch::load_aligned (slopes[j][3]), t),
                 kernels::onLine (Batch::load_aligned (starts[j][4]), Batch::load_aligned (slopes[j][4]), t) };
    }
};

// The slots of a pair's low row (0 and 1) or its high row (2 and 3).
inline BatchMask rowSlots (bool low) noexcept
{
    return _mm_castsi128_ps (low ? _mm_set_epi32 (0, 0, -1, -1) : _mm_set_epi32 (-1, -1, 0, 0));
}

// Slots 2 and 3 of v into the two floats at `out`.
inline void storeHigh (Batch v, float* out) noexcept
{
    _mm_storeh_pi (reinterpret_cast<__m64*> (out), v);
}

template <std::size_t P, bool Gliding>
void runPairedRows (const PairRun* pairs, Frame* io, std::size_t from, std::size_t to) noexcept
{
    Batch z1[P], z2[P], carry[P], y[P];
    Biquad constant[P];
    for (std::size_t j = 0; j < P; ++j)
    {
        z1[j] = loadPair (pairs[j].low.state[0], pairs[j].high.state[0]);
        z2[j] = loadPair (pairs[j].low.state[1], pairs[j].high.state[1]);
        carry[j] = Batch (0.0f);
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
    Batch positions[P], lengths[P];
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
            const auto t = (positions[j] + Batch (_mm_set_ps (h, h, l, l))) / lengths[j];
            const auto& d = deltas[j];
            b.b0 = kernels::onLine (b.b0, d.b0, t);
            b.b1 = kernels::onLine (b.b1, d.b1, t);
            b.b2 = kernels::onLine (b.b2, d.b2, t);
            b.a1 = kernels::onLine (b.a1, d.a1, t);
            b.a2 = kernels::onLine (b.a2, d.a2, t);
        }
        return b;
    };

    // The first and last P steps hold slots outside [from, to): their states stay as they were.
    const auto step = [&] (std::size_t s, auto edge) noexcept
    {
        Batch input =
            s < to ? Batch (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (io[s])))) : Batch (0.0f);
        for (std::size_t j = 0; j < P; ++j)
        {
            const auto x = j == 0 ? Batch (_mm_shuffle_ps (input, carry[j], _MM_SHUFFLE (1, 0, 1, 0)))
                                  : Batch (_mm_shuffle_ps (input, carry[j], _MM_SHUFFLE (1, 0, 3, 2)));
            auto n1 = z1[j];
            auto n2 = z2[j];
            if constexpr (decltype (edge)::value)
            {
                // Samples s - j (slots 0, 1) and s - j - 1 (slots 2, 3), when inside the run.
                const auto lowValid = s >= from + j && s - j < to;
                const auto highValid = s >= from + j + 1 && s - j - 1 < to;
                const auto clampSample = [from, to] (std::size_t i, std::size_t back) noexcept
                { return i >= from + back ? std::min (i - back, to - 1) : from; };
                const auto b = Gliding ? coefficients (j, clampSample (s, j), clampSample (s, j + 1)) : constant[j];
                y[j] = b.run (x, n1, n2);
                const auto valid = BatchMask (_mm_castsi128_ps (
                    _mm_set_epi32 (highValid ? -1 : 0, highValid ? -1 : 0, lowValid ? -1 : 0, lowValid ? -1 : 0)));
                z1[j] = select (valid, n1, z1[j]);
                z2[j] = select (valid, n2, z2[j]);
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
            storeHigh (y[P - 1], io[s - P]);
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
        // Lines alone: both rows' starts and deltas as the slots take them, so that each coefficient
        // is one multiply and one add from memory.
        PackedLines<P> packed;
        packed.pack (pairs);

        for (; s < to; ++s)
        {
            Batch input = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (io[s])));
            const auto sample = Batch (static_cast<float> (s));
            for (std::size_t j = 0; j < P; ++j)
            {
                const auto x = j == 0 ? Batch (_mm_shuffle_ps (input, carry[j], _MM_SHUFFLE (1, 0, 1, 0)))
                                      : Batch (_mm_shuffle_ps (input, carry[j], _MM_SHUFFLE (1, 0, 3, 2)));
                y[j] = packed.at (j, sample).run (x, z1[j], z2[j]);
                carry[j] = y[j];
                input = y[j];
            }
            storeHigh (y[P - 1], io[s - P]);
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

// The rows of the two parts in slots 0 and 1, in pairs (an odd row with a stage that passes its input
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

// The filters over samples [from, to) of io, in place.
void runFilters (EqFilterRun& filters, Frame* io, std::size_t from, std::size_t to) noexcept
{
    const FilterRun f { filters };
    const auto& highPass = f.highPass;
    const auto& lowPass = f.lowPass;
    auto h1 = highPass.state != nullptr ? Batch::load_aligned (highPass.state[0]) : Batch (0.0f);
    auto h2 = highPass.state != nullptr ? Batch::load_aligned (highPass.state[1]) : Batch (0.0f);
    auto l1 = lowPass.state != nullptr ? Batch::load_aligned (lowPass.state[0]) : Batch (0.0f);
    auto l2 = lowPass.state != nullptr ? Batch::load_aligned (lowPass.state[1]) : Batch (0.0f);
    auto x1 = Batch::load_aligned (f.previousInput);
    auto y1 = Batch::load_aligned (f.previousOutput);
    for (auto i = from; i < to; ++i)
    {
        auto x = Batch::load_aligned (io[i]);
        if (highPass.state != nullptr)
            x = FilterRun::pass (f.highPassEverywhere, f.highPassSlots, coefficientsAt (highPass, i).run (x, h1, h2),
                                 x);
        const auto y = f.pole * y1 + (x - x1);
        x1 = x;
        y1 = y;
        x = select (f.onePole, y, x) * f.gain;
        if (lowPass.state != nullptr)
            x = FilterRun::pass (f.lowPassEverywhere, f.lowPassSlots, coefficientsAt (lowPass, i).run (x, l1, l2), x);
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
    x1.store_aligned (f.previousInput);
    y1.store_aligned (f.previousOutput);
}

#if XSIMD_WITH_SSE2
// The filters' constant stages and one-pole, a sample at a time, with their states in registers.
struct StillFilters
{
    Biquad highPass, lowPass;
    bool withHighPass, withLowPass;
    Batch pole, gain;
    BatchMask onePole;
    Batch h1, h2, l1, l2;
    // The one-pole's states stay in the caller's run (see FilterRun).
    float* previousInput;
    float* previousOutput;
    BatchMask highPassSlots, lowPassSlots;
    bool highPassEverywhere, lowPassEverywhere;

    explicit StillFilters (FilterRun& run) noexcept
        : withHighPass (run.highPass.state != nullptr)
        , withLowPass (run.lowPass.state != nullptr)
        , pole (run.pole)
        , gain (run.gain)
        , onePole (run.onePole)
        , previousInput (run.previousInput)
        , previousOutput (run.previousOutput)
        , highPassSlots (run.highPassSlots)
        , lowPassSlots (run.lowPassSlots)
        , highPassEverywhere (run.highPassEverywhere)
        , lowPassEverywhere (run.lowPassEverywhere)
    {
        highPass = withHighPass ? Biquad::load (run.highPass.coefficients) : Biquad {};
        lowPass = withLowPass ? Biquad::load (run.lowPass.coefficients) : Biquad {};
        h1 = withHighPass ? Batch::load_aligned (run.highPass.state[0]) : Batch (0.0f);
        h2 = withHighPass ? Batch::load_aligned (run.highPass.state[1]) : Batch (0.0f);
        l1 = withLowPass ? Batch::load_aligned (run.lowPass.state[0]) : Batch (0.0f);
        l2 = withLowPass ? Batch::load_aligned (run.lowPass.state[1]) : Batch (0.0f);
    }

    template <bool Flush>
    Batch run (Batch x) noexcept
    {
        // Without the flushes the identity stage passes its input on as it is.
        if (withHighPass)
            x = Flush ? FilterRun::pass (highPassEverywhere, highPassSlots,
                                         highPass.runMaybeFlushing<Flush> (x, h1, h2), x)
                      : highPass.runMaybeFlushing<Flush> (x, h1, h2);
        const auto y = pole * Batch::load_aligned (previousOutput) + (x - Batch::load_aligned (previousInput));
        x.store_aligned (previousInput);
        y.store_aligned (previousOutput);
        x = select (onePole, y, x) * gain;
        if (withLowPass)
            x = Flush
                    ? FilterRun::pass (lowPassEverywhere, lowPassSlots, lowPass.runMaybeFlushing<Flush> (x, l1, l2), x)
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
    Batch z1, z2, carry;

    void load (const PairRun& pair) noexcept
    {
        z1 = loadPair (pair.low.state[0], pair.high.state[0]);
        z2 = loadPair (pair.low.state[1], pair.high.state[1]);
        carry = Batch (0.0f);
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

    // Slots 0 and 1 take the previous row's output (the input's slots 0 and 1 for the first pair,
    // slots 2 and 3 for the others), slots 2 and 3 this pair's low row's output of the step before.
    template <bool First, bool Flush>
    Batch step (const Biquad& b, Batch input) noexcept
    {
        const auto x = First ? Batch (_mm_shuffle_ps (input, carry, _MM_SHUFFLE (1, 0, 1, 0)))
                             : Batch (_mm_shuffle_ps (input, carry, _MM_SHUFFLE (1, 0, 3, 2)));
        carry = b.runMaybeFlushing<Flush> (x, z1, z2);
        return carry;
    }

    // A step in which only the slots of `valid` lie inside the run: the others keep their states.
    template <bool First, bool Flush>
    Batch step (const Biquad& b, Batch input, BatchMask valid) noexcept
    {
        const auto previous1 = z1;
        const auto previous2 = z2;
        const auto y = step<First, Flush> (b, input);
        z1 = select (valid, z1, previous1);
        z2 = select (valid, z2, previous2);
        return y;
    }
};

template <std::size_t J>
using PairIndex = std::integral_constant<std::size_t, J>;

// f (pair, J) for each of P pairs, J its index as a PairIndex.
template <std::size_t P, typename F>
inline void eachPair (StillPair& p0, StillPair& p1, StillPair& p2, StillPair& p3, F&& f) noexcept
{
    f (p0, PairIndex<0> {});
    if constexpr (P > 1)
        f (p1, PairIndex<1> {});
    if constexpr (P > 2)
        f (p2, PairIndex<2> {});
    if constexpr (P > 3)
        f (p3, PairIndex<3> {});
}

// A step's input through P pairs in order, each taking the one before's output: part (pair, J, input)
// gives a pair's output, J its index as a PairIndex.
template <std::size_t P, typename Part>
inline Batch throughPairs (StillPair& p0, StillPair& p1, StillPair& p2, StillPair& p3, Batch input,
                           Part&& part) noexcept
{
    auto y = part (p0, PairIndex<0> {}, input);
    if constexpr (P > 1)
        y = part (p1, PairIndex<1> {}, y);
    if constexpr (P > 2)
        y = part (p2, PairIndex<2> {}, y);
    if constexpr (P > 3)
        y = part (p3, PairIndex<3> {}, y);
    return y;
}

// The filters (when given) and P pairs of constant rows in one pass over [from, to): `source` into
// `io` (they may be one), the filters' output also into `filtered`. Run together, the filters'
// recurrences overlap the rows' instead of each waiting on its own latency; the arithmetic per slot
// is the separate runs'. With `Lines`, rows may glide on their lines.
template <std::size_t P, bool Filters, bool Flush, bool Lines>
QUENFOLD_FLATTEN void runStillPass (FilterRun* filterRun, const PairRun* pairs, const Frame* source, Frame* filtered,
                                    Frame* io, std::size_t from, std::size_t to) noexcept
{
    static_assert (P > 0 && P <= 4);
    StillPair pair0, pair1, pair2, pair3;
    const auto through = [&] (Batch input, auto&& part) noexcept
    { return throughPairs<P> (pair0, pair1, pair2, pair3, input, part); };
    eachPair<P> (pair0, pair1, pair2, pair3, [pairs] (StillPair& pair, auto j) noexcept { pair.load (pairs[j]); });
    [[maybe_unused]] auto filters = startFilters<Filters> (filterRun);

    // Rows on lines (t outside the run is discarded with the steps there); constant rows'
    // coefficients are read where they are, not copied each step.
    PackedLines<Lines ? P : 1> lines;
    if constexpr (Lines)
        lines.pack (pairs);
    const auto coefficients = [&] (const StillPair& pair, std::size_t j, Batch sample) noexcept -> decltype (auto)
    {
        if constexpr (Lines)
            return lines.at (j, sample);
        else
            return (pair.coefficients);
    };

    const auto load = [&] (std::size_t s) noexcept
    {
        auto input = Batch::load_aligned (source[s]);
        if constexpr (Filters)
        {
            input = filters.template run<Flush> (input);
            input.store_aligned (filtered[s]);
        }
        // Slots 0 and 1 are the rows' input, taken over by their output P steps later.
        input.store_aligned (io[s]);
        return input;
    };

    // A pair's step at sample s (its samples s - j in slots 0 and 1, s - j - 1 in slots 2 and 3)
    // with both, one or neither of them inside [from, to): the slots outside keep their states, and
    // a pair with neither inside skips the step (its output reaches only samples outside too).
    const auto part = [&] (StillPair& pair, auto row, Batch input, std::size_t s, bool low, bool high) noexcept
    {
        constexpr auto j = decltype (row)::value;
        const auto sample = Batch (static_cast<float> (s));
        if (low && high)
            return pair.step<j == 0, Flush> (coefficients (pair, j, sample), input);
        if (low || high)
            return pair.step<j == 0, Flush> (coefficients (pair, j, sample), input, rowSlots (low));
        return input;
    };

    // The first and last P steps hold slots outside the run.
    const auto edgeStep = [&] (std::size_t s) noexcept
    {
        const auto y = through (s < to ? load (s) : Batch (0.0f),
                                [&] (StillPair& pair, auto row, Batch input) noexcept
                                {
                                    constexpr auto j = decltype (row)::value;
                                    return part (pair, row, input, s, s >= from + j && s - j < to,
                                                 s >= from + j + 1 && s - j - 1 < to);
                                });
        if (s >= from + P)
            storeHigh (y, io[s - P]);
    };

    // With P samples or more in the run, which slots of an edge step lie inside follows from where
    // the step stands among the first (or last) P alone: known here, so each step is straight code.
    const auto knownEdgeStep = [&] (auto atEnd, auto index) noexcept
    {
        constexpr auto kEnd = decltype (atEnd)::value;
        constexpr auto kIndex = decltype (index)::value;
        const auto s = (kEnd ? to : from) + kIndex;
        const auto y = through (kEnd ? Batch (0.0f) : load (s),
                                [&] (StillPair& pair, auto row, Batch input) noexcept
                                {
                                    constexpr auto j = decltype (row)::value;
                                    constexpr auto low = kEnd ? kIndex < j : kIndex >= j;
                                    constexpr auto high = kEnd ? kIndex <= j : kIndex > j;
                                    if constexpr (low || high)
                                        return part (pair, row, input, s, low, high);
                                    else
                                        return input;
                                });
        if constexpr (kEnd)
            storeHigh (y, io[s - P]);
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
        const auto y = through (load (s), [&] (StillPair& pair, auto row, Batch input) noexcept
                                { return part (pair, row, input, s, true, true); });
        storeHigh (y, io[s - P]);
    }
    if (longRun)
        knownEdge (std::true_type {});
    else
        for (; s < to + P; ++s)
            edgeStep (s);

    eachPair<P> (pair0, pair1, pair2, pair3, [pairs] (StillPair& pair, auto j) noexcept { pair.store (pairs[j]); });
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
                    const auto x = filters.run<Flush> (Batch::load_aligned (source[s]));
                    x.store_aligned (filtered[s]);
                    x.store_aligned (io[s]);
                }
                filters.finish (*filterRun);
            }
            else
            {
                copyEqFrames (source, io, from, to);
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

// Whether every value of n frames is clear of the stages' flush of tiny values (below 1e-20): 0, or
// finite and at least 1e-8 in magnitude.
bool clearOfFlushes (const Frame* frames, std::size_t n) noexcept
{
    // Two chains, so that neither waits on the other.
    auto a = BatchMask (true);
    auto b = BatchMask (true);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2)
    {
        a = a & slotsClearOfFlushes (Batch::load_aligned (frames[i]));
        b = b & slotsClearOfFlushes (Batch::load_aligned (frames[i + 1]));
    }
    if (i < n)
        a = a & slotsClearOfFlushes (Batch::load_aligned (frames[i]));
    return all (a & b);
}

// The same over slots 0 and 1 alone, two frames in one step: where slots 2 and 3 hold 0 or values
// checked elsewhere.
bool lowSlotsClearOfFlushes (const Frame* frames, std::size_t n) noexcept
{
    const auto lowSlots = [frames] (std::size_t i, std::size_t k) noexcept
    { return slotsClearOfFlushes (Batch (_mm_movelh_ps (_mm_load_ps (frames[i]), _mm_load_ps (frames[k])))); };
    auto a = BatchMask (true);
    auto b = BatchMask (true);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        a = a & lowSlots (i, i + 1);
        b = b & lowSlots (i + 2, i + 3);
    }
    for (; i < n; ++i)
        a = a & lowSlots (i, i);
    return all (a & b);
}

// Constant rows of the two parts in slots 0 and 1 after the filters (when given), from `input` into
// `output` over [0, n): the rows in pairs, an odd one last with a stage that passes its input on,
// in two passes at most so that their states stay in registers.
template <bool Flush, bool Lines>
void runStillCascade (FilterRun* filters, const RowRun* rows, std::size_t numRows, const Frame* input, Frame* filtered,
                      Frame* output, std::size_t n) noexcept
{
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

// Four slots' samples into frames; a slot without samples reads 0.
void toFrames (const float* const* slots, Frame* frames, std::size_t n) noexcept
{
    constexpr auto kSlots = kEqSlots;
    alignas (16) static constexpr float kSilence[kMaxSamples] {};
    const float* from[kSlots];
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        from[slot] = slots[slot] != nullptr ? slots[slot] : kSilence;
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
        for (std::size_t slot = 0; slot < kSlots; ++slot)
            frames[i][slot] = from[slot][i];
}

// Frames back into the slots that have somewhere to go, each from `wet` or, where `takesDry` is
// set, from `dry`.
void fromFrames (const Frame* wet, const Frame* dry, const std::int32_t* takesDry, float* const* slots,
                 std::size_t n) noexcept
{
    constexpr auto kSlots = kEqSlots;
    alignas (16) float discard[kMaxSamples];
    float* to[kSlots];
    auto any = false;
    for (std::size_t slot = 0; slot < kSlots; ++slot)
    {
        to[slot] = slots[slot] != nullptr ? slots[slot] : discard;
        any = any || slots[slot] != nullptr;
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
        for (std::size_t slot = 0; slot < kSlots; ++slot)
            to[slot][i] = takesDry[slot] != 0 ? dry[i][slot] : wet[i][slot];
}

// The coefficients on a row's lines at samples first to first + n - 1.
void lineRows (const EqLines& lines, std::size_t first, std::size_t n, EqRow* rows) noexcept
{
    Batch from[5], delta[5], to[5];
    for (std::size_t k = 0; k < 5; ++k)
    {
        from[k] = Batch::load_aligned ((*lines.from)[k]);
        delta[k] = Batch::load_aligned ((*lines.deltas)[k]);
        to[k] = lines.ends ? Batch::load_aligned ((*lines.to)[k]) : from[k];
    }
    // The sample from which a slot's line has reached its target.
    const auto end = Batch::load_aligned (lines.lengths) - Batch::load_aligned (lines.positions);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto sample = Batch (static_cast<float> (first + i));
        const auto t = lineT (lines.positions, lines.lengths, sample);
        auto& row = rows[i];
        if (lines.ends)
        {
            const auto ended = sample >= end;
            for (std::size_t k = 0; k < 5; ++k)
                select (ended, to[k], kernels::onLine (from[k], delta[k], t)).store_aligned (row[k]);
        }
        else
        {
            for (std::size_t k = 0; k < 5; ++k)
                kernels::onLine (from[k], delta[k], t).store_aligned (row[k]);
        }
    }
}

// x - x is 0 for a finite x and NaN for any other.
void markNonFinite (const Frame* frames, std::size_t n, EqFrame& bad) noexcept
{
    auto b = Batch::load_aligned (bad);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto x = Batch::load_aligned (frames[i]);
        b += x - x;
    }
    b.store_aligned (bad);
}
} // namespace

#if XSIMD_WITH_SSE2
void baseline::runStillCascade (EqFilterRun* filters, const RowRun* rows, std::size_t numRows, bool flush, bool lines,
                                const Frame* input, Frame* filtered, Frame* output, std::size_t n) noexcept
{
    const auto cascade = [=] (FilterRun* run) noexcept
    {
        if (flush && lines)
            eq::runStillCascade<true, true> (run, rows, numRows, input, filtered, output, n);
        else if (flush)
            eq::runStillCascade<true, false> (run, rows, numRows, input, filtered, output, n);
        else if (lines)
            eq::runStillCascade<false, true> (run, rows, numRows, input, filtered, output, n);
        else
            eq::runStillCascade<false, false> (run, rows, numRows, input, filtered, output, n);
    };
    if (filters == nullptr)
    {
        cascade (nullptr);
        return;
    }
    FilterRun run { *filters };
    cascade (&run);
}
#endif
} // namespace eq

const EqKernels Forms<EqKernels>::baseline
{
    .pairs = XSIMD_WITH_SSE2 != 0, .toFrames = &eq::toFrames, .fromFrames = &eq::fromFrames, .fillRow = &eq::fillRow,
    .fillPairedRow = &eq::fillPairedRow, .lineRows = &eq::lineRows, .runFilters = &eq::runFilters,
    .runCascade = &eq::runCascade,
#if XSIMD_WITH_SSE2
    .runPairedCascade = &eq::runPairedCascade, .runStillCascade = &eq::baseline::runStillCascade,
    .clearOfFlushes = &eq::clearOfFlushes, .lowSlotsClearOfFlushes = &eq::lowSlotsClearOfFlushes,
#else
    .runPairedCascade = nullptr, .runStillCascade = nullptr, .clearOfFlushes = nullptr,
    .lowSlotsClearOfFlushes = nullptr,
#endif
    .markNonFinite = &eq::markNonFinite,
};

#if QUENFOLD_KERNELS_HAVE_AVX2
// The eight-slot forms where they pay: the still rows four to a vector and the flush checks; the
// rest is the baseline's.
const EqKernels Forms<EqKernels>::avx2 {
    .pairs = true,
    .toFrames = &eq::toFrames,
    .fromFrames = &eq::fromFrames,
    .fillRow = &eq::fillRow,
    .fillPairedRow = &eq::fillPairedRow,
    .lineRows = &eq::lineRows,
    .runFilters = &eq::runFilters,
    .runCascade = &eq::runCascade,
    .runPairedCascade = &eq::runPairedCascade,
    .runStillCascade = &eq::wide::runStillCascade,
    .clearOfFlushes = &eq::wide::clearOfFlushes,
    .lowSlotsClearOfFlushes = &eq::wide::lowSlotsClearOfFlushes,
    .markNonFinite = &eq::markNonFinite,
};
#endif
} // namespace quenfold::trell::processor::kernels
